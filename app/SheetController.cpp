#include "app/SheetController.h"

#include "app/BackSideController.h"
#include "app/PrintController.h"
#include "document/MergeJob.h"
#include "document/SheetLayout.h"
#include "document/TemplateDocument.h"
#include "document/TwoSided.h"
#include "editing/SheetLayoutDialog.h"
#include "render/Renderer.h"
#include "render/SheetRender.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

SheetController::SheetController(TemplateDocument& doc, TemplateStore& store, Prompter& prompter,
                                 PrintController& print, QWidget* window, const Widgets& widgets)
    : QObject(window), m_doc(doc), m_store(store), m_prompter(prompter), m_print(print),
      m_window(window), m_w(widgets) {
    // 拼版… on the basic-properties title bar, beside its save button.
    auto* edit = new QToolButton(m_w.titleBar);
    edit->setObjectName(QStringLiteral("按钮_拼版"));
    edit->setText(QStringLiteral("拼版…"));
    edit->setToolTip(QStringLiteral("一张纸上打印多条：名片、标签、胸卡"));
    edit->setAutoRaise(true);
    const QRect save = m_w.saveBasic->geometry();
    edit->setGeometry(save.left() - 52, save.top(), 50, save.height());
    connect(edit, &QToolButton::clicked, this, &SheetController::editLayout);

    QWidget* parent = m_w.preview->parentWidget();
    m_sheetView = new QScrollArea(parent);
    m_sheetView->setObjectName(QStringLiteral("画板_整版预览"));
    m_sheetView->setAlignment(Qt::AlignCenter);
    m_sheetView->setBackgroundRole(QPalette::Dark);
    m_sheetPicture = new QLabel;
    m_sheetView->setWidget(m_sheetPicture);
    m_sheetView->hide();

    m_bar = new QFrame(parent);
    m_bar->setObjectName(QStringLiteral("外形框_拼版预览"));
    m_bar->setFrameShape(QFrame::StyledPanel);
    m_bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(6, 2, 6, 2);
    m_single = new QRadioButton(QStringLiteral("单张"), m_bar);
    m_single->setObjectName(QStringLiteral("单选框_单张"));
    m_single->setChecked(true);
    m_sheet = new QRadioButton(QStringLiteral("整版"), m_bar);
    m_sheet->setObjectName(QStringLiteral("单选框_整版"));
    auto* from = new QLabel(QStringLiteral("起始位置"), m_bar);
    from->setObjectName(QStringLiteral("标签_起始格"));
    m_startCell = new QSpinBox(m_bar);
    m_startCell->setObjectName(QStringLiteral("编辑框_起始格"));
    m_startCell->setToolTip(QStringLiteral("单个打印印在第几格；批量打印从第几格开始"));
    m_fill = new QCheckBox(QStringLiteral("单个打印排满整版"), m_bar);
    m_fill->setObjectName(QStringLiteral("选择框_排满整版"));
    m_outlines = new QCheckBox(QStringLiteral("打印格线"), m_bar);
    m_outlines->setObjectName(QStringLiteral("选择框_打印格线"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_single, m_sheet, from, m_startCell, m_fill,
                                                      m_outlines})
        row->addWidget(w);
    m_bar->hide();

    connect(m_single, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(m_startCell, &QSpinBox::valueChanged, this, &SheetController::optionsChanged);
    connect(m_fill, &QCheckBox::toggled, this, &SheetController::optionsChanged);
    connect(m_outlines, &QCheckBox::toggled, this, &SheetController::optionsChanged);
    connect(&m_doc, &TemplateDocument::opened, this, &SheetController::refresh);
    connect(&m_doc, &TemplateDocument::dataChanged, this, &SheetController::refresh);
    m_w.preview->installEventFilter(this);
    // The page's readout line, whose zoom buttons the bar keeps clear of.
    m_readout = m_w.preview->findChild<QWidget*>(QStringLiteral("外形框_页面读数"));
    if (m_readout)
        m_readout->installEventFilter(this);
}

void SheetController::setSideSwitch(BackSideController* sides) {
    m_sides = sides;
    refresh();
}

QString SheetController::laidOutId() const {
    const QString front = m_sides ? m_sides->shownFront() : QString();
    return !front.isEmpty() ? front : m_doc.isOpen() ? m_doc.basic().id : QString();
}

void SheetController::editLayout() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    // A back has its front's paper: the cell is the same either way.
    const TemplateRow& tpl = m_doc.basic();
    const QString id = laidOutId();
    SheetLayoutDialog dialog(m_prompter, id, SheetLayoutTable::read(m_store, id),
                             QSizeF(tpl.width, tpl.height), m_window);
    if (m_prompter.exec(dialog) != QDialog::Accepted)
        return;
    QString error;
    const bool ok = dialog.choice() == SheetLayoutDialog::Choice::Set
                        ? SheetLayoutTable::write(m_store, dialog.layout(), &error)
                    : dialog.choice() == SheetLayoutDialog::Choice::Removed
                        ? SheetLayoutTable::remove(m_store, id, &error)
                        : true;
    if (!ok)
        m_prompter.message(m_window, QStringLiteral("拼版未能保存：%1").arg(error));
    refresh();
}

