/*
 * Builds the list shown before printing when the check has findings. The constructor does all the
 * drawing: it walks the findings, fetches each page from the front or back job, and hangs a framed
 * thumbnail on the list line. The jobs are not kept afterwards; a line holds only its text, icon
 * and data row, and the row is what a double click hands to the callback.
 */
#include "app/PrintCheckDialog.h"

#include "document/MergeJob.h"
#include "render/Renderer.h"
#include "ui_PrintCheckDialog.h"

#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QPainter>

namespace {

constexpr int kThumbWidth = 150;
// Sheets drawn small are few: past these the lines show without their picture.
constexpr int kMostThumbs = 200;

// `item` is in canvas pixels and is scaled with the sheet: an 800 by 400 canvas gives a 150 by 75
// picture at 0.1875, so an item 160 wide at left 80 lands at 15, 30 wide, and its frame runs 2
// pixels outside that. The height is at least 1, as a very flat canvas would divide down to 0.
QImage thumbnail(const Page& page, const QRectF& item) {
    const QSize canvas = page.canvasSize();
    if (canvas.isEmpty())
        return QImage();
    const QSize size(kThumbWidth, std::max(1, kThumbWidth * canvas.height() / canvas.width()));
    QImage image = renderer::renderToImage(page, size);
    QPainter p(&image);
    p.setPen(QColor(150, 150, 150)); // the sheet's edge, on a white list
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle, which would
    // fall outside the image.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    if (!item.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        const double s = double(size.width()) / canvas.width();
        p.drawRect(QRectF(item.left() * s, item.top() * s, item.width() * s, item.height() * s)
                       .adjusted(-2, -2, 2, 2));
    }
    return image;
}

} // namespace

// Static, so the batch window can show the same wording without building this dialog. The kinds go
// in last, so their text is not searched for further markers.
QString PrintCheckDialog::summaryLine(int sheets, const QList<print_check::Finding>& findings) {
    if (findings.isEmpty())
        return QStringLiteral("打印前检查：%1 条均未发现问题。").arg(sheets);
    return QStringLiteral("打印前检查：%1 条中发现 %2 处问题（%3），请核对后再打印。")
        .arg(sheets)
        .arg(findings.size())
        .arg(print_check::summary(findings));
}

PrintCheckDialog::PrintCheckDialog(MergeJob& job, const QList<print_check::Finding>& findings,
                                   std::function<void(int row)> showRow, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PrintCheckDialog>()) {
    m_ui->setupUi(this);
    m_ui->标签_检查结果->setText(summaryLine(int(job.sheetPages().size()), findings));
    QListWidget* list = m_ui->列表框_检查结果;
    list->setIconSize(QSize(kThumbWidth, kThumbWidth));
    list->setUniformItemSizes(false);
    list->setWordWrap(true);
    // A sheet with several findings is drawn once, each finding framing its own item.
    QHash<std::pair<const MergeJob*, int>, Page> pages;
    int thumbs = 0;
    for (const print_check::Finding& f : findings) {
        auto* item = new QListWidgetItem(print_check::line(f), list);
        item->setData(Qt::UserRole, f.dataRow);
        // Counts pictures, not pages; later findings still get their line and their data row.
        if (thumbs >= kMostThumbs)
            continue;
        // A finding on the back counts its page in the back's own job, so the cache key needs the
        // job as well as the page number.
        MergeJob& side = f.back ? *f.back : job;
        auto it = pages.find({&side, f.page});
        if (it == pages.end())
            it = pages.insert({&side, f.page}, side.page(f.page));
        item->setIcon(QIcon(QPixmap::fromImage(thumbnail(*it, f.rect))));
        ++thumbs;
    }
    if (showRow)
        connect(list, &QListWidget::itemDoubleClicked, this,
                [showRow](QListWidgetItem* item) {
                    // A negative row stands for no data row, so there is nothing to show.
                    if (const int row = item->data(Qt::UserRole).toInt(); row >= 0)
                        showRow(row);
                });
    connect(m_ui->按钮_仍然打印, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    // Enter cancels, so printing despite the findings takes a deliberate choice.
    m_ui->按钮_取消->setDefault(true);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares it.
PrintCheckDialog::~PrintCheckDialog() = default;
