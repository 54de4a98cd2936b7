#include "document/PrintCheck.h"

#include "document/RunningNumber.h"
#include "document/SheetLayout.h"
#include "render/GlyphCoverage.h"
#include "render/ItemShape.h"
#include "render/PageBuilder.h"
#include "render/TextLayout.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTransform>
#include <algorithm>
#include <memory>
#include <cmath>
#include <functional>
#include <vector>

namespace print_check {

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::MissingGlyph:
        return QStringLiteral("缺字");
    case Kind::Overflow:
        return QStringLiteral("超出");
    case Kind::EmptyField:
        return QStringLiteral("空字段");
    case Kind::Format:
        return QStringLiteral("格式");
    case Kind::Code:
        return QStringLiteral("条码");
    case Kind::Picture:
        return QStringLiteral("图片");
    case Kind::Number:
        return QStringLiteral("编号");
    case Kind::PrintableArea:
        return QStringLiteral("可打印区");
    case Kind::Encoding:
        return QStringLiteral("可疑编码");
    }
    return QString();
}

bool refusedUnforced(Kind kind) {
    return kind == Kind::MissingGlyph || kind == Kind::Code || kind == Kind::Picture ||
           kind == Kind::Number || kind == Kind::PrintableArea;
}

QString refusedLine() {
    return QStringLiteral("打印前检查发现以上问题，未打印。确要照样打印，请加 --force。");
}

QString summary(const QList<Finding>& findings) {
    QMap<int, int> counts;
    for (const Finding& f : findings)
        ++counts[int(f.kind)];
    QStringList parts;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        parts << QStringLiteral("%1 %2").arg(kindName(Kind(it.key()))).arg(it.value());
    return parts.join(QStringLiteral("，"));
}

QString line(const Finding& f) {
    const QString where = f.dataRow < 0 ? QStringLiteral("本页")
                                        : QStringLiteral("第 %1 条（表格第 %2 行）")
                                              .arg(f.dataRow + 1)
                                              .arg(f.sheetRow);
    const QString name = f.back ? QStringLiteral("背面 ") + f.name : f.name;
    return QStringLiteral("%1 %2：%3：%4").arg(where, name, kindName(f.kind), f.detail);
}

QStringList lines(const QList<Finding>& findings) {
    QStringList out;
    out.reserve(findings.size());
    for (const Finding& f : findings)
        out << line(f);
    return out;
}

namespace {

int cjkCount(const QString& s) {
    int n = 0;
    for (const QChar c : s)
        if ((c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
            (c.unicode() >= 0x3400 && c.unicode() <= 0x4DBF))
            ++n;
    return n;
}

// Converters are opened once a thread: opening one through ICU costs more than the cell.
QStringDecoder& decoderFor(const char* encoding) {
    static thread_local QHash<QByteArray, std::shared_ptr<QStringDecoder>> decoders;
    // Looked up by the name as given: a cell costs no copy of it.
    auto it = decoders.find(QByteArray::fromRawData(encoding, qstrlen(encoding)));
    if (it == decoders.end())
        it = decoders.insert(QByteArray(encoding),
                             std::make_shared<QStringDecoder>(encoding, QStringDecoder::Flag::Stateless));
    QStringDecoder& d = **it;
    d.resetState();
    return d;
}

std::optional<QString> strictDecode(const char* encoding, const QByteArray& bytes) {
    QStringDecoder& decoder = decoderFor(encoding);
    if (!decoder.isValid())
        return std::nullopt;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0xFFFD)))
        return std::nullopt;
    return text;
}

QByteArray toGb18030(const QString& text, bool* ok) {
    static thread_local QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    encoder.resetState();
    const QByteArray bytes = encoder.encode(text);
    *ok = encoder.isValid() && !encoder.hasError();
    return bytes;
}

} // namespace

