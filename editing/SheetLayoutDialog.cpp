/*
 * Edits how copies of one cell, the template's paper, are laid out on a larger sheet. The widgets
 * themselves hold the layout: layout() reads it from them and showLayout() writes it to them,
 * while m_showing mutes the change handlers during such writes. A change by hand runs through
 * edited(), which drops the stock sheet's name if its figures no longer match, checks the fit and
 * repaints the picture. The caller reads choice() afterwards, and layout() when it is Set.
 */
#include "editing/SheetLayoutDialog.h"

#include "document/SheetLayout.h"
#include "ui_SheetLayoutDialog.h"
#include "widgets/Prompter.h"

#include <QPainter>
#include <QPaintEvent>

SheetLayoutDialog::SheetLayoutDialog(Prompter& prompter, const QString& templateId,
                                     const std::optional<SheetLayoutRow>& current,
                                     const QSizeF& cellMm, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SheetLayoutDialog>()), m_prompter(prompter),
      m_templateId(templateId), m_cellMm(cellMm) {
    m_ui->setupUi(this);
    for (const sheet_layout::CatalogueEntry& e : sheet_layout::catalogue())
        m_ui->组合框_拼版纸型->addItem(e.name);
    // The custom entry must stay last, because showLayout() and edited() select it as count() - 1.
    m_ui->组合框_拼版纸型->addItem(sheet_layout::kCustomSheet);
    // The picture is painted from eventFilter(), so the board can remain a plain widget from the
    // form.
    m_ui->画板_拼版示意->installEventFilter(this);
    // A template not laid out yet starts on the first stock sheet.
    showLayout(current.value_or(
        *sheet_layout::fromCatalogue(sheet_layout::catalogue().first().key, cellMm)));
    // Without a stored layout there is nothing to take away.
    m_ui->按钮_不拼版->setEnabled(current.has_value());

    connect(m_ui->组合框_拼版纸型, &QComboBox::currentIndexChanged, this,
            &SheetLayoutDialog::chooseSheet);
    for (QDoubleSpinBox* box : {m_ui->编辑框_拼版宽度, m_ui->编辑框_拼版高度, m_ui->编辑框_左边距,
                                m_ui->编辑框_上边距, m_ui->编辑框_列距, m_ui->编辑框_行距})
        connect(box, &QDoubleSpinBox::valueChanged, this, &SheetLayoutDialog::edited);
    for (QSpinBox* box : {m_ui->编辑框_列数, m_ui->编辑框_行数})
        connect(box, &QSpinBox::valueChanged, this, &SheetLayoutDialog::edited);
    for (QComboBox* box : {m_ui->组合框_拼版方向, m_ui->组合框_排列顺序})
        connect(box, &QComboBox::currentIndexChanged, this, &SheetLayoutDialog::edited);
    connect(m_ui->按钮_确定, &QPushButton::clicked, this, &SheetLayoutDialog::confirm);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    // Removing needs no fit check, so figures that confirm() would refuse do not block it.
    connect(m_ui->按钮_不拼版, &QPushButton::clicked, this, [this] {
        m_choice = Choice::Removed;
        accept();
    });
}

SheetLayoutDialog::~SheetLayoutDialog() = default;

SheetLayoutRow SheetLayoutDialog::layout() const {
    SheetLayoutRow l;
    l.templateId = m_templateId;
    l.sheetName = m_ui->组合框_拼版纸型->currentText();
    l.widthMm = m_ui->编辑框_拼版宽度->value();
    l.heightMm = m_ui->编辑框_拼版高度->value();
    l.orientation = m_ui->组合框_拼版方向->currentText();
    l.columns = m_ui->编辑框_列数->value();
    l.rows = m_ui->编辑框_行数->value();
    l.leftMm = m_ui->编辑框_左边距->value();
    l.topMm = m_ui->编辑框_上边距->value();
    l.pitchXMm = m_ui->编辑框_列距->value();
    l.pitchYMm = m_ui->编辑框_行距->value();
    l.downFirst = m_ui->组合框_排列顺序->currentIndex() == 1;
    return l;
}

void SheetLayoutDialog::showLayout(const SheetLayoutRow& l) {
    // Each setter below may emit a change signal. With the flag up, edited() and chooseSheet()
    // ignore them, so a half-filled layout is never compared with the stock sheet and renamed.
    m_showing = true;
    const int sheet = m_ui->组合框_拼版纸型->findText(l.sheetName);
    // A sheet name that is not in the list shows as the custom entry, with its figures kept.
    m_ui->组合框_拼版纸型->setCurrentIndex(sheet >= 0 ? sheet
                                                      : m_ui->组合框_拼版纸型->count() - 1);
    m_ui->编辑框_拼版宽度->setValue(l.widthMm);
    m_ui->编辑框_拼版高度->setValue(l.heightMm);
    m_ui->组合框_拼版方向->setCurrentText(l.orientation);
    m_ui->编辑框_列数->setValue(l.columns);
    m_ui->编辑框_行数->setValue(l.rows);
    m_ui->编辑框_左边距->setValue(l.leftMm);
    m_ui->编辑框_上边距->setValue(l.topMm);
    m_ui->编辑框_列距->setValue(l.pitchXMm);
    m_ui->编辑框_行距->setValue(l.pitchYMm);
    m_ui->组合框_排列顺序->setCurrentIndex(l.downFirst ? 1 : 0);
    m_showing = false;
    // One run for the whole set of values, now that the flag is down, refreshes the check text and
    // the picture.
    edited();
}

