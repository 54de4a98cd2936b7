/*
 * Works out what each page of a print run holds and builds it. A page number leads to a sheet,
 * through the copies and their order, and the sheet to a table row; texts, pictures and codes are
 * then copied from the template and filled from that row, from running numbers and from fields, in
 * that order. Building pages also gathers missing pictures and overflowing texts, while the checks
 * for codes and fields go over the sheets without building pages. The messages at the end put the
 * results into words for the user.
 */
#include "document/MergeJob.h"

#include "document/RunningNumber.h"
#include "render/CodeSymbol.h"
#include "render/Renderer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

MergeJob::MergeJob(TemplateRow tpl, QList<TextItemRow> texts, QList<PictureItemRow> pictures,
                   bool drawBackground)
    : m_tpl(std::move(tpl)), m_texts(std::move(texts)), m_pictures(std::move(pictures)),
      m_background(drawBackground) {}

// `rows` holds indexes into `table`, in printing order, one sheet for each entry. With a null
// table the rows are ignored and the job has a single sheet.
void MergeJob::setData(std::shared_ptr<const DataTable> table, DataLinks links, QList<int> rows) {
    m_table = std::move(table);
    m_links = std::move(links);
    m_rows = std::move(rows);
}

void MergeJob::setCopies(int copies, bool collate) {
    // At least one copy is kept, because other methods divide by this count.
    m_copies = std::max(copies, 1);
    m_collate = collate;
}

int MergeJob::sheets() const {
    return m_table ? int(m_rows.size()) : 1;
}

// With 3 sheets and 2 copies there are 6 pages. Collated they show sheets 0 1 2 0 1 2 (page % 3),
// otherwise 0 0 1 1 2 2 (page / 2). A page outside the run gives -1, and the test for no sheets
// also keeps the modulo from dividing by zero.
int MergeJob::sheetOf(int page) const {
    const int n = sheets();
    if (n == 0 || page < 0 || page >= count())
        return -1;
    return m_collate ? page % n : page / m_copies;
}

int MergeJob::count() const {
    return sheets() * m_copies;
}

// Copies of a sheet share its number, since the number follows the sheet and not the page. Pages
// outside the run count as sheet 0.
int MergeJob::numberOf(int page) const {
    return std::max(sheetOf(page), 0);
}

int MergeJob::numbersUsed(int pages) const {
    if (pages <= 0 || sheets() == 0)
        return 0;
    pages = std::min(pages, count());
    // Counts the different sheets among the first `pages` pages. For 4 pages of 3 sheets in 2
    // copies, collated gives min(4, 3) = 3, and uncollated gives (4 - 1) / 2 + 1 = 2, the second
    // sheet being only begun.
    return m_collate ? std::min(pages, sheets()) : (pages - 1) / m_copies + 1;
}

int MergeJob::dataRow(int i) const {
    const int sheet = sheetOf(i);
    // The result is the row's index in the table, not its place among the chosen rows; -1 stands
    // for no table or a page outside the run.
    return m_table && sheet >= 0 ? m_rows[sheet] : -1;
}

// A link entry with an empty column name does not count as a link, but a running number counts
// even without a table.
bool MergeJob::linksAnything() const {
    const auto any = [](const QHash<QString, QString>& links) {
        return std::any_of(links.begin(), links.end(),
                           [](const QString& column) { return !column.isEmpty(); });
    };
    return any(m_links.textColumns) || any(m_links.pictureColumns) || any(m_links.codeColumns) ||
           !m_counters.isEmpty();
}

qint64 MergeJob::numberValue(const CounterRow& c, int i) const {
    const int sheet = numberOf(i);
    // A value recorded for this item and sheet in m_repeated wins over the computed one, so the
    // page, the field problems and the list of issued numbers all agree on it.
    if (const auto it = m_repeated.constFind(c.itemId); it != m_repeated.constEnd())
        if (const auto v = it->constFind(sheet); v != it->constEnd())
            return *v;
    return running_number::valueFor(c, dataRow(i), sheet);
}