QString suspectEncoding(const QString& cell) {
    if (cell.contains(QChar(0xFFFD)))
        return QStringLiteral("含无法识别的字符（U+FFFD），文件可能按错误的编码读入");
    bool latin = false, wide = false;
    for (const QChar c : cell) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0xFF)
            latin = true;
        else if (c.unicode() > 0xFF)
            wide = true;
    }
    if (latin && !wide) {
        // Bytes of Chinese read one a character: runs of them, never a lone accented letter.
        int highs = 0, run = 0;
        bool evenRuns = true;
        for (const QChar c : cell + QLatin1Char(' ')) {
            if (c.unicode() >= 0x80) {
                ++run;
                ++highs;
            } else {
                if (run % 2 == 1 && run < 3)
                    evenRuns = false;
                run = 0;
            }
        }
        const QByteArray bytes = cell.toLatin1();
        if (const auto utf8 = strictDecode("UTF-8", bytes); utf8 && cjkCount(*utf8) >= 1)
            return QStringLiteral("像是 UTF-8 文字按 Latin-1 读入（应为“%1”）").arg(*utf8);
        if (highs >= 4 && evenRuns)
            if (const auto gbk = strictDecode("GB18030", bytes); gbk && cjkCount(*gbk) >= 2)
                return QStringLiteral("像是 GBK 文字按 Latin-1 读入（应为“%1”）").arg(*gbk);
        return QString();
    }
    if (wide && cjkCount(cell) == 0) {
        // GBK bytes that happen to be well-formed UTF-8 read as such: Hebrew, IPA or Cyrillic
        // letters where a Chinese name should be.
        int highs = 0;
        for (const QChar c : cell)
            highs += c.unicode() >= 0x80;
        if (highs * 2 >= cell.size())
            if (const auto gbk = strictDecode("GB18030", cell.toUtf8());
                gbk && cjkCount(*gbk) >= 2 &&
                std::all_of(gbk->begin(), gbk->end(), [](QChar c) {
                    return c.unicode() < 0x80 || cjkCount(QString(c)) == 1;
                }))
                return QStringLiteral("像是 GBK 文字按 UTF-8 读入（应为“%1”）").arg(*gbk);
    }
    if (wide && cjkCount(cell) >= 2) {
        bool ok = false;
        const QByteArray bytes = toGb18030(cell, &ok);
        if (!ok)
            return QString();
        if (const auto utf8 = strictDecode("UTF-8", bytes);
            utf8 && *utf8 != cell && cjkCount(*utf8) >= 1 && utf8->size() < cell.size())
            return QStringLiteral("像是 UTF-8 文字按 GBK 读入（应为“%1”）").arg(*utf8);
    }
    return QString();
}

