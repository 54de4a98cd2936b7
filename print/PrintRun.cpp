#include "print/PrintRun.h"

#include "document/BatchRows.h"
#include "document/RunningNumber.h"
#include "document/TemplateDocument.h"
#include "print/CalibrationSettings.h"
#include "print/PrintJob.h"
#include "print/PrintRecording.h"
#include "print/PrintableArea.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"

#include <QFileInfo>
#include <QPrinter>

#include <algorithm>

bool PrintDecisions::chooseTarget(MergeJob&, bool) {
    return true;
}

PrintDecisions::PageProgress PrintDecisions::progress(const MergeJob&, int) {
    return {};
}

bool PrintDecisions::printAgain(const QStringList&) {
    return true;
}

bool PrintDecisions::printDespite(MergeJob&, const QList<print_check::Finding>&) {
    return true;
}

bool PrintDecisions::turnStack(const QString&) {
    return true;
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

    // The checks before paper. The back's paper may have changed since it was named.
    if (m_back && m_back->sides != two_sided::Sides::FrontOnly)
        if (const QString bad =
                back_sides::paperMismatch(job.templateRow(), m_back->back->templateRow());
            !bad.isEmpty()) {
            say(out, failure(bad));
            PrintOutcome refused;
            refused.error = bad;
            record(job, target.printer, refused, QString(), out);
            saveRecord(out);
            out.end = End::Refused;
            return out;
        }
    QString note;
    QList<MergeJob::CodeFailure> failures = job.codeFailures();
    // The back's codes go on the same sheets: they are checked with the front's.
    if (m_back && m_back->sides != two_sided::Sides::FrontOnly)
        failures += m_back->back->codeFailures();
    if (!failures.isEmpty()) {
        if (m_policy.codes == P::Codes::Refuse) {
            say(out, print_messages::codeFailuresRefused(failures));
            PrintOutcome refused;
            refused.error = print_messages::codeFailuresNote(failures);
            refused.failedPage = failures.first().page;
            record(job, target.printer, refused, QString(), out);
            saveRecord(out);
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
    if (m_policy.numbers == P::Numbers::Repeated)
        repeatNumbers(job);
    if (!checkBeforePaper(job, target, out))
        return out;
    if (onPaper(target.printer))
        if (const QStringList again = reissued(job);
            !again.isEmpty() && !m_decisions.printAgain(again)) {
            if (m_policy.voice == P::Voice::Lines) {
                say(out, again.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                             print_messages::reissueRefused());
                out.end = End::Refused;
            }
            return out;
        }

    const int total = job.count();
    PrintDecisions::PageProgress progress;
    if (m_policy.progress)
        progress = m_decisions.progress(job, total);
    const QString name = documentNameFor(job.templateRow().id);
    out.pages = m_back ? printTwoSided(job, *m_back, target.printer, name, progress, m_calibration,
                                       m_backCalibration,
                                       [this](const QString& m) { return m_decisions.turnStack(m); })
                       : printMergeJob(job, target.printer, name, progress, m_calibration);
    progress = nullptr;
    record(job, target.printer, out.pages, note, out);
    tellOutcome(job, target.printer, total, out);
    saveRecord(out);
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
    // Texts over their boxes were said, sheet by sheet, by the check before paper; the print
    // record keeps them.
    const bool window = m_policy.voice == P::Voice::Window;
    QStringList afterCounters;
    if (window) {
        QStringList report;
        if (pages.cancelled)
            report << print_messages::cancelled(pages.printed, total);
        if (!missingSaid.isEmpty())
            report << print_messages::missingPictures(missingSaid);
        // The sheets went out without these: a user must not take the print as whole.
        if (!pages.undrawable.isEmpty())
            report << print_messages::undrawablePictures(pages.undrawable);
        if (!report.isEmpty())
            say(out, report.join(QLatin1Char('\n')));
    } else {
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

bool PrintRun::checkBeforePaper(MergeJob& job, const PrintTarget& target, Outcome& out) {
    // The driver's margins are those of the page the job prints on, as it will be set: a
    // laid-out job's sheet, whose area the check finds each cell's place on.
    const auto& plan = job.sheetPlan();
    const std::optional<Page> sheet =
        plan ? std::optional<Page>(sheet_layout::sheetPage(plan->layout)) : std::nullopt;
    const TemplateRow& cell = job.templateRow();
    const QSizeF paper = sheet ? QSizeF(sheet->widthMm, sheet->heightMm)
                               : QSizeF(cell.width, cell.height);
    if (onPaper(target.printer) && job.count() > 0)
        PrintJob::configurePrinter(target.printer, sheet ? *sheet : job.page(0));
    print_check::Target where;
    where.printableMm =
        printable_area::forPrinter(target.printer, paper.width(), paper.height());
    where.printerName = target.printer.printerName();
    where.calibration = m_calibration;
    // Pages in a file use up no number, and a reprint repeats its numbers on purpose.
    if (onPaper(target.printer) && m_policy.numbers == PrintPolicy::Numbers::Fresh)
        where.issued = [this](const QString& itemId) {
            return PrintHistory::issued(m_store, itemId);
        };
    out.findings = print_check::run(job, where);
    if (m_back && m_back->sides != two_sided::Sides::FrontOnly) {
        print_check::Target behind = where;
        behind.calibration = m_backCalibration;
        print_check::addBack(out.findings, *m_back->back, behind, job, m_back->flip);
    }
    const bool lines = m_policy.voice == PrintPolicy::Voice::Lines;
    if (lines)
        for (const QString& line : print_check::lines(out.findings))
            say(out, line);
    if (m_decisions.printDespite(job, out.findings))
        return true;
    if (lines) {
        say(out, print_check::refusedLine());
        out.end = Outcome::End::Refused;
    }
    return false;
}

bool PrintRun::takeTarget(MergeJob& job, const PrintTarget& target, Outcome& out) {
    if (m_policy.target != PrintPolicy::Target::Named &&
        !m_decisions.chooseTarget(job, m_policy.target == PrintPolicy::Target::DialogEachTime))
        return false;
    // Each printer's own offset and scale, and its backs' own; never on a PDF file.
    const auto take = [&](bool back, Calibration& into) {
        QString error;
        const auto saved =
            target.calibrated
                ? calibration_settings::forTarget(m_iniPath, target.printer, &error, back)
                : std::optional<Calibration>(Calibration());
        if (!saved) {
            say(out, failure(error));
            out.end = Outcome::End::NotStarted;
            return false;
        }
        into = *saved;
        return true;
    };
    return take(false, m_calibration) && (!m_back || take(true, m_backCalibration));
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
    if (!m_calibration.isIdentity())
        r.calibration = calibration::describe(m_calibration);
    if (m_back) {
        r.sides = two_sided::sidesText(m_back->sides, m_back->flip, m_back->turn);
        // Laid out, a back sheet holds several backs: what is short is sheets.
        const bool laidOut = job.sheetPlan().has_value();
        const int fronts = laidOut ? pages.sheets : pages.printed;
        const int backs = laidOut ? pages.backSheets : pages.backs;
        if (m_back->sides == two_sided::Sides::Both && pages.ok && backs < fronts)
            r.message = (r.message.isEmpty() ? QString() : r.message + QStringLiteral("；")) +
                        QStringLiteral("背面只打印了 %1 张").arg(backs);
    }
    // Pages in a file are drafts: they put no number on paper.
    if (onPaper(printer))
        r.numbers = job.issuedNumbers(pages.printed);
    m_record = r;
}

void PrintRun::saveRecord(Outcome& out) {
    if (!m_record)
        return;
    QString error;
    if (!PrintHistory::append(m_store, *m_record, &error))
        say(out, QStringLiteral("打印记录未能保存：%1").arg(error));
    m_record.reset();
}

void PrintRun::repeatNumbers(MergeJob& job) {
    if (job.counters().isEmpty())
        return;
    const DataTable* table = job.table();
    const QString file = table && !table->sourcePath.isEmpty()
                             ? QFileInfo(table->sourcePath).absoluteFilePath()
                             : QString();
    // Each data row (1-based; 0 without data) gets the number the newest print of that row
    // put on paper, so a reprint of some of a record's rows repeats theirs.
    QHash<QString, QHash<int, qint64>> byRow;
    for (const PrintRecord& r : PrintHistory::newestFirst(m_store)) {
        if (r.numbers.isEmpty() || r.templateId != job.templateRow().id || r.dataFile != file ||
            (table && (r.sheet != table->sheet || r.headerRow != table->headerRow)))
            continue;
        const QList<int> rows = table ? parseRowList(r.rows).value_or(QList<int>()) : QList<int>{0};
        QHash<QString, int> sheet; // the next sheet of each counter in this record
        for (const IssuedNumbers& n : r.numbers) {
            QHash<int, qint64>& mine = byRow[n.itemId];
            int& s = sheet[n.itemId];
            for (qint64 v = n.first; s < rows.size(); v += n.step) {
                if (!mine.contains(rows[s]))
                    mine.insert(rows[s], v);
                ++s;
                if (v == n.last || n.step == 0)
                    break;
            }
        }
    }
    QHash<QString, QHash<int, qint64>> bySheet;
    const int sheets = job.numbersUsed(job.count());
    for (auto it = byRow.constBegin(); it != byRow.constEnd(); ++it)
        for (int s = 0; s < sheets; ++s) {
            const int row = table ? job.rows().value(s) + 1 : 0;
            if (const auto v = it->constFind(row); v != it->constEnd())
                bySheet[it.key()].insert(s, *v);
        }
    job.setRepeatedNumbers(bySheet);
}

QStringList PrintRun::reissued(const MergeJob& job) {
    QStringList lines;
    QHash<QString, QList<IssuedEarlier>> earlier;
    for (const IssuedNumbers& n : job.issuedNumbers(job.count())) {
        auto it = earlier.find(n.itemId);
        if (it == earlier.end())
            it = earlier.insert(n.itemId, PrintHistory::issued(m_store, n.itemId));
        if (it->isEmpty())
            continue;
        const CounterRow c = job.counters().value(n.itemId);
        for (qint64 v = n.first;; v += n.step) {
            for (const IssuedEarlier& e : std::as_const(*it))
                if (e.holds(v)) {
                    lines << print_messages::reissuedNumber(
                        n.itemName.isEmpty() ? n.itemId : n.itemName, running_number::shown(c, v),
                        e.time.date());
                    break;
                }
            if (v == n.last || n.step == 0)
                break;
        }
    }
    return lines;
}

bool PrintRun::advanceCounters(const MergeJob& job, const QPrinter& printer, int pages,
                               Outcome& out) {
    // A reprint's numbers were issued by the print it repeats.
    if (m_policy.numbers == PrintPolicy::Numbers::Repeated)
        return true;
    // Copies of a sheet share its number: what is used up is the sheets printed.
    const int used = job.numbersUsed(pages);
    if (used <= 0 || m_doc.counters().isEmpty())
        return true;
    if (m_policy.counters == PrintPolicy::Counters::AfterPaper && !onPaper(printer))
        return true;
    // Each counter whose numbers here reach its start moves past the highest number it ever
    // put on paper, or put here: never back onto a number already issued.
    const QList<IssuedNumbers> mine = job.issuedNumbers(pages);
    QHash<QString, qint64> starts;
    for (const CounterRow& c : job.counters()) {
        const bool up = c.step >= 0;
        const auto further = [up](qint64 a, qint64 b) {
            return up ? std::max(a, b) : std::min(a, b);
        };
        std::optional<qint64> highest;
        for (const IssuedNumbers& n : mine)
            if (n.itemId == c.itemId)
                highest = further(highest.value_or(n.first), further(n.first, n.last));
        if (!highest || further(*highest, c.start) != *highest)
            continue;
        for (const IssuedEarlier& e : PrintHistory::issued(m_store, c.itemId))
            highest = further(*highest, further(e.numbers.first, e.numbers.last));
        starts.insert(c.itemId, *highest + c.step);
    }
    if (starts.isEmpty() || !m_decisions.advanceCounters(m_doc.nextStarts(starts)))
        return true;
    QString error;
    const bool withRecord = m_record.has_value();
    std::function<bool(QString*)> writeRecord;
    if (withRecord)
        writeRecord = [this](QString* e) {
            return PrintHistory::insert(m_store.database(), *m_record, e);
        };
    if (m_doc.advanceCounters(starts, &error, writeRecord)) {
        m_record.reset();
        return true;
    }
    say(out, error);
    return false;
}
