/*
 * Checks how items are arranged on a template, from plain geometry up to stored rows. The first
 * tests call the align, distribute, same-size, snap and unit functions directly with rectangles or
 * typed text. The ArrangeDocument tests then open a real document on a store and check that moves,
 * copies, deletions and locks reach the database. The moves, copies and deletions of several items
 * must each make one undo step, which is checked by comparing everything stored before and after.
 */
#include "DocumentFixture.h"
#include "document/Arrange.h"
#include "document/Snap.h"
#include "document/Units.h"
#include "store/ExtraTables.h"
#include "store/ItemLocks.h"

using namespace testing_helpers;

namespace {

// Rectangles are compared as text so that a failure prints readable coordinates. Numbers go
// through arg(double), which keeps six significant digits.
QString shown(const QList<QRectF>& rects) {
    QStringList out;
    for (const QRectF& r : rects)
        out << QStringLiteral("%1,%2 %3x%4")
                   .arg(r.left())
                   .arg(r.top())
                   .arg(r.width())
                   .arg(r.height());
    return out.join(QStringLiteral("; "));
}

} // namespace

TEST(Arrange, AlignOnTheSelectionOrOneItemOnThePaper) {
    const QRectF paper(0, 0, 900, 643);
    // Together these span 75 to 301 across and 40 to 130 down. It is the shift that gets rounded:
    // centring the 101 wide item asks for 137.5 - 200 = -62.5, which becomes -63 and lands it at
    // 137.
    const QList<QRectF> three = {{120, 40, 60, 20}, {75, 100, 30, 30}, {200, 70, 101, 10}};
    const struct {
        arrange::Align how;
        QList<QRectF> items;
        QList<QRectF> want;
    } cases[] = {
        {arrange::Align::Left, three, {{75, 40, 60, 20}, {75, 100, 30, 30}, {75, 70, 101, 10}}},
        {arrange::Align::Right, three, {{241, 40, 60, 20}, {271, 100, 30, 30}, {200, 70, 101, 10}}},
        // The selection's centre line is at 188; half pixels round away from zero.
        {arrange::Align::Centre,
         three,
         {{158, 40, 60, 20}, {173, 100, 30, 30}, {137, 70, 101, 10}}},
        {arrange::Align::Top, three, {{120, 40, 60, 20}, {75, 40, 30, 30}, {200, 40, 101, 10}}},
        {arrange::Align::Bottom,
         three,
         {{120, 110, 60, 20}, {75, 100, 30, 30}, {200, 120, 101, 10}}},
        {arrange::Align::Middle, three, {{120, 75, 60, 20}, {75, 70, 30, 30}, {200, 80, 101, 10}}},
        // One item: on the paper.
        {arrange::Align::Centre, {{10, 10, 100, 50}}, {{400, 10, 100, 50}}},
        {arrange::Align::Right, {{10, 10, 100, 50}}, {{800, 10, 100, 50}}},
        {arrange::Align::Middle, {{10, 10, 100, 50}}, {{10, 297, 100, 50}}},
        {arrange::Align::Bottom, {{10, 10, 100, 50}}, {{10, 593, 100, 50}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(arrange::align(c.items, c.how, paper)), shown(c.want)) << int(c.how);
}

TEST(Arrange, DistributeGivesEqualGapsWithinAPixelAndKeepsTheEnds) {
    // Listed out of order on purpose of the index checks below. The span is 533 and the sizes add
    // up to 72, so each of the four gaps would be 461 / 4 = 115.25; whole pixels can only come
    // within one of each other.
    const QList<QRectF> items = {
        {0, 0, 10, 10}, {500, 5, 33, 10}, {40, 9, 7, 10}, {100, 0, 21, 10}, {320, 0, 1, 10}};
    for (const auto how : {arrange::Spread::Across, arrange::Spread::Down}) {
        QList<QRectF> given = items;
        // The Down pass swaps the axes of the same items, so both directions must meet the same
        // numbers.
        if (how == arrange::Spread::Down)
            for (QRectF& r : given)
                r = QRectF(r.top(), r.left(), r.height(), r.width());
        const QList<QRectF> out = arrange::distribute(given, how);
        ASSERT_EQ(out.size(), given.size());
        const auto start = [how](const QRectF& r) {
            return how == arrange::Spread::Across ? r.left() : r.top();
        };
        const auto end = [how](const QRectF& r) {
            return how == arrange::Spread::Across ? r.right() : r.bottom();
        };
        // The result keeps the input's order, so index 1 is the item at 500: second in the list
        // but last by position.
        EXPECT_EQ(out[0], given[0]) << "the first stays";
        EXPECT_EQ(out[1], given[1]) << "the last stays";
        // Gaps only make sense between neighbours, so a copy is sorted by position first.
        QList<QRectF> sorted = out;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const QRectF& a, const QRectF& b) { return start(a) < start(b); });
        QList<double> gaps;
        for (int i = 1; i < sorted.size(); ++i)
            gaps << start(sorted[i]) - end(sorted[i - 1]);
        const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
        EXPECT_LE(*hi - *lo, 1.0) << shown(out).toStdString();
        for (const QRectF& r : out)
            EXPECT_EQ(start(r), std::round(start(r))) << "whole pixels";
    }
    // With two items both are ends, so nothing may move.
    const QList<QRectF> two = {{0, 0, 10, 10}, {50, 0, 10, 10}};
    EXPECT_EQ(arrange::distribute(two, arrange::Spread::Across), two);
}

