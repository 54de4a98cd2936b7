/*
 * Runs the program's command-line verbs: run() finds the verb and hands the full argument list to
 * its handler, whose return value is the exit code. A handler parses its options with parse(),
 * works on the template store or the ini file found through homeOf(), and prints results on stdout
 * and complaints on stderr. Exit codes are 0 for success, 1 for work that failed or found
 * problems, and 2 for arguments that cannot be used. `print` and `check` share runPrint() for
 * options, data, links and row choice, and part before a printer is chosen. The --home option is
 * kept apart from the others: run() checks it, homeOption() reads it, and parse() and verbOf()
 * step over it.
 */
#include "cli/CommandLine.h"
#include "cli/HelpText.h"
#include "cli/ScanVerbs.h"
#include "cli/Version.h"

#include "data/DatabaseSource.h"
#include "data/ReadMessages.h"
#include "data/SpreadsheetReader.h"
#include "document/BatchRows.h"
#include "document/MergeJob.h"
#include "document/RunningNumber.h"
#include "document/SampleTemplate.h"
#include "document/SheetLayout.h"
#include "document/TemplateDocument.h"
#include "print/CalibrationSettings.h"
#include "print/CalibrationSheet.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"
#include "print/PrintRecording.h"
#include "print/PrintRun.h"
#include "print/PrintableArea.h"
#include "render/PictureExport.h"
#include "render/Renderer.h"
#include "store/BackSides.h"
#include "store/DatabaseMessages.h"
#include "store/Identifiers.h"
#include "store/ItemBounds.h"
#include "store/PrintHistory.h"
#include "store/ProgramHome.h"
#include "store/SheetLayoutTable.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cstdio>
#include <tuple>

namespace command_line {

namespace {

// Adds the line end itself, so callers pass text without one. qPrintable converts to the local
// 8-bit encoding, and its buffer lives only until the end of the statement, which is long enough
// for fputs.
void printErr(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
}

// Returns the exit code 2 so that callers can write `return badArguments(...)`. With an empty
// reason it prints the usage alone: that happens when parse() succeeded and left its error empty,
// but the number of positional words was wrong.
int badArguments(const QString& why) {
    if (!why.isEmpty())
        printErr(QStringLiteral("printdesk: ") + why);
    std::fputs(qPrintable(usage()), stderr);
    return 2;
}

// Names on stderr the pictures that a written page lacks because they cannot be drawn;
// true when there are none. The page is still written: a script must not take it as success.
bool reportUndrawable(const QStringList& labels) {
    // Every picture gets its line before the answer is given, so one run names them all.
    for (const QString& label : labels)
        printErr(print_messages::undrawablePicture(label));
    return labels.isEmpty();
}

// A print's answers from the command line: codes that cannot be encoded are refused, never
// asked about; the counters advance when --advance-counter says so; numbers already on paper
// are printed again only with --allow-reissue; messages go to stderr.
class PrintLineDecisions : public PrintDecisions {
public:
    // --force includes --allow-reissue: numbers already on paper are then printed again without
    // the second option. The reverse does not hold, as --allow-reissue alone leaves m_force false.
    PrintLineDecisions(bool advanceCounters, bool allowReissue, bool force)
        : m_advance(advanceCounters), m_reissue(allowReissue || force), m_force(force) {}
    // Reached with --force, for which runPrint() sets the policy's codes to Ask; the answer is
    // then yes.
    bool printWithoutCodes(const QList<MergeJob::CodeFailure>&) override { return m_force; }
    bool printAgain(const QStringList&) override { return m_reissue; }
    // The check's findings are already on stderr. What would print wrong stops the print
    // unless --force; numbers printed before are left to the question after, which names
    // --allow-reissue.
    bool printDespite(MergeJob&, const QList<print_check::Finding>& findings) override {
        // With no findings none_of is true and the print goes on. A list holding only Kind::Number
        // findings passes too, since printAgain() decides about those; one finding of another kind
        // that refusedUnforced() names stops the print unless m_force is set.
        return m_force || std::none_of(findings.begin(), findings.end(), [](const auto& f) {
                   return print_check::refusedUnforced(f.kind) &&
                          f.kind != print_check::Kind::Number;
               });
    }
    bool advanceCounters(const QList<std::pair<QString, QString>>&) override { return m_advance; }
    void tell(const QString& message) override { printErr(message); }
    // A manual two-sided print waits for the user at the terminal; q or the end of the input
    // leaves the backs unprinted.
    bool turnStack(const QString& message) override {
        // The program's own message comes first, then how to answer it. Both go to stderr, so a
        // redirected stdout does not hide the question from the user.
        printErr(message);
        printErr(QStringLiteral("放好后按回车键打印背面；输入 q 再按回车则不打印背面。"));
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return false;
        // trimmed() takes off the line end that fgets keeps, and the comparison ignores case, so
        // "q" and " Q " both stop the print. Any other answer, an empty line included, goes on
        // with the backs.
        return QString::fromLocal8Bit(line).trimmed().compare(QLatin1String("q"),
                                                              Qt::CaseInsensitive) != 0;
    }

private:
    bool m_advance;
    bool m_reissue;
    bool m_force;
};

// The arguments after the verb, without --home DIR.
struct Args {
    // The words after the verb that are neither options nor option values, in the order given.
    // Handlers check their number themselves, as parse() accepts any number.
    QStringList positional;
    // Keyed by the option with its dashes, such as "--copies". A repeated option keeps all its
    // values in order, which --link relies on to link several items in one print. An option that
    // was not given has no entry, so last() may be called only after contains().
    QHash<QString, QStringList> options;
    QSet<QString> flags;
};

// Sorts the arguments into positional words, options with a value and flags. `printdesk print
// --home D T1 --copies 2` gives the positional word T1 and --copies with the value 2; the program
// name, the verb and the --home pair are left out. An unknown option or a missing value sets
// *error and returns nullopt; on success *error is not touched, so the caller's string stays
// empty.
std::optional<Args> parse(const QStringList& args, const QSet<QString>& valueOptions,
                          const QSet<QString>& flagOptions, QString* error) {
    Args out;
    bool afterVerb = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // --home may stand before or after the verb, so it is stepped over wherever an argument is
        // looked at. Without this its folder would be taken for the verb or for a positional word.
        if (a == QLatin1String("--home")) {
            ++i;
            continue;
        }
        if (!afterVerb) {
            afterVerb = true; // the verb itself
            continue;
        }
        // Only two dashes make an option; a word with a single dash falls through to the
        // positional words.
        if (a.startsWith(QLatin1String("--"))) {
            if (flagOptions.contains(a)) {
                out.flags.insert(a);
            } else if (valueOptions.contains(a)) {
                // The next argument is taken as the value whatever it looks like, so negative
                // values such as `--start -5` work. Only the end of the line counts as a missing
                // value.
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("%1 needs a value").arg(a);
                    return std::nullopt;
                }
                out.options[a] << args[++i];
            } else {
                *error = QStringLiteral("unknown option %1").arg(a);
                return std::nullopt;
            }
        } else {
            out.positional << a;
        }
    }
    return out;
}

// Gives nullopt for empty text, for anything that is not a decimal whole number such as "1.5", and
// for a number too large for 64 bits, so a caller never sees a wrapped value. Callers check their
// own range afterwards.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The database and the ini file must come from the same folder. Both paths are taken from here
// with the same arguments, so --home moves them together.
ProgramHome homeOf(const QStringList& args, const QString& executableDir) {
    return ProgramHome::resolve(homeOption(args), executableDir);
}

// Opens the database of the chosen home. On failure it prints the reasons itself, so callers only
// return 1. The failed store is passed on with the home because the messages are made from both.
bool openStore(TemplateStore& store, const QStringList& args, const QString& executableDir) {
    const ProgramHome home = homeOf(args, executableDir);
    if (!store.open(home.databasePath())) {
        for (const QString& message : database_messages::forFailedOpen(store, home))
            printErr(message);
        return false;
    }
    return true;
}

// Names on stderr the items of an old database that stand far off the paper (or at no number
// at all); true when there are none. Such items are never drawn, so the template is not
// printed or exported without them.
bool reportMisplaced(const TemplateDocument& doc) {
    // Items are measured against the stored paper size of their own template, not against a sheet
    // layout's paper.
    const TemplateRow& paper = doc.storedTemplate();
    QStringList ids;
    // A generic lambda, so the same test runs over texts, pictures and codes and collects their
    // ids in one list.
    const auto check = [&](const auto& rows) {
        for (const auto& row : rows)
            if (!item_bounds::fits(paper.width, paper.height, row))
                ids << row.id;
    };
    check(doc.texts());
    check(doc.pictures());
    check(doc.codes());
    // All misplaced items are named before the answer is returned, so the user can correct them in
    // one go.
    for (const QString& id : ids)
        printErr(QStringLiteral("项目“%1”的位置或大小超出纸张范围，无法画出，未输出。请在窗口中"
                                "改正它的位置和大小。")
                     .arg(id));
    return ids.isEmpty();
}

