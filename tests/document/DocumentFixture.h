#pragma once

#include "RowBuilders.h"
#include "RowPrinters.h"
#include "TestHelpers.h"
#include "document/PlacementCommand.h"
#include "document/TemplateDocument.h"
#include "store/KeptLinks.h"
#include "store/TemplateStore.h"

#include <QUndoStack>
#include <algorithm>
#include <gtest/gtest.h>

using Kind = TemplateDocument::Kind;

// Everything stored for one template, whole rows: what an undo must put back exactly.
struct StoredTemplate {
    TemplateRow tpl;
    QList<TextItemRow> texts;
    QList<PictureItemRow> pictures;
    QList<CodeItemRow> codes;
    QHash<QString, CounterRow> counters; // by item id
    QHash<QString, QString> links;       // chosen by hand (链接表), item id to heading
    bool operator==(const StoredTemplate&) const = default;
};

inline void PrintTo(const StoredTemplate& s, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "StoredTemplate",
                                 {{"tpl", shown(s.tpl)},
                                  {"texts", shown(s.texts)},
                                  {"pictures", shown(s.pictures)},
                                  {"codes", shown(s.codes)},
                                  {"counters", shown(s.counters)},
                                  {"links", shown(s.links)}});
}

// A fresh program home with a real database (made from the delivered schema) and a document
// on it, as the window holds them. The document's clock stands still until a test steps it.
// Public: the tables of actions act on it from outside.
class DocumentFixture : public ::testing::Test {
public:
    DocumentFixture() {
        doc.setClock([this] { return clockMs; });
        QObject::connect(&doc, &TemplateDocument::failed,
                         [this](const QString& message) { failures << message; });
    }
    void SetUp() override {
        ASSERT_TRUE(store.open(home.dbPath())) << qPrintable(store.lastError());
    }

    // Rows written straight to the store, as an earlier session left them.
    void add(const TemplateRow& row) {
        EXPECT_TRUE(store.insertTemplate(row)) << qPrintable(store.lastError());
    }
    void add(const TextItemRow& row) { write(&RowChange::texts, row.id, row); }
    void add(const PictureItemRow& row) { write(&RowChange::pictures, row.id, row); }
    void add(const CodeItemRow& row) { write(&RowChange::codes, row.id, row); }
    void add(const CounterRow& row) { write(&RowChange::counters, row.itemId, row); }

    // Past the half second within which nudges of one item merge.
    void pause() { clockMs += PlacementCommand::kMergeMs + 1; }
    QUndoStack& undo() { return *doc.undoStack(); }

    // Every template in the store, in database order.
    QList<StoredTemplate> stored() {
        QList<StoredTemplate> out;
        for (const TemplateRow& listed : store.listTemplates()) {
            const QString& id = listed.id;
            out << StoredTemplate{*store.readTemplate(id), store.textItems(id),
                                  store.pictureItems(id),  store.codeItems(id),
                                  store.counters(id),      KeptLinks::read(store, id)};
        }
        return out;
    }
    // The store holds `want`, and the open template's rows in the document are the stored ones.
    void expectStored(const QList<StoredTemplate>& want, const char* when) {
        SCOPED_TRACE(when);
        const QList<StoredTemplate> got = stored();
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(want[i].tpl.id.toStdString());
            EXPECT_EQ(got[i].tpl, want[i].tpl);
            EXPECT_EQ(got[i].texts, want[i].texts);
            EXPECT_EQ(got[i].pictures, want[i].pictures);
            EXPECT_EQ(got[i].codes, want[i].codes);
            EXPECT_EQ(got[i].counters, want[i].counters);
            EXPECT_EQ(got[i].links, want[i].links);
            if (got[i].tpl.id == doc.templateId()) {
                SCOPED_TRACE("the document");
                EXPECT_EQ(doc.storedTemplate(), got[i].tpl);
                EXPECT_EQ(doc.texts(), byId(got[i].texts));
                EXPECT_EQ(doc.pictures(), byId(got[i].pictures));
                EXPECT_EQ(doc.codes(), byId(got[i].codes));
                EXPECT_EQ(doc.counters(), got[i].counters);
            }
        }
    }

    testing_helpers::TempHome home;
    TemplateStore store;
    TemplateDocument doc{store};
    qint64 clockMs = 0;   // what the document's clock reads
    QStringList failures; // what the document reported while writing an undo or redo
    QString error;        // what an action said to the user

private:
    template <typename Row, typename List>
    void write(List RowChange::*list, const QString& id, const Row& row) {
        RowChange change;
        (change.*list) << std::make_pair(id, std::optional<Row>(row));
        EXPECT_TRUE(store.applyRows(change)) << qPrintable(store.lastError());
    }
    // In grid order, as the document lists them.
    template <typename Row> static QList<Row> byId(QList<Row> rows) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.id < b.id; });
        return rows;
    }
};
