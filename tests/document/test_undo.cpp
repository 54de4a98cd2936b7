/*
 * Runs each kind of edit the document offers and checks that undo restores the stored rows exactly
 * and redo writes them again. TwoTemplates fills the store and opens MB001; UndoTable adds helpers
 * that edit, place, delete and paste; kActions lists the edits, and one parameterised test takes
 * every one of them through the same cycle. Comparison is by snapshots from stored(), so an edit
 * has to reach the store to count. Two further tests cover which item is open after an undo and
 * how long the history lasts.
 */
#include "DocumentFixture.h"
#include "document/ItemClipboard.h"

#include <QMimeData>
#include <functional>
#include <memory>
#include <type_traits>

namespace {

using Placement = TemplateDocument::Placement;
using testing_helpers::codeRow;
using testing_helpers::pictureRow;
using testing_helpers::solidPng;
using testing_helpers::templateRow;
using testing_helpers::textRow;

// Declared ahead because the two types need each other: an Action's function takes an UndoTable,
// and UndoTable is parameterised by Action.
class UndoTable;

// One thing a user does to the open template, as the window asks the document for it; false
// when the document refused.
struct Action {
    // Also becomes the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* step; // the undo step's name
    std::function<bool(UndoTable&)> act;
};

// Lets GoogleTest show a failing parameter by name instead of as raw bytes.
void PrintTo(const Action& a, std::ostream* os) {
    *os << a.name;
}

// Two templates whose rows set a value other than the default in every field, so that an
// undo that drops one shows. MB001 is open.
class TwoTemplates : public DocumentFixture {
public:
    void SetUp() override {
        DocumentFixture::SetUp();
        TemplateRow tpl = templateRow("MB001");
        tpl.background = solidPng(40, 30, Qt::gray);
        add(tpl);
        TextItemRow name = textRow("MB001", "MB001WB001", "姓名", "王小明", 100, 100, 24);
        name.color = 0x112233;
        name.bold = name.underline = true;
        name.angle = 30;
        add(name);
        TextItemRow date = textRow("MB001", "MB001WB002", "日期", "二月", 100, 300);
        date.italic = date.strikeOut = true;
        date.angle = 90;
        date.visible = false;
        date.box = {240, 60, TextBox::Center, TextBox::End, TextBox::ShrinkToFit, 8, 1, 2, true};
        add(date);
        // Counters are rows of their own, tied to an item by its id. Deleting this text has to
        // take the counter along, and undo has to bring both back.
        add(CounterRow{"MB001WB002", "第", 3, 2, 2, "号"});
        PictureItemRow seal =
            pictureRow("MB001", "MB001TP001", solidPng(60, 60, Qt::black), {500, 50, 60, 60});
        // SetUp writes no file here, so the picture rests on the bytes stored in its row.
        seal.path = home.path() + "/gone.png";
        seal.visible = false;
        add(seal);
        CodeItemRow code = codeRow("MB001", "MB001TM001", "QR", "https://example.cn/1",
                                   {300, 300, 90, 90}, 270, "验证码");
        code.errorLevel = "Q";
        code.color = 0x000080;
        code.showText = false;
        add(code);
        add(CounterRow{"MB001TM001", "V", 1, 1, 3, ""});
        // A second template, to paste from and to switch to.
        add(templateRow("MB002", "另一个"));
        add(textRow("MB002", "MB002WB001", "备注", "另一张", 40, 40));
        // The actions that give a picture a new path use this file, so it has to exist before they
        // run.
        ASSERT_TRUE(testing_helpers::writeFile(sealFile(), solidPng(80, 40, Qt::red)));
        // Opened last, once all rows are in the store.
        ASSERT_TRUE(doc.open("MB001"));
    }
    QString sealFile() const { return home.path() + "/seal.png"; }
};

// The members are public because the lambdas in kActions call them from outside the class.
class UndoTable : public TwoTemplates, public ::testing::WithParamInterface<Action> {
public:
    // Item `row` edited in its panel as `edit` says, and saved.
    template <typename Row>
    bool saved(Kind kind, int row, const QList<Row>& rows,
               const std::type_identity_t<std::function<void(Row&)>>& edit) {
        // The item has to be current before its draft is set, since saveDraft() is told only the
        // kind and not the row. Row is deduced from the list alone: type_identity_t keeps the edit
        // argument out of deduction, so a plain lambda can be passed.
        doc.setCurrent(kind, row);
        Row draft = rows[row];
        edit(draft);
        setDraft(draft);
        return doc.saveDraft(kind, &error);
    }
    // One name overloaded by row type, so that saved() can stay a single template for all three
    // kinds.
    void setDraft(const TextItemRow& row) { doc.setTextDraft(row); }
    void setDraft(const PictureItemRow& row) { doc.setPictureDraft(row); }
    void setDraft(const CodeItemRow& row) { doc.setCodeDraft(row); }
    // Works on the first item of the kind; the rectangle is the new place, not a shift.
    bool placed(Kind kind, const QRectF& rect, Placement how) {
        return doc.place(kind, 0, rect, how, &error);
    }
    bool deleted(Kind kind, int row) {
        doc.setCurrent(kind, row);
        return doc.deleteCurrent(kind, &error);
    }
    // Through the clipboard's own format and back, as Ctrl+C and Ctrl+V take it.
    template <typename Row> bool pasted(Row row, int offset) {
        // The template's id travels with the row, as pasting from another template needs no open
        // source.
        const std::unique_ptr<QMimeData> mime(item_clipboard::toMimeData({row, row.templateId}));
        const auto clip = item_clipboard::fromMimeData(mime.get());
        // A clipboard that cannot be read back counts as a refused action and fails the test
        // there.
        if (!clip)
            return false;
        // Throws if the clipboard returned another kind of item than was put in.
        Row back = std::get<Row>(clip->row);
        back.left += offset;
        back.top += offset;
        return doc.addCopy(back, QStringLiteral("粘贴"), &error);
    }
};

// Each function returns the document's own answer and leaves any reason in t.error, which the test
// prints. The rows they touch are those SetUp stored: text 0 is plain, text 1 has a box and a
// counter, and code 0 has a counter.
const Action kActions[] = {
    {"TextAdded", "添加",
     [](UndoTable& t) {
         // The id is asked of the document rather than written out, so it stays free whatever
         // SetUp stores.
         TextItemRow r = textRow("MB001", t.doc.nextItemId(Kind::Text), "新文本", "内容", 40, 60);
         r.angle = 15;
         r.box = {200, 60, TextBox::Center, TextBox::End, TextBox::ShrinkToFit, 8, 1, 2, true};
         return t.doc.addItem(r, &t.error);
     }},
    {"PictureAdded", "添加",
     [](UndoTable& t) {
         PictureItemRow r = pictureRow("MB001", t.doc.nextItemId(Kind::Picture),
                                       solidPng(20, 10, Qt::blue), {70, 80, 40, 20}, "新图片");
         r.path = "/tmp/新图片.png";
         r.visible = false;
         return t.doc.addItem(r, &t.error);
     }},
    {"CodeAdded", "添加",
     [](UndoTable& t) {
         CodeItemRow r = codeRow("MB001", t.doc.nextItemId(Kind::Code), "Code128", "NO.42",
                                 {90, 100, 160, 50}, 90, "新条码");
         r.errorLevel = "H";
         r.color = 0x112233;
         r.showText = false;
         return t.doc.addItem(r, &t.error);
     }},
    {"TemplateInfoEdited", "模板信息",
     [](UndoTable& t) {
         // Starts from the stored row, so fields not named below keep their values.
         TemplateRow r = t.doc.storedTemplate();
         r.name = "改过的证书";
         r.paperType = "自定义";
         r.width = 210;
         r.height = 297;
         r.orientation = "纵向";
         return t.doc.editTemplate(r, true, &t.error);
     }},
    {"TextSavedWithEveryFieldChanged", "保存",
     [](UndoTable& t) {
         return t.saved(Kind::Text, 0, t.doc.texts(), [&](TextItemRow& r) {
             r.name = "新名";
             r.content = "李雷";
             r.font = "黑体";
             r.size = 18;
             r.color = 0x336699;
             r.bold = r.underline = false;
             r.italic = r.strikeOut = true;
             r.angle = 45;
             r.left = 333;
             r.top = 222;
             r.visible = false;
             r.box = {300, 80, TextBox::End, TextBox::Center, TextBox::Wrap, 7, 0.5, 3, false};
         });
     }},
    {"TextBoxTakenAway", "保存",
     [](UndoTable& t) {
         // A default TextBox means no box; text 1 is the one that has a box to lose.
         return t.saved(Kind::Text, 1, t.doc.texts(), [&](TextItemRow& r) { r.box = TextBox(); });
     }},
    {"PictureSavedWithAChosenFile", "保存",
     [](UndoTable& t) {
         return t.saved(Kind::Picture, 0, t.doc.pictures(), [&](PictureItemRow& r) {
             r.path = t.sealFile();
             r.content = solidPng(80, 40, Qt::blue);
             r.left = 510;
             r.top = 60;
             r.width = 90;
             r.height = 45;
             r.visible = true;
         });
     }},
    {"PictureSavedWithATypedPath", "保存",
     [](UndoTable& t) {
         return t.saved(Kind::Picture, 0, t.doc.pictures(), [&](PictureItemRow& r) {
             r.path = t.sealFile();
             r.content.clear(); // the bytes are read from the file
         });
     }},
    {"CodeSavedWithEveryFieldChanged", "保存",
     [](UndoTable& t) {
         return t.saved(Kind::Code, 0, t.doc.codes(), [&](CodeItemRow& r) {
             r.name = "商品码";
             r.symbology = "DataMatrix";
             r.content = "DM-0001";
             r.errorLevel = "H";
             r.left = 123;
             r.top = 234;
             r.width = 70;
             r.height = 60;
             r.angle = 90;
             r.color = 0x800000;
             r.showText = true;
             r.visible = false;
         });
     }},
    {"TextDeletedWithItsBoxAndCounter", "删除",
     [](UndoTable& t) { return t.deleted(Kind::Text, 1); }},
    {"PictureDeleted", "删除", [](UndoTable& t) { return t.deleted(Kind::Picture, 0); }},
    {"CodeDeletedWithItsCounter", "删除", [](UndoTable& t) { return t.deleted(Kind::Code, 0); }},
    {"TextCounterSet", "计数器",
     [](UndoTable& t) {
         // The id is left empty because kind and row already name the item. This text has no
         // counter yet, so undo must remove the new row rather than restore old values.
         return t.doc.setCounter(Kind::Text, 0, CounterRow{"", "NO.", 150, 5, 4, "-A"}, &t.error);
     }},
    {"CodeCounterChanged", "计数器",
     [](UndoTable& t) {
         // Here a counter exists already, so undo has to bring back V, 1, 1 and 3.
         return t.doc.setCounter(Kind::Code, 0, CounterRow{"", "W", 9, 3, 6, "z"}, &t.error);
     }},
    {"CodeCounterTakenAway", "计数器",
     [](UndoTable& t) { return t.doc.setCounter(Kind::Code, 0, std::nullopt, &t.error); }},
    {"CountersAdvancedAfterPrinting", "计数器",
     [](UndoTable& t) { return t.doc.advanceCounters(150, &t.error); }},
    {"TextMoved", "移动",
     [](UndoTable& t) {
         return t.placed(Kind::Text, {130, 120, 0, 0}, Placement::Move);
     }},
    {"PictureResized", "调整大小",
     [](UndoTable& t) {
         // The corner stays at 500, 50 and only the size changes, from 60 × 60 to 80 × 70.
         return t.placed(Kind::Picture, {500, 50, 80, 70}, Placement::Resize);
     }},
    {"CodeMoved", "移动",
     [](UndoTable& t) {
         return t.placed(Kind::Code, {330, 320, 90, 90}, Placement::Move);
     }},
    {"CodeResized", "调整大小",
     [](UndoTable& t) {
         return t.placed(Kind::Code, {300, 300, 110, 110}, Placement::Resize);
     }},
    {"NudgesInQuickSuccession", "微移",
     [](UndoTable& t) {
         // Three nudges at intervals of 200 ms stay within the half second that joins them, so the
         // test's demand for exactly one step also proves the merge.
         bool ok = true;
         for (const QPointF by : {QPointF(1, 0), QPointF(0, 10), QPointF(1, 0)}) {
             // Read again in each round, because the nudge before has moved the text.
             const TextItemRow& r = t.doc.texts()[0];
             ok = ok && t.placed(Kind::Text, QRectF(QPointF(r.left, r.top) + by, QSizeF()),
                                 Placement::Nudge);
             t.clockMs += 200;
         }
         return ok;
     }},
    {"TextDuplicated", "复制一份",
     [](UndoTable& t) {
         // The copy still carries its source's id when it is handed to addCopy().
         TextItemRow r = t.doc.texts()[1];
         r.left += 5;
         r.top += 5;
         return t.doc.addCopy(r, "复制一份", &t.error);
     }},
    {"PictureCopiedAndPasted", "粘贴",
     [](UndoTable& t) { return t.pasted(t.doc.pictures()[0], 5); }},
    {"CodeCopiedAndPasted", "粘贴", [](UndoTable& t) { return t.pasted(t.doc.codes()[0], 5); }},
    {"TextPastedFromAnotherTemplate", "粘贴",
     [](UndoTable& t) { return t.pasted(t.store.textItems("MB002")[0], 0); }},
    {"BasicPropertiesWithANewBackground", "基本属性",
     [](UndoTable& t) {
         TemplateRow b = t.doc.basic();
         b.background = solidPng(50, 40, Qt::green);
         b.paperType = "自定义";
         b.width = 200;
         b.height = 150;
         b.orientation = "纵向";
         return t.doc.saveBasic(b, false, &t.error);
     }},
    {"BasicPropertiesKeepingTheBackground", "基本属性",
     [](UndoTable& t) {
         TemplateRow b = t.doc.basic();
         // The background is empty here, but the true passed to saveBasic() keeps the stored one.
         b.background.clear();
         b.height = 120;
         return t.doc.saveBasic(b, true, &t.error);
     }},
    {"LinkChosenByHand", "链接",
     [](UndoTable& t) {
         // The table comes first, so that the column exists when it is linked. No item is called
         // 成绩, so the link cannot arise from a matching name.
         DataTable data;
         data.columns = {"成绩"};
         data.rows = {{"90"}};
         t.doc.setData(data);
         t.doc.setLink(Kind::Text, 0, "成绩");
         // Success is read back from the document. Setting the table must not add an undo step of
         // its own, as the test allows only one.
         return t.doc.link(Kind::Text, 0) == "成绩";
     }},
};

TEST_P(UndoTable, UndoPutsEveryStoredRowBackAndRedoWritesItAgain) {
    const Action& action = GetParam();
    // Taken before the action runs; both undos are measured against it.
    const QList<StoredTemplate> before = stored();
    ASSERT_TRUE(action.act(*this)) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    const QList<StoredTemplate> after = stored();
    // Without this, an action that did nothing would pass all the comparisons below.
    ASSERT_NE(after, before) << "the action changed nothing";
    expectStored(after, "done");
    // Holds even where several rows change, as when a text goes together with its box and counter.
    ASSERT_EQ(undo().count(), 1) << "one step";
    EXPECT_EQ(undo().undoText(), QString::fromUtf8(action.step));

    undo().undo();
    expectStored(before, "undone");
    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    expectStored(after, "redone");
    // The second undo shows that redo left the step complete and able to be undone again.
    undo().undo();
    expectStored(before, "undone again");
    // Undoing returns no result, so trouble while writing to the store is looked for in the
    // collected messages.
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
}

// Makes one test per entry and names it after the entry instead of by number.
INSTANTIATE_TEST_SUITE_P(EveryAction, UndoTable, ::testing::ValuesIn(kActions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwoTemplates, AnUndoneDeleteComesBackAsTheOpenItem) {
    doc.setCurrent(Kind::Text, 0);
    ASSERT_TRUE(doc.deleteCurrent(Kind::Text, &error)) << qPrintable(error);
    // With the first text gone, MB001WB002 moves up to row 0 and becomes current.
    EXPECT_EQ(doc.currentId(Kind::Text), "MB001WB002") << "the row now in its place";
    undo().undo();
    EXPECT_EQ(doc.currentId(Kind::Text), "MB001WB001");
    // Redo deletes the text again, so the choice falls on its neighbour as it did the first time.
    undo().redo();
    EXPECT_EQ(doc.currentId(Kind::Text), "MB001WB002");
}

TEST_F(TwoTemplates, TheHistoryBelongsToTheOpenTemplate) {
    EXPECT_FALSE(undo().canUndo()) << "nothing to undo at start";
    doc.setCurrent(Kind::Picture, 0);
    ASSERT_TRUE(doc.deleteCurrent(Kind::Picture, &error)) << qPrintable(error);
    // Reads the same template afresh, which must not be taken for opening another one.
    doc.reload();
    EXPECT_TRUE(undo().canUndo()) << "read again, the same template keeps its history";
    ASSERT_TRUE(doc.open("MB002"));
    EXPECT_FALSE(undo().canUndo());
    // Coming back does not revive the old steps. The deletion was stored at once, so the picture
    // stays gone and can no longer be undone.
    ASSERT_TRUE(doc.open("MB001"));
    EXPECT_FALSE(undo().canUndo()) << "gone with the template it belonged to";
    EXPECT_TRUE(doc.pictures().isEmpty());
}

} // namespace