// The template named on the command line, opened as the window opens it, with its message
// when it cannot be had.
bool openDocument(TemplateStore& store, TemplateDocument& doc, const QStringList& args,
                  const QString& executableDir, const QString& id) {
    // The store has to be open before the document can read its template. The function returns
    // true only when the store opened, the template exists and none of its items is misplaced;
    // each failure has printed its message by then, so callers just return 1.
    if (!openStore(store, args, executableDir))
        return false;
    if (doc.open(id))
        return reportMisplaced(doc);
    printErr(QStringLiteral("没有编号为“%1”的模板。").arg(id));
    return false;
}

// Prints one template a line, the id and the name with a tab between them. A store without
// templates prints nothing and still exits with 0.
int runList(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {}, {}, &error);
    if (!parsed || !parsed->positional.isEmpty())
        return badArguments(error);
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    for (const TemplateRow& t : store.listTemplates())
        std::fputs(qPrintable(t.id + QLatin1Char('\t') + t.name + QLatin1Char('\n')), stdout);
    return 0;
}

// Takes exactly two positional words, the template id and the picture file to write, in that
// order.
int runExport(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {"--size"}, {}, &error);
    if (!parsed || parsed->positional.size() != 2)
        return badArguments(error);
    const QString id = parsed->positional[0];
    const QString out = parsed->positional[1];
    TemplateStore store;
    // The document is built on a store that is not open yet. That is fine as long as nothing is
    // asked of it before openDocument() has opened the store and then the template; runPrint()
    // uses the same order.
    TemplateDocument doc(store);
    if (!openDocument(store, doc, args, executableDir, id))
        return 1;
    const Page page = doc.page(true);
    // 0 x 0 asks for the preview's own size, so leaving out --size has the same effect as giving
    // zeros for both sides.
    qint64 w = 0, h = 0;
    if (parsed->options.contains("--size")) {
        // Text that is not a size is a usage error with exit code 2. A readable size that
        // resolveSize() cannot turn into a picture for this canvas is refused further down with
        // exit code 1.
        const auto wh = picture_export::parseSize(parsed->options["--size"].last());
        if (!wh)
            return badArguments(QStringLiteral("--size takes WxH: pixels up to %1, 0 for the "
                                               "preview's own, -P for P percent (up to %2)")
                                    .arg(picture_export::kMaxSide)
                                    .arg(picture_export::kMaxPercent));
        std::tie(w, h) = *wh;
    }
    const auto size = picture_export::resolveSize(w, h, page.canvasSize());
    if (!size) {
        printErr(QStringLiteral("图片尺寸无效，未生成图片。"));
        return 1;
    }
    // The picture is written before undrawable pictures are reported, so exit code 1 from the last
    // line can come with a finished file, while a return from here means that writing failed.
    if (!picture_export::writeImage(renderer::renderToImage(page, *size), out, &error)) {
        printErr(error);
        return 1;
    }
    return reportUndrawable(page.undrawablePictures()) ? 0 : 1;
}

// How the sheet is turned for its back: --duplex, else as the sheet or the back asks.
two_sided::Flip backFlip(const Args& a, const MergeJob& front, const MergeJob& back) {
    // Empty when --duplex was not given, which matches neither comparison below. "manual" matches
    // neither as well: it says who turns the stack, not over which edge, so the edge then comes
    // from the default.
    const QString duplex = a.options.value("--duplex").value(0);
    if (duplex == QLatin1String("long"))
        return two_sided::Flip::LongEdge;
    if (duplex == QLatin1String("short"))
        return two_sided::Flip::ShortEdge;
    // On a laid-out print the sheet's own layout decides the edge, otherwise the back's template
    // does. The front job must therefore already have its sheet plan when this is called, so both
    // callers run layOutOnSheets() first.
    return front.sheetPlan() ? two_sided::defaultFlip(front.sheetPlan()->layout)
                             : two_sided::defaultFlip(back.templateRow());
}

// Puts the job's pages in the cells of the template's sheet layout, by the print's options.
// -1 when the print goes on; else the exit code of a print refused before it started.
int layOutOnSheets(TemplateStore& store, const TemplateDocument& doc, MergeJob& job,
                   const Args& a, int startCell) {
    // These four options mean something only on a sheet with cells. They are collected first so
    // that a template without a layout can refuse them instead of ignoring them.
    const bool asked = a.options.contains("--start-cell") || a.flags.contains("--outlines") ||
                       a.flags.contains("--crop-marks") || a.flags.contains("--fill-sheet");
    const TemplateRow& tpl = doc.storedTemplate();
    const std::optional<SheetLayoutRow> layout = SheetLayoutTable::read(store, tpl.id);
    if (!layout) {
        if (asked)
            return badArguments(
                QStringLiteral("模板“%1”没有拼版：--start-cell、--outlines、--crop-marks 和 "
                               "--fill-sheet 只用于拼版的模板（layout %1 --sheet …）")
                    .arg(tpl.id));
        // No layout and no layout option: the job stays as the caller made it, one record to a
        // page. -1 lies outside the exit codes, so callers test for a result of 0 or more to see a
        // refusal.
        return -1;
    }
    // One printed template fills one cell, so the template's paper size is the cell size. The
    // layout is checked against the size the template has now, which need not be the size it had
    // when the layout was saved.
    const QSizeF cellMm(tpl.width, tpl.height);
    if (const QString why = sheet_layout::check(*layout, cellMm); !why.isEmpty()) {
        printErr(why);
        return 1;
    }
    sheet_layout::Plan plan{*layout, cellMm};
    const int perSheet = plan.perSheet();
    // startCell counts from 0 here while the option counts from 1. With 10 cells a sheet,
    // --start-cell 10 arrives as 9 and is the last one accepted; 11 arrives as 10 and is refused.
    if (startCell >= perSheet)
        return badArguments(
            QStringLiteral("--start-cell takes a cell of the sheet, from 1 to %1").arg(perSheet));
    // Copies of a record take cells one after another.
    int copies = job.copies();
    // The number of copies is worked out from the sheet instead of being given; runPrint() has
    // already refused --fill-sheet together with --copies. A job without data counts as one row.
    if (a.flags.contains("--fill-sheet")) {
        const auto fill = sheet_layout::fillSheetCopies(
            perSheet, startCell, job.hasData() ? int(job.rows().size()) : 1);
        if (!fill)
            return badArguments(QStringLiteral("--fill-sheet with several rows fills whole "
                                               "sheets: it takes no --start-cell"));
        copies = *fill;
    }
    // The second argument is the collate switch, so a laid-out print takes no notice of --collate
    // and --no-collate: this call replaces what runPrint() set. It comes before job.count() so
    // that cells are given out for the final number of copies.
    job.setCopies(copies, false);
    plan.cells = sheet_layout::consecutiveCells(job.count(), startCell);
    plan.outlines = a.flags.contains("--outlines");
    plan.cropMarks = a.flags.contains("--crop-marks");
    // The plan is handed over last, when cells, outlines and crop marks are filled in. From here
    // on job.sheetPlan() tells the callers that the job prints on sheets with cells.
    job.setSheetPlan(plan);
    return -1;
}

// Declared ahead because runPrint() calls it and stands first. `rows` and `startCell` count from
// 0, and an empty `rows` means that no data was given.
int runCheck(const Args& a, TemplateStore& store, TemplateDocument& doc, const QList<int>& rows,
             const QString& iniPath, int startCell);

