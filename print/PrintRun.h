#pragma once

#include "document/MergeJob.h"
#include "document/PrintCheck.h"
#include "print/MergePrinting.h"
#include "print/TwoSidedPrinting.h"
#include "store/PrintHistory.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QPrinter;
class TemplateDocument;
class TemplateStore;

// How one caller's prints run. Every difference between the window's prints and the command
// line's is a value in this table, and nowhere else.
//
//   source         what 打印记录 keeps as 来源
//   target         Named: the printer or PDF file is given before the run, and its calibration
//                    is read before anything else (a damaged entry stops the run first);
//                  DialogOnce: the printer dialog opens for the first print only, after the
//                    checks, so a print that is dropped asks nothing more;
//                  DialogEachTime: the printer dialog opens for every print, after the checks.
//   codes          Ask: rows whose codes cannot be encoded are listed and the user may print
//                    them without those codes (the record says which); declining records
//                    nothing;
//                  Refuse: nothing is printed, and the record keeps a print that failed at
//                    the first such row.
//   progress       a progress window with a cancel button
//   counters       when "下次从 … 开始？" comes up (the decisions answer it), for a print whose
//                  numbers reach the counter's start, proposing the number after the highest
//                  ever put on paper (or in this print):
//                  Never;
//                  AfterPaper: after pages went to a printer, whole, cancelled or stopped by a
//                    failed page (pages in a PDF file are drafts and use up no number);
//                  AfterWholeJob: after a print that went out whole, to a printer or a file.
//   voice          Window: a failure is "打印失败：…"; what the pages lacked is one message;
//                  Lines: a failure is its reason alone; one line for each missing or
//                    undrawable picture; a counter that cannot be saved ends the run with its
//                    error and the pictures are not named.
//   numbers        Fresh: each counter numbers the sheets by its mode;
//                  Repeated: each sheet gets the number the newest print of its row put on
//                    paper (a reprint), and the counters are never asked about.
//   findings       missing picture files and texts that ran over their boxes are reported
//   failedRow      a failed page is named by its data row: "打印第 n 条时失败"
//
// For every caller, numbers that an earlier print put on paper are named before a print to a
// printer (never before a file, whose numbers are drafts): the decisions say whether to print
// them again; the record of the print and the counters it moves on are written in one
// transaction. The calibration is the printer's saved one, never applied to a PDF file;
// the command line's --no-calibration turns it off for a printer (PrintTarget::calibrated).
// Before the run, on the window's side only: the batch window and the "no links" question.
struct PrintPolicy {
    enum class Target { Named, DialogOnce, DialogEachTime };
    enum class Codes { Ask, Refuse };
    enum class Counters { Never, AfterPaper, AfterWholeJob };
    enum class Voice { Window, Lines };
    enum class Numbers { Fresh, Repeated };

    const char* source; // UTF-8
    Target target;
    Codes codes;
    bool progress;
    Counters counters;
    Voice voice;
    Numbers numbers;
    bool findings;
    bool failedRow;
};

namespace print_policy {
using P = PrintPolicy;
// clang-format off
//                                 source      target                     codes             progress counters                     voice             numbers                findings failedRow
inline constexpr P kSinglePrint = {"单个打印", P::Target::DialogOnce,     P::Codes::Ask,    false,   P::Counters::Never,         P::Voice::Window, P::Numbers::Fresh,     false,   false};
inline constexpr P kBatchPrint  = {"批量打印", P::Target::DialogEachTime, P::Codes::Ask,    true,    P::Counters::AfterPaper,    P::Voice::Window, P::Numbers::Fresh,     true,    true};
inline constexpr P kReprint     = {"重新打印", P::Target::DialogEachTime, P::Codes::Ask,    true,    P::Counters::AfterPaper,    P::Voice::Window, P::Numbers::Repeated,  true,    true};
inline constexpr P kCommandLine = {"命令行",   P::Target::Named,          P::Codes::Refuse, false,   P::Counters::AfterWholeJob, P::Voice::Lines,  P::Numbers::Fresh,     true,    false};
// clang-format on
} // namespace print_policy

