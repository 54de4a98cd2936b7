#pragma once

#include "store/TemplateRows.h"

#include <QUndoCommand>

class TemplateDocument;

// A move, resize or nudge of one item on the page: its row before and after, written through
// the document. It is done when pushed, so its first redo writes nothing. Nudges of the same item
// that follow each other within half a second merge into one step; a run of them that ends
// where it began leaves no step at all.
class PlacementCommand : public QUndoCommand {
public:
    enum class Step { Move, Resize, Nudge };
    static constexpr qint64 kMergeMs = 500;

    // `text` names the step when given (an arrange command); else the step's own name.
    PlacementCommand(TemplateDocument& doc, RowChange before, RowChange after, QString itemId,
                     Step step, qint64 atMs, const QString& text = {});

    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

private:
    TemplateDocument& m_doc;
    RowChange m_before;
    RowChange m_after;
    QString m_itemId;
    Step m_step;
    qint64 m_lastMs;
    bool m_done = false;
};