// `print`, and `check`: the same options choose the sheets, and the check before paper looks
// at them; `check` stops there, with the findings on stdout.
int runPrint(const QStringList& args, const QString& executableDir, bool checkOnly = false) {
    // The order matters: options are checked against each other before the store is opened, so a
    // contradictory command exits with 2 having touched nothing. Then come the template, the data,
    // the links and the rows. `check` leaves at that point; `print` goes on to the missing fields,
    // the printer, the sheet layout and the back.
    QString error;
    QSet<QString> valueOptions = {"--pdf",  "--printer", "--data", "--sheet",  "--header-row",
                                  "--from", "--to",      "--link", "--rows",   "--copies",
                                  "--encoding", "--start-cell", "--duplex"};
    // Known to `check` only, so `print --ppd FILE` is refused as an unknown option.
    if (checkOnly)
        valueOptions << "--ppd";
    const auto parsed = parse(args, valueOptions,
                              {"--with-background", "--no-calibration", "--advance-counter",
                               "--allow-missing-fields", "--allow-reissue", "--collate",
                               "--no-collate", "--outlines", "--crop-marks", "--fill-sheet",
                               "--force", "--front-only", "--back-only"},
                              &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    const Args& a = *parsed;
    const bool toPdf = a.options.contains("--pdf");
    // `print` needs exactly one target: the two sides are equal both when --pdf and --printer are
    // given and when neither is. `check` may go without a target and refuses only the pair.
    if (checkOnly ? toPdf && a.options.contains("--printer")
                  : toPdf == a.options.contains("--printer"))
        return badArguments(QStringLiteral("give either --pdf OUT or --printer NAME"));
    if (a.flags.contains("--collate") && a.flags.contains("--no-collate"))
        return badArguments(QStringLiteral("give either --collate or --no-collate"));
    if (toPdf && a.flags.contains("--no-calibration"))
        return badArguments(QStringLiteral("--no-calibration needs --printer"));
    // Options that describe the data are refused without --data rather than ignored. Otherwise
    // `--rows 3` with a forgotten --data would print the template unfilled.
    const bool withData = a.options.contains("--data");
    for (const char* o :
         {"--sheet", "--header-row", "--from", "--to", "--link", "--rows", "--encoding"})
        if (!withData && a.options.contains(o))
            return badArguments(QStringLiteral("%1 needs --data").arg(o));
    if (a.options.contains("--rows") &&
        (a.options.contains("--from") || a.options.contains("--to")))
        return badArguments(QStringLiteral("give either --rows or --from/--to"));
    const bool frontOnly = a.flags.contains("--front-only");
    const bool backOnly = a.flags.contains("--back-only");
    // Empty when the option is absent, so contains() decides below whether --duplex was given at
    // all; an empty value given by the user is still refused.
    const QString duplex = a.options.value("--duplex").value(0);
    if (frontOnly && backOnly)
        return badArguments(QStringLiteral("give either --front-only or --back-only"));
    if (a.options.contains("--duplex") &&
        !QStringList{"long", "short", "manual"}.contains(duplex))
        return badArguments(QStringLiteral("--duplex takes long, short or manual"));
    if (a.options.contains("--duplex") && (frontOnly || backOnly))
        return badArguments(QStringLiteral("--duplex prints both sides: not with --front-only "
                                           "or --back-only"));
    const auto number = [&](const char* o, qint64 fallback, qint64 least,
                            qint64 most) -> std::optional<qint64> {
        // An absent option gives the fallback, so nullopt can only mean a value that is no whole
        // number or lies out of range. When an option is repeated, its last value counts.
        if (!a.options.contains(o))
            return fallback;
        const auto v = wholeNumber(a.options[o].last());
        if (!v || *v < least || *v > most)
            return std::nullopt;
        return v;
    };
    // Rows are counted in whole numbers of the int range: a larger one is refused, never
    // wrapped into a smaller row.
    constexpr qint64 kMostRow = std::numeric_limits<int>::max();
    // Header row 0: the sheet has no header row; every row is data.
    const auto headerRow = number("--header-row", 1, 0, kMostRow);
    // --to falls back to the largest int and may also be given larger than the data: it is cut to
    // the number of rows once the data is read. Rows listed with --rows are treated more strictly,
    // as one beyond the data is refused.
    const auto from = number("--from", 1, 1, kMostRow);
    const auto to = number("--to", kMostRow, 1, kMostRow);
    if (!headerRow || !from || !to)
        return badArguments(QStringLiteral("--header-row takes a whole number from 0, --from and "
                                           "--to whole numbers from 1, each up to %1")
                                .arg(kMostRow));
    // Also the value used when --copies is left out, namely 1; a layout with --fill-sheet replaces
    // it later.
    const auto copies = number("--copies", 1, 1, BatchChoice::kMaxCopies);
    if (!copies)
        return badArguments(QStringLiteral("--copies takes a whole number from 1 to %1")
                                .arg(BatchChoice::kMaxCopies));
    // Cells of a sheet are counted up to the most a layout holds.
    const auto startCell = number("--start-cell", 1, 1, 50 * 50);
    // 50 * 50 = 2500 is only the outer limit, since the template's layout has not been read yet.
    // layOutOnSheets() later compares the cell with those of the actual sheet.
    if (!startCell)
        return badArguments(QStringLiteral("--start-cell takes a whole number from 1"));
    if (a.flags.contains("--fill-sheet") && a.options.contains("--copies"))
        return badArguments(QStringLiteral("give either --fill-sheet or --copies"));
    // Stays empty without --rows, and the row choice then goes by --from and --to. The spans are
    // not expanded here: a short text such as 1-2000000000 would make a huge list before the size
    // of the data is known.
    std::optional<QList<RowSpan>> listed;
    if (a.options.contains("--rows")) {
        listed = parseRowSpans(a.options["--rows"].last());
        if (!listed)
            return badArguments(QStringLiteral("--rows takes rows and ranges such as 3,5,9-12, "
                                               "each row from 1 to %1")
                                    .arg(kMostRow));
    }

    const QString id = a.positional[0];
    TemplateStore store;
    TemplateDocument doc(store);
    if (!openDocument(store, doc, args, executableDir, id))
        return 1;

    // Counts from 0. It stays empty only without --data, because a choice that leaves no row is
    // refused below.
    QList<int> rows;
    if (withData) {
        const QString sheet = a.options.value("--sheet").value(0);
        const QString dataArg = a.options["--data"].last();
        std::optional<DataTable> read;
        // The form of the --data value alone decides between a database and a file. Both ways fill
        // the same `read`, so everything after this branch is common to them.
        if (DatabaseSource::looksLikeAddress(dataArg)) {
            // A database names its columns itself; the password never comes from the arguments.
            if (a.options.contains("--sheet") || a.options.contains("--header-row"))
                return badArguments(
                    QStringLiteral("--sheet and --header-row do not apply to a database"));
            // An address that cannot be understood is a usage error with exit code 2. A failed
            // read from a good address exits with 1, like a file that cannot be read.
            const auto source = DatabaseSource::fromAddress(dataArg, &error);
            if (!source)
                return badArguments(error);
            read = source->read(qEnvironmentVariable("PRINTDESK_DB_PASSWORD"), &error);
        } else {
            // The header row is passed as the user counts it, from 1, with 0 for a sheet without
            // one. Sheet and encoding are empty when they were not given.
            read = SpreadsheetReader::readTable(dataArg, sheet, int(*headerRow), &error,
                                                a.options.value("--encoding").value(0));
        }
        if (!read) {
            printErr(error);
            return 1;
        }
        // Plain text has no sheets: a --sheet there names nothing the user can mean.
        if (a.options.contains("--sheet") && read->sheet.isEmpty())
            return badArguments(QStringLiteral("--sheet 只用于工作簿（.xlsx、.xls、.ods）；"
                                               "“%1”是文本表格（CSV），没有工作表")
                                    .arg(a.options["--data"].last()));
        // A notice, not a failure: the skipped rows are gone from the table, so the row numbers of
        // --rows, --from and --to count the rows that are left.
        if (read->skippedRows > 0)
            std::fputs(qPrintable(readmsg::skippedEmptyRows(read->skippedRows) + u'\n'), stdout);
        // Links by name, the links kept with the template, then --link, as in the window; a
        // --link holds for this print only.
        doc.setData(*read);
        for (const QString& link : a.options.value("--link")) {
            // The first equals sign splits the link, so a column name may contain more of them:
            // T1=a=b links item T1 to the column "a=b". A result of -1 (no sign) or 0 (no item
            // before it) is refused.
            const int eq = link.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return badArguments(QStringLiteral("--link takes ITEM=COLUMN"));
            const QString item = link.left(eq), column = link.mid(eq + 1);
            // The column is looked up in the data just set, so setData() has to come before this
            // loop. An unknown column ends the print instead of leaving the item unlinked.
            if (!doc.data().columns.contains(column)) {
                printErr(QStringLiteral("表格中没有“%1”列。").arg(column));
                return 1;
            }
            using Kind = TemplateDocument::Kind;
            // Looks for the id among the texts, then the codes. Picture is only what remains, not
            // a match, so the row is looked up once more below before the id is believed.
            const Kind kind = doc.rowOf(Kind::Text, item) >= 0   ? Kind::Text
                              : doc.rowOf(Kind::Code, item) >= 0 ? Kind::Code
                                                                 : Kind::Picture;
            if (doc.rowOf(kind, item) < 0) {
                printErr(QStringLiteral("模板中没有编号为“%1”的项目。").arg(item));
                return 1;
            }
            doc.applyLink(kind, item, column, false);
        }
        const int total = int(doc.data().rows.size());
        if (listed) {
            // One row beyond the data refuses the whole list: with 10 rows, --rows 3,12 prints
            // neither row.
            if (const int outside = firstRowOutside(*listed, total)) {
                printErr(
                    QStringLiteral("第 %1 条超出了数据行数（共 %2 条）。").arg(outside).arg(total));
                return 1;
            }
            // Checked against the data while still ranges: only rows of the sheet are expanded.
            if (rowCount(*listed) > kMaxListedRows) {
                printErr(QStringLiteral("--rows 列出的行超过 %1 条，未打印。").arg(kMaxListedRows));
                return 1;
            }
            rows = expandRows(*listed);
            // The user counts rows from 1 and the job from 0, so --rows 3,5 becomes 2 and 4.
            for (int& r : rows)
                r -= 1;
        } else {
            // Both ends are inclusive and move to counting from 0. With 10 rows, --from 3 and no
            // --to, the call is rowRange(2, 9, 10), the third row to the last. The minimum is
            // taken in 64 bits because *to and total have different types.
            rows = rowRange(*from - 1, std::min<qint64>(*to, total) - 1, total);
        }
        // Reached with data only. An empty list has to stop here, since further on it would stand
        // for a print without data.
        if (rows.isEmpty()) {
            printErr(print_messages::noRowsInRange());
            return 1;
        }
    }

    // `check` leaves before the missing-field stop, the printer setup for printing and the
    // PrintRun, so nothing below applies to it. The start cell changes here from counting from 1
    // to counting from 0.
    if (checkOnly)
        return runCheck(a, store, doc, rows, homeOf(args, executableDir).iniPath(),
                        int(*startCell) - 1);

    // Fields whose heading is missing or whose cell cannot be formatted stop the print before
    // anything is printed, unless the user takes them as they are: then the check before paper
    // names them, each once, with its sheet.
    if (withData && !a.flags.contains("--allow-missing-fields")) {
        // This merge job exists only to collect the field problems and is dropped again; the job
        // that prints is made further down. The background does not matter for the fields, so it
        // is left out.
        const QStringList lines =
            print_messages::fieldProblemLines(doc.mergeJob(false, rows).fieldProblems());
        for (const QString& line : lines)
            printErr(line);
        if (!lines.isEmpty())
            return 1;
    }

    QPrinter printer(QPrinter::HighResolution);
    // The choice of target was settled above: without --pdf there is a --printer, so last() has a
    // value in the other branch.
    if (toPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.options["--pdf"].last());
    } else if (!PrintJob::selectPrinter(printer, a.options["--printer"].last(), &error)) {
        printErr(error);
        return 1;
    }
    MergeJob job = doc.mergeJob(a.flags.contains("--with-background"), rows);
    // Whole sets unless asked otherwise, as the batch window's 逐份打印 is ticked by default.
    job.setCopies(int(*copies), !a.flags.contains("--no-collate"));
    // Must run before the back is set up, because backFlip() reads the sheet plan that this puts
    // into the job. It may also replace the copies set just above.
    if (const int laidOut = layOutOnSheets(store, doc, job, a, int(*startCell) - 1); laidOut >= 0)
        return laidOut;
    const bool force = a.flags.contains("--force");
    PrintLineDecisions decisions(a.flags.contains("--advance-counter"),
                                 a.flags.contains("--allow-reissue"), force);
    // --force prints the sheets whose codes cannot be encoded, without those codes.
    PrintPolicy policy = print_policy::kCommandLine;
    // Ask makes the run put the question to `decisions`, whose printWithoutCodes() answers yes
    // under --force. Without --force the command line's own policy stays as it is.
    if (force)
        policy.codes = PrintPolicy::Codes::Ask;
    PrintRun run(store, doc, homeOf(args, executableDir).iniPath(), policy, decisions);
    // The back, filled from the same rows as the front: its own links by name and kept links.
    const QString backId = back_sides::backOf(store, id);
    // The command is well formed but does not fit this template, so the exit code is 1 and the
    // usage text is not shown.
    if (backId.isEmpty() && (frontOnly || backOnly || a.options.contains("--duplex"))) {
        printErr(QStringLiteral("模板“%1”没有背面。").arg(id));
        return 1;
    }
    // Both are declared outside the block below because `back.back` points into backJob and
    // run.run() uses it at the end of the function. Moved into the block, the pointer would dangle
    // by then.
    TemplateDocument backDoc(store);
    std::optional<MergeJob> backJob;
    if (!backId.isEmpty()) {
        if (!backDoc.open(backId)) {
            printErr(QStringLiteral("没有编号为“%1”的模板。").arg(backId));
            return 1;
        }
        // Asked for even with --front-only: a back with misplaced items stops the print in that
        // case too.
        if (!reportMisplaced(backDoc))
            return 1;
        // The back gets the table as already read, so both sides show the same records and the
        // file or database is read once. Links given with --link were applied to the front
        // document only.
        if (withData)
            backDoc.setData(doc.data());
        backJob = backDoc.mergeJob(a.flags.contains("--with-background"), rows);
        backJob->setCopies(int(*copies), true);
        // The back's fields are the same row's: what it cannot fill stops the print too.
        if (withData && !frontOnly) {
            // These lines are printed even with --allow-missing-fields, which here lifts only the
            // stop. The front keeps silent in that case and leaves the naming to the check before
            // paper.
            const QStringList lines = print_messages::fieldProblemLines(backJob->fieldProblems());
            for (const QString& line : lines)
                printErr(QStringLiteral("背面：") + line);
            if (!lines.isEmpty() && !a.flags.contains("--allow-missing-fields"))
                return 1;
        }
        BackPrint back;
        back.back = &*backJob;
        back.sides = frontOnly  ? two_sided::Sides::FrontOnly
                     : backOnly ? two_sided::Sides::BackOnly
                                : two_sided::Sides::Both;
        // Called after layOutOnSheets(), so a laid-out front decides the edge. With manual turning
        // the edge is still needed, and comes from the default since "manual" names none.
        back.flip = backFlip(a, job, *backJob);
        // Only `--duplex manual` makes the user turn the stack, which is when turnStack() waits at
        // the terminal. In all other cases, also without --duplex, turning is left to the printer.
        back.turn = duplex == QLatin1String("manual") ? two_sided::Turn::Manual
                                                      : two_sided::Turn::Printer;
        run.setBack(back);
    }
    // The run decides the exit code. backDoc, backJob, printer and decisions must all live until
    // it returns, which is why they are locals of the whole function.
    return run.run(job, {printer, !a.flags.contains("--no-calibration")}).exitCode();
}