// What a run asks of its caller: the window asks the user, the command line answers from its
// options. The checks later added before paper ask through here too.
class PrintDecisions {
public:
    virtual ~PrintDecisions() = default;
    // Under Codes::Ask: true prints these rows without their codes.
    virtual bool printWithoutCodes(const QList<MergeJob::CodeFailure>& failures) = 0;
    // Under a dialog target, once the checks passed: points the run's printer at the target
    // (the printer dialog, opened again when `askAgain`), which may set the job's copies.
    // False drops the print.
    virtual bool chooseTarget(MergeJob& job, bool askAgain);
    // Under `progress`: called once the pages are about to go out; the function it gives runs
    // after each page, and its false cancels the job after the page in hand. It is dropped
    // when the pages are out, before the record and the messages.
    using PageProgress = std::function<bool(int done, int total)>;
    virtual PageProgress progress(const MergeJob& job, int total);
    // Before paper: numbers earlier prints put on paper, a line each ("证书编号 ZS2027-0003
    // 已于 2027-01-01 打印过"). True prints them again; false drops the print (the command
    // line's, unless --allow-reissue: refused).
    virtual bool printAgain(const QStringList& reissued);
    // The check before paper, once the target is known: every finding of the chosen sheets.
    // True prints them as they are; false drops the print. Asked when there are none too, so
    // the window can say the check was clean.
    virtual bool printDespite(MergeJob& job, const QList<print_check::Finding>& findings);
    // "下次从 … 开始？": each counter's item name and its next start.
    virtual bool advanceCounters(const QList<std::pair<QString, QString>>& nextStarts) = 0;
    // One message of the run, as it comes: a message box, or a line on stderr.
    virtual void tell(const QString& message) = 0;
    // Between the fronts and the backs of a manual two-sided print: how to put the stack back.
    // False leaves the backs unprinted.
    virtual bool turnStack(const QString& message);
};

// Where the pages go: a QPrinter pointed at a printer (paper) or at a PDF file.
struct PrintTarget {
    QPrinter& printer;
    // False prints a printer's pages without its saved calibration.
    bool calibrated = true;
};

// The steps around one MergeJob, for the window and the command line alike: the checks before
// paper, the calibration, the pages, the history record, the counters, and the messages.
class PrintRun {
public:
    struct Outcome {
        enum class End {
            Dropped,    // the user declined or closed the printer dialog: nothing recorded
            NotStarted, // the calibration could not be read: nothing recorded
            Refused,    // the checks refused the job: recorded as failed, nothing printed
            Failed,
            Cancelled,
            Done
        };
        End end = End::Dropped;
        PrintOutcome pages; // what printMergeJob reported, when it ran
        QStringList lines;  // every message told, in order
        bool whole = false; // done, with every picture drawn and every counter saved
        QList<print_check::Finding> findings; // the check before paper, when it ran
        // The command line's: 0 when whole, else 1.
        int exitCode() const { return whole ? 0 : 1; }
    };

    // `doc` holds the counters that the job numbers from; `iniPath` the printers'
    // calibrations.
    PrintRun(TemplateStore& store, TemplateDocument& doc, QString iniPath,
             const PrintPolicy& policy, PrintDecisions& decisions);

    Outcome run(MergeJob& job, const PrintTarget& target);
    // The next run prints `back` behind the job's pages. A back whose paper is not the
    // front's is refused before paper; a printer's backs take its back calibration. The
    // window gives it again from chooseTarget, once the printer (and its duplex) is known.
    void setBack(const BackPrint& back) { m_back = back; }

private:
    bool takeTarget(MergeJob& job, const PrintTarget& target, Outcome& out);
    // The check before paper, a stage of its own: the findings go to the decisions (and, on
    // the command line, a line each before the job); false when the print is not to go on.
    bool checkBeforePaper(MergeJob& job, const PrintTarget& target, Outcome& out);
    // The messages after the pages went out (or did not), and the counters.
    void tellOutcome(const MergeJob& job, const QPrinter& printer, int total, Outcome& out);
    void say(Outcome& out, const QString& message);
    QString failure(const QString& error) const;
    // Makes the record; it is written with the counters (advanceCounters) or by saveRecord.
    void record(const MergeJob& job, const QPrinter& printer, const PrintOutcome& pages,
                const QString& note, Outcome& out);
    void saveRecord(Outcome& out);
    // A reprint's numbers: each row's from the newest print that put that row on paper.
    void repeatNumbers(MergeJob& job);
    // The numbers of the job already on paper, a line each.
    QStringList reissued(const MergeJob& job);
    // Asks about and advances the counters by the sheets of the first `pages` pages; false
    // when they could not be saved.
    bool advanceCounters(const MergeJob& job, const QPrinter& printer, int pages, Outcome& out);

    TemplateStore& m_store;
    TemplateDocument& m_doc;
    QString m_iniPath;
    PrintPolicy m_policy;
    PrintDecisions& m_decisions;
    Calibration m_calibration;
    std::optional<BackPrint> m_back;
    Calibration m_backCalibration;
    std::optional<PrintRecord> m_record; // made, not yet written
};
