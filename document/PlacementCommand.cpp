/*
 * Undoes and redoes a placement by applying stored rows to the document, which must outlive the
 * command. Pushing calls redo first, then the undo stack compares ids and may offer the new
 * command to the one on top through mergeWith. A merged command is then discarded, its after rows
 * living on in the older one.
 */
#include "document/PlacementCommand.h"

#include "document/TemplateDocument.h"

namespace {

QString stepText(PlacementCommand::Step step) {
    switch (step) {
    case PlacementCommand::Step::Move:
        return QStringLiteral("移动");
    case PlacementCommand::Step::Resize:
        return QStringLiteral("调整大小");
    case PlacementCommand::Step::Nudge:
        break;
    }
    return QStringLiteral("微移");
}

// Whether both sides put the item at the same place and size.
bool sameRows(const RowChange& a, const RowChange& b) {
    const auto sameText = [](const TextItemRow& x, const TextItemRow& y) {
        return x.left == y.left && x.top == y.top;
    };
    // Pictures and codes: place and size.
    const auto sameBox = [](const auto& x, const auto& y) {
        return x.left == y.left && x.top == y.top && x.width == y.width && x.height == y.height;
    };
    const auto same = [](const auto& xs, const auto& ys, const auto& equal) {
        if (xs.size() != ys.size())
            return false;
        // Rows are paired by position and their keys are not compared, which relies on mergeWith
        // having matched the item first. A side without a row counts as different, so neither is
        // dereferenced when empty.
        for (int i = 0; i < xs.size(); ++i)
            if (!xs[i].second || !ys[i].second || !equal(*xs[i].second, *ys[i].second))
                return false;
        return true;
    };
    return same(a.texts, b.texts, sameText) && same(a.pictures, b.pictures, sameBox) &&
           same(a.codes, b.codes, sameBox);
}

constexpr int kNudgeId = 0x4E554447; // any id of our own; only nudges merge

} // namespace

PlacementCommand::PlacementCommand(TemplateDocument& doc, RowChange before, RowChange after,
                                   QString itemId, Step step, qint64 atMs, const QString& text)
    : QUndoCommand(text.isEmpty() ? stepText(step) : text), m_doc(doc), m_before(std::move(before)),
      m_after(std::move(after)), m_itemId(std::move(itemId)), m_step(step), m_lastMs(atMs) {}

int PlacementCommand::id() const {
    // The undo stack never merges commands with id -1, so each move or resize stays its own step.
    return m_step == Step::Nudge ? kNudgeId : -1;
}

bool PlacementCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const PlacementCommand*>(other);
    // The gap runs from the latest merged nudge, not the first: nudges at 0, 400 and 800 ms all
    // join, while one at 1301 ms starts a new step.
    if (next->m_itemId != m_itemId || next->m_lastMs - m_lastMs > kMergeMs)
        return false;
    // The before rows stay as they are, so one undo returns to the place ahead of the first nudge.
    m_after = next->m_after;
    m_lastMs = next->m_lastMs;
    // The undo stack removes a command marked obsolete after a merge.
    setObsolete(sameRows(m_before, m_after));
    return true;
}

void PlacementCommand::undo() {
    m_doc.apply(m_before);
}

void PlacementCommand::redo() {
    if (m_done)
        m_doc.apply(m_after);
    m_done = true;
}
