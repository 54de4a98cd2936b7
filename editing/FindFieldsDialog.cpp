#include "editing/FindFieldsDialog.h"

#include "render/Page.h"
#include "ui_FindFieldsDialog.h"

#include <QPainter>
#include <QPixmap>

FindFieldsDialog::FindFieldsDialog(const QByteArray& picture, double widthMm, double heightMm,
                                   const QList<FieldProposal>& proposals, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FindFieldsDialog>()), m_proposals(proposals) {
    m_ui->setupUi(this);
    for (const FieldProposal& p : m_proposals) {
        const double mm = 25.4 / 96;
        const QString shown =
            p.kind == FieldProposal::Kind::Text
                ? QStringLiteral("文本  %1  %2, %3 mm  %4 磅")
                      .arg(p.name)
                      .arg(p.item.left() * mm, 0, 'f', 1)
                      .arg(p.item.top() * mm, 0, 'f', 1)
                      .arg(p.size)
                : QStringLiteral("图片  %1  %2, %3 mm  %4 × %5 mm")
                      .arg(p.name)
                      .arg(p.item.left() * mm, 0, 'f', 1)
                      .arg(p.item.top() * mm, 0, 'f', 1)
                      .arg(p.item.width() * mm, 0, 'f', 1)
                      .arg(p.item.height() * mm, 0, 'f', 1);
        auto* line = new QListWidgetItem(shown, m_ui->列表框_填写位置);
        line->setToolTip(field_finder::describe(p).replace('\t', QLatin1String("  ")));
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(Qt::Checked);
    }
    connect(m_ui->按钮_添加项目, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->列表框_填写位置, &QListWidget::itemChanged, this,
            [this, picture, widthMm, heightMm] { showPicture(picture, widthMm, heightMm); });
    m_ui->按钮_添加项目->setEnabled(!m_proposals.isEmpty());
    showPicture(picture, widthMm, heightMm);
}

FindFieldsDialog::~FindFieldsDialog() = default;

QList<FieldProposal> FindFieldsDialog::ticked() const {
    QList<FieldProposal> out;
    for (int i = 0; i < m_proposals.size(); ++i)
        if (m_ui->列表框_填写位置->item(i)->checkState() == Qt::Checked)
            out << m_proposals[i];
    return out;
}

// The picture at canvas scale, each label framed in blue and each ticked item in red where it
// would go (a text by its name at its size).
void FindFieldsDialog::showPicture(const QByteArray& picture, double widthMm, double heightMm) {
    QImage page(canvasPixels(widthMm), canvasPixels(heightMm), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    QImage scan;
    if (scan.loadFromData(picture))
        p.drawImage(QRectF(QPointF(0, 0), page.size()), scan);
    for (int i = 0; i < m_proposals.size(); ++i) {
        const FieldProposal& f = m_proposals[i];
        p.setPen(QPen(QColor(40, 90, 220), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(f.label);
        if (m_ui->列表框_填写位置->item(i)->checkState() != Qt::Checked)
            continue;
        p.setPen(QPen(QColor(220, 30, 30), 1.5));
        if (f.kind == FieldProposal::Kind::Picture) {
            p.drawRect(f.item);
            p.drawLine(f.item.topLeft(), f.item.bottomRight());
            p.drawLine(f.item.topRight(), f.item.bottomLeft());
        } else {
            QFont font(field_finder::kProposedFont);
            font.setPixelSize(qMax(1, qRound(f.size * 96.0 / 72.0)));
            p.setFont(font);
            p.drawText(QPointF(f.item.left(), f.baseline), f.name);
        }
    }
    p.end();
    QLabel* box = m_ui->图片框_填写位置;
    box->setPixmap(QPixmap::fromImage(page).scaled(box->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
}
