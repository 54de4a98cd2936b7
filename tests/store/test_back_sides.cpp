#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/BackSides.h"
#include "store/ExtraTables.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using testing_helpers::templateRow;

namespace {

// A front, a back on its paper, and a template on other paper.
class BackSides : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(templateRow("MB001", "证书")));
        ASSERT_TRUE(store.insertTemplate(templateRow("MB002", "证书背面")));
        ASSERT_TRUE(store.insertTemplate(templateRow("MB003", "A4", 210, 297)));
    }
    testing_helpers::TempHome home;
    TemplateStore store;
    QString error;
};

} // namespace

TEST_F(BackSides, NamedTakenAwayAndGoneWithItsFront) {
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "");
    // Taking away a back never named writes nothing, not even the table.
    EXPECT_TRUE(back_sides::setBack(store, "MB001", "", &error));
    EXPECT_FALSE(extra_tables::exists(store.database(), "背面表"));

    ASSERT_TRUE(back_sides::setBack(store, "MB001", "MB002", &error)) << qPrintable(error);
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "MB002");
    EXPECT_EQ(back_sides::backOf(store, "MB002"), ""); // a back is not its front's front
    ASSERT_TRUE(back_sides::setBack(store, "MB001", "", &error));
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "");

    ASSERT_TRUE(back_sides::setBack(store, "MB001", "MB002", &error));
    // A deleted back leaves the front one-sided; a deleted front takes its row along.
    ASSERT_TRUE(store.deleteTemplate("MB002"));
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "");
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002", "证书背面")));
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "MB002");
    ASSERT_TRUE(store.deleteTemplate("MB001"));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001", "证书")));
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "");
}

TEST_F(BackSides, RefusedWithAMessage) {
    struct Case {
        const char* front;
        const char* back;
        const char* says;
    };
    const Case cases[] = {
        {"MB001", "MB003", "背面模板“MB003”的纸张（210×297 mm 横向）与正面模板“MB001”的纸张"
                           "（238×170 mm 横向）不同，不能作为它的背面。"},
        {"MB001", "MB001", "模板不能作为自己的背面。"},
        {"MB001", "MB404", "没有编号为“MB404”的模板。"},
        {"MB404", "MB002", "没有编号为“MB404”的模板。"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(back_sides::setBack(store, c.front, c.back, &error)) << c.back;
        EXPECT_EQ(error, QString::fromUtf8(c.says));
    }
    EXPECT_FALSE(extra_tables::exists(store.database(), "背面表"));
    // The same size turned the other way is other paper too.
    TemplateRow turned = templateRow("MB004", "纵向", 238, 170);
    turned.orientation = "纵向";
    ASSERT_TRUE(store.insertTemplate(turned));
    EXPECT_FALSE(back_sides::setBack(store, "MB001", "MB004", &error));
    EXPECT_FALSE(back_sides::paperMismatch(*store.readTemplate("MB001"), turned).isEmpty());
}

// The .pdt of a template with a back carries the back; imported, the pair is whole again, the
// back under its own id or the next free one.
TEST_F(BackSides, ATemplateFileCarriesThePair) {
    ASSERT_TRUE(store.insertTextItem(testing_helpers::textRow("MB001", "MB001WB001", "姓名")));
    ASSERT_TRUE(store.insertTextItem(testing_helpers::textRow("MB002", "MB002WB001", "说明")));
    ASSERT_TRUE(back_sides::setBack(store, "MB001", "MB002", &error));
    const QString pair = home.path() + "/pair.pdt";
    ASSERT_TRUE(TemplateFile::write(store, "MB001", pair, &error)) << qPrintable(error);
    const QString single = home.path() + "/single.pdt";
    ASSERT_TRUE(TemplateFile::write(store, "MB003", single, &error)) << qPrintable(error);

    const auto read = TemplateFile::read(pair, &error);
    ASSERT_TRUE(read) << qPrintable(error);
    ASSERT_TRUE(read->back);
    EXPECT_EQ(read->back->templateId, "MB002");
    EXPECT_EQ(read->back->templateName, "证书背面");
    EXPECT_EQ(read->tables[0].rows.size(), 1);       // 模板主表: the front alone
    EXPECT_EQ(read->back->tables[1].rows.size(), 1); // 文本内容表: the back's own text
    EXPECT_FALSE(TemplateFile::read(single, &error)->back);

    // Elsewhere MB002 is taken: the back takes the next free id, the front names it.
    testing_helpers::TempHome other;
    TemplateStore there;
    ASSERT_TRUE(there.open(other.dbPath()));
    ASSERT_TRUE(there.insertTemplate(templateRow("MB002", "别的")));
    QString backId;
    ASSERT_TRUE(TemplateFile::import(there, *read, "", &error, &backId)) << qPrintable(error);
    EXPECT_EQ(backId, "MB003");
    EXPECT_EQ(back_sides::backOf(there, "MB001"), "MB003");
    EXPECT_EQ(there.readTemplate("MB003")->name, "证书背面");
    EXPECT_EQ(there.textItems("MB003").value(0).id, "MB003WB001");
    EXPECT_EQ(there.readTemplate("MB002")->name, "别的");

    // Again under another id: a second pair, the first left as it was.
    ASSERT_TRUE(TemplateFile::import(there, *read, "MB010", &error, &backId)) << qPrintable(error);
    EXPECT_EQ(back_sides::backOf(there, "MB010"), backId);
    EXPECT_NE(backId, "MB003");
    EXPECT_EQ(back_sides::backOf(there, "MB001"), "MB003");

    // A back that cannot be written (its text takes the front's id) takes the front back with
    // it: nothing is written.
    TemplateFile::Contents broken = *read;
    auto back = std::make_shared<TemplateFile::Contents>(*read->back);
    back->tables[1].rows[0][back->tables[1].columns.indexOf("文本编号")] = "MB001WB001";
    broken.back = back;
    testing_helpers::TempHome third;
    TemplateStore clash;
    ASSERT_TRUE(clash.open(third.dbPath()));
    EXPECT_FALSE(TemplateFile::import(clash, broken, "", &error));
    EXPECT_FALSE(clash.templateExists("MB001"));
}
