#include "print/PrintRun.h"

#include "print/CalibrationSettings.h"
#include "print/PrintRecording.h"
#include "document/RunningNumber.h"
#include "document/TemplateDocument.h"
#include "store/PrintHistory.h"

#include <QPrinter>

bool PrintDecisions::chooseTarget(MergeJob&, bool) {
    return true;
}

PrintDecisions::PageProgress PrintDecisions::progress(const MergeJob&, int) {
    return {};
}

namespace {

// Pages in a file are drafts, whatever the file is: only a printer's queue is paper.
bool onPaper(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty();
}

} // namespace

PrintRun::PrintRun(TemplateStore& store, TemplateDocument& doc, QString iniPath,
                   const PrintPolicy& policy, PrintDecisions& decisions)
    : m_store(store), m_doc(doc), m_iniPath(std::move(iniPath)), m_policy(policy),
      m_decisions(decisions) {}

PrintRun::Outcome PrintRun::run(MergeJob& job, const PrintTarget& target) {
    using P = PrintPolicy;
    using End = Outcome::End;
    Outcome out;
    const bool named = m_policy.target == P::Target::Named;
    if (named && !takeTarget(job, target, out))
        return out;

    // The checks before paper.
    QString note;
    if (const QList<MergeJob::CodeFailure> failures = job.codeFailures(); !failures.isEmpty()) {
        if (m_policy.codes == P::Codes::Refuse) {
            say(out, print_messages::codeFailuresRefused(failures));
            PrintOutcome refused;
            refused.error = print_messages::codeFailuresNote(failures);
            refused.failedPage = failures.first().page;
            record(job, target.printer, refused, QString(), out);
            out.end = End::Refused;
            return out;
        }
        if (!m_decisions.printWithoutCodes(failures))
            return out;
        note = print_messages::codeFailuresNote(failures);
    }
    // Running numbers that would leave the counters' bounds: nothing is printed.
    for (const CounterRow& c : job.counters())
        if (const QString bad = running_number::checkBatch(c, job.numbersUsed(job.count()),
                                                           c.itemId);
            !bad.isEmpty()) {
            say(out, bad);
            PrintOutcome refused;
            refused.error = bad;
            record(job, target.printer, refused, QString(), out);
            out.end = End::Refused;
            return out;
        }
    if (!named && !takeTarget(job, target, out))
        return out;
    // Checks that need the target itself (a printer's printable area, numbers that paper
    // uses up) belong here, where it is known for every caller.

    const int total = job.count();
    PrintDecisions::PageProgress progress;
    if (m_policy.progress)
        progress = m_decisions.progress(job, total);
    out.pages = printMergeJob(job, target.printer, documentNameFor(job.templateRow().id), progress,
                              m_calibration);
    progress = nullptr;
    record(job, target.printer, out.pages, note, out);
    tellOutcome(job, target.printer, total, out);
    return out;
}

void PrintRun::tellOutcome(const MergeJob& job, const QPrinter& printer, int total, Outcome& out) {
    using P = PrintPolicy;
    using End = Outcome::End;
    const PrintOutcome& pages = out.pages;
    if (!pages.ok) {
        out.end = End::Failed;
        const bool atPage = pages.failedPage >= 0;
        say(out, atPage && m_policy.failedRow
                     ? print_messages::failedAtRow(job.dataRow(pages.failedPage) + 1, pages.error,
                                                   pages.printed)
                     : failure(pages.error));
        // The sheets before the failed one are on paper with their numbers.
        if (atPage && m_policy.counters == P::Counters::AfterPaper)
            advanceCounters(job, printer, pages.printed, out);
        return;
    }
    out.end = pages.cancelled ? End::Cancelled : End::Done;

    const QStringList missing = job.missingFiles();
    const QStringList missingSaid = m_policy.findings ? missing : QStringList();
    const QList<TextOverflow> overflows =
        m_policy.findings ? job.overflows() : QList<TextOverflow>();
    const bool window = m_policy.voice == P::Voice::Window;
    QStringList afterCounters;
    if (window) {
        QStringList report;
        if (pages.cancelled)
            report << print_messages::cancelled(pages.printed, total);
        if (!missingSaid.isEmpty())
            report << print_messages::missingPictures(missingSaid);
        if (!overflows.isEmpty())
            report << print_messages::overflowed(overflows);
        // The sheets went out without these: a user must not take the print as whole.
        if (!pages.undrawable.isEmpty())
            report << print_messages::undrawablePictures(pages.undrawable);
        if (!report.isEmpty())
            say(out, report.join(QLatin1Char('\n')));
    } else {
        // Printed all the same, at the least size: the user checks these sheets.
        if (!overflows.isEmpty())
            say(out, print_messages::overflowed(overflows));
        for (const QString& path : missingSaid)
            afterCounters << print_messages::missingPicture(path);
        for (const QString& label : pages.undrawable)
            afterCounters << print_messages::undrawablePicture(label);
    }
    const bool asked = m_policy.counters == P::Counters::AfterPaper ||
                       (m_policy.counters == P::Counters::AfterWholeJob && !pages.cancelled);
    const bool saved = !asked || advanceCounters(job, printer, pages.printed, out);
    if (!saved && !window)
        return;
    for (const QString& line : afterCounters)
        say(out, line);
    out.whole = out.end == End::Done && missing.isEmpty() && pages.undrawable.isEmpty() && saved;
}

bool PrintRun::takeTarget(MergeJob& job, const PrintTarget& target, Outcome& out) {
    if (m_policy.target != PrintPolicy::Target::Named &&
        !m_decisions.chooseTarget(job, m_policy.target == PrintPolicy::Target::DialogEachTime))
        return false;
    // Each printer's own offset and scale; never on a PDF file.
    QString error;
    const auto saved = target.calibrated
                           ? calibration_settings::forTarget(m_iniPath, target.printer, &error)
                           : std::optional<Calibration>(Calibration());
    if (!saved) {
        say(out, failure(error));
        out.end = Outcome::End::NotStarted;
        return false;
    }
    m_calibration = *saved;
    return true;
}

void PrintRun::say(Outcome& out, const QString& message) {
    out.lines << message;
    m_decisions.tell(message);
}

QString PrintRun::failure(const QString& error) const {
    return m_policy.voice == PrintPolicy::Voice::Window ? print_messages::failed(error) : error;
}

void PrintRun::record(const MergeJob& job, const QPrinter& printer, const PrintOutcome& pages,
                      const QString& note, Outcome& out) {
    PrintRecord r = describePrint(QString::fromUtf8(m_policy.source), job, printer, pages);
    if (r.message.isEmpty())
        r.message = note;
    QString error;
    if (!PrintHistory::append(m_store, r, &error))
        say(out, QStringLiteral("打印记录未能保存：%1").arg(error));
}

bool PrintRun::advanceCounters(const MergeJob& job, const QPrinter& printer, int pages,
                               Outcome& out) {
    // Copies of a sheet share its number: what is used up is the sheets printed.
    const int used = job.numbersUsed(pages);
    if (used <= 0 || m_doc.counters().isEmpty())
        return true;
    if (m_policy.counters == PrintPolicy::Counters::AfterPaper && !onPaper(printer))
        return true;
    if (!m_decisions.advanceCounters(m_doc.nextStarts(used)))
        return true;
    QString error;
    if (m_doc.advanceCounters(used, &error))
        return true;
    say(out, error);
    return false;
}
