/*
 * Moves items through doc.place() and checks how the undo stack groups the moves. Nudges of one
 * item join into a single step while each comes soon enough after the one before. The tests set
 * the time themselves through clockMs, so nothing depends on how fast they run.
 */
#include "DocumentFixture.h"

namespace {

using Placement = TemplateDocument::Placement;

// Nudges on the document's own clock, stepped by the test: a text and a picture on MB001.
class Nudges : public DocumentFixture {
public:
    void SetUp() override {
        DocumentFixture::SetUp();
        add(testing_helpers::templateRow("MB001"));
        add(testing_helpers::textRow("MB001", "MB001WB001", "姓名", "王小明", 100, 100));
        add(testing_helpers::pictureRow("MB001", "MB001TP001",
                                        testing_helpers::solidPng(10, 10, Qt::black),
                                        {200, 150, 60, 40}));
        ASSERT_TRUE(doc.open("MB001"));
    }
    // Where the item is: a text's corner, a picture's place and size.
    QRectF at(Kind kind) const {
        // A text is placed by its corner alone, hence the zero size.
        if (kind == Kind::Text)
            return {doc.texts()[0].left, doc.texts()[0].top, 0, 0};
        const PictureItemRow& p = doc.pictures()[0];
        return {p.left, p.top, p.width, p.height};
    }
    // The shift counts from where the item is now, so successive calls add up. A failed ASSERT
    // here ends only this helper, not the calling test.
    void place(Kind kind, double dx, double dy, Placement how = Placement::Nudge) {
        ASSERT_TRUE(doc.place(kind, 0, at(kind).translated(dx, dy), how, &error))
            << qPrintable(error);
    }
};

TEST_F(Nudges, MergeWhileEachFollowsTheLastWithinHalfASecond) {
    place(Kind::Picture, 1, 0);
    clockMs += PlacementCommand::kMergeMs; // half a second exactly: still the same step
    place(Kind::Picture, 1, 0);
    clockMs += PlacementCommand::kMergeMs; // counted from the last nudge, not the first
    place(Kind::Picture, 0, 10);
    EXPECT_EQ(undo().count(), 1);
    EXPECT_EQ(undo().undoText(), "微移");
    // Three nudges add up: 200 + 1 + 1 across and 150 + 10 down.
    EXPECT_EQ(at(Kind::Picture), QRectF(202, 160, 60, 40));

    pause();
    place(Kind::Picture, 0, -1);
    EXPECT_EQ(undo().count(), 2) << "after a pause, a step of its own";
    // Takes back only the nudge after the pause; the next undo takes back the three merged ones
    // together.
    undo().undo();
    EXPECT_EQ(at(Kind::Picture), QRectF(202, 160, 60, 40));
    undo().undo();
    EXPECT_EQ(at(Kind::Picture), QRectF(200, 150, 60, 40));
}

TEST_F(Nudges, AnotherItemOrAMoveIsAStepOfItsOwn) {
    place(Kind::Picture, 1, 0);
    place(Kind::Text, 1, 0);
    EXPECT_EQ(undo().count(), 2) << "another item";
    place(Kind::Text, 0, 1);
    EXPECT_EQ(undo().count(), 2) << "the same item again";
    place(Kind::Text, 20, 0, Placement::Move);
    place(Kind::Text, 20, 0, Placement::Move);
    EXPECT_EQ(undo().count(), 4) << "moves never merge";
    place(Kind::Text, 1, 0);
    EXPECT_EQ(undo().count(), 5) << "nor does a nudge after a move";
    // Unwinds all five steps, so both items must be back where SetUp put them.
    while (undo().canUndo())
        undo().undo();
    EXPECT_EQ(at(Kind::Text), QRectF(100, 100, 0, 0));
    EXPECT_EQ(at(Kind::Picture), QRectF(200, 150, 60, 40));
}

TEST_F(Nudges, ThereAndBackAgainLeavesNoStep) {
    const QList<StoredTemplate> before = stored();
    // The two nudges merge and cancel out, and a step that changes nothing must not stay on the
    // stack.
    place(Kind::Picture, -10, 0);
    place(Kind::Picture, 10, 0);
    EXPECT_FALSE(undo().canUndo());
    expectStored(before, "there and back");
}

} // namespace
