#include "DocumentFixture.h"
#include "document/ItemClipboard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <memory>

namespace {

// The document alone, on a database of one template with one text.
class DocumentWriteTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB001")));
        ASSERT_TRUE(store.insertTextItem(testing_helpers::textRow("MB001", "MB001WB001")));
        ASSERT_TRUE(doc.open("MB001"));
        doc.setCurrent(Kind::Text, 0);
    }
};

TEST_F(DocumentWriteTest, AWriteTheDatabaseRefusesLeavesNeitherRowsNorAStep) {
    QSqlQuery q(store.database());
    for (const char* event : {"INSERT ON 文本内容表", "DELETE ON 文本内容表", "INSERT ON 模板主表",
                              "UPDATE ON 模板主表"})
        ASSERT_TRUE(q.exec(QString("CREATE TRIGGER \"%1\" BEFORE %1 BEGIN SELECT "
                                   "RAISE(ABORT, '写入被拒绝'); END")
                               .arg(QString::fromUtf8(event))))
            << qPrintable(q.lastError().text());
    struct Case {
        const char* name;
        std::function<bool(TemplateDocument&, QString*)> act;
        QString failure;
    };
    const QList<Case> cases = {
        {"add an item",
         [](TemplateDocument& d, QString* e) {
             return d.addItem(testing_helpers::textRow("MB001", "MB001WB009"), e);
         },
         "保存失败："},
        {"add a copy",
         [](TemplateDocument& d, QString* e) { return d.addCopy(d.texts()[0], "粘贴", e); },
         "保存失败："},
        {"save the panel",
         [](TemplateDocument& d, QString* e) {
             TextItemRow row = d.texts()[0];
             row.name = "新名";
             d.setTextDraft(row);
             return d.saveDraft(Kind::Text, e);
         },
         "保存失败："},
        {"place on the page",
         [](TemplateDocument& d, QString* e) {
             return d.place(Kind::Text, 0, QRectF(9, 9, 0, 0), TemplateDocument::Placement::Move,
                            e);
         },
         "保存失败："},
        {"delete the item",
         [](TemplateDocument& d, QString* e) { return d.deleteCurrent(Kind::Text, e); },
         "删除失败："},
        {"basic properties",
         [](TemplateDocument& d, QString* e) {
             TemplateRow row = d.basic();
             row.width = 100;
             return d.saveBasic(row, true, e);
         },
         "保存失败："},
        {"template window",
         [](TemplateDocument& d, QString* e) {
             TemplateRow row = d.storedTemplate();
             row.name = "新名";
             return d.editTemplate(row, true, e);
         },
         "保存失败："},
        {"new template",
         [](TemplateDocument& d, QString* e) {
             return d.addTemplate(testing_helpers::templateRow("MB002"), e);
         },
         "保存失败："},
        {"delete the template",
         [](TemplateDocument& d, QString* e) { return d.deleteTemplate(e); }, "删除失败："},
    };
    const QList<StoredTemplate> before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(c.act(doc, &error));
        EXPECT_TRUE(error.startsWith(c.failure) && error.contains("写入被拒绝")) << qPrintable(error);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(doc.undoStack()->count(), 0);
        EXPECT_TRUE(doc.isOpen());
        EXPECT_EQ(doc.texts().size(), 1);
        doc.discardDraft(Kind::Text);
    }
}

TEST_F(DocumentWriteTest, AnAddedItemNeverTakesAnIdInUseInAnyTemplate) {
    ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB002")));
    ASSERT_TRUE(store.insertTextItem(testing_helpers::textRow("MB002", "MB002WB001")));
    ASSERT_TRUE(store.insertPictureItem(
        testing_helpers::pictureRow("MB002", "MB002TP001", "png", QRectF(0, 0, 9, 9))));
    ASSERT_TRUE(store.insertCodeItem(
        testing_helpers::codeRow("MB002", "MB002TM001", "QR", "1", QRectF(0, 0, 9, 9))));
    const QList<StoredTemplate> before = stored();
    struct Case {
        Kind kind;
        std::function<bool(QString*)> add;
        const char* message;
    };
    const Case cases[] = {
        {Kind::Text,
         [&](QString* e) { return doc.addItem(testing_helpers::textRow("MB001", "MB002WB001"), e); },
         "文本编号“MB002WB001”已存在，请换一个编号。"},
        {Kind::Picture,
         [&](QString* e) {
             return doc.addItem(
                 testing_helpers::pictureRow("MB001", "MB002TP001", "new", QRectF(1, 1, 5, 5)), e);
         },
         "图片编号“MB002TP001”已存在，请换一个编号。"},
        {Kind::Code,
         [&](QString* e) {
             return doc.addItem(
                 testing_helpers::codeRow("MB001", "MB002TM001", "QR", "2", QRectF(1, 1, 5, 5)), e);
         },
         "条码编号“MB002TM001”已存在，请换一个编号。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(doc.itemIdTaken(c.kind, doc.nextItemId(c.kind))) << "the offered id is free";
        QString error;
        EXPECT_FALSE(c.add(&error));
        EXPECT_EQ(error, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(doc.undoStack()->count(), 0);
}

// The clipboard is shared with other copies of the program, earlier ones too: every value is
// read under the key they write it with, and written back the same.
TEST(ItemClipboardTest, EveryValueTravelsUnderTheKeysOtherCopiesUse) {
    const struct {
        const char* json;
        const char* plain;
    } cases[] = {
        {R"({"kind":"text","name":"姓名","content":"王小明","font":"黑体","size":16.5,
             "color":197121,"bold":true,"italic":true,"strikeOut":true,"underline":true,
             "angle":30,"left":12,"top":-34,"visible":false,"fromTemplate":"MB007"})",
         "王小明"},
        {R"({"kind":"picture","name":"章","path":"/tmp/seal.png","content":"iVBORw0K",
             "width":60,"height":40.5,"left":7,"top":8,"visible":false,"fromTemplate":"MB001"})",
         "/tmp/seal.png"},
        {R"({"kind":"code","name":"网址","symbology":"Code128","content":"A-1","errorLevel":"H",
             "left":1,"top":2,"width":260,"height":90,"angle":90,"color":255,"showText":false,
             "visible":false,"fromTemplate":"MB002"})",
         "A-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const QJsonObject sent = QJsonDocument::fromJson(c.json).object();
        ASSERT_FALSE(sent.isEmpty());
        QMimeData data;
        data.setData(item_clipboard::kMimeType, c.json);
        const auto clip = item_clipboard::fromMimeData(&data);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->fromTemplate, sent.value("fromTemplate").toString());
        const std::unique_ptr<QMimeData> again(item_clipboard::toMimeData(*clip));
        EXPECT_EQ(QJsonDocument::fromJson(again->data(item_clipboard::kMimeType)).object(), sent);
        EXPECT_EQ(again->text(), QString::fromUtf8(c.plain));
    }
    QMimeData unknown;
    unknown.setData(item_clipboard::kMimeType, R"({"kind":"line"})");
    EXPECT_FALSE(item_clipboard::fromMimeData(&unknown));
}

} // namespace