QList<IssuedNumbers> MergeJob::issuedNumbers(int pages) const {
    QList<IssuedNumbers> out;
    const int used = numbersUsed(pages);
    QStringList ids = m_counters.keys();
    // Hash keys come in no fixed order; sorting makes the result the same on each call and keeps
    // one item's ranges together.
    ids.sort();
    const auto nameOf = [&](const QString& id) {
        for (const TextItemRow& t : m_texts)
            if (t.id == id)
                return t.name;
        for (const CodeItemRow& c : m_codes)
            if (c.id == id)
                return c.name;
        return QString();
    };
    for (const QString& id : ids) {
        const CounterRow& c = m_counters[id];
        const QString name = nameOf(id);
        for (int sheet = 0; sheet < used; ++sheet) {
            // The sheet's first page: collated, the first set holds every sheet once.
            const qint64 v = numberValue(c, m_collate ? sheet : sheet * m_copies);
            // A value that follows the last one by exactly one step extends the range, anything
            // else opens a new one. With step 1, the values 5 6 7 9 become the ranges 5 to 7 and 9
            // to 9. With step 0 each sheet gets its own entry, so the number of uses is not lost.
            if (!out.isEmpty() && out.last().itemId == id && out.last().last + c.step == v &&
                c.step != 0) {
                out.last().last = v;
                out.last().lastText = running_number::shown(c, v);
            } else {
                const QString text = running_number::shown(c, v);
                out << IssuedNumbers{id, name, v, v, c.step, text, text};
            }
        }
    }
    return out;
}

namespace {

// Items with a running number show the page's number, whatever their link or text.
template <typename Row>
void numberItems(QList<Row>& rows, const QHash<QString, CounterRow>& counters,
                 const std::function<qint64(const CounterRow&)>& value) {
    if (counters.isEmpty())
        return;
    for (Row& r : rows)
        if (auto it = counters.constFind(r.id); it != counters.constEnd())
            r.content = running_number::shown(*it, value(*it));
}

} // namespace

ItemNumber MergeJob::numbersOf(int i) const {
    if (m_counters.isEmpty())
        return {};
    // ${计数} is the number the item itself shows on this page.
    return [this, i](const QString& id) -> std::optional<QString> {
        // The returned function refers to this job, so it must not outlive it. An item without a
        // counter gives nothing, and a job without counters gives an empty function, which callers
        // must test before calling.
        const auto it = m_counters.constFind(id);
        return it == m_counters.constEnd()
                   ? std::nullopt
                   : std::optional<QString>(running_number::shown(*it, numberValue(*it, i)));
    };
}

QList<CodeItemRow> MergeJob::codesFor(int i) const {
    QList<CodeItemRow> codes = m_codes;
    const int row = dataRow(i);
    if (row >= 0)
        fillCodes(codes, m_links.codeColumns, *m_table, row);
    // The order matters: the number replaces what a link has put in, and fields are filled last,
    // from the template's own codes handed in beside the filled copies.
    numberItems(codes, m_counters, [&](const CounterRow& c) { return numberValue(c, i); });
    fillCodeFields(codes, m_codes, m_table.get(), row, numbersOf(i));
    return codes;
}

Page MergeJob::page(int i) {
    // Codes are encoded a block of pages at a time on the worker threads, the next block while
    // this one is drawn.
    if (!m_codes.isEmpty()) {
        // Aims at about 256 codes a block, within 1 to 64 pages: 3 codes on a page give 85, cut to
        // 64; 10 give 25; 300 give 0, raised to 1.
        const int block = std::clamp(256 / int(m_codes.size()), 1, 64);
        // Blocks are prepared only at their first page, so the gain comes from asking for pages in
        // ascending order. A page asked for in the middle of a block skips this step, and so does
        // a repeat of the first page just prepared.
        if (i % block == 0 && i != m_preparedFrom) {
            const auto codesOfBlock = [&](int first) {
                QList<CodeItemRow> rows;
                for (int j = first; j < std::min(count(), first + block); ++j)
                    rows << codesFor(j);
                return rows;
            };
            // Work started ahead is used only when it was meant for this very block; after a jump
            // to another page it is replaced by a new encoding.
            if (!m_ahead || m_ahead->first != i)
                m_ahead = std::make_pair(i, m_builder.encodeAhead(codesOfBlock(i)));
            // The symbols go to the builder before m_ahead is given up and the next block is
            // started, so at most one block is waiting at a time.
            m_builder.addSymbols(m_ahead->second);
            m_preparedFrom = i;
            m_ahead.reset();
            if (i + block < count())
                m_ahead = std::make_pair(i + block, m_builder.encodeAhead(codesOfBlock(i + block)));
        }
    }
    const int row = dataRow(i);
    QList<TextItemRow> texts = m_texts;
    QList<PictureItemRow> pictures = m_pictures;
    if (row >= 0) {
        fillTexts(texts, m_links.textColumns, *m_table, row);
        // The list is searched for duplicates only when this page has added to it, which spares
        // that work on pages with nothing missing.
        const qsizetype missing = m_missing.size();
        fillPictures(pictures, m_links.pictureColumns, *m_table, row, &m_missing);
        if (m_missing.size() > missing)
            m_missing.removeDuplicates(); // a page built again, or a copy, names the same file
    }
    numberItems(texts, m_counters, [&](const CounterRow& c) { return numberValue(c, i); });
    fillTextFields(texts, m_texts, m_table.get(), row, numbersOf(i));
    const Page page = m_builder.build(m_tpl, texts, pictures, codesFor(i), m_background);
    // Linked values are laid out per page: a long name shrinks, or runs over, on its own page.
    const QStringList over = renderer::overflowingTexts(page);
    if (!over.isEmpty()) {
        TextOverflow o{row, {}};
        for (const QString& id : over) {
            const auto it = std::find_if(m_texts.begin(), m_texts.end(),
                                         [&](const TextItemRow& t) { return t.id == id; });
            // An item without a name is reported by its id, so the message can still point to it.
            o.texts << (it != m_texts.end() && !it->name.isEmpty() ? it->name : id);
        }
        // Keyed by page, so building the same page again replaces its entry instead of adding a
        // second one.
        m_overflows.insert(i, o);
    }
    return page;
}

