#pragma once

#include "document/TemplateDocument.h"
#include "widgets/Prompter.h"

#include <QDialog>
#include <QString>

// How an item window saves: it adds `row` to the open template through the document and
// closes, `savedId` taking the item's id. A refusal is told, and the window stays open with
// everything typed.
template <typename Row>
void addItemAndClose(QDialog& dialog, TemplateDocument& doc, Prompter& prompter, const Row& row,
                     QString& savedId) {
    QString error;
    if (!doc.addItem(row, &error)) {
        prompter.message(&dialog, error);
        return;
    }
    savedId = row.id;
    dialog.accept();
}
