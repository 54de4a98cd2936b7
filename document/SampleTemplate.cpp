#include "document/SampleTemplate.h"

#include "render/Page.h"
#include "store/Identifiers.h"

#include <QBuffer>
#include <QSaveFile>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace sample_template {

namespace {

constexpr double kWidthMm = 297;
constexpr double kHeightMm = 210;
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

const QColor kInk(0x8b, 0x1a, 0x1a);  // the border and title's red
const QColor kGold(0xc8, 0x9b, 0x3c);
const QColor kLabel(0x40, 0x40, 0x40);

TextItemRow text(const QString& templateId, int n, const QString& name, const QString& content,
                 double left, double top, double size) {
    TextItemRow t;
    t.templateId = templateId;
    t.id = ids::nextId(templateId + QStringLiteral("WB"), 3, n - 1);
    t.name = name;
    t.content = content;
    t.font = QStringLiteral("宋体");
    t.size = size;
    t.left = left;
    t.top = top;
    return t;
}

void drawLabel(QPainter& p, const QPointF& at, const QString& label, double pointSize) {
    QFont font(kSerif);
    font.setPixelSize(qRound(pointSize * 96 / 72));
    p.setFont(font);
    p.setPen(kLabel);
    p.drawText(QRectF(at, QSizeF(400, font.pixelSize() * 1.6)), Qt::AlignLeft | Qt::AlignTop,
               label);
}

} // namespace

QString name() {
    return QStringLiteral("示例：荣誉证书");
}

QStringList headings() {
    return {QStringLiteral("姓名"), QStringLiteral("活动"), QStringLiteral("奖项"),
            QStringLiteral("日期"), QStringLiteral("奖金")};
}

QByteArray sheetCsv() {
    // Names long and short, a few prizes without money (that line is left out), dates as
    // sheets write them.
    const char* const lines[] = {
        "张三,2026年度职业技能竞赛,一等奖,2026-12-30,1000",
        "李四,2026年度职业技能竞赛,二等奖,2026-12-30,500",
        "王五,2026年度职业技能竞赛,三等奖,2026-12-30,200.5",
        "赵六,2026年度职业技能竞赛,优秀奖,2026-12-30,",
        "欧阳晓明,冬季长跑比赛,第一名,2026/12/28,1200",
        "孙七,冬季长跑比赛,第二名,2026/12/28,800",
        "周八,冬季长跑比赛,第三名,2026/12/28,",
        "司马长风,读书征文活动,特等奖,2026.11.15,10010.01",
        "吴九,读书征文活动,一等奖,2026.11.15,600",
        "郑十,读书征文活动,优秀奖,2026.11.15,",
    };
    QByteArray csv = "\xEF\xBB\xBF" + headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const char* line : lines)
        csv += QByteArray(line) + "\r\n";
    return csv;
}

bool writeSheet(const QString& path, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(sheetCsv()) >= 0 &&
        file.commit())
        return true;
    if (error)
        *error = QStringLiteral("示例数据无法写入“%1”：%2").arg(path, file.errorString());
    return false;
}

QByteArray certificatePicture() {
    const QSize size(canvasPixels(kWidthMm), canvasPixels(kHeightMm));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xfd, 0xf8, 0xec));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A double border: a wide red frame and a thin gold one inside it.
    p.setPen(QPen(kInk, 14));
    p.drawRect(QRectF(28, 28, size.width() - 56, size.height() - 56));
    p.setPen(QPen(kGold, 3));
    p.drawRect(QRectF(50, 50, size.width() - 100, size.height() - 100));

    QFont title(kSerif);
    title.setPixelSize(84);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 24);
    p.setFont(title);
    p.setPen(kInk);
    p.drawText(QRectF(0, 120, size.width(), 120), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("荣誉证书"));
    p.setPen(QPen(kGold, 2));
    p.drawLine(QPointF(size.width() / 2.0 - 220, 250), QPointF(size.width() / 2.0 + 220, 250));

    drawLabel(p, {90, 74}, QStringLiteral("证书编号："), 13);
    drawLabel(p, {640, 580}, QStringLiteral("颁发单位："), 16);
    drawLabel(p, {640, 630}, QStringLiteral("日　　期："), 16);
    drawLabel(p, {112, 708}, QStringLiteral("扫码查验"), 11);
    p.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

RowChange rows(const QString& id) {
    RowChange change;
    TemplateRow tpl;
    tpl.id = id;
    tpl.name = name();
    tpl.background = certificatePicture();
    tpl.paperType = QStringLiteral("A4横向 297*210 mm");
    tpl.width = kWidthMm;
    tpl.height = kHeightMm;
    tpl.orientation = QStringLiteral("横向");
    change.tpl = tpl;
    change.tplWrite = RowChange::TemplateWrite::Insert;

    // The sentence in a box that centres and wraps it, whatever the name's length.
    TextItemRow body = text(id, 1, QStringLiteral("正文"),
                            QStringLiteral("兹证明 ${姓名} 同志于${日期|yyyy年M月d日}在${活动}中"
                                           "表现突出，荣获“${奖项}”，特发此证，以资鼓励。"),
                            160, 300, 24);
    body.box.width = canvasPixels(kWidthMm) - 320;
    body.box.hAlign = TextBox::Center;
    body.box.mode = TextBox::Wrap;
    body.box.lineSpacing = 14;

    // Left out on a row without money.
    TextItemRow prize = text(id, 2, QStringLiteral("奖金大写"),
                             QStringLiteral("奖金：人民币${奖金|大写金额}"), 160, 470, 16);
    prize.hideWhenFieldsEmpty = true;

    TextItemRow issuer = text(id, 3, QStringLiteral("颁发单位"), QStringLiteral("蓝舟示范学校"),
                              790, 578, 16);
    TextItemRow date = text(id, 4, QStringLiteral("落款日期"), QStringLiteral("${日期|大写日期}"),
                            790, 628, 16);
    // The number comes from its running number, one a sheet.
    TextItemRow number =
        text(id, 5, QStringLiteral("证书编号"), QStringLiteral("ZS2027-001"), 210, 72, 13);
    number.font = QStringLiteral("黑体");
    for (const TextItemRow& t : {body, prize, issuer, date, number})
        change.texts << std::make_pair(t.id, std::optional<TextItemRow>(t));

    CounterRow counter;
    counter.itemId = number.id;
    counter.prefix = QStringLiteral("ZS2027-");
    counter.start = 1;
    counter.digits = 3;
    counter.mode = CounterMode::ByRow;
    change.counters << std::make_pair(counter.itemId, std::optional<CounterRow>(counter));

    CodeItemRow code;
    code.templateId = id;
    code.id = ids::nextId(id + QStringLiteral("TM"), 3, 0);
    code.name = QStringLiteral("查验码");
    code.content = QStringLiteral("${姓名}|${奖项}|${日期|yyyy-MM-dd}");
    code.left = 100;
    code.top = 560;
    code.width = 140;
    code.height = 140;
    change.codes << std::make_pair(code.id, std::optional<CodeItemRow>(code));
    return change;
}

} // namespace sample_template
