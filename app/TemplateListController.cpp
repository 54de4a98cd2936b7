/*
 * Keeps the list widget, the open document and the store's templates in step. A row the user picks
 * goes through rowChosen, which settles unsaved edits, to selectTemplate, which opens the
 * document; after a change to the stored templates, loadTemplateList refills the list and opens
 * the row at m_index again. m_index is the row of the template last opened, and each line carries
 * its id as data, so lookups never parse the visible text. Rows set by code while signals are
 * blocked do not count as a choice, so code that reloads the list has to settle unsaved edits
 * beforehand.
 */
#include "app/TemplateListController.h"

#include "document/SampleTemplate.h"
#include "document/TemplateDocument.h"
#include "editing/TemplateInfoDialog.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"
#include "widgets/EmptyListHint.h"
#include "widgets/Prompter.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>

TemplateListController::TemplateListController(TemplateDocument& doc, TemplateStore& store,
                                               Prompter& prompter, QWidget* window,
                                               const Widgets& widgets, LeaveItems leaveItems)
    : QObject(window), m_doc(doc), m_store(store), m_prompter(prompter), m_window(window),
      m_w(widgets), m_leaveItems(std::move(leaveItems)) {
    connect(&m_doc, &TemplateDocument::opened, this, &TemplateListController::showName);
    connect(m_w.list, &QListWidget::currentRowChanged, this, &TemplateListController::rowChosen);
    connect(m_w.add, &QAbstractButton::clicked, this, &TemplateListController::addTemplate);
    connect(m_w.modify, &QAbstractButton::clicked, this, &TemplateListController::modifyTemplate);
    connect(m_w.remove, &QAbstractButton::clicked, this, &TemplateListController::deleteTemplate);
    // The document reports that the set of templates changed. The reload must come first, since
    // the template to select may not have a line yet; an empty id leaves the choice to m_index.
    connect(&m_doc, &TemplateDocument::templateListChanged, this, [this](const QString& select) {
        loadTemplateList();
        if (!select.isEmpty())
            selectTemplateById(select);
    });
    new EmptyListHint(m_w.list, emptyListHint());
}

QString TemplateListController::emptyListHint() {
    return QStringLiteral("还没有模板：点 ＋ 新建模板，或用 程序功能 › 导入模板… / 添加示例模板");
}

void TemplateListController::rowChosen(int row) {
    // Row -1 means the list has no current line, so there is nothing to open.
    if (row < 0)
        return;
    if (!m_leaveItems()) {
        // The widget has already moved to the new row when this slot runs. It is put back to
        // m_index with signals blocked; otherwise the move back would call this slot again and
        // repeat the question.
        const QSignalBlocker quiet(m_w.list);
        m_w.list->setCurrentRow(m_index);
        return;
    }
    selectTemplate(row);
}

void TemplateListController::showName() {
    const TemplateRow& tpl = m_doc.storedTemplate();
    if (!m_doc.isOpen())
        return;
    // selectTemplate updates m_index only after the open returns, so during a switch this line may
    // still be the former template's. Comparing ids keeps the new name off the wrong line.
    if (QListWidgetItem* line = m_w.list->item(m_index))
        if (line->data(Qt::UserRole).toString() == tpl.id)
            line->setText(tpl.id + QLatin1Char('*') + tpl.name);
}

void TemplateListController::loadFromFirst() {
    m_index = 0;
    loadTemplateList();
}

// Clearing also drops the current row, so the callers set it again themselves.
int TemplateListController::fillList() {
    // Filling the list is not choosing a template.
    const QSignalBlocker quiet(m_w.list);
    m_w.list->clear();
    for (const TemplateRow& t : m_store.listTemplates()) {
        auto* item = new QListWidgetItem(t.id + QLatin1Char('*') + t.name);
        item->setData(Qt::UserRole, t.id); // the id stays with its line, whatever its length
        m_w.list->addItem(item);
    }
    return m_w.list->count();
}

