#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/BackSides.h"
#include "store/ExtraTables.h"
#include "store/TemplateStore.h"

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
