/*
 * Connects the data source controls to a TemplateDocument, which holds the table and the current
 * row. User actions change the document, and its dataChanged signal runs showDataRow() to bring
 * the label, arrows and jump box up to date. Rows are 0-based in the document and 1-based on
 * screen.
 */
#include "app/DataSourceController.h"

#include "app/ImportExcelDialog.h"
#include "data/DatabaseSource.h"
#include "document/TemplateDocument.h"
#include "widgets/Prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

DataSourceController::DataSourceController(TemplateDocument& doc, Prompter& prompter,
                                           QWidget* window, const Widgets& widgets)
    : QObject(window), m_doc(doc), m_prompter(prompter), m_window(window), m_w(widgets) {
    connect(&m_doc, &TemplateDocument::dataChanged, this, &DataSourceController::showDataRow);
    connect(m_w.none, &QRadioButton::clicked, this, &DataSourceController::setNoDataSource);
    // Choosing the external source with nothing loaded opens the import at once; if there is still
    // no data afterwards, the choice falls back to none.
    connect(m_w.external, &QRadioButton::clicked, this, [this] {
        if (!m_doc.hasData())
            importSpreadsheet();
        if (!m_doc.hasData())
            m_w.none->setChecked(true);
    });
    connect(m_w.import, &QPushButton::clicked, this, &DataSourceController::importSpreadsheet);
    connect(m_w.previous, &QPushButton::clicked, this, [this] { stepDataRow(-1); });
    connect(m_w.next, &QPushButton::clicked, this, [this] { stepDataRow(1); });
    connect(m_w.jump, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_doc.hasData())
            m_doc.setDataRow(n - 1);
    });
}

void DataSourceController::importSpreadsheet() {
    ImportExcelDialog dialog(m_prompter, m_window);
    dialog.offerDatabase(m_doc.keptDataSource());
    if (m_prompter.exec(dialog) == QDialog::Accepted && dialog.table()) {
        useData(*dialog.table());
        // A database is offered again on the template's next import; a file is not kept.
        const QString& from = dialog.table()->sourcePath;
        if (DatabaseSource::looksLikeAddress(from))
            m_doc.keepDataSource(from);
    } else if (!m_doc.hasData())
        m_w.none->setChecked(true);
}

void DataSourceController::useData(const DataTable& table) {
    // setChecked() does not emit clicked, so this does not start another import.
    m_w.external->setChecked(true);
    m_doc.setData(table);
}

void DataSourceController::setNoDataSource() {
    m_w.none->setChecked(true);
    m_doc.clearData();
}

void DataSourceController::showDataRow() {
    const bool imported = m_doc.hasData();
    const int total = int(m_doc.data().rows.size());
    const int row = m_doc.dataRow();
    m_w.rowLabel->setText(imported && total > 0
                              ? QStringLiteral("第 %1 / %2 条").arg(row + 1).arg(total)
                              : QString());
    m_w.previous->setEnabled(imported && row > 0);
    m_w.next->setEnabled(imported && row + 1 < total);
    const QSignalBlocker quiet(m_w.jump); // showing the row is not asking for one
    // Narrowing the range can itself change the value, so the blocker has to be in place before
    // this line too. An empty table gives the range 1 to 1.
    m_w.jump->setRange(1, std::max(total, 1));
    m_w.jump->setValue(row + 1);
    m_w.jump->setEnabled(imported && total > 0);
}

// Does no range check of its own: showDataRow() disables the arrow at either end, so at row 0
// there is no step of -1 to take.
void DataSourceController::stepDataRow(int delta) {
    if (m_doc.hasData())
        m_doc.setDataRow(m_doc.dataRow() + delta);
}