// The check before paper on its own: the findings a line each on stdout, exit 1 when there
// are any. A printer gives its printable area and calibration, --ppd a driver file's margins.
int runCheck(const Args& a, TemplateStore& store, TemplateDocument& doc, const QList<int>& rows,
             const QString& iniPath, int startCell) {
    // The job is built anew from the rows runPrint() chose, so the links and data already set on
    // `doc` apply here as well.
    MergeJob job = doc.mergeJob(a.flags.contains("--with-background"), rows);
    // A laid-out template is checked where its cells sit on the sheet, as print places them.
    if (const int laidOut = layOutOnSheets(store, doc, job, a, startCell); laidOut >= 0)
        return laidOut;
    // The paper that goes through the printer: the sheet when the template is laid out, otherwise
    // the first page's own. Margins taken for the template's small cell would be wrong for a full
    // sheet.
    const Page paper = job.sheetPlan() ? sheet_layout::sheetPage(job.sheetPlan()->layout)
                                       : job.page(0);
    print_check::Target where;
    // Kept apart from where.calibration, since front and back of a sheet each have their own. It
    // stays at its default without a printer or with --no-calibration.
    Calibration backCalibration;
    QString error;
    if (a.options.contains("--printer")) {
        QPrinter printer(QPrinter::HighResolution);
        if (!PrintJob::selectPrinter(printer, a.options["--printer"].last(), &error)) {
            printErr(error);
            return 1;
        }
        // The printer is set to this paper first, because its printable area is then asked for the
        // same paper.
        PrintJob::configurePrinter(printer, paper);
        where.printableMm = printable_area::forPrinter(printer, paper.widthMm, paper.heightMm);
        where.printerName = printer.printerName();
        // A calibration that cannot be read ends the check instead of being taken as none:
        // findings near the margins depend on where the calibration moves the page.
        if (!a.flags.contains("--no-calibration")) {
            const auto saved = calibration_settings::read(iniPath, where.printerName, &error);
            if (!saved) {
                printErr(error);
                return 1;
            }
            where.calibration = *saved;
            // The last argument chooses the entry for the backs. It is read even when the template
            // turns out to have no back, so a damaged entry ends the check in that case too.
            const auto back = calibration_settings::read(iniPath, where.printerName, &error, true);
            if (!back) {
                printErr(error);
                return 1;
            }
            backCalibration = *back;
        }
    }
    // Comes after --printer, so when both are given the driver file's margins replace the
    // printer's, while the printer's name and calibration stay.
    if (a.options.contains("--ppd")) {
        const QString path = a.options["--ppd"].last();
        QFile file(path);
        const auto area = file.open(QIODevice::ReadOnly)
                              ? printable_area::fromPpd(file.readAll(), paper.widthMm, paper.heightMm)
                              : std::nullopt;
        // A file that cannot be opened and one without a usable area for this paper end in the
        // same message, as both leave `area` empty.
        if (!area) {
            printErr(QStringLiteral("无法从“%1”读出可打印区。").arg(path));
            return 1;
        }
        where.printableMm = area;
        // Without a printer the file name stands in for its name. completeBaseName() drops only
        // the last suffix: lab.a3.ppd gives "lab.a3".
        if (where.printerName.isEmpty())
            where.printerName = QFileInfo(path).completeBaseName();
    }
    // A check is about paper: numbers printed before are named unless the target is a file.
    if (!a.options.contains("--pdf"))
        where.issued = [&store](const QString& itemId) {
            // Captures the store by reference, which holds because the store belongs to runPrint()
            // and outlives the check.
            return PrintHistory::issued(store, itemId);
        };
    // The front goes first, and the back's findings are then added to this same list, so the lines
    // and the totals below cover both sides.
    QList<print_check::Finding> findings = print_check::run(job, where);
    // The back prints behind the same sheets from the same rows: its faults are the sheets' too.
    TemplateDocument backDoc(store);
    // Empty unless the template has a back and --front-only was not given.
    std::optional<MergeJob> backJob;
    if (const QString backId = back_sides::backOf(store, doc.templateId());
        !backId.isEmpty() && !a.flags.contains("--front-only")) {
        if (!backDoc.open(backId)) {
            printErr(QStringLiteral("没有编号为“%1”的模板。").arg(backId));
            return 1;
        }
        // runCheck() is not told whether --data was given, so it asks the front document. A front
        // without data leaves the back unfilled as well.
        if (doc.hasData())
            backDoc.setData(doc.data());
        backJob = backDoc.mergeJob(a.flags.contains("--with-background"), rows);
        // A copy, so the back is held to the same printable area, printer name and issued numbers,
        // and only the calibration differs.
        print_check::Target behind = where;
        behind.calibration = backCalibration;
        print_check::addBack(findings, *backJob, behind, job, backFlip(a, job, *backJob));
    }
    for (const QString& line : print_check::lines(findings))
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Counts the sheets of the front job; a back adds findings but no sheets.
    const int sheets = int(job.sheetPages().size());
    if (findings.isEmpty()) {
        std::fputs(qPrintable(QStringLiteral("打印前检查：%1 条均未发现问题。\n").arg(sheets)),
                   stdout);
        // The good result is stated as well, so an empty output never has to be read as "no
        // problems". Exit code 0 belongs to this case alone.
        return 0;
    }
    std::fputs(qPrintable(QStringLiteral("打印前检查：%1 条中发现 %2 处问题（%3）。\n")
                              .arg(sheets)
                              .arg(findings.size())
                              .arg(print_check::summary(findings))),
               stdout);
    return 1;
}