namespace {

constexpr double kMmPerPixel = 25.4 / 96;

QString mm(double v) {
    return QString::number(v, 'f', 1);
}

QString characterList(const QList<char32_t>& chars) {
    QStringList parts;
    for (const char32_t c : chars)
        parts << QStringLiteral("“%1”（U+%2）")
                     .arg(QString::fromUcs4(&c, 1),
                          QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    return parts.join(QStringLiteral("、"));
}

// Where each page of a laid-out job prints: the plan's cells, each cell (within its sheet)
// at the corner `origin` gives, millimetres on the sheet.
struct Placement {
    const sheet_layout::Plan* plan = nullptr;
    std::function<QPointF(int cell)> origin;
};

// The job's own plan, its cells where the front prints them; none when it is not laid out.
std::optional<Placement> ownPlacement(const MergeJob& job) {
    const auto& plan = job.sheetPlan();
    if (!plan)
        return std::nullopt;
    const sheet_layout::CellGrid grid = sheet_layout::gridOf(plan->layout);
    return Placement{&*plan, [grid](int cell) { return sheet_layout::cellOrigin(grid, cell); }};
}

// The check of one job, its sheets one after another.
class Checker {
public:
    Checker(const MergeJob& job, const Target& target, const std::optional<Placement>& placed)
        : m_job(job), m_target(target) {
        const TemplateRow& t = job.templateRow();
        m_paperMm = QRectF(0, 0, t.width, t.height);
        const DataLinks& links = job.links();
        const auto fromRow = [&](const QString& id, const QString& content,
                                 const QHash<QString, QString>& linked) {
            return (job.table() && (!linked.value(id).isEmpty() || fields::hasFields(content))) ||
                   job.counters().contains(id);
        };
        for (const TextItemRow& r : job.typedTexts())
            if (fromRow(r.id, r.content, links.textColumns))
                m_perRow.insert(r.id);
        for (const PictureItemRow& r : job.typedPictures())
            if (fromRow(r.id, QString(), links.pictureColumns))
                m_perRow.insert(r.id);
        for (const CodeItemRow& r : job.typedCodes())
            if (fromRow(r.id, r.content, links.codeColumns))
                m_perRow.insert(r.id);
        for (const MergeJob::FieldProblem& p : job.fieldProblems())
            m_fieldProblems[p.dataRow].append(p);
        for (const MergeJob::CodeFailure& f : job.codeFailures())
            m_codeFailures[f.page].append(f);
        // A laid-out job: the printable area is the sheet's, and each cell has its own place
        // on it. An item no row changes is looked at in every cell the job uses.
        if (placed) {
            const sheet_layout::Plan* plan = placed->plan;
            const Page sheet = sheet_layout::sheetPage(plan->layout);
            m_sheetMm = QSizeF(sheet.widthMm, sheet.heightMm);
            const int perSheet = plan->perSheet();
            for (const int c : plan->cells) {
                const QPointF origin = placed->origin(c % perSheet);
                m_origins.insert(c, origin);
                if (!m_allOrigins.contains(origin))
                    m_allOrigins << origin;
            }
            m_cells = plan->cells;
        }
    }

    QList<Finding> run() {
        bool first = true;
        for (const int page : m_job.sheetPages()) {
            sheet(page, first);
            first = false;
        }
        return m_out;
    }

private:
    void add(Kind kind, int page, const QString& id, const QString& name, const QString& detail,
             const QRectF& rect) {
        const int row = m_job.dataRow(page);
        Finding f;
        f.kind = kind;
        f.page = page;
        f.dataRow = row;
        f.sheetRow = row >= 0 && m_job.table() ? m_job.table()->sheetRowOf(row) : -1;
        f.itemId = id;
        f.name = name.isEmpty() ? id : name;
        f.detail = detail;
        f.rect = rect;
        m_out << f;
    }

    // Whether the item is looked at on this sheet: one that no row changes, on the first only.
    bool looked(const QString& id, bool first) const { return first || m_perRow.contains(id); }

    void sheet(int page, bool first) {
        const MergeJob::SheetItems items = m_job.sheetItems(page);
        const int row = m_job.dataRow(page);
        const DataTable* table = m_job.table();
        const QList<TextItemRow>& typed = m_job.typedTexts();
        const QList<MergeJob::FieldProblem> problems = m_fieldProblems.value(row);
        for (qsizetype k = 0; k < typed.size() && k < items.texts.size(); ++k) {
            const TextItemRow& t = typed[k];
            if (!t.visible || !looked(t.id, first))
                continue;
            const TextItemRow& filled = items.texts[k];
            const TextDraw d = PageBuilder::textDraw(filled);
            const bool drawn = filled.visible && d.size > 0 && !d.text.isEmpty();
            // Laid out only when a finding needs the frame: most texts give none.
            std::optional<QRectF> exact;
            const auto rect = [&] {
                if (!exact)
                    exact = drawn ? item_shape::ofText(d).bounds() : QRectF(t.left, t.top, 1, 1);
                return *exact;
            };
            if (table && row >= 0 && !m_job.counters().contains(t.id))
                cells(page, t, rect);
            for (const MergeJob::FieldProblem& p : problems)
                if (p.itemId == t.id)
                    add(Kind::Format, page, t.id, t.name, fieldProblem(p.problem), rect());
            if (!drawn)
                continue;
            if (const QList<char32_t> missing =
                    glyph_coverage::missingCharacters(d.text, d.font, d.bold, d.italic);
                !missing.isEmpty())
                add(Kind::MissingGlyph, page, t.id, t.name,
                    QStringLiteral("%1，已试字体：%2")
                        .arg(characterList(missing),
                             glyph_coverage::facesTried(d.font).join(QStringLiteral("、"))),
                    rect());
            if (d.box.hasBox() && text_layout::layout(d)->overflows)
                add(Kind::Overflow, page, t.id, t.name, overflowText(d.box), rect());
            // Well inside the printable area by a generous reach: no layout needed.
            if (!reaches(page, t.id, outerReach(d)))
                continue;
            place(page, t.id, t.name, rect());
        }
        const QList<PictureItemRow>& pictures = m_job.typedPictures();
        for (qsizetype k = 0; k < pictures.size() && k < items.pictures.size(); ++k) {
            const PictureItemRow& p = pictures[k];
            if (!p.visible || !looked(p.id, first))
                continue;
            const QRectF rect(p.left, p.top, p.width, p.height);
            const QString column = m_job.links().pictureColumns.value(p.id);
            if (table && row >= 0 && !column.isEmpty()) {
                const QString path = items.pictures[k].path;
                if (path.isEmpty()) {
                    add(Kind::EmptyField, page, p.id, p.name,
                        QStringLiteral("“%1”列为空").arg(column), rect);
                    continue;
                }
                if (const QString bad = pictureProblem(path); !bad.isEmpty()) {
                    add(Kind::Picture, page, p.id, p.name, bad, rect);
                    continue;
                }
            }
            place(page, p.id, p.name, rect);
        }
        for (const MergeJob::CodeFailure& f : m_codeFailures.value(page)) {
            const auto it = std::find_if(items.codes.begin(), items.codes.end(),
                                         [&](const CodeItemRow& c) { return c.id == f.itemId; });
            add(Kind::Code, page, f.itemId, f.name, f.reason,
                it != items.codes.end() ? QRectF(it->left, it->top, it->width, it->height)
                                        : QRectF());
        }
        for (const CodeItemRow& c : items.codes)
            if (c.visible && looked(c.id, first)) {
                const QRectF rect(c.left, c.top, c.width, c.height);
                // A code's fields are formatted as a text's are.
                for (const MergeJob::FieldProblem& p : problems)
                    if (p.itemId == c.id)
                        add(Kind::Format, page, c.id, c.name, fieldProblem(p.problem), rect);
                place(page, c.id, c.name, rect);
            }
        numbers(page, items);
    }

    // The cells a text takes from its row: a linked column, and the columns its fields name.
    void cells(int page, const TextItemRow& t, const std::function<QRectF()>& rect) {
        const DataTable& table = *m_job.table();
        const int row = m_job.dataRow(page);
        QStringList columns;
        if (const QString linked = m_job.links().textColumns.value(t.id); !linked.isEmpty())
            columns << linked;
        const bool fromFields = fields::hasFields(t.content);
        if (fromFields)
            for (const QString& c : fields::columnsOf(t.content))
                if (c != kCounterField && table.columns.contains(c) && !columns.contains(c))
                    columns << c;
        for (const QString& column : columns) {
            const QString cell = cellValue(table, row, column);
            if (cell.trimmed().isEmpty()) {
                if (!t.hideWhenFieldsEmpty)
                    add(Kind::EmptyField, page, t.id, t.name,
                        QStringLiteral("“%1”列为空").arg(column), rect());
                continue;
            }
            if (const QString bad = encodingOf(cell); !bad.isEmpty())
                add(Kind::Encoding, page, t.id, t.name,
                    QStringLiteral("“%1”列的“%2”%3").arg(column, cell, bad), rect());
        }
    }

    // A column repeats its values down the rows (a course, a date): each is looked at once,
    // and kept in the one slot it falls in, so that a new value costs its hash and no more.
    QString encodingOf(const QString& cell) {
        if (m_encodings.empty())
            m_encodings.resize(4096);
        auto& [seen, bad] = m_encodings[qHash(cell) % m_encodings.size()];
        if (seen != cell) {
            bad = suspectEncoding(cell);
            seen = cell;
        }
        return bad;
    }

    static QString fieldProblem(const fields::Problem& p) {
        if (p.missingColumn)
            return QStringLiteral("表格中没有“%1”列").arg(p.column);
        return QStringLiteral("“%1”列的“%2”不能按“%3”格式写出").arg(p.column, p.cell, p.format);
    }

    static QString overflowText(const TextBox& box) {
        if (box.mode >= TextBox::ShrinkToFit)
            return QStringLiteral("缩到最小字号（%1 号）仍放不下").arg(box.minSize);
        if (box.mode == TextBox::Wrap)
            return QStringLiteral("超出文本框高度");
        return QStringLiteral("超出文本框");
    }

    QString pictureProblem(const QString& path) {
        if (const auto it = m_pictures.constFind(path); it != m_pictures.constEnd())
            return *it;
        QString bad;
        const QFileInfo file(path);
        if (!file.isFile()) {
            bad = QStringLiteral("找不到图片文件：%1").arg(path);
        } else {
            QImageReader reader(path);
            if (!reader.canRead() || !reader.size().isValid())
                bad = QStringLiteral("图片无法读出（已损坏或格式不支持）：%1").arg(path);
        }
        return *m_pictures.insert(path, bad);
    }

    // A box on the canvas where it stands on its own paper, in millimetres: after calibration,
    // or, laid out, within its cell, which the calibration moves with the whole sheet.
    QRectF inCell(const QRectF& canvas) const {
        if (m_cells.isEmpty())
            return onSheet(canvas, QPointF());
        return QRectF(canvas.topLeft() * kMmPerPixel, canvas.size() * kMmPerPixel);
    }
    // The paper the job's pages go on: the sheet, laid out.
    QRectF sheetMm() const {
        return QRectF(QPointF(), m_cells.isEmpty() ? m_paperMm.size() : m_sheetMm);
    }
    // The same box in a cell whose corner is at `origin` on the sheet: the printer moves and
    // scales the sheet as a whole.
    QRectF onSheet(const QRectF& canvas, const QPointF& origin) const {
        const Calibration& c = m_target.calibration;
        const double left = canvas.left() * kMmPerPixel + origin.x();
        const double top = canvas.top() * kMmPerPixel + origin.y();
        return QRectF(left * c.scaleXPercent / 100 + c.offsetXMm,
                      top * c.scaleYPercent / 100 + c.offsetYMm,
                      canvas.width() * kMmPerPixel * c.scaleXPercent / 100,
                      canvas.height() * kMmPerPixel * c.scaleYPercent / 100);
    }

    static bool within(const QRectF& r, const QRectF& area) {
        constexpr double kSlack = 0.05; // mm: an item exactly at the edge is on the paper
        return r.left() >= area.left() - kSlack && r.top() >= area.top() - kSlack &&
               r.right() <= area.right() + kSlack && r.bottom() <= area.bottom() + kSlack;
    }

    // Where on the sheet the item's cell sits on this page: one place, or every cell's for an
    // item no row changes; the paper's own corner when the job is not laid out.
    QList<QPointF> origins(int page, const QString& id) const {
        if (m_cells.isEmpty())
            return {QPointF()};
        if (!m_perRow.contains(id))
            return m_allOrigins;
        return {m_origins.value(m_cells.value(page))};
    }

    // Whether a canvas box may reach outside what prints.
    bool reaches(int page, const QString& id, const QRectF& canvas) const {
        if (!within(inCell(canvas), m_paperMm))
            return true;
        if (m_cells.isEmpty() && !m_target.printableMm)
            return false;
        for (const QPointF& origin : origins(page, id)) {
            const QRectF s = onSheet(canvas, origin);
            if (!within(s, sheetMm()) ||
                (m_target.printableMm && !within(s, *m_target.printableMm)))
                return true;
        }
        return false;
    }

    // More than the text can cover, without laying it out: every character an em and a half
    // wide, every line two ems high, turned about its corner as it is drawn.
    static QRectF outerReach(const TextDraw& d) {
        const double px = d.size * 96 / 72;
        qsizetype longest = 0, lines = 1, from = 0;
        for (qsizetype i = 0; i <= d.text.size(); ++i)
            if (i == d.text.size() || d.text[i] == QLatin1Char('\n')) {
                longest = std::max(longest, i - from);
                from = i + 1;
                lines += i < d.text.size();
            }
        double w = longest * (px * 1.5 + std::max(0.0, d.box.letterSpacing));
        double h = lines * (px * 2 + std::max(0.0, d.box.lineSpacing));
        if (d.box.vertical)
            std::swap(w, h);
        w = std::max(w, d.box.width);
        h = std::max(h, d.box.height);
        if (d.angle == 0)
            return QRectF(d.pos, QSizeF(w, h));
        return QTransform().rotate(-d.angle).mapRect(QRectF(0, 0, w, h)).translated(d.pos);
    }

    // An item where the printer cannot reach it, or off the paper, after calibration.
    void place(int page, const QString& id, const QString& name, const QRectF& canvas) {
        if (canvas.isEmpty())
            return;
        const auto fromEdge = [](const QRectF& r, const QRectF& paper) {
            return std::min({r.left() - paper.left(), r.top() - paper.top(),
                             paper.right() - r.right(), paper.bottom() - r.bottom()});
        };
        const auto offPaper = [&](const QRectF& r, const QRectF& paper) {
            add(Kind::PrintableArea, page, id, name,
                QStringLiteral("超出纸张（距纸边 %1 mm）").arg(mm(fromEdge(r, paper))), canvas);
        };
        if (const QRectF r = inCell(canvas); !within(r, m_paperMm))
            return offPaper(r, m_paperMm);
        const QRectF sheet = sheetMm();
        const QList<QPointF> places = origins(page, id);
        // Laid out, the cell lies on the sheet, but the printer's calibration may push it off.
        if (!m_cells.isEmpty())
            for (const QPointF& origin : places)
                if (const QRectF s = onSheet(canvas, origin); !within(s, sheet))
                    return offPaper(s, sheet);
        if (!m_target.printableMm)
            return;
        const QRectF& a = *m_target.printableMm;
        for (const QPointF& origin : places) {
            const QRectF s = onSheet(canvas, origin);
            if (Checker::within(s, a))
                continue;
            const double margin = std::max({a.left(), a.top(), sheet.width() - a.right(),
                                            sheet.height() - a.bottom()});
            add(Kind::PrintableArea, page, id, name,
                QStringLiteral("距纸边 %1 mm，在打印机“%2”的可打印区之外（页边 %3 mm）")
                    .arg(mm(fromEdge(s, sheet)), m_target.printerName, mm(margin)),
                canvas);
            return;
        }
    }

    void numbers(int page, const MergeJob::SheetItems& items) {
        if (!m_target.issued)
            return;
        for (const CounterRow& c : m_job.counters()) {
            auto it = m_issued.find(c.itemId);
            if (it == m_issued.end())
                it = m_issued.insert(c.itemId, m_target.issued(c.itemId));
            if (it->isEmpty())
                continue;
            const qint64 v = m_job.numberValue(c, page);
            for (const IssuedEarlier& e : std::as_const(*it)) {
                if (!e.holds(v))
                    continue;
                QString name;
                QRectF rect;
                for (const TextItemRow& t : items.texts)
                    if (t.id == c.itemId) {
                        name = t.name;
                        rect = item_shape::ofText(PageBuilder::textDraw(t)).bounds();
                    }
                for (const CodeItemRow& code : items.codes)
                    if (code.id == c.itemId) {
                        name = code.name;
                        rect = QRectF(code.left, code.top, code.width, code.height);
                    }
                add(Kind::Number, page, c.itemId, name,
                    QStringLiteral("%1 已于 %2 打印过")
                        .arg(running_number::shown(c, v),
                             e.time.date().toString(QStringLiteral("yyyy-MM-dd"))),
                    rect);
                break;
            }
        }
    }

    const MergeJob& m_job;
    const Target& m_target;
    QRectF m_paperMm;
    QSizeF m_sheetMm;               // a laid-out job's sheet
    QList<int> m_cells;             // a laid-out job's cell of each page
    QHash<int, QPointF> m_origins;  // each cell's top-left corner on its sheet, mm
    QList<QPointF> m_allOrigins;    // the places of the cells the job uses
    QSet<QString> m_perRow; // items a row fills or numbers
    QHash<int, QList<MergeJob::FieldProblem>> m_fieldProblems; // by data row
    QHash<int, QList<MergeJob::CodeFailure>> m_codeFailures;   // by page
    QHash<QString, QString> m_pictures;                        // path: what is wrong with it
    std::vector<std::pair<QString, QString>> m_encodings;      // cell, what looks mis-decoded
    QHash<QString, QList<IssuedEarlier>> m_issued;
    QList<Finding> m_out;
};

} // namespace

QList<Finding> run(const MergeJob& job, const Target& target) {
    return Checker(job, target, ownPlacement(job)).run();
}

namespace {

void addBackFindings(QList<Finding>& findings, MergeJob& back, const Target& target,
                     const std::optional<Placement>& placed) {
    for (Finding f : Checker(back, target, placed).run()) {
        f.back = &back;
        findings << f;
    }
}

} // namespace

void addBack(QList<Finding>& findings, MergeJob& back, const Target& target) {
    addBackFindings(findings, back, target, ownPlacement(back));
}

void addBack(QList<Finding>& findings, MergeJob& back, const Target& target, const MergeJob& front,
             two_sided::Flip flip) {
    const auto& plan = front.sheetPlan();
    if (!plan)
        return addBack(findings, back, target);
    // Page for page the back's records are the front's, so they take the front's cells.
    back.setCopies(front.copies(), front.collated());
    if (back.count() != front.count())
        return addBack(findings, back, target);
    const two_sided::BackSheet behind(plan->layout, plan->cellMm, flip);
    addBackFindings(findings, back, target,
                    Placement{&*plan, [behind](int cell) { return behind.originBehind(cell); }});
}

} // namespace print_check
