/*
 * Turns a print run's questions into dialogs over the parent window and hands the answers back.
 * Most are a single message or confirmation through the Prompter; choosing the target goes to the
 * function given at construction. One answer carries over to a later question: printDespite notes
 * whether the accepted findings included a number, and printAgain then does not ask, which works
 * only if the check comes before the reprint question.
 */
#include "app/WindowPrintDecisions.h"

#include "app/PrintCheckDialog.h"
#include "widgets/Prompter.h"

#include <algorithm>

#include <memory>

WindowPrintDecisions::WindowPrintDecisions(Prompter& prompter, QWidget* parent,
                                           ChooseTarget chooseTarget)
    : m_prompter(prompter), m_parent(parent), m_chooseTarget(std::move(chooseTarget)) {}

bool WindowPrintDecisions::printWithoutCodes(const QList<MergeJob::CodeFailure>& failures) {
    return m_prompter.confirm(m_parent, print_messages::codeFailuresQuestion(failures));
}

bool WindowPrintDecisions::chooseTarget(MergeJob& job, bool askAgain) {
    return m_chooseTarget(job, askAgain);
}

PrintDecisions::PageProgress WindowPrintDecisions::progress(const MergeJob& job, int total) {
    // Shared, so that the window closes when the run drops the function.
    std::shared_ptr<Progress> window =
        m_prompter.progress(m_parent, QStringLiteral("批量打印"), total);
    // The job is captured by reference and must outlive the returned function. The window's own
    // answer to each update is passed on to the run.
    return [window, &job](int done, int all) {
        return window->update(done, print_messages::progress(done, all, job));
    };
}

bool WindowPrintDecisions::printDespite(MergeJob& job,
                                        const QList<print_check::Finding>& findings) {
    if (findings.isEmpty())
        return true;
    PrintCheckDialog dialog(job, findings, m_showRow, m_parent);
    if (m_prompter.exec(dialog) != QDialog::Accepted)
        return false;
    // Reached only after the user accepted; findings of other kinds alone leave the reprint
    // question to be asked.
    m_numbersAccepted = std::any_of(findings.begin(), findings.end(), [](const auto& f) {
        return f.kind == print_check::Kind::Number;
    });
    return true;
}

bool WindowPrintDecisions::printAgain(const QStringList& reissued) {
    // Already named in 打印前检查, and printed anyway there: one question is enough.
    if (m_numbersAccepted)
        return true;
    // A long reprint names its first numbers and how many more: one question for all rows.
    constexpr int kNamed = 10;
    QStringList lines = reissued.mid(0, kNamed);
    // The line gives the total, not the remainder: 14 numbers show ten and then a line saying 14,
    // while exactly ten get no extra line.
    if (reissued.size() > kNamed)
        lines << QStringLiteral("……等共 %1 个编号").arg(reissued.size());
    return m_prompter.confirm(m_parent, lines.join(QLatin1Char('\n')) +
                                            QStringLiteral("\n\n仍要再次打印这些编号么？"));
}

bool WindowPrintDecisions::advanceCounters(const QList<std::pair<QString, QString>>& nextStarts) {
    return m_prompter.confirm(m_parent, print_messages::advanceQuestion(nextStarts));
}

void WindowPrintDecisions::tell(const QString& message) {
    m_prompter.message(m_parent, message);
}

bool WindowPrintDecisions::turnStack(const QString& message) {
    return m_prompter.confirm(m_parent, message);
}