int runHistory(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {"--last"}, {}, &error);
    if (!parsed || !parsed->positional.isEmpty())
        return badArguments(error);
    // 0 stands for "--last not given". The option itself refuses 0, so the two cannot be mixed up.
    int last = 0;
    if (parsed->options.contains("--last")) {
        const auto n = wholeNumber(parsed->options["--last"].last());
        // The upper limit keeps the cast to int below from changing the number.
        if (!n || *n < 1 || *n > std::numeric_limits<int>::max())
            return badArguments(QStringLiteral("--last takes a whole number from 1"));
        last = int(*n);
    }
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    for (const PrintRecord& r : PrintHistory::newestFirst(store, last)) {
        QString copies = QString::number(r.copies);
        // Whether copies come in sets matters only from two copies on, so a single copy never
        // carries the remark.
        if (r.copies > 1 && !r.collate)
            copies += QStringLiteral("（不逐份）");
        // The order of these fields is the output format, one column each, and a script may read
        // it by position. An optional field therefore belongs at the end, where it shifts none of
        // the others.
        QStringList fields = {r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              r.source,
                              r.templateId,
                              r.templateName,
                              r.dataFile,
                              r.sheet,
                              r.rows,
                              copies,
                              r.output + QLatin1Char(' ') + r.target,
                              PrintHistory::pagesText(r),
                              PrintHistory::outcomeText(r)};
        // The numbers it put on paper, when it put any: a field at the end.
        if (const QString numbers = PrintHistory::numbersText(r); !numbers.isEmpty())
            fields << numbers;
        // Tabs separate the fields and a line end closes the record, so either of them inside a
        // name would break the table and is replaced by a space. QString(f) makes a copy because
        // replace() changes the string and f is const.
        QStringList line;
        for (const QString& f : fields)
            line << QString(f)
                        .replace(QLatin1Char('\t'), QLatin1Char(' '))
                        .replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fputs(qPrintable(line.join(QLatin1Char('\t')) + QLatin1Char('\n')), stdout);
    }
    return 0;
}