void SheetLayoutDialog::chooseSheet(int) {
    if (m_showing)
        return;
    // 自定义 keeps the figures as they are, to be changed by hand.
    const auto chosen =
        sheet_layout::fromCatalogue(m_ui->组合框_拼版纸型->currentText(), m_cellMm);
    if (chosen) {
        SheetLayoutRow l = *chosen;
        // The filling order is the user's choice and not part of the stock sheet, so it survives a
        // change of sheet; the other fields come from the catalogue.
        l.downFirst = m_ui->组合框_排列顺序->currentIndex() == 1;
        showLayout(l);
    }
}

void SheetLayoutDialog::edited() {
    if (m_showing)
        return;
    // A figure changed by hand is no longer the stock sheet's.
    const SheetLayoutRow now = layout();
    // The comparison applies just to names the catalogue knows. The template's id, the orientation
    // and the filling order are copied over first, so that a difference in them does not turn a
    // stock sheet into a custom one.
    if (const auto stock = sheet_layout::fromCatalogue(now.sheetName, m_cellMm)) {
        SheetLayoutRow same = *stock;
        same.templateId = now.templateId;
        same.orientation = now.orientation;
        same.downFirst = now.downFirst;
        if (!(same == now)) {
            // The flag keeps chooseSheet() from answering this switch of the combo box.
            m_showing = true;
            m_ui->组合框_拼版纸型->setCurrentIndex(m_ui->组合框_拼版纸型->count() - 1);
            m_showing = false;
        }
    }
    // Read again, since the sheet name may just have changed to the custom one.
    const SheetLayoutRow l = layout();
    const QString why = sheet_layout::check(l, m_cellMm);
    m_ui->标签_拼版检查->setText(
        why.isEmpty() ? QStringLiteral("每张 %1 格，每格 %2×%3 mm（模板的纸张）。")
                            .arg(sheet_layout::gridOf(l).cells())
                            .arg(m_cellMm.width())
                            .arg(m_cellMm.height())
                      : why);
    m_ui->标签_拼版检查->setStyleSheet(why.isEmpty() ? QString()
                                                     : QStringLiteral("color: #B00020;"));
    m_ui->画板_拼版示意->update();
}

void SheetLayoutDialog::confirm() {
    // The same check as in edited(), where it merely colours the label; here a reason keeps the
    // dialog open.
    const QString why = sheet_layout::check(layout(), m_cellMm);
    if (!why.isEmpty()) {
        m_prompter.message(this, why);
        return;
    }
    m_choice = Choice::Set;
    accept();
}

bool SheetLayoutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->画板_拼版示意 && event->type() == QEvent::Paint) {
        paintSheet();
        // Returning true ends the event here, so the board's own painting does not run over the
        // picture.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The sheet to scale, each cell numbered in the order records fill them; cells off the sheet
// show in red.
void SheetLayoutDialog::paintSheet() {
    QWidget* board = m_ui->画板_拼版示意;
    QPainter p(board);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(board->rect(), QColor(0xE8, 0xEB, 0xEF));
    const SheetLayoutRow l = layout();
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes,
    // before anything is divided by them.
    if (!(l.widthMm > 0) || !(l.heightMm > 0))
        return;
    const sheet_layout::CellGrid grid = sheet_layout::gridOf(l);
    // Starts from the sheet and grows to take in each cell, so cells that stick out stay in view.
    QRectF all(0, 0, l.widthMm, l.heightMm);
    for (const QRectF& r : sheet_layout::cellRects(l, m_cellMm))
        all = all.united(r);
    // Leaves 8 pixels free on each side and takes the tighter fit. For a board of 436 × 313 pixels
    // and an area of 210 × 297 mm the ratios are 2 and 1, so 1 mm is drawn as 1 pixel.
    const double scale = std::min((board->width() - 16) / all.width(),
                                  (board->height() - 16) / all.height());
    // Centres the area in pixels, which is why it comes before the scaling. Subtracting left and
    // top brings an area that starts at a negative position back into view: with left at -10 and
    // scale 2, the sheet moves 20 pixels to the right.
    p.translate((board->width() - all.width() * scale) / 2 - all.left() * scale,
                (board->height() - all.height() * scale) / 2 - all.top() * scale);
    p.scale(scale, scale);
    const QRectF sheet(0, 0, l.widthMm, l.heightMm);
    // Width 0 makes a cosmetic pen, one pixel wide whatever the scale.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 0));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    QFont font = p.font();
    // The painter is scaled, so this size is in millimetres: a third of the cell's height, at most
    // 12 and at least 1, since Qt does not accept a pixel size of 0. A cell 30 mm high gets 10,
    // one of 2 mm gets 1.
    font.setPixelSize(std::max(1, int(std::min(m_cellMm.height() / 3, 12.0))));
    p.setFont(font);
    for (int i = 0; i < grid.cells(); ++i) {
        const QRectF cell(sheet_layout::cellOrigin(grid, i), m_cellMm);
        // The tolerance absorbs rounding: on a sheet 210 mm wide, a cell ending at 210.004 still
        // counts as inside and one ending at 210.01 is off.
        const bool off = !sheet.adjusted(-0.005, -0.005, 0.005, 0.005).contains(cell);
        p.setPen(QPen(off ? QColor(0xB0, 0x00, 0x20) : QColor(0x4A, 0x90, 0xD9), 0));
        p.setBrush(off ? QColor(0xB0, 0x00, 0x20, 40) : QColor(0x4A, 0x90, 0xD9, 30));
        p.drawRect(cell);
        p.drawText(cell, Qt::AlignCenter, QString::number(i + 1));
    }
}