void TemplateListController::loadTemplateList() {
    const int count = fillList();
    if (count == 0) {
        // With no template left, the document must not go on holding one that is no longer listed.
        m_doc.close();
        return;
    }
    // The list may have become shorter: with five templates and m_index 4, removing the last gives
    // a count of 4, and the index becomes 3. The empty list is handled above because the upper
    // bound would be -1, below the lower one, which std::clamp does not allow.
    m_index = std::clamp(m_index, 0, count - 1);
    {
        // Blocked so that rowChosen neither asks about edits nor opens the template;
        // selectTemplate below opens it once, even when it is the one already open, so stored
        // changes are read again.
        const QSignalBlocker quiet(m_w.list);
        m_w.list->setCurrentRow(m_index);
    }
    selectTemplate(m_index);
}

void TemplateListController::selectTemplate(int index) {
    QListWidgetItem* line = m_w.list->item(index);
    if (!line)
        return;
    const QString id = line->data(Qt::UserRole).toString();
    if (id.isEmpty())
        return;
    if (!m_doc.open(id)) {
        // The window keeps showing, and acting on, the template it showed.
        m_prompter.message(m_window, QStringLiteral("读取模板“%1”失败。").arg(id));
        return;
    }
    // Moved only after a successful open, so it remains the row rowChosen can return to.
    m_index = index;
}

void TemplateListController::tellBackground(const TemplateInfoDialog& dialog) {
    // Before the list opens the template again, so its panel shows where the picture came from.
    if (!dialog.savedTemplateId().isEmpty() && dialog.backgroundChosen())
        emit backgroundTaken(dialog.savedTemplateId(), dialog.chosenBackgroundPath());
}

void TemplateListController::addTemplate() {
    if (!m_leaveItems())
        return;
    TemplateInfoDialog dialog(m_doc, m_prompter, TemplateInfoDialog::Mode::Add, m_window);
    dialog.offerBacks(m_store);
    m_prompter.exec(dialog);
    tellBackground(dialog);
    // Reloaded whatever the dialog's result, which is not looked at here.
    loadTemplateList();
}

void TemplateListController::modifyTemplate() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请选择要修改的模板！"));
        return;
    }
    if (!m_leaveItems())
        return;
    TemplateInfoDialog dialog(m_doc, m_prompter, TemplateInfoDialog::Mode::Modify, m_window);
    dialog.offerBacks(m_store);
    m_prompter.exec(dialog);
    tellBackground(dialog);
    loadTemplateList();
}

void TemplateListController::deleteTemplate() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请选择要删除的模板！"));
        return;
    }
    // This is the only question asked here: unsaved panel edits are not asked about separately.
    if (!m_prompter.confirm(m_window, QStringLiteral("确定要删除当前选中的模板么？")))
        return;
    QString error;
    if (!m_doc.deleteTemplate(&error)) {
        m_prompter.message(m_window, error);
        return;
    }
    // m_index is unchanged, so the template that moves up into the deleted one's row is opened, or
    // the new last one when the deleted row was the last.
    loadTemplateList();
}

bool TemplateListController::selectTemplateById(const QString& id) {
    if (m_doc.templateId() == id)
        return true;
    for (int i = 0; i < m_w.list->count(); ++i)
        if (m_w.list->item(i)->data(Qt::UserRole).toString() == id) {
            m_w.list->setCurrentRow(i); // asks about unsaved edits first
            // setCurrentRow runs rowChosen before it returns, so the document's id already tells
            // whether the switch took place or the user stayed.
            return m_doc.templateId() == id;
        }
    return false;
}

