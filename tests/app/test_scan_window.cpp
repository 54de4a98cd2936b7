/*
 * Drives the main window's reference-picture commands as a user would and checks what the stored
 * template or the document then holds. Each test sets prompter.onExec to a handler that gets the
 * opened window, fills it in, clicks a button and returns the window's result; file choices are
 * queued in prompter.openFileAnswers, and the names of opened windows gather in prompter.executed.
 * Handler and answers have to be in place before the command is clicked or triggered. Most
 * pictures are drawn from one form with a known tilt, scale and resolution, so the expected result
 * can be worked out.
 */
#include "MainWindowFixture.h"
#include "scan/ScanSamples.h"

#include "render/Renderer.h"
#include "scan/Scanner.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QUndoStack>

using namespace scan_samples;

namespace {

// Four labels and one photo box, placed in mm, which the field search below turns into five
// proposals. The checks expect 238 × 170 mm of paper for it.
Form certificate() {
    Form form;
    form.labels = {QStringLiteral("姓名："), QStringLiteral("证书编号："), QStringLiteral("日期："),
                   QStringLiteral("颁发单位：")};
    form.photoBoxMm = QRectF(180, 40, 25, 35);
    return form;
}

// A missing widget is reported by name without ending the test, and the null pointer goes back to
// the caller; showsPicture tests for it before use.
template <typename T> T* child(QDialog& dialog, const char* name) {
    T* w = dialog.findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(w) << name;
    return w;
}

bool showsPicture(QDialog& dialog, const char* box) {
    const QLabel* label = child<QLabel>(dialog, box);
    return label && !label->pixmap().isNull();
}

void grabTo(QDialog& dialog, const QString& name) {
    dialog.grab().save(QStringLiteral("/tmp/printdesk_%1.png").arg(name));
}

class ScanWindowTest : public MainWindowTest {};

// Choosing a scan in 基本属性 opens 校正参考图 with before and after; 用校正后的图 makes the
// corrected picture the one saved, 保留原图 the scan as it came.
TEST_F(ScanWindowTest, ChosenScanIsStraightenedWhenTheUserKeepsTheCorrection) {
    addTemplate("MB001", "证书");
    Scan scan;
    scan.dpi = 150;
    scan.degrees = -2;
    // Tilted and scaled by 1.015 at once, so the exact size checked below comes out only if the
    // correction undoes the scale as well.
    scan.scaleX = scan.scaleY = 1.015;
    const QByteArray bytes = scanOf(certificate(), scan);
    const QString file = home.path() + "/scan.jpg";
    ASSERT_TRUE(testing_helpers::writeFile(file, bytes));
    MainWindow& w = window();

    // The correcting pass goes first: the second then has to replace the corrected picture with
    // the file's own bytes, which a leftover from the first pass would not match.
    for (const bool keepCorrection : {true, false}) {
        QString summary;
        prompter.onExec = [&](QDialog& d) {
            EXPECT_TRUE(showsPicture(d, "图片框_校正前"));
            EXPECT_TRUE(showsPicture(d, "图片框_校正后"));
            summary = child<QLabel>(d, "标签_校正结果")->text();
            if (keepCorrection)
                grabTo(d, "straighten");
            child<QPushButton>(d, keepCorrection ? "按钮_用校正图" : "按钮_保留原图")->click();
            return d.result();
        };
        prompter.openFileAnswers << file;
        find<QAbstractButton>("超级按钮_加入背景图")->click();
        EXPECT_EQ(prompter.executed.takeLast(), QStringLiteral("校正参考图"));
        EXPECT_TRUE(summary.startsWith(QStringLiteral("倾斜 -2.0"))) << qPrintable(summary);
        find<QAbstractButton>("超级按钮_保存基本属性")->click();
        const QByteArray stored = w.document().storedTemplate().background;
        // 238 mm at 150 dpi is 1405.5 pixels, rounded to 1406, and 170 mm gives 1004, so the
        // corrected picture is exactly the paper. The kept scan is compared byte for byte: even
        // encoding it again would fail.
        if (keepCorrection)
            EXPECT_EQ(QImage::fromData(stored).size(),
                      QSize(qRound(238 / 25.4 * 150), qRound(170 / 25.4 * 150)));
        else
            EXPECT_EQ(stored, bytes);
    }
}

// 模板信息编辑 offers 校正 to the paper its boxes show, and saves what the user kept.
TEST_F(ScanWindowTest, TemplateWindowStraightensTheChosenScan) {
    addTemplate("MB001", "证书");
    Scan scan;
    scan.dpi = 150;
    scan.degrees = 0.5;
    const QString file = home.path() + "/scan.jpg";
    ASSERT_TRUE(testing_helpers::writeFile(file, scanOf(certificate(), scan)));
    MainWindow& w = window();
    prompter.openFileAnswers << file;
    // One handler serves two nested windows. The click on 加入背景图 opens 校正参考图, for which the handler
    // is entered again and takes the other branch; only when that inner call has returned does the
    // outer one go on to save.
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() == QStringLiteral("模板信息编辑")) {
            child<QAbstractButton>(d, "超级按钮_加入背景图")->click();
            child<QPushButton>(d, "按钮_保存模板信息")->click();
        } else {
            child<QPushButton>(d, "按钮_用校正图")->click();
        }
        return d.result();
    };
    find<QToolButton>("超级按钮_修改模板")->click();
    EXPECT_EQ(prompter.executed,
              (QStringList{QStringLiteral("模板信息编辑"), QStringLiteral("校正参考图")}));
    EXPECT_EQ(QImage::fromData(w.document().storedTemplate().background).size(),
              QSize(qRound(238 / 25.4 * 150), qRound(170 / 25.4 * 150)));
}