// The first item in the list sets the size. Only the asked dimension changes, and each item keeps
// its top left corner.
TEST(Arrange, SameWidthAndHeightTakeTheFirstItemsSize) {
    const QList<QRectF> items = {{10, 10, 80, 40}, {200, 50, 30, 90}};
    EXPECT_EQ(shown(arrange::sameSize(items, Qt::Horizontal)),
              shown({{10, 10, 80, 40}, {200, 50, 80, 90}}));
    EXPECT_EQ(shown(arrange::sameSize(items, Qt::Vertical)),
              shown({{10, 10, 80, 40}, {200, 50, 30, 40}}));
}

TEST(Snap, PaperCentreAndItemEdgesHoldWithinAToleranceOfScreenPixels) {
    const QSizeF paper(900, 643);
    // The last argument is the grid step in millimetres; 0 leaves the paper and the other item as
    // the only sources of lines.
    const snap::Lines lines = snap::linesFor(paper, {QRectF(600, 300, 50, 20)}, 0);
    const struct {
        double zoom;
        QRectF dragged;
        std::optional<double> x, y;
        QPointF shift;
    } cases[] = {
        // A 100 px wide item whose centre is 4 screen pixels off the paper's centre line.
        {1.0, {396, 100, 100, 20}, 450, std::nullopt, {4, 0}},
        {2.0, {398, 100, 100, 20}, 450, std::nullopt, {2, 0}},
        // 8 screen pixels off: not held.
        {1.0, {392, 100, 100, 20}, std::nullopt, std::nullopt, {0, 0}},
        {2.0, {396, 100, 100, 20}, std::nullopt, std::nullopt, {0, 0}},
        // 0.5 zoom: 6 screen pixels are 12 canvas pixels.
        {0.5, {389, 100, 100, 20}, 450, std::nullopt, {11, 0}},
        // The other item's right edge (650) holds the dragged left edge; its top the top.
        {1.0, {653, 302, 40, 10}, 650, 300, {-3, -2}},
        // The paper's bottom edge holds the bottom.
        {2.0, {100, 600, 40, 41}, std::nullopt, 643, {0, 2}},
    };
    // An axis with no line in reach gives nullopt and a shift of 0, independently of the other
    // axis.
    for (const auto& c : cases) {
        const snap::Hold h = snap::move(c.dragged, lines, c.zoom);
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(h.x, c.x);
        EXPECT_EQ(h.y, c.y);
        EXPECT_EQ(h.shift, c.shift);
    }
    // The reach is 6 screen pixels divided by the zoom, so it feels the same at any magnification.
    EXPECT_DOUBLE_EQ(snap::tolerance(1), 6);
    EXPECT_DOUBLE_EQ(snap::tolerance(2), 3);
    EXPECT_DOUBLE_EQ(snap::tolerance(0.25), 24);
}

