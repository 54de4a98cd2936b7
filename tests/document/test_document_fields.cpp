/*
 * Opens a template of three texts, hands it a table of two rows and checks what becomes of their
 * ${...} fields on the page, in the item grid and in a merge job. Without a table the column
 * fields stay as typed, while the counter's number shows either way. Once setData() has run, the
 * chosen row fills them for display only: the item itself keeps its typed text.
 */
#include "DocumentFixture.h"
#include "document/ItemTableModel.h"

// Texts and codes holding fields, as the open template shows and prints them.
namespace {

class DocumentFields : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        add(testing_helpers::templateRow("MB001"));
        // Named like a heading, yet filled field by field rather than linked wholesale.
        add(testing_helpers::textRow("MB001", "MB001WB001", "姓名", "兹证明 ${姓名} 获${奖项}"));
        add(testing_helpers::textRow("MB001", "MB001WB002", "编号", "NO.${计数}/${姓名}"));
        add(testing_helpers::textRow("MB001", "MB001WB003", "日期", "固定文字"));
        // The counter stands at 151 with step 1 and four digits, so the first sheet reads 0151 and
        // the second 0152.
        add(CounterRow{"MB001WB002", "", 151, 1, 4, ""});
        ASSERT_TRUE(doc.open("MB001"));
    }
    void load() {
        DataTable t;
        t.columns = {"姓名", "日期"};
        t.rows = TextRows{{"李四", "2026-12-30"}, {"欧阳修", "2027-01-01"}};
        doc.setData(t);
    }
    QStringList pageTexts() {
        QStringList out;
        for (const TextDraw& d : doc.page(false).texts)
            out << d.text;
        return out;
    }
};

TEST_F(DocumentFields, RowsShowFilledAndWithoutDataAsTyped) {
    EXPECT_EQ(pageTexts(), QStringList({"兹证明 ${姓名} 获${奖项}", "NO.0151/${姓名}", "固定文字"}));
    QStringList said;
    // Connected before load(), since the message is sent while the data is being set.
    QObject::connect(&doc, &TemplateDocument::fieldsUnfilled,
                     [&](const QString& message) { said << message; });
    load();
    ASSERT_EQ(said.size(), 1) << "loading the sheet says what it lacks";
    EXPECT_TRUE(said[0].endsWith("\n缺“奖项”列")) << qPrintable(said[0]);
    // ${奖项} has no column and prints as nothing.
    EXPECT_EQ(pageTexts(), QStringList({"兹证明 李四 获", "NO.0151/李四", "2026-12-30"}))
        << "an item named like a heading without fields is still linked";
    EXPECT_EQ(doc.shownValue(Kind::Text, 1), "NO.0151/李四");
    // Rows count from 0, so this is 欧阳修.
    doc.setDataRow(1);
    EXPECT_EQ(pageTexts()[0], "兹证明 欧阳修 获");
    // The panel keeps the fields as typed, so saving it keeps them.
    doc.setCurrent(Kind::Text, 0);
    EXPECT_EQ(doc.shownText(0).content, "兹证明 ${姓名} 获${奖项}");

    // Each sheet of a batch fills its own row and its own running number.
    MergeJob job = doc.mergeJob(false, {0, 1});
    EXPECT_EQ(job.page(0).texts[1].text, "NO.0151/李四");
    EXPECT_EQ(job.page(1).texts[1].text, "NO.0152/欧阳修");
    EXPECT_EQ(doc.fieldProblemLines(), QStringList({"缺“奖项”列"}));
}

TEST_F(DocumentFields, GridSaysFieldsAndNamesTheirColumns) {
    load();
    ItemTableModel model(doc, Kind::Text);
    const QModelIndex fieldsCell = model.index(0, ItemTableModel::kLinkColumn);
    EXPECT_EQ(model.data(fieldsCell, Qt::DisplayRole).toString(), "字段");
    EXPECT_EQ(model.data(fieldsCell, Qt::ToolTipRole).toString(),
              "字段：姓名、奖项\n缺“奖项”列");
    // The columns come from the typed text, so they cannot be picked in the grid.
    EXPECT_FALSE(model.flags(fieldsCell) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(1, ItemTableModel::kLinkColumn), Qt::ToolTipRole).toString(),
              "字段：计数、姓名");
    EXPECT_EQ(model.data(model.index(2, ItemTableModel::kLinkColumn), Qt::DisplayRole).toString(), "日期");
    // The item is named 姓名 like a heading, but its fields keep it from being linked.
    EXPECT_TRUE(doc.link(Kind::Text, 0).isEmpty());
}

} // namespace