// A stored picture whose edges do not show: 校正参考图… says why and offers only to keep it,
// or, since the form's outer border shows, 校正 by it with the margins the user confirms; a
// plain picture chosen in 基本属性 is taken without the window.
TEST_F(ScanWindowTest, PictureWithoutEdgesIsKeptOrStraightenedByItsBorder) {
    TemplateRow t = testing_helpers::templateRow("MB001", "证书", 238, 170);
    Scan lid;
    lid.dpi = 150;
    lid.degrees = 1;
    lid.bed = 255;
    t.background = scanOf(certificate(), lid);
    ASSERT_TRUE(store.insertTemplate(t));
    MainWindow& w = window();
    for (const bool byBorder : {false, true}) {
        QString summary;
        QStringList margins;
        // Starts as true so that a handler that never ran would fail the check below.
        bool canUse = true;
        prompter.onExec = [&](QDialog& d) {
            summary = child<QLabel>(d, "标签_校正结果")->text();
            canUse = child<QPushButton>(d, "按钮_用校正图")->isEnabled();
            // Read before a button is clicked, so these are the proposed margins, in the order
            // left, top, right, bottom.
            for (const char* box : {"编辑框_边距左", "编辑框_边距上", "编辑框_边距右", "编辑框_边距下"})
                margins << child<QLineEdit>(d, box)->text();
            if (!byBorder) {
                child<QPushButton>(d, "按钮_保留原图")->click();
                return d.result();
            }
            // This click is what makes 用校正图 available: the button was disabled on opening, and
            // clicking a disabled button does nothing.
            child<QPushButton>(d, "按钮_按边框校正")->click();
            EXPECT_TRUE(child<QPushButton>(d, "按钮_用校正图")->isEnabled());
            grabTo(d, "straighten_by_border");
            child<QPushButton>(d, "按钮_用校正图")->click();
            return d.result();
        };
        find<QAction>("菜单_校正参考图")->trigger();
        EXPECT_EQ(prompter.executed.takeLast(), QStringLiteral("校正参考图"));
        EXPECT_TRUE(summary.contains(QStringLiteral("未作校正"))) << qPrintable(summary);
        EXPECT_TRUE(summary.contains(QStringLiteral("按印刷边框校正"))) << qPrintable(summary);
        EXPECT_FALSE(canUse);
        EXPECT_EQ(margins, (QStringList{"12.0", "12.0", "12.0", "12.0"}));
        const QByteArray stored = w.document().storedTemplate().background;
        if (byBorder) {
            EXPECT_EQ(QImage::fromData(stored).size(),
                      QSize(qRound(238 / 25.4 * 150), qRound(170 / 25.4 * 150)));
            // One undo has to bring back the very bytes of the old picture, so that the check
            // below holds for both passes.
            w.document().undoStack()->undo();
        }
        EXPECT_EQ(w.document().storedTemplate().background, t.background);
    }

    const QString plain = home.path() + "/plain.png";
    ASSERT_TRUE(solid(Qt::white, 300, 200).save(plain));
    prompter.openFileAnswers << plain;
    find<QAbstractButton>("超级按钮_加入背景图")->click();
    // The loop took its own entries off the list, so a name left here would be a window opened for
    // the plain picture.
    EXPECT_TRUE(prompter.executed.isEmpty());
}