TEST(Snap, AMillimetreGridAndResizingEdges) {
    const snap::Lines grid = snap::linesFor(QSizeF(900, 643), {}, 5);
    const double step = 5 * 96 / 25.4; // 18.9 px
    // The left edge lies 2 px past the fifth grid line, at about 94.5, and must be pulled back to
    // it. Only x is checked.
    const snap::Hold h = snap::move(QRectF(5 * step + 2, 333, 10, 10), grid, 1);
    ASSERT_TRUE(h.x);
    EXPECT_NEAR(*h.x, 5 * step, 1e-9);
    EXPECT_NEAR(h.shift.x(), -2, 1e-9);
    EXPECT_FALSE(snap::linesFor(QSizeF(900, 643), {}, 0).gridPx > 0);
    // A resize by the right handle: the right edge holds, the left one is not asked.
    const snap::Lines lines = snap::linesFor(QSizeF(900, 643), {}, 0);
    // The right edge is at 2 + 446 = 448, 2 px short of the paper's centre line at 450. The left
    // edge is just as near to the paper's own edge at 0, so the flags decide which one is held.
    const snap::Hold r = snap::edges(QRectF(2, 50, 446, 20), false, true, false, false, lines, 1);
    EXPECT_EQ(r.x, 450.0);
    EXPECT_EQ(r.shift, QPointF(2, 0));
}

// One template with three pictures, placed as in the align test, and one text. The rows go into
// the store before the document opens, so they are no undo steps.
class ArrangeDocument : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        add(templateRow("MB001"));
        const QByteArray png = solidPng(8, 8, Qt::black);
        add(pictureRow("MB001", "MB001TP001", png, {120, 40, 60, 20}));
        add(pictureRow("MB001", "MB001TP002", png, {75, 100, 30, 30}));
        add(pictureRow("MB001", "MB001TP003", png, {200, 70, 101, 10}));
        add(textRow("MB001", "MB001WB001", "姓名", "王小明", 300, 300));
        ASSERT_TRUE(doc.open("MB001"));
    }
};

TEST_F(ArrangeDocument, SeveralItemsPlacedAsOneStepAndUndoneTogether) {
    const QList<StoredTemplate> before = stored();
    // Taken before the change, so the test counts added steps and not the stack's absolute
    // position.
    const int steps = undo().index();
    QList<TemplateDocument::ItemPlace> places;
    for (int r = 0; r < 3; ++r) {
        const PictureItemRow& p = doc.pictures()[r];
        places << TemplateDocument::ItemPlace{Kind::Picture, r,
                                              QRectF(p.left + 7, p.top - 3, p.width, p.height)};
    }
    // A move uses only the corner for a text, so its size is given as 0 by 0 and must not end up
    // in the box.
    places << TemplateDocument::ItemPlace{Kind::Text, 0, QRectF(307, 297, 0, 0)};
    ASSERT_TRUE(doc.placeAll(places, TemplateDocument::Placement::Move, &error))
        << qPrintable(error);
    EXPECT_EQ(undo().index(), steps + 1);
    // index() points past the latest step, so the one just made is at index() - 1.
    EXPECT_EQ(undo().text(undo().index() - 1), "移动");
    EXPECT_EQ(store.readPictureItem("MB001TP002")->left, 82);
    EXPECT_EQ(store.readTextItem("MB001WB001")->top, 297);
    EXPECT_EQ(store.readTextItem("MB001WB001")->box, TextBox()) << "a move gives no box";
    undo().undo();
    expectStored(before, "undone at once");

    // A text resized takes the size as its box.
    ASSERT_TRUE(doc.place(Kind::Text, 0, QRectF(300, 300, 180, 40),
                          TemplateDocument::Placement::Resize, &error));
    EXPECT_EQ(store.readTextItem("MB001WB001")->box.width, 180);
    EXPECT_EQ(store.readTextItem("MB001WB001")->box.height, 40);
}

TEST_F(ArrangeDocument, AlignedLeftTheThreeLandOnTheLeftmostEdgeExactly) {
    QList<QRectF> extents;
    for (const PictureItemRow& p : doc.pictures())
        extents << QRectF(p.left, p.top, p.width, p.height);
    // Several items align on their own selection, so the paper can be an empty rectangle here.
    const QList<QRectF> aligned = arrange::align(extents, arrange::Align::Left, QRectF());
    QList<TemplateDocument::ItemPlace> places;
    for (int r = 0; r < 3; ++r)
        places << TemplateDocument::ItemPlace{Kind::Picture, r, aligned[r]};
    ASSERT_TRUE(doc.placeAll(places, TemplateDocument::Placement::Move, &error));
    // Read back from the store, to show that the computed edge was saved unchanged.
    for (const PictureItemRow& p : store.pictureItems("MB001"))
        EXPECT_EQ(p.left, 75) << qPrintable(p.id);
}

