#pragma once

#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"

#include <QColor>
#include <QStringEncoder>
#include <gtest/gtest.h>

// The template and sheets the check before paper is shown on: a certificate whose every item
// can go wrong in its own way, a sheet with one row for each way (the heading it lacks is
// named at its first row), and a clean sheet of the same columns.
namespace check_fixture {

inline const QString kTemplate = QStringLiteral("MB001");
// 𰻞 is in every Noto CJK and LXGW face; on a machine whose one Chinese face is AR PL UKai
// no face can draw it. The check runs there through this fontconfig file.
inline QString writeUKaiOnlyFonts(const QString& dir) {
    const QString path = dir + "/fonts.conf";
    testing_helpers::writeFile(
        path, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
              "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
              "<selectfont><rejectfont><glob>*/noto/NotoS*CJK*</glob><glob>*lxgw*</glob>"
              "</rejectfont></selectfont>\n</fontconfig>\n");
    return path;
}

// A PPD whose custom sizes keep 5 mm off every edge (14.17 pt).
inline QString writeFiveMmPpd(const QString& dir) {
    const QString path = dir + "/margins5.ppd";
    testing_helpers::writeFile(path, "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n"
                                     "*PaperDimension A4/A4: \"595 842\"\n"
                                     "*ImageableArea A4/A4: \"14.17 14.17 580.83 827.83\"\n"
                                     "*HWMargins: 14.17 14.17 14.17 14.17\n");
    return path;
}

inline void fillTemplate(TemplateStore& store) {
    using namespace testing_helpers;
    TemplateRow t = templateRow(kTemplate, "荣誉证书", 238, 170);
    ASSERT_TRUE(store.insertTemplate(t));
    const auto text = [&](const QString& id, const QString& name, const QString& content,
                          double left, double top) {
        TextItemRow r = textRow(kTemplate, id, name, content, left, top, 16);
        r.font = QStringLiteral("楷体");
        return r;
    };
    QList<TextItemRow> texts = {text("MB001WB001", "姓名", "姓名", 200, 120),
                                text("MB001WB002", "标题", "标题", 200, 180),
                                text("MB001WB003", "单位", "单位", 200, 240),
                                text("MB001WB004", "日期", "${日期|yyyy年M月d日}", 200, 300),
                                text("MB001WB005", "奖项", "${奖项}", 200, 360),
                                text("MB001WB006", "证书编号", "0", 600, 60),
                                text("MB001WB007", "附注", "（${单位}）", 200, 420),
                                // 2.1 mm from the left edge: inside the paper, not every
                                // printer reaches it.
                                text("MB001WB008", "专用章", "专用章", 8, 500)};
    texts[1].box.width = 300;
    texts[1].box.mode = TextBox::ShrinkToFit;
    texts[1].box.minSize = 12;
    texts[6].hideWhenFieldsEmpty = true;
    for (const TextItemRow& r : texts) {
        ASSERT_TRUE(store.insertTextItem(r));
        ASSERT_TRUE(store.updateTextItem(r));
    }
    PictureItemRow photo = pictureRow(kTemplate, "MB001TP001", {}, QRectF(700, 200, 90, 120), "照片");
    ASSERT_TRUE(store.insertPictureItem(photo));
    ASSERT_TRUE(store.insertCodeItem(
        codeRow(kTemplate, "MB001TM001", "EAN13", "6901234567892", QRectF(600, 450, 200, 80), 0,
                "条码")));
    CounterRow c;
    c.itemId = "MB001WB006";
    c.prefix = "ZS-";
    c.mode = CounterMode::ByRow;
    RowChange change;
    change.counters << std::make_pair(c.itemId, std::optional<CounterRow>(c));
    ASSERT_TRUE(store.applyRows(change));
    // ZS-0008, the number of data row 8, went on paper in an earlier print.
    PrintRecord earlier;
    earlier.time = QDateTime(QDate(2027, 1, 1), QTime(9, 0));
    earlier.source = "批量打印";
    earlier.templateId = kTemplate;
    earlier.templateName = "荣誉证书";
    earlier.output = "打印机";
    earlier.target = "PDF";
    earlier.pages = 1;
    earlier.numbers = {IssuedNumbers{c.itemId, "证书编号", 8, 8, 1, "ZS-0008", "ZS-0008"}};
    QString error;
    ASSERT_TRUE(PrintHistory::append(store, earlier, &error)) << qPrintable(error);
}

// One row a finding; row 1 is clean but for the heading 奖项, which the sheet lacks.
inline QString writeFaultySheet(const QString& dir) {
    const QString png = dir + "/photo.png";
    testing_helpers::writeFile(png, testing_helpers::solidPng(30, 40, Qt::darkCyan));
    QByteArray csv = "姓名,标题,单位,日期,条码,照片\n";
    const auto row = [&](const QByteArray& name, const QByteArray& title, const QByteArray& unit,
                         const QByteArray& date, const QByteArray& code, const QByteArray& photo) {
        csv += name + "," + title + "," + unit + "," + date + "," + code + "," + photo + "\n";
    };
    row("王小明", "优秀学员", "一班", "2027-01-02", "6901234567892", "photo.png");
    row("张𰻞", "优秀学员", "一班", "2027-01-02", "6901234567892", "photo.png");
    row("李四", "二〇二六年度全市职业技能竞赛暨第十届青年岗位能手评选一等奖获得者", "一班",
        "2027-01-02", "6901234567892", "photo.png");
    row("赵六", "优秀学员", "", "2027-01-02", "6901234567892", "photo.png");
    row("钱七", "优秀学员", "一班", "待定", "6901234567892", "photo.png");
    row("孙八", "优秀学员", "一班", "2027-01-02", "69012345ABCDE", "photo.png");
    row("周九", "优秀学员", "一班", "2027-01-02", "6901234567892", "missing.png");
    row("吴十", "优秀学员", "一班", "2027-01-02", "6901234567892", "photo.png");
    // A name pasted from a GBK file into this UTF-8 one.
    QStringEncoder gbk("GB18030");
    row(QByteArray(gbk(QStringLiteral("郑十一"))), "优秀学员", "一班", "2027-01-02",
        "6901234567892", "photo.png");
    const QString path = dir + "/faulty.csv";
    testing_helpers::writeFile(path, csv);
    return path;
}

inline QString writeCleanSheet(const QString& dir) {
    const QString png = dir + "/photo.png";
    testing_helpers::writeFile(png, testing_helpers::solidPng(30, 40, Qt::darkCyan));
    const QString path = dir + "/clean.csv";
    testing_helpers::writeFile(path,
                               "姓名,标题,单位,日期,条码,照片,奖项\n"
                               "王小明,优秀学员,一班,2027-01-02,6901234567892,photo.png,一等奖\n"
                               "李四,优秀学员,二班,2027-01-03,6901234567892,photo.png,二等奖\n"
                               "赵六,优秀学员,三班,2027-01-04,6901234567892,photo.png,三等奖\n");
    return path;
}

// The row and kind of each line of findings: "2 缺字".
inline QStringList rowsAndKinds(const QString& out) {
    QStringList got;
    static const QRegularExpression line(QStringLiteral("^第 (\\d+) 条（表格第 \\d+ 行） [^：]+：([^：]+)："));
    for (const QString& l : out.split('\n', Qt::SkipEmptyParts))
        if (const auto m = line.match(l); m.hasMatch())
            got << m.captured(1) + " " + m.captured(2);
    return got;
}

} // namespace check_fixture
