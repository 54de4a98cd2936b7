#pragma once

#include "print/PrintRun.h"

#include <functional>

class Prompter;
class QWidget;

// The window's answers to a print run: the user's, through the Prompter. The printer dialog
// is the window's own (it keeps the printer between prints), so it comes in as a function.
class WindowPrintDecisions : public PrintDecisions {
public:
    using ChooseTarget = std::function<bool(MergeJob& job, bool askAgain)>;

    WindowPrintDecisions(Prompter& prompter, QWidget* parent, ChooseTarget chooseTarget);

    bool printWithoutCodes(const QList<MergeJob::CodeFailure>& failures) override;
    bool chooseTarget(MergeJob& job, bool askAgain) override;
    PageProgress progress(const MergeJob& job, int total) override;
    bool printAgain(const QStringList& reissued) override;
    // Findings open 打印前检查; a clean check asks nothing.
    bool printDespite(MergeJob& job, const QList<print_check::Finding>& findings) override;
    // What a double click in 打印前检查 does with its data row (0-based).
    void setShowRow(std::function<void(int row)> showRow) { m_showRow = std::move(showRow); }
    bool advanceCounters(const QList<std::pair<QString, QString>>& nextStarts) override;
    void tell(const QString& message) override;
    // The stack message as a question: OK prints the backs.
    bool turnStack(const QString& message) override;

private:
    Prompter& m_prompter;
    QWidget* m_parent;
    ChooseTarget m_chooseTarget;
    std::function<void(int row)> m_showRow;
    bool m_numbersAccepted = false; // 打印前检查 named them and the user printed anyway
};