// Gives the filled items without building the page. Nothing is recorded here: missing picture
// files and overflowing texts are gathered only by page().
MergeJob::SheetItems MergeJob::sheetItems(int i) const {
    SheetItems s{m_texts, m_pictures, codesFor(i)};
    const int row = dataRow(i);
    if (row >= 0) {
        fillTexts(s.texts, m_links.textColumns, *m_table, row);
        for (PictureItemRow& p : s.pictures)
            if (const auto it = m_links.pictureColumns.constFind(p.id);
                it != m_links.pictureColumns.constEnd() && !it->isEmpty()) {
                p.path = resolveCellPath(*m_table, cellValue(*m_table, row, *it));
                // The content belongs to the template's own picture and would no longer match the
                // path taken from the row.
                p.content.clear();
            }
    }
    numberItems(s.texts, m_counters, [&](const CounterRow& c) { return numberValue(c, i); });
    fillTextFields(s.texts, m_texts, m_table.get(), row, numbersOf(i));
    return s;
}

// The first page of each sheet: for 3 sheets in 2 copies these are pages 0 1 2 when collated and 0
// 2 4 otherwise.
QList<int> MergeJob::sheetPages() const {
    QList<int> pages;
    for (int s = 0; s < sheets(); ++s)
        pages << (m_collate ? s : s * m_copies);
    return pages;
}

QList<MergeJob::CodeFailure> MergeJob::codeFailures() const {
    QList<CodeFailure> out;
    if (m_codes.isEmpty())
        return out;
    // A typed code is the same on every page: checked once. Copies of a sheet are the same
    // sheet, so each sheet is checked and named by its first page. A linked code differs on
    // every row: what cannot be told without encoding is encoded a block of sheets at a time
    // on the worker threads, so what is held stays small however long the batch.
    struct Use {
        int page;
        QString id, name;
        qsizetype spec;
    };
    constexpr int kSheetsAtOnce = 1024;
    // A run of 2500 sheets takes three rounds, of 1024, 1024 and 452 sheets, and the lists below
    // start empty in each.
    for (int from = 0; from < sheets(); from += kSheetsAtOnce) {
        QHash<QString, qsizetype> byKey;
        QList<CodeSpec> specs;
        QList<Use> uses;
        for (int s = from; s < std::min(sheets(), from + kSheetsAtOnce); ++s) {
            const int first = m_collate ? s : s * m_copies;
            for (const CodeItemRow& code : codesFor(first)) {
                if (!code.visible)
                    continue;
                CodeSpec spec = codeSpecFor(code);
                if (codes::fitsUnchecked(spec))
                    continue;
                QString key = spec.key();
                auto it = byKey.constFind(key);
                if (it == byKey.constEnd()) {
                    // The size before the append is the index the new spec is about to get. Codes
                    // A, B, A on three sheets give two specs and the uses 0, 1, 0, so A is encoded
                    // once but reported for both sheets if it fails.
                    it = byKey.insert(std::move(key), specs.size());
                    specs << std::move(spec);
                }
                uses << Use{first, code.id, code.name, *it};
            }
        }
        const QStringList errors = codes::checkAll(specs);
        for (const Use& u : uses)
            if (!errors[u.spec].isEmpty())
                out << CodeFailure{u.page, dataRow(u.page), u.id, u.name, errors[u.spec]};
    }
    return out;
}