bool SheetController::showsSheet() const {
    return m_layout && m_sheet->isChecked();
}

void SheetController::optionsChanged() {
    m_print.setSheetOptions({m_startCell->value(), m_fill->isChecked(), m_outlines->isChecked()});
    if (showsSheet())
        refresh();
}

void SheetController::refresh() {
    m_layout = m_doc.isOpen() ? SheetLayoutTable::read(m_store, laidOutId()) : std::nullopt;
    m_bar->setVisible(m_layout.has_value());
    // Over a laid-out template the switch joins the bar, which 整版 leaves in sight.
    if (m_sides)
        m_sides->placeSwitchIn(m_layout ? qobject_cast<QBoxLayout*>(m_bar->layout()) : nullptr);
    if (m_layout) {
        const int cells = sheet_layout::gridOf(*m_layout).cells();
        QSignalBlocker block(m_startCell);
        m_startCell->setRange(1, cells);
    }
    m_print.setSheetOptions({m_startCell->value(), m_fill->isChecked(), m_outlines->isChecked()});
    place();
    m_sheetView->setVisible(showsSheet());
    if (showsSheet()) {
        const QImage image = sheetImage();
        // The whole sheet in the view, centred and clear of the switch below it.
        const int viewHeight = m_sheetView->viewport()->height();
        const int barTop = m_bar->y() - m_sheetView->y();
        const QSize room(std::max(100, m_sheetView->viewport()->width() - 16),
                         std::max(100, 2 * (barTop - 8) - viewHeight));
        const QImage shown = image.isNull() ? image
                                            : image.scaled(room, Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation);
        m_sheetPicture->setPixmap(QPixmap::fromImage(shown));
        m_sheetPicture->resize(shown.size());
        m_sheetView->raise();
    }
    m_bar->raise();
}

void SheetController::place() {
    const QRect preview = m_w.preview->geometry();
    m_sheetView->setGeometry(preview);
    m_bar->adjustSize();
    int bottom = preview.bottom() - 20;
    if (m_readout && !m_readout->isHidden())
        bottom = std::min(bottom,
                          m_readout->mapTo(m_w.preview->parentWidget(), QPoint(0, 0)).y() - 4);
    m_bar->move(preview.right() - m_bar->width() - 20, bottom - m_bar->height());
}

bool SheetController::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_w.preview || (m_readout && watched == m_readout.data())) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
         event->type() == QEvent::Show))
        refresh();
    return QObject::eventFilter(watched, event);
}

QImage SheetController::sheetImage() const {
    if (!m_layout || !m_doc.isOpen())
        return {};
    const TemplateRow& tpl = m_doc.basic();
    sheet_layout::Plan plan{*m_layout, QSizeF(tpl.width, tpl.height)};
    const int start = m_startCell->value() - 1;
    const int room = plan.perSheet() - start;
    // The current row and those after it, or the template as it is in every cell.
    QList<int> rows;
    int copies = 1;
    if (m_doc.hasData() && !m_fill->isChecked()) {
        for (int r = m_doc.dataRow(); r < m_doc.data().rows.size() && rows.size() < room; ++r)
            rows << r;
    } else {
        rows << m_doc.dataRow();
        copies = room;
    }
    MergeJob job = m_doc.mergeJob(true, rows);
    job.setCopies(copies, false);
    const Page sheet = sheet_layout::sheetPage(plan.layout);
    const QSize canvas = sheet.canvasSize();
    if (canvas.isEmpty())
        return {};
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    QList<Page> pages;
    for (int i = 0; i < std::min(job.count(), room); ++i)
        pages << job.page(i);
    const sheet_layout::CellGrid grid = sheet_layout::gridOf(plan.layout);
    std::function<QPointF(int)> origin = [grid](int cell) {
        return sheet_layout::cellOrigin(grid, cell);
    };
    QList<QRectF> frames = sheet_layout::cellRects(plan.layout, plan.cellMm);
    if (m_sides && !m_sides->shownFront().isEmpty()) {
        const two_sided::BackSheet behind(plan.layout, plan.cellMm,
                                          two_sided::defaultFlip(plan.layout));
        origin = [behind](int cell) { return behind.originBehind(cell); };
        frames = behind.cellRects();
    }
    QList<renderer::CellDraw> cells;
    for (int i = 0; i < pages.size(); ++i)
        cells << renderer::CellDraw{origin(start + i), &pages[i]};
    QPainter painter(&image);
    renderer::renderCells(cells, painter);
    // The cell frames are for the screen: paper gets them only with 打印格线.
    QPen frame(QColor(0x4A, 0x90, 0xD9));
    frame.setStyle(Qt::DashLine);
    frame.setCosmetic(true);
    painter.setPen(frame);
    constexpr double kPxPerMm = 96.0 / 25.4;
    for (const QRectF& r : std::as_const(frames))
        painter.drawRect(QRectF(r.topLeft() * kPxPerMm, r.size() * kPxPerMm));
    return image;
}