void TemplateListController::addSampleTemplate() {
    if (!m_leaveItems())
        return;
    const QString sheet = m_prompter.saveFile(
        m_window, QStringLiteral("示例数据保存到"), QStringLiteral("CSV表格|*.csv"),
        QStringLiteral("csv"));
    if (sheet.isEmpty())
        return;
    QString error;
    // The sheet is written before the template is added, so a failed write leaves no sample
    // template behind.
    if (!sample_template::writeSheet(sheet, &error)) {
        m_prompter.message(m_window, error);
        return;
    }
    const QString id = m_doc.nextTemplateId();
    if (!m_doc.addWholeTemplate(sample_template::rows(id), QStringLiteral("添加示例模板"),
                                &error)) {
        m_prompter.message(m_window, error);
        return;
    }
    // The document opened it already: the list shows its line without opening it again,
    // which would clear the step just made.
    fillList();
    for (int i = 0; i < m_w.list->count(); ++i)
        if (m_w.list->item(i)->data(Qt::UserRole).toString() == id) {
            // Blocked because rowChosen would open the template again; m_index is therefore set by
            // hand on the next lines.
            const QSignalBlocker quiet(m_w.list);
            m_w.list->setCurrentRow(i);
            m_index = i;
        }
    m_prompter.message(m_window,
                       QStringLiteral("示例模板“%1”已添加，编号 %2。示例数据（10 行）已写到“%3”："
                                      "选“外部数据”并点“从EXCEL导入”载入它，即可预览和批量打印。")
                           .arg(sample_template::name(), id, sheet));
}

void TemplateListController::exportTemplate() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    // What goes into the file is the template as saved.
    if (!m_leaveItems())
        return;
    const QString path =
        m_prompter.saveFile(m_window, QStringLiteral("导出模板"), QStringLiteral("模板文件|*.pdt"),
                            QStringLiteral("pdt"));
    if (path.isEmpty())
        return;
    QString error;
    if (TemplateFile::write(m_store, m_doc.templateId(), path, &error))
        m_prompter.message(m_window, QStringLiteral("模板已导出：%1").arg(path));
    else
        m_prompter.message(m_window, error);
}

void TemplateListController::importTemplate() {
    const QString path = m_prompter.openFile(m_window, QStringLiteral("导入模板"),
                                             QStringLiteral("模板文件|*.pdt|所有文件|*.*"));
    // Choosing the file in the dialog is consent enough, so no second offer is made.
    if (!path.isEmpty())
        importTemplateFrom(path, false);
}

bool TemplateListController::importTemplateFile(const QString& path) {
    return importTemplateFrom(path, true);
}

// Reading, the offer, the id question and the unsaved edits all come before the import, so each
// refusal returns false with nothing written to the store. The id the file carries is kept when it
// is free; if it is taken, say 3 with 8 the next free one, the user may accept 8 or drop the
// import.
bool TemplateListController::importTemplateFrom(const QString& path, bool offer) {
    QString error;
    const auto contents = TemplateFile::read(path, &error);
    if (!contents) {
        m_prompter.message(m_window, error);
        return false;
    }
    // A file opened from outside (a double click) is imported only when the user says so.
    if (offer &&
        !m_prompter.confirm(m_window, QStringLiteral("要导入模板文件“%1”中的模板“%2”么？")
                                          .arg(QFileInfo(path).fileName(), contents->templateName)))
        return false;
    QString id = contents->templateId;
    // A template is never overwritten: another id, or nothing.
    if (m_store.templateExists(id)) {
        const QString next = m_store.nextTemplateId();
        if (!m_prompter.confirm(m_window,
                                QStringLiteral("模板编号“%1”已被占用。要以下一个空闲编号“%2”"
                                               "导入么？其中的项目随之重新编号。\n"
                                               "选“取消”则不导入。")
                                    .arg(id, next)))
            return false;
        id = next;
    }
    if (!m_leaveItems())
        return false;
    if (!TemplateFile::import(m_store, *contents, id, &error)) {
        m_prompter.message(m_window, error);
        return false;
    }
    // The reload gives the new template its line and opens the one at m_index; only then can the
    // new one be found by id. The result stays true whichever template ends up selected, as the
    // import itself is done.
    loadTemplateList();
    selectTemplateById(id);
    m_prompter.message(m_window,
                       QStringLiteral("模板“%1”已导入，编号 %2。").arg(contents->templateName, id));
    return true;
}