// `counter ITEM`: shows the item's running number; with options sets it, one store write
// without an undo step, as the window's 计数器设置 saves it; --none removes it.
int runCounter(const QStringList& args, const QString& executableDir) {
    // Without options it shows the counter; any option or --none makes it a change. Values that
    // were not given keep what is stored, so `counter T1 --digits 5` leaves start, step and the
    // rest alone.
    QString error;
    const auto parsed =
        parse(args, {"--prefix", "--start", "--step", "--digits", "--suffix", "--mode"}, {"--none"},
              &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    const Args& a = *parsed;
    const QString item = a.positional.first();
    // Gives nullopt for a missing value, for text that is no whole number and for one outside low
    // to high. The callers ask only when the option is present, so nullopt means a bad value
    // there.
    const auto number = [&](const char* option, qint64 low, qint64 high) -> std::optional<qint64> {
        const auto v = wholeNumber(a.options.value(QLatin1String(option)).value(0));
        return v && *v >= low && *v <= high ? v : std::nullopt;
    };
    // Stays empty when --mode is not given, which keeps the stored mode. It is checked before the
    // store is opened, so a wrong word exits with 2 without touching the database.
    std::optional<CounterMode> mode;
    if (a.options.contains("--mode")) {
        const QString m = a.options["--mode"].last();
        if (m != QLatin1String("row") && m != QLatin1String("order"))
            return badArguments(QStringLiteral("--mode takes row or order"));
        mode = m == QLatin1String("row") ? CounterMode::ByRow : CounterMode::ByOrder;
    }
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    // Only texts and codes can carry a running number, so the id of a picture is refused just like
    // an unknown one.
    if (!store.readTextItem(item) && !store.readCodeItem(item)) {
        printErr(QStringLiteral("没有文本或条码项目“%1”。").arg(item));
        return 1;
    }
    const std::optional<CounterRow> stored = store.readCounter(item);
    // Also true for --none alone. When --none comes together with other options, the counter is
    // removed and their values are not used.
    const bool sets = a.flags.contains("--none") || !a.options.isEmpty();
    if (sets) {
        // An empty `next` tells the store to remove the counter, so --none only has to leave it as
        // it is.
        std::optional<CounterRow> next;
        if (!a.flags.contains("--none")) {
            // A new counter numbers by data row.
            CounterRow c;
            c.mode = CounterMode::ByRow;
            // A stored counter replaces the new one completely, its mode included, so ByRow holds
            // only for an item without a counter. The item id is set afterwards because a new
            // counter has none yet.
            c = stored.value_or(c);
            c.itemId = item;
            // A quarter of the 64-bit range in either direction: a start and a step both at the
            // limit add up to half the range, so taking one step from the start cannot overflow.
            const qint64 big = std::numeric_limits<qint64>::max() / 4;
            // Both options are read in the same way, so each is paired with the field of `c` that
            // it fills. The pointers go into the local `c`, which is copied to `next` only after
            // all options are read.
            for (const auto& [option, field] :
                 {std::pair<const char*, qint64*>{"--start", &c.start}, {"--step", &c.step}})
                if (a.options.contains(QLatin1String(option))) {
                    const auto v = number(option, -big, big);
                    if (!v)
                        return badArguments(QStringLiteral("%1 takes a whole number").arg(option));
                    *field = *v;
                }
            if (a.options.contains("--digits")) {
                // Any number of 18 digits fits in 64 bits, while not every one of 19 digits does.
                const auto v = number("--digits", 0, 18);
                if (!v)
                    return badArguments(
                        QStringLiteral("--digits takes a whole number from 0 to 18"));
                c.digits = int(*v);
            }
            if (a.options.contains("--prefix"))
                c.prefix = a.options["--prefix"].last();
            if (a.options.contains("--suffix"))
                c.suffix = a.options["--suffix"].last();
            if (mode)
                c.mode = *mode;
            next = c;
        }
        RowChange change;
        // The change holds this one counter and nothing else, so applyRows() leaves the item and
        // its template untouched.
        change.counters << std::make_pair(item, next);
        if (!store.applyRows(change)) {
            printErr(store.lastError());
            return 1;
        }
        return 0;
    }
    // Having no counter is an answer, not an error: it goes to stdout with exit code 0.
    if (!stored) {
        std::fputs(qPrintable(QStringLiteral("%1 没有计数器\n").arg(item)), stdout);
        return 0;
    }
    const CounterRow& c = *stored;
    // The number furthest along in the direction of counting, empty when none was printed. With
    // step -1 and the ranges 100 to 91 and 90 to 81 it is 81, the smallest.
    std::optional<qint64> highest;
    // Both ends of each range are compared, as a range that counts down has its furthest number at
    // the end and its largest at the start. A step of 0 is treated like counting up.
    for (const IssuedEarlier& e : PrintHistory::issued(store, item))
        for (qint64 v : {e.numbers.first, e.numbers.last})
            highest = highest ? (c.step >= 0 ? std::max(*highest, v) : std::min(*highest, v)) : v;
    // One line a value, label and value separated by a tab. The last number goes through
    // running_number::shown() so that it appears in the counter's own form, not as a bare number.
    const QStringList lines = {
        QStringLiteral("项目\t%1").arg(item),
        QStringLiteral("前缀\t%1").arg(c.prefix),
        QStringLiteral("起始\t%1").arg(c.start),
        QStringLiteral("步长\t%1").arg(c.step),
        QStringLiteral("位数\t%1").arg(c.digits),
        QStringLiteral("后缀\t%1").arg(c.suffix),
        QStringLiteral("方式\t%1")
            .arg(c.mode == CounterMode::ByRow ? QStringLiteral("按数据行")
                                              : QStringLiteral("按打印顺序")),
        QStringLiteral("已打印最大号\t%1")
            .arg(highest ? running_number::shown(c, *highest) : QStringLiteral("无"))};
    std::fputs(qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    return 0;
}

// Takes the template id and then the file to write. An unknown id is left to
// TemplateFile::write(), whose error text is printed.
int runExportTemplate(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {}, {}, &error);
    if (!parsed || parsed->positional.size() != 2)
        return badArguments(error);
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    if (!TemplateFile::write(store, parsed->positional[0], parsed->positional[1], &error)) {
        printErr(error);
        return 1;
    }
    return 0;
}

int runImportTemplate(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {"--as"}, {}, &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    // Empty means that the id in the file is used. A blank value given by the user is refused
    // below, so it cannot pass for a missing option.
    const QString asId = parsed->options.value("--as").value(0);
    if (parsed->options.contains("--as") && asId.trimmed().isEmpty())
        return badArguments(QStringLiteral("--as needs a template id"));
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    // The file is read and understood before anything is written, so a damaged one leaves the
    // store unchanged.
    const auto contents = TemplateFile::read(parsed->positional[0], &error);
    if (!contents) {
        printErr(error);
        return 1;
    }
    const QString id = asId.isEmpty() ? contents->templateId : asId;
    // A template is never overwritten: the user names another id.
    if (store.templateExists(id)) {
        // The message offers the next free id, so the command can be repeated with it as it
        // stands.
        printErr(QStringLiteral(
                     "模板编号“%1”已存在，未导入任何内容。可用 --as 指定新编号，例如 --as %2。")
                     .arg(id, store.nextTemplateId()));
        return 1;
    }
    // Filled by import() when the file brought a back along; otherwise it stays empty and no
    // second line is printed.
    QString backId;
    if (!TemplateFile::import(store, *contents, id, &error, &backId)) {
        printErr(error);
        return 1;
    }
    // The first output line is the bare id the template was stored under, for a script to pick up.
    // The back, if any, follows on a line of its own.
    std::fputs(qPrintable(id + QLatin1Char('\n')), stdout);
    // The back that came with it, under the id it took.
    if (!backId.isEmpty())
        std::fputs(qPrintable(QStringLiteral("背面 %1\n").arg(backId)), stdout);
    return 0;
}

// Shows a template's back, or names another template as its back (--set) or takes it away
// (--none).
int runBack(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {"--set"}, {"--none"}, &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    // With neither option the verb only shows the back, so the two flags also decide below whether
    // anything is written.
    const bool set = parsed->options.contains("--set");
    const bool none = parsed->flags.contains("--none");
    if (set && none)
        return badArguments(QStringLiteral("give either --set BACKID or --none"));
    const QString id = parsed->positional[0];
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    if (!store.templateExists(id)) {
        printErr(QStringLiteral("没有编号为“%1”的模板。").arg(id));
        return 1;
    }
    // An empty back id takes the back away, which is how --none reaches setBack(). When neither
    // option is given the condition stops at its first part and the store is not changed.
    if ((set || none) &&
        !back_sides::setBack(store, id, set ? parsed->options["--set"].last() : QString(),
                             &error)) {
        printErr(error);
        return 1;
    }
    // Read from the store again, after a change as well, so the printed line is what is stored now
    // and not what was asked for.
    const QString back = back_sides::backOf(store, id);
    std::fputs(qPrintable((back.isEmpty() ? QStringLiteral("无背面") : back) + QLatin1Char('\n')),
               stdout);
    return 0;
}

// The sample template under the next free id, its sheet written to --data FILE when given.
int runAddSample(const QStringList& args, const QString& executableDir) {
    QString error;
    const auto parsed = parse(args, {"--data"}, {}, &error);
    if (!parsed || !parsed->positional.isEmpty())
        return badArguments(error);
    // Empty when no sheet is wanted. As with --as, a blank value is refused so that it cannot look
    // like a missing option.
    const QString sheet = parsed->options.value("--data").value(0);
    if (parsed->options.contains("--data") && sheet.trimmed().isEmpty())
        return badArguments(QStringLiteral("--data needs a file"));
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    // The sheet is written before the template, so a file that cannot be written leaves no
    // template behind. The other way round, a failed save leaves the sheet file in place.
    if (!sheet.isEmpty() && !sample_template::writeSheet(sheet, &error)) {
        printErr(error);
        return 1;
    }
    // Asked for just before saving, so the id is free in the store as it stands; the same id is
    // then printed for the user.
    const QString id = store.nextTemplateId();
    if (!store.applyRows(sample_template::rows(id))) {
        printErr(QStringLiteral("保存失败：%1").arg(store.lastError()));
        return 1;
    }
    std::fputs(qPrintable(id + QLatin1Char('\n')), stdout);
    return 0;
}

// Prints the calibration sheet on a printer, with the printer's saved calibration: measured
// again, it shows what that calibration leaves to correct.
int runCalibrate(const QStringList& args, const QString& executableDir) {
    // The calibration is read and the paper checked before the printer is selected, so a damaged
    // entry or unsuitable paper ends the command with nothing sent to print.
    QString error;
    const auto parsed = parse(args, {"--paper"}, {"--both-sides"}, &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    const QString printerName = parsed->positional[0];
    const bool bothSides = parsed->flags.contains("--both-sides");
    // A4 纵向 unless a template's paper is asked for: the sheet is measured on that paper.
    double width = 210, height = 297;
    // Set together with the A4 size above; a template's paper replaces all three values, so that
    // the size and the orientation always belong together.
    bool portrait = true;
    if (parsed->options.contains("--paper")) {
        const QString id = parsed->options["--paper"].last();
        // The store is opened only for --paper. Without it the sheet can be printed even when the
        // database cannot be opened.
        TemplateStore store;
        if (!openStore(store, args, executableDir))
            return 1;
        const auto tpl = store.readTemplate(id);
        if (!tpl) {
            printErr(QStringLiteral("没有编号为“%1”的模板。").arg(id));
            return 1;
        }
        width = tpl->width;
        height = tpl->height;
        // Compared with the stored word for portrait; any other text counts as landscape.
        portrait = tpl->orientation == QStringLiteral("纵向");
    }
    const auto calibration =
        calibration_settings::read(homeOf(args, executableDir).iniPath(), printerName, &error);
    if (!calibration) {
        printErr(error);
        return 1;
    }
    // Starts with a default calibration, so it is never empty when only the front is printed. With
    // --both-sides the condition below assigns the saved one and fails when it cannot be read.
    std::optional<Calibration> back = Calibration();
    if (bothSides &&
        !(back = calibration_settings::read(homeOf(args, executableDir).iniPath(), printerName,
                                            &error, true))) {
        printErr(error);
        return 1;
    }
    const CalibrationSheet sheet(width, height, portrait, printerName, QDate::currentDate(),
                                 *calibration);
    if (const QString bad = sheet.checkPaper(); !bad.isEmpty()) {
        printErr(bad);
        return 1;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintJob::selectPrinter(printer, printerName, &error)) {
        printErr(error);
        return 1;
    }
    // Made only to ask defaultFlip() over which edge this paper turns. The id and the other
    // leading fields do not matter for that and stay empty.
    const TemplateRow paper{{}, {}, {}, {}, width, height,
                            portrait ? QStringLiteral("纵向") : QStringLiteral("横向")};
    // Both sides go out through one call, with the turning edge passed as a CUPS sides value, so
    // that front and back land on the same sheet.
    if (!(bothSides ? sheet.printBothSides(printer, *back,
                                           two_sided::cupsSides(two_sided::defaultFlip(paper)),
                                           &error)
                    : sheet.print(printer, &error))) {
        printErr(error);
        return 1;
    }
    std::fputs(qPrintable(QStringLiteral("校准页已送往打印机“%1”：%2×%3 mm，%4；%5\n")
                              .arg(printerName)
                              .arg(width)
                              .arg(height)
                              .arg(portrait ? QStringLiteral("纵向") : QStringLiteral("横向"))
                              .arg(calibration::describe(*calibration))),
               stdout);
    if (bothSides)
        std::fputs(qPrintable(QStringLiteral("背面：%1\n").arg(calibration::describe(*back))),
                   stdout);
    return 0;
}

// Shows a printer's calibration, or sets the parts given and shows the result, in the forms
// the options take: "offset X,Y" (mm) and "scale SX,SY" (%).
int runCalibration(const QStringList& args, const QString& executableDir) {
    QString error;
    // Works on the ini file alone and never opens the template store.
    const auto parsed = parse(args, {"--offset", "--scale"}, {"--back"}, &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    const QString printerName = parsed->positional[0];
    // The backs of two-sided prints have a calibration of their own.
    const bool back = parsed->flags.contains("--back");
    const QString iniPath = homeOf(args, executableDir).iniPath();
    const bool setOffset = parsed->options.contains("--offset");
    const bool setScale = parsed->options.contains("--scale");
    std::optional<std::pair<double, double>> offset, scale;
    // The assignment stands inside the condition: parsePair() runs only when the option was given,
    // and an empty result is refused. Afterwards `offset` and `scale` have a value exactly when
    // their option was given.
    if (setOffset && !(offset = calibration::parsePair(parsed->options["--offset"].last())))
        return badArguments(QStringLiteral("--offset takes X,Y in mm, e.g. --offset 2.0,-1.5"));
    if (setScale && !(scale = calibration::parsePair(parsed->options["--scale"].last())))
        return badArguments(QStringLiteral("--scale takes SX,SY in %, e.g. --scale 100.5,99.5"));
    // Setting both replaces whatever is saved, even a damaged entry.
    Calibration c;
    // When only one part is given, the other has to come from the saved entry, or writing would
    // reset it. With a saved offset of 2.0,-1.5, `--scale 100.5,99.5` changes the scale and writes
    // the offset back unchanged.
    if (!(setOffset && setScale)) {
        const auto saved = calibration_settings::read(iniPath, printerName, &error, back);
        if (!saved) {
            printErr(error);
            return 1;
        }
        c = *saved;
    }
    if (offset) {
        c.offsetXMm = offset->first;
        c.offsetYMm = offset->second;
    }
    if (scale) {
        c.scaleXPercent = scale->first;
        c.scaleYPercent = scale->second;
    }
    // Without either option nothing is written, and the saved values are shown as they were read.
    if (setOffset || setScale) {
        if (!calibration_settings::write(iniPath, printerName, c, &error, back)) {
            printErr(error);
            return 1;
        }
        // Only a notice: the values are saved by now and the exit code stays 0, so a printer can
        // be calibrated before it is set up, while a mistyped name still shows.
        if (!QPrinterInfo::availablePrinterNames().contains(printerName))
            printErr(QStringLiteral("注意：本机没有名为“%1”的打印机，校准值仍已保存。")
                         .arg(printerName));
    }
    std::fputs(qPrintable(QStringLiteral("offset %1\nscale %2\n")
                              .arg(calibration::offsetText(c), calibration::scaleText(c))),
               stdout);
    return 0;
}

// `layout ID`: shows the template's sheet layout; --sheet NAME or --paper … sets it, checked
// against the template's paper; --none removes it.
int runLayout(const QStringList& args, const QString& executableDir) {
    QString error;
    // Works in three ways: --none removes the layout, no option at all shows it, and --sheet or
    // --paper sets it. Combinations are sorted out before the store is opened, so the later
    // branches can rely on exactly one of them applying.
    const auto parsed = parse(args,
                              {"--sheet", "--paper", "--orientation", "--grid", "--margins",
                               "--pitch", "--order"},
                              {"--none"}, &error);
    if (!parsed || parsed->positional.size() != 1)
        return badArguments(error);
    const Args& a = *parsed;
    const QString id = a.positional.first();
    // Empty for an option that was not given, so a later isEmpty() test can leave the layout's own
    // value alone.
    const auto value = [&](const char* o) { return a.options.value(QLatin1String(o)).value(0); };
    const bool bySheet = a.options.contains("--sheet");
    const bool byPaper = a.options.contains("--paper");
    if (bySheet && byPaper)
        return badArguments(QStringLiteral("give either --sheet NAME or --paper WxH"));
    // These describe a sheet of the user's own, while a catalogue sheet brings its own values.
    // Together with the next check, --paper comes with all three or the command is refused.
    for (const char* o : {"--grid", "--margins", "--pitch"})
        if (a.options.contains(o) && !byPaper)
            return badArguments(QStringLiteral("%1 needs --paper").arg(o));
    if (byPaper && (!a.options.contains("--grid") || !a.options.contains("--margins") ||
                    !a.options.contains("--pitch")))
        return badArguments(QStringLiteral("--paper needs --grid, --margins and --pitch"));
    if (a.flags.contains("--none") && !a.options.isEmpty())
        return badArguments(QStringLiteral("--none takes no other option"));
    // Only --orientation and --order can be left at this point, as the other options have been
    // dealt with above. On their own they name no sheet to apply to.
    if (!bySheet && !byPaper && !a.options.isEmpty())
        return badArguments(QStringLiteral("--orientation and --order need --sheet or --paper"));
    const QString orientation = value("--orientation");
    // Tests for the option and not for the text, so an empty value is refused instead of passing
    // for a missing option.
    if (a.options.contains("--orientation") && orientation != QStringLiteral("纵向") &&
        orientation != QStringLiteral("横向"))
        return badArguments(QStringLiteral("--orientation takes 纵向 or 横向"));
    const QString order = value("--order");
    if (a.options.contains("--order") && order != QLatin1String("across") &&
        order != QLatin1String("down"))
        return badArguments(QStringLiteral("--order takes across or down"));

    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    const std::optional<TemplateRow> tpl = store.readTemplate(id);
    if (!tpl) {
        printErr(QStringLiteral("没有编号为“%1”的模板。").arg(id));
        return 1;
    }
    const QSizeF cellMm(tpl->width, tpl->height);
    if (a.flags.contains("--none")) {
        if (!SheetLayoutTable::remove(store, id, &error)) {
            printErr(error);
            return 1;
        }
        return 0;
    }
    // A layout that no longer fits the template's paper is shown all the same, with the reason as
    // an extra line and exit code 0. Printing such a layout is refused in layOutOnSheets().
    if (!bySheet && !byPaper) {
        const auto layout = SheetLayoutTable::read(store, id);
        if (!layout) {
            std::fputs(qPrintable(QStringLiteral("%1 没有拼版，每张纸打印一条\n").arg(id)), stdout);
            return 0;
        }
        QStringList lines = sheet_layout::describe(*layout);
        lines << QStringLiteral("每版\t%1 格").arg(sheet_layout::gridOf(*layout).cells());
        if (const QString why = sheet_layout::check(*layout, cellMm); !why.isEmpty())
            lines << QStringLiteral("注意\t") + why;
        std::fputs(qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
        return 0;
    }
    SheetLayoutRow layout;
    if (bySheet) {
        // When the name gives no layout, the answer lists the keys of the catalogue, so the user
        // need not look them up.
        const auto chosen = sheet_layout::fromCatalogue(value("--sheet"), cellMm);
        if (!chosen) {
            QStringList names;
            for (const sheet_layout::CatalogueEntry& e : sheet_layout::catalogue())
                names << e.key;
            return badArguments(QStringLiteral("--sheet takes one of %1").arg(names.join(", ")));
        }
        layout = *chosen;
    } else {
        const auto paper = sheet_layout::parseSize(value("--paper"));
        const auto grid = sheet_layout::parseSize(value("--grid"));
        const auto margins = sheet_layout::parsePair(value("--margins"));
        const auto pitch = sheet_layout::parsePair(value("--pitch"));
        // parseSize() also allows fractions, which suits paper but not a grid. 3x8 gives 3 columns
        // and 8 rows; 3.5x8 differs from its floor and is refused, where the cast below would have
        // cut it to 3 without a word.
        if (!paper || !grid || !margins || !pitch ||
            grid->width() != std::floor(grid->width()) ||
            grid->height() != std::floor(grid->height()))
            return badArguments(QStringLiteral("--paper takes WxH, --grid CxR (whole numbers), "
                                               "--margins L,T and --pitch X,Y, in mm"));
        layout.sheetName = sheet_layout::kCustomSheet;
        layout.widthMm = paper->width();
        layout.heightMm = paper->height();
        // Taken from the sides: 297 x 210 is landscape, 210 x 297 and a square are portrait. An
        // --orientation given by the user replaces it below.
        layout.orientation = layout.widthMm > layout.heightMm ? QStringLiteral("横向")
                                                              : QStringLiteral("纵向");
        layout.columns = int(grid->width());
        layout.rows = int(grid->height());
        layout.leftMm = margins->x();
        layout.topMm = margins->y();
        layout.pitchXMm = pitch->x();
        layout.pitchYMm = pitch->y();
    }
    // Set for both ways of choosing a sheet, because the row is stored under this id and neither
    // the catalogue nor the options supply it.
    layout.templateId = id;
    if (!orientation.isEmpty())
        layout.orientation = orientation;
    // Without --order the layout keeps the direction it already has, from the catalogue or the
    // row's default.
    if (!order.isEmpty())
        layout.downFirst = order == QLatin1String("down");
    // The check sees the finished layout, with orientation and order applied, and comes before the
    // write. A refused layout therefore leaves the one stored earlier in place.
    if (const QString why = sheet_layout::check(layout, cellMm); !why.isEmpty()) {
        printErr(why);
        return 1;
    }
    if (!SheetLayoutTable::write(store, layout, &error)) {
        printErr(error);
        return 1;
    }
    return 0;
}

} // namespace

// The text is kept as UTF-8 bytes and decoded here, whatever the local encoding is.
QString helpText() {
    return QString::fromUtf8(kHelpText);
}

QString usage() {
    const QString help = helpText();
    // Cuts the usage block out of the help text, so the two cannot drift apart. The text must
    // contain "usage:" with a blank line after the block: if they stand at 20 and 100, mid(20, 81)
    // is taken, and the added 1 keeps the first of the two line ends.
    const qsizetype from = help.indexOf(QLatin1String("usage:"));
    return help.mid(from, help.indexOf(QLatin1String("\n\n"), from) + 1 - from);
}

// Tells a start with files to open from a command for run(). The result is empty when the first
// word is missing, an option or a verb, and also when any single argument is no file, so a list is
// returned for all the words or not at all. A verb added to run() has to be added here too, or a
// file of that name would be opened instead.
QStringList filesToOpen(const QStringList& args) {
    // The verbs that run() knows; any other first word may be a file.
    static const QStringList verbs = {
        QStringLiteral("list"),           QStringLiteral("export"),
        QStringLiteral("print"),          QStringLiteral("check"),
        QStringLiteral("calibrate"),
        QStringLiteral("calibration"),    QStringLiteral("history"),
        QStringLiteral("counter"),        QStringLiteral("export-template"),
        QStringLiteral("import-template"), QStringLiteral("add-sample"),
        QStringLiteral("layout"), QStringLiteral("back"), QStringLiteral("background"),
        QStringLiteral("find-fields")};
    const QString verb = verbOf(args);
    if (verb.isEmpty() || verb.startsWith(QLatin1Char('-')) || verbs.contains(verb))
        return {};
    QStringList files;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home")) {
            ++i;
            continue;
        }
        // A file manager names files of the template type, with or without the .pdt name.
        const QFileInfo file(args[i]);
        // An existing file of any name is accepted; a .pdt name is accepted even when no such file
        // exists, so a missing template file is still passed on to be opened. A leading dash ends
        // the attempt, because the words are then meant as a command.
        if (args[i].startsWith(QLatin1Char('-')) ||
            !(file.isFile() ||
              file.suffix().compare(QLatin1String("pdt"), Qt::CaseInsensitive) == 0))
            return {};
        // Made absolute, so the path still holds if the working directory changes or another
        // process receives it.
        files << file.absoluteFilePath();
    }
    return files;
}

// Returns the first word after the program name that is not part of --home DIR, and an empty
// string when there is none. `printdesk --home D list` gives "list". parse() steps over the same
// words, so both agree on which one is the verb.
QString verbOf(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home")) {
            ++i;
            continue;
        }
        return args[i];
    }
    return QString();
}