QList<MergeJob::FieldProblem> MergeJob::fieldProblems() const {
    QList<FieldProblem> out;
    if (!m_table)
        return out;
    // A missing heading is reported once for the whole job, with the first row and item that need
    // it. An unreadable cell is reported for each sheet and item, as each may need its own
    // correction.
    QSet<QString> missing; // headings named once, whatever the rows
    const auto check = [&](const auto& items, int page) {
        const int row = dataRow(page);
        const ItemNumber number = numbersOf(page);
        for (const auto& item : items) {
            if (!fields::hasFields(item.content))
                continue;
            const fields::Filled f = fillItemFields(item.content, m_table.get(), row,
                                                    number ? number(item.id) : std::nullopt);
            for (const fields::Problem& p : f.problems) {
                if (p.missingColumn) {
                    if (missing.contains(p.column))
                        continue;
                    missing.insert(p.column);
                }
                out << FieldProblem{row, item.id, item.name, p};
            }
        }
    };
    // A look at the template's items first, so that a job without fields does not go through all
    // its rows.
    const bool any = std::any_of(m_texts.begin(), m_texts.end(),
                                 [](const TextItemRow& t) { return fields::hasFields(t.content); }) ||
                     std::any_of(m_codes.begin(), m_codes.end(),
                                 [](const CodeItemRow& c) { return fields::hasFields(c.content); });
    if (!any)
        return out;
    for (int s = 0; s < sheets(); ++s) {
        const int first = m_collate ? s : s * m_copies;
        check(m_texts, first);
        check(m_codes, first);
    }
    return out;
}

// Both ends are zero-based and included, and are cut to the table: (-2, 5, 4) gives rows 0 to 3.
// An empty table or a first row past the last gives an empty list.
QList<int> rowRange(qsizetype first, qsizetype last, qsizetype total) {
    QList<int> rows;
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, total - 1);
    for (qsizetype r = first; r <= last; ++r)
        rows << int(r);
    return rows;
}

// Characters other than ASCII letters, digits and hyphens each become a hyphen, so `A 1/b` gives
// `printdesk-A-1-b`. Different ids can therefore share a name, and it cannot serve as a key.
QString documentNameFor(const QString& templateId) {
    return QStringLiteral("printdesk-") +
           QString(templateId)
               .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("-"));
}

