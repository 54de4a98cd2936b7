// Shrink-to-fit boxes whose text starts far too large: the time to lay out one page's box,
// for texts in the CJK face and texts that need a fallback face (shaped through Qt).
// Goal: at most 50 ms a page for the 768 pt fallback-face cases (a face other than the CJK
// one has the characters).
//   bench_text_shrink [repeats]
#include "TextDraws.h"
#include "render/TextLayout.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"CJK", QStringLiteral("欧阳司马诸葛亮上官婉儿慕容复")},
        {"fallback (Arabic)", QStringLiteral("محمد بن عبد الله الأمين")},
        {"fallback (Cyrillic)", QStringLiteral("Александр Сергеевич Пушкин-Гончаров")},
        // No installed face has these: every single layout asks each face in turn (~30-60 ms
        // here whatever the size), so this line shows the shaping cost, not the search.
        {"no face (Devanagari)", QStringLiteral("श्रीमती अनुराधा कृष्णमूर्ति")},
    };
    bool withinGoal = true;
    for (const double size : {768.0, 100000.0}) {
        for (const auto& t : texts) {
            double worst = 0, total = 0, printedAt = 0;
            for (int i = 0; i < repeats; ++i) {
                // A new text each time: the layout cache must not answer.
                TextDraw d = text(t.text + QString(i % 2 ? "" : " "), 100, 100, size + i * 0.25,
                                  "Noto Sans CJK SC");
                d.box.width = 300;
                d.box.mode = TextBox::ShrinkToFit;
                QElapsedTimer clock;
                clock.start();
                const auto laid = text_layout::layout(d);
                const double ms = clock.nsecsElapsed() / 1e6;
                printedAt = laid->size;
                worst = std::max(worst, ms);
                total += ms;
            }
            std::printf("%-22s from %8.0f pt: %7.2f ms a page (worst %7.2f), laid out at %.1f pt\n",
                        t.name, size, total / repeats, worst, printedAt);
            if (size == 768.0 && QByteArray(t.name).startsWith("fallback") && worst > 50)
                withinGoal = false;
        }
    }
    // 换行并缩小: a paragraph wrapped anew at every size tried.
    const QString paragraph = QStringLiteral("在二〇二四年度职业技能培训中成绩优秀，学习刻苦认真，"
                                             "持续改进，追求卓越，特发此证，以资鼓励。");
    for (const double size : {768.0, 100000.0}) {
        double worst = 0, total = 0, printedAt = 0;
        for (int i = 0; i < repeats; ++i) {
            TextDraw d = text(paragraph + QString(i % 2 ? "" : " "), 100, 100, size + i * 0.25,
                              "Noto Sans CJK SC");
            d.box.width = 300;
            d.box.height = 120;
            d.box.mode = TextBox::WrapAndShrink;
            QElapsedTimer clock;
            clock.start();
            const auto laid = text_layout::layout(d);
            const double ms = clock.nsecsElapsed() / 1e6;
            printedAt = laid->size;
            worst = std::max(worst, ms);
            total += ms;
        }
        std::printf("%-22s from %8.0f pt: %7.2f ms a page (worst %7.2f), laid out at %.1f pt\n",
                    "wrapped paragraph", size, total / repeats, worst, printedAt);
    }
    std::printf("768 pt fallback-face goal (<= 50 ms a page): %s\n", withinGoal ? "met" : "MISSED");
    return withinGoal ? 0 : 1;
}