// The first --home counts. Empty when it is absent or has no folder after it; run() refuses the
// second case before any handler asks.
QString homeOption(const QStringList& args) {
    const int i = args.indexOf(QStringLiteral("--home"));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

int run(const QStringList& args, const QString& executableDir) {
    // Checked once here for every verb, since parse() and verbOf() step over the word after --home
    // without looking whether it exists.
    const int homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt >= 0 && homeAt + 1 >= args.size())
        return badArguments(QStringLiteral("--home needs a folder"));
    const QString verb = verbOf(args);
    if (verb == QLatin1String("list"))
        return runList(args, executableDir);
    if (verb == QLatin1String("export"))
        return runExport(args, executableDir);
    if (verb == QLatin1String("print"))
        return runPrint(args, executableDir);
    // The same function with checkOnly set, so `check` reads data, links and rows just as `print`
    // does.
    if (verb == QLatin1String("check"))
        return runPrint(args, executableDir, true);
    if (verb == QLatin1String("calibrate"))
        return runCalibrate(args, executableDir);
    if (verb == QLatin1String("calibration"))
        return runCalibration(args, executableDir);
    if (verb == QLatin1String("history"))
        return runHistory(args, executableDir);
    if (verb == QLatin1String("counter"))
        return runCounter(args, executableDir);
    if (verb == QLatin1String("layout"))
        return runLayout(args, executableDir);
    if (verb == QLatin1String("export-template"))
        return runExportTemplate(args, executableDir);
    if (verb == QLatin1String("import-template"))
        return runImportTemplate(args, executableDir);
    if (verb == QLatin1String("add-sample"))
        return runAddSample(args, executableDir);
    if (verb == QLatin1String("back"))
        return runBack(args, executableDir);
    if (verb == QLatin1String("background"))
        return runBackground(args, executableDir);
    if (verb == QLatin1String("find-fields"))
        return runFindFields(args, executableDir);
    // Help that was asked for goes to stdout with exit code 0, while badArguments() prints only
    // the usage block to stderr and returns 2.
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    if (verb == QLatin1String("--version")) {
        std::fputs(qPrintable(QStringLiteral("printdesk %1\n").arg(kProgramVersionNumber)), stdout);
        return 0;
    }
    // A command line without any verb ends here too, with an empty name in the message.
    return badArguments(QStringLiteral("unknown command %1").arg(verb));
}

} // namespace command_line