namespace print_messages {

QString failed(const QString& error) {
    return QStringLiteral("打印失败：%1").arg(error);
}

QString failedAtRow(int row, const QString& error, int printed) {
    return QStringLiteral("打印第 %1 条时失败：%2\n已打印 %3 页。").arg(row).arg(error).arg(printed);
}

QString cancelled(int printed, int total) {
    return QStringLiteral("批量打印已取消，已打印 %1 / %2 页。").arg(printed).arg(total);
}

QString missingPictures(const QStringList& paths) {
    return QStringLiteral("以下图片文件找不到，相应页面未打印该图片：\n") +
           paths.join(QLatin1Char('\n'));
}

QString missingPicture(const QString& path) {
    return QStringLiteral("找不到图片文件：%1").arg(path);
}

QString undrawablePictures(const QStringList& labels) {
    return QStringLiteral(
               "以下图片已损坏、格式不支持或太大，无法显示，预览和打印中都没有它们：\n") +
           labels.join(QLatin1Char('\n'));
}

QString undrawablePicture(const QString& label) {
    return QStringLiteral("图片无法显示（已损坏、格式不支持或太大），未画出：%1").arg(label);
}

QString overflowed(const QList<TextOverflow>& pages) {
    QStringList lines;
    // Data rows count from 0 and are shown from 1; a negative row means the page has no row and is
    // called 本页.
    for (const TextOverflow& o : pages)
        lines << (o.dataRow < 0 ? QStringLiteral("本页")
                                : QStringLiteral("第 %1 行").arg(o.dataRow + 1)) +
                     QStringLiteral("：") + o.texts.join(QStringLiteral("、"));
    return QStringLiteral("以下文字缩到最小字号仍超出文本框，请检查这些页：\n") +
           lines.join(QLatin1Char('\n'));
}

QString noRowsInRange() {
    return QStringLiteral("所选范围内没有数据行。");
}

QStringList codeFailureLines(const QList<MergeJob::CodeFailure>& failures) {
    QStringList lines;
    for (const MergeJob::CodeFailure& f : failures) {
        const QString where = f.dataRow >= 0 ? QStringLiteral("第 %1 条").arg(f.dataRow + 1)
                                             : QStringLiteral("第 %1 页").arg(f.page + 1);
        const QString item = f.name.isEmpty() ? f.itemId : f.name;
        // All three values go in with one arg call, so a percent sign followed by a digit in a
        // name or reason is not taken for a placeholder.
        lines << QStringLiteral("%1 %2：%3").arg(where, item, f.reason);
    }
    return lines;
}

QString codeFailuresQuestion(const QList<MergeJob::CodeFailure>& failures) {
    QStringList lines = codeFailureLines(failures);
    // A message box cannot show thousands of lines; the count says how many there are.
    constexpr int kShown = 20;
    // Counted before the cut, so 25 failures show 20 lines and then a closing line with 25.
    const qsizetype total = lines.size();
    if (total > kShown) {
        lines = lines.mid(0, kShown);
        lines << QStringLiteral("……共 %1 处").arg(total);
    }
    return QStringLiteral("以下数据行的条码内容无法编码，这些页面上不会打印该条码：\n") +
           lines.join(QLatin1Char('\n')) + QStringLiteral("\n确定要继续打印么？");
}

QString codeFailuresRefused(const QList<MergeJob::CodeFailure>& failures) {
    return QStringLiteral("以下数据行的条码内容无法编码，未打印：\n") +
           codeFailureLines(failures).join(QLatin1Char('\n'));
}

// A short form of the same list: at most five failures, joined on one line, with the full count
// after them when there are more.
QString codeFailuresNote(const QList<MergeJob::CodeFailure>& failures) {
    QStringList lines = codeFailureLines(failures);
    constexpr int kNamed = 5;
    const qsizetype total = lines.size();
    if (total > kNamed) {
        lines = lines.mid(0, kNamed);
        lines << QStringLiteral("……共 %1 处").arg(total);
    }
    return QStringLiteral("条码无法编码，未打印：") + lines.join(QStringLiteral("；"));
}

QStringList fieldProblemLines(const QList<MergeJob::FieldProblem>& problems) {
    QStringList lines;
    for (const MergeJob::FieldProblem& p : problems) {
        const QString line = fields::problemLines({p.problem}).value(0);
        // A missing column concerns the whole table, so its line carries no row or item.
        if (p.problem.missingColumn)
            lines << line;
        else
            lines << QStringLiteral("第 %1 条 %2：%3")
                         .arg(p.dataRow + 1)
                         .arg(p.name.isEmpty() ? p.itemId : p.name, line);
    }
    return lines;
}

QString fieldsUnfilled(const QStringList& lines) {
    QStringList shown = lines;
    constexpr int kShown = 20;
    if (shown.size() > kShown) {
        shown = shown.mid(0, kShown);
        shown << QStringLiteral("……共 %1 处").arg(lines.size());
    }
    return QStringLiteral("以下字段无法按表格填写，缺的列不印，无法按格式写出的单元格照原样印出：\n") +
           shown.join(QLatin1Char('\n'));
}

QString reissuedNumber(const QString& item, const QString& number, const QDate& printed) {
    return QStringLiteral("%1 %2 已于 %3 打印过")
        .arg(item, number, printed.toString(QStringLiteral("yyyy-MM-dd")));
}

QString reissueRefused() {
    return QStringLiteral("这些编号已打印过，未打印。确要再次打印，请加 --allow-reissue。");
}

QString advanceQuestion(const QList<std::pair<QString, QString>>& nextStarts) {
    // With a single item its name is left out, as there is nothing to tell it apart from. An empty
    // list gives an empty text.
    if (nextStarts.size() == 1)
        return QStringLiteral("下次从 %1 开始？").arg(nextStarts.first().second);
    QStringList lines;
    for (const auto& [name, next] : nextStarts)
        lines << QStringLiteral("“%1”下次从 %2 开始？").arg(name, next);
    return lines.join(QLatin1Char('\n'));
}

QString zeroPaper() {
    return QStringLiteral("纸张宽度和高度必须大于 0，不能打印！");
}

QString progress(int done, int total, const MergeJob& job) {
    const QString pages = QStringLiteral("已打印 %1 / %2 页").arg(done).arg(total);
    // `done` counts finished pages, so the last one has index done - 1. Before the first page this
    // is -1, which dataRow answers with -1, and only the page count is shown.
    const int row = job.dataRow(done - 1);
    if (row < 0 || !job.table())
        return pages;
    return pages + QStringLiteral("：第 %1 条（表格第 %2 行）")
                       .arg(row + 1)
                       .arg(job.table()->sheetRowOf(row));
}

} // namespace print_messages
