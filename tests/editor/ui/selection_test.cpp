#include <gtest/gtest.h>

#include "editor/ui/view/Selection.h"

namespace quen::ui::view {
namespace {

ViewGeometry geometry(FrameRange view)
{
    ViewGeometry g;
    g.SetDocumentLength(100'000);
    g.SetDataArea(40, 1039);
    g.SetView(view);
    return g;
}

TEST(SelectionModel, ADragEndingWithinFivePixelsLeavesTheCursor)
{
    for (FrameRange view : {FrameRange{0, 100'000}, FrameRange{5000, 5200}}) {
        const ViewGeometry g = geometry(view);
        const int x = 400;
        const FramePos clicked = g.XToSample(x);
        for (int end : {x, x + 3, x - 5, x + 5}) {
            SelectionModel s;
            s.BeginDrag(x, g);
            s.DragTo(x + 40, g); // wandering away and back still counts
            s.DragTo(end, g);
            s.EndDrag();
            EXPECT_EQ(s.Range(), (FrameRange{clicked, clicked})) << "end x " << end;
        }
        SelectionModel s;
        s.BeginDrag(x, g);
        s.DragTo(x + 6, g);
        s.EndDrag();
        EXPECT_EQ(s.Range(), (FrameRange{clicked, g.XToSample(x + 6)}));
    }
}

TEST(SelectionModel, ADragLeftIsNormalisedOnRelease)
{
    const ViewGeometry g = geometry({0, 100'000});
    SelectionModel s;
    s.BeginDrag(700, g);
    const FrameRange changed = s.DragTo(300, g);
    EXPECT_TRUE(s.Selecting());
    EXPECT_GT(s.Range().start, s.Range().end);
    EXPECT_EQ(changed, (FrameRange{g.XToSample(300), g.XToSample(700)}));
    s.EndDrag();
    EXPECT_FALSE(s.Selecting());
    EXPECT_EQ(s.Range(), (FrameRange{g.XToSample(300), g.XToSample(700)}));
}

TEST(SelectionModel, KeyStepsArePixelsWorthOfFrames)
{
    EXPECT_EQ(SelectionModel::KeyStep(geometry({0, 99'900}), false), 100);
    EXPECT_EQ(SelectionModel::KeyStep(geometry({0, 99'900}), true), 2000);
    EXPECT_EQ(SelectionModel::KeyStep(geometry({0, 300}), false), 1);
    EXPECT_EQ(SelectionModel::KeyStep(geometry({0, 300}), true), 6);
}

TEST(SelectionModel, KeyboardMovesTheCursorAndExtendsFromTheAnchor)
{
    SelectionModel s;
    s.SetCursor(1000);
    s.MoveCursor(-300, 5000);
    EXPECT_EQ(s.Range(), (FrameRange{700, 700}));
    s.MoveCursor(-10'000, 5000);
    EXPECT_EQ(s.Range(), (FrameRange{0, 0}));
    s.MoveCursor(9000, 5000);
    EXPECT_EQ(s.Range(), (FrameRange{5000, 5000}));

    s.SetCursor(2000);
    s.BeginKeyboardSelection();
    s.ExtendKeyboardSelection(100, 5000);
    s.ExtendKeyboardSelection(100, 5000);
    EXPECT_EQ(s.Range(), (FrameRange{2000, 2200}));
    s.ExtendKeyboardSelection(-500, 5000); // back across the anchor
    EXPECT_EQ(s.Range(), (FrameRange{1700, 2000}));
    s.ExtendKeyboardSelection(-5000, 5000);
    EXPECT_EQ(s.Range(), (FrameRange{0, 2000}));
}

} // namespace
} // namespace quen::ui::view