TEST_F(ArrangeDocument, SeveralItemsDeletedAndCopiedAsOneStepEach) {
    const QList<StoredTemplate> before = stored();
    QList<std::pair<Kind, int>> added;
    // The last argument receives the kind and row of each copy, in the order the sources were
    // given.
    ASSERT_TRUE(doc.addCopies({doc.pictures()[0], doc.pictures()[2], doc.texts()[0]},
                              QStringLiteral("复制一份"), &error, &added))
        << qPrintable(error);
    EXPECT_EQ(doc.pictures().size(), 5);
    EXPECT_EQ(doc.texts().size(), 2);
    ASSERT_EQ(added.size(), 3);
    // New ids continue the numbering of their kind: pictures 001 to 003 exist, so the copies get
    // 004 and 005.
    EXPECT_EQ(doc.idAt(added[0].first, added[0].second), "MB001TP004");
    EXPECT_EQ(doc.idAt(added[1].first, added[1].second), "MB001TP005");
    EXPECT_EQ(doc.idAt(added[2].first, added[2].second), "MB001WB002");
    ASSERT_TRUE(doc.deleteItems(added, &error));
    expectStored(before, "copies deleted in one step");
    // The first undo takes back the deletion, giving 3 + 2 pictures again; the second takes back
    // the copying.
    undo().undo();
    EXPECT_EQ(store.pictureItems("MB001").size(), 5);
    undo().undo();
    expectStored(before, "copies undone in one step");
}

TEST(Units, MillimetresAndCanvasPixelsRoundBothWays) {
    // Bare numbers and px are pixels and lose their fraction, so 12.7 gives 12. Millimetres are
    // converted at 96 px to 25.4 mm and rounded: 0.2 mm is 0.76 px and gives 1. A unit without a
    // number gives nothing.
    const struct {
        const char* typed;
        std::optional<qint64> px;
        bool mm;
    } cases[] = {
        {"238", 238, false},         {"238px", 238, false},        {"12.7", 12, false},
        {"63mm", 238, true},         {"63.0 mm", 238, true},       {"15.9MM", 60, true},
        {"0.1mm", 0, true},          {"0.2mm", 1, true},           {"25.4mm", 96, true},
        {"-5mm", -19, true},         {"12毫米", 45, true},         {"", std::nullopt, false},
        {"mm", std::nullopt, false}, {"abc", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(units::pxFromTyped(QString::fromUtf8(c.typed)), c.px) << c.typed;
        EXPECT_EQ(units::typedInMm(QString::fromUtf8(c.typed)), c.mm) << c.typed;
    }
    // Shown with one decimal; what is shown, typed back, gives the same pixel.
    EXPECT_EQ(units::mmText(238), "63.0");
    EXPECT_EQ(units::mmText(60), "15.9");
    // One decimal is off by at most 0.05 mm, about 0.19 px, which is under half a pixel, so
    // rounding finds the same pixel again.
    for (int px = 0; px <= 4000; ++px)
        ASSERT_EQ(units::pxFromMm(units::mmText(px).toDouble()), px) << px;
}

TEST_F(ArrangeDocument, LocksAreKeptWithTheTemplateAndGoWithADeletedItem) {
    EXPECT_FALSE(extra_tables::exists(store.database(), "锁定表")) << "made on the first lock";
    ASSERT_TRUE(doc.setLocked({{Kind::Picture, 1}, {Kind::Text, 0}}, true, &error))
        << qPrintable(error);
    EXPECT_TRUE(doc.isLocked(Kind::Picture, 1));
    EXPECT_TRUE(doc.isLocked(Kind::Text, 0));
    EXPECT_FALSE(doc.isLocked(Kind::Picture, 0));
    // A second document on the same store has to read the lock from the database, as it shares no
    // memory of it with the first.
    TemplateDocument again(store);
    ASSERT_TRUE(again.open("MB001"));
    EXPECT_TRUE(again.isLocked(Kind::Picture, 1)) << "kept in the database";
    ASSERT_TRUE(doc.setLocked({{Kind::Text, 0}}, false, &error));
    EXPECT_FALSE(doc.isLocked(Kind::Text, 0));
    // Unlocking the text must leave the picture's lock in place.
    EXPECT_EQ(ItemLocks::read(store, "MB001"), QSet<QString>{"MB001TP002"});
    // Deleted, its lock goes too: a new item given its id starts unlocked.
    doc.setCurrent(Kind::Picture, 1);
    // Deletes the row made current just above, which is the one still locked.
    ASSERT_TRUE(doc.deleteCurrent(Kind::Picture, &error));
    EXPECT_TRUE(ItemLocks::read(store, "MB001").isEmpty());
}