// 识别填写位置… lists the proposals ticked; the ticked ones are added as one undo step.
TEST_F(ScanWindowTest, FindFieldsAddsTheTickedProposalsAsOneStep) {
    TemplateRow t = testing_helpers::templateRow("MB001", "证书", 238, 170);
    t.background = pngBytes(paperOf(certificate(), 200));
    ASSERT_TRUE(store.insertTemplate(t));
    MainWindow& w = window();
    QStringList lines;
    prompter.onExec = [&](QDialog& d) {
        EXPECT_TRUE(showsPicture(d, "图片框_填写位置"));
        auto* list = child<QListWidget>(d, "列表框_填写位置");
        for (int i = 0; i < list->count(); ++i) {
            lines << list->item(i)->text();
            EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
            if (list->item(i)->text().startsWith(QStringLiteral("图片")))
                list->item(i)->setCheckState(Qt::Unchecked);
        }
        grabTo(d, "find_fields");
        child<QPushButton>(d, "按钮_添加项目")->click();
        return d.result();
    };
    find<QAction>("菜单_识别填写位置")->trigger();
    EXPECT_EQ(lines.size(), 5) << qPrintable(lines.join('\n'));
    QStringList names;
    for (const TextItemRow& text : w.document().texts())
        names << text.name;
    // The names are the form's labels without their closing colon: 姓名： becomes 姓名.
    EXPECT_EQ(names, (QStringList{"姓名", "证书编号", "日期", "颁发单位"}));
    EXPECT_TRUE(w.document().pictures().isEmpty());
    // The page as the preview draws it, to look at the texts on their labels' baselines.
    const Page page = w.currentPage(true);
    QImage drawn(page.canvasSize(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        renderer::render(page, painter);
    }
    drawn.save(QStringLiteral("/tmp/printdesk_proposals_page.png"));
    w.document().undoStack()->undo();
    EXPECT_TRUE(w.document().texts().isEmpty());
}

// 扫描参考图… through SANE's test device, enabled in a configuration of the test's own: the
// picture comes back at the chosen resolution over the paper's area and goes through 校正.
TEST_F(ScanWindowTest, ScannerTestDeviceDeliversThePicture) {
    // With test as the only line of dll.conf, SANE loads no other backend, and scanners attached
    // to the machine stay out of the list.
    QTemporaryDir config;
    ASSERT_TRUE(testing_helpers::writeFile(config.path() + "/dll.conf", "test\n"));
    const QByteArray before = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
    QString error;
    const bool found = !scanner::devices(&error).isEmpty();
    if (!found) {
        // GTEST_SKIP leaves the test at once, so the variable is put back first.
        qputenv("SANE_CONFIG_DIR", before);
        GTEST_SKIP() << "SANE's test device is not available: " << qPrintable(error);
    }
    addTemplate("MB001", "证书", 150, 100);
    MainWindow& w = window();
    QStringList devices;
    // Called for 扫描参考图 first and then for 校正参考图, where the scan is kept as it came, so the size
    // checked below is that of the scan itself.
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() == QStringLiteral("扫描参考图")) {
            auto* device = child<QComboBox>(d, "组合框_扫描仪");
            for (int i = 0; i < device->count(); ++i)
                devices << device->itemText(i);
            child<QComboBox>(d, "组合框_分辨率")->setCurrentIndex(0); // 150 dpi
            child<QRadioButton>(d, "单选框_灰度")->setChecked(true);
            grabTo(d, "scan");
            child<QPushButton>(d, "按钮_扫描")->click();
        } else {
            child<QPushButton>(d, "按钮_保留原图")->click();
        }
        return d.result();
    };
    find<QAction>("菜单_扫描参考图")->trigger();
    // Put back only now, because the scan started by the action still needs the test's
    // configuration.
    qputenv("SANE_CONFIG_DIR", before);
    EXPECT_EQ(prompter.executed,
              (QStringList{QStringLiteral("扫描参考图"), QStringLiteral("校正参考图")}));
    EXPECT_TRUE(devices.join(' ').contains("test:0")) << qPrintable(devices.join(' '));
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    const QByteArray stored = w.document().storedTemplate().background;
    EXPECT_TRUE(stored.startsWith("\xFF\xD8"));
    const QImage picture = QImage::fromData(stored);
    // The paper and 10 mm beyond it, at 150 dpi.
    EXPECT_NEAR(picture.width(), 160 / 25.4 * 150, 2);
    EXPECT_NEAR(picture.height(), 110 / 25.4 * 150, 2);
    // QImage keeps its resolution in dots per metre, and 0.0254 turns that into dots per inch: 150
    // dpi is stored as about 5906.
    EXPECT_NEAR(picture.dotsPerMeterX() * 0.0254, 150, 1);
}

} // namespace
