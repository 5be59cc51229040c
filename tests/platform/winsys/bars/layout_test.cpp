// The bar layout's arithmetic and the saved layout's format.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/BarState.h"
#include "platform/winsys/bars/DockLayout.h"

namespace quen::winsys::bars {
namespace {

// Maps each placed bar's key to its rectangle, so tests look bars up by key whatever order
// computeDockLayout lists them in.
std::map<int, Rect> byKey(const DockLayout& layout)
{
    std::map<int, Rect> out;
    for (const PlacedBar& bar : layout.bars)
        out[bar.key] = bar.rect;
    return out;
}

TEST(DockLayout, RowsPerSideAroundTheView)
{
    const std::vector<DockedBar> bars = {
        {1, DockSide::Top, 0, 0, {200, 27}},      // toolbar
        {2, DockSide::Top, 0, 100, {120, 33}},    // starts inside the toolbar: pushed after it
        {3, DockSide::Top, 5, 40, {300, 20}},     // a second top row (row numbers need no order)
        {4, DockSide::Bottom, 0, 0, {484, 72}},
        {5, DockSide::Bottom, 0, 485, {250, 60}},
        {6, DockSide::Left, 0, 0, {27, 150}},
        {7, DockSide::Right, 0, 20, {40, 40}},
    };
    // The 22 is the status bar's height: it takes y 578 to 600, and the bottom row stands on 578.
    const DockLayout layout = computeDockLayout({0, 0, 800, 600}, 22, bars);
    const std::map<int, Rect> r = byKey(layout);
    EXPECT_EQ(layout.statusBar, (Rect{0, 578, 800, 600}));
    EXPECT_EQ(r.at(1), (Rect{0, 0, 200, 27}));
    // Bar 2 asks for x 100, inside bar 1 (0 to 200), so it starts at 200; the first top row is as
    // tall as its tallest bar, 33, which is where the second row starts and 33 + 20 = 53 where the
    // top rows end.
    EXPECT_EQ(r.at(2), (Rect{200, 0, 320, 33}));
    EXPECT_EQ(r.at(3), (Rect{40, 33, 340, 53}));
    EXPECT_EQ(r.at(4), (Rect{0, 506, 484, 578}));  // bottom bars stand on the row's bottom
    // The bottom row is as tall as bar 4, 72, so it spans 506 to 578, and bar 5, 60 high, starts
    // at 578 - 60 = 518.
    EXPECT_EQ(r.at(5), (Rect{485, 518, 735, 578}));
    EXPECT_EQ(r.at(6), (Rect{0, 53, 27, 203}));    // sides between the top and bottom rows
    // Side rows fill the height between 53 and 506 and a side bar's position counts from 53, so
    // bar 7 at 20 starts at 73; the right row is bar 7's 40 wide, 760 to 800.
    EXPECT_EQ(r.at(7), (Rect{760, 73, 800, 113}));
    EXPECT_EQ(layout.rest, (Rect{27, 53, 760, 506}));
    // Two top rows, one bottom, one left and one right make five.
    EXPECT_EQ(layout.rows.size(), 5u);
}

TEST(DockLayout, BarsPastTheRowsEndArePushedBack)
{
    const DockLayout layout = computeDockLayout({0, 0, 300, 200}, 0,
                                                {{1, DockSide::Top, 0, 0, {100, 20}}, {2, DockSide::Top, 0, 250, {100, 20}},
                                                 {3, DockSide::Top, 0, 260, {50, 20}}});
    const std::map<int, Rect> r = byKey(layout);
    // Bar 3 at 260 would end at 310, past 300, so it is pushed back to end at 300 (250 to 300),
    // and bar 2 is pushed back to end where bar 3 starts (150 to 250), keeping their order without
    // overlap.
    EXPECT_EQ(r.at(2), (Rect{150, 0, 250, 20}));
    EXPECT_EQ(r.at(3), (Rect{250, 0, 300, 20}));
    // A client area smaller than the bars: the view gets nothing, never a negative size.
    const DockLayout tight = computeDockLayout({0, 0, 50, 30}, 10, {{1, DockSide::Top, 0, 0, {100, 40}}});
    // The 40-high bar and the 10-high status bar need 50 pixels of a 30-high area.
    EXPECT_TRUE(tight.rest.isEmpty());
    EXPECT_GE(tight.rest.height(), 0);
}

TEST(DockLayout, DropTargets)
{
    // One top row (0..27) and one bottom row (540..600) in an 800 x 600 area.
    const DockLayout layout = computeDockLayout(
        {0, 0, 800, 600}, 0, {{1, DockSide::Top, 0, 0, {200, 27}}, {2, DockSide::Bottom, 0, 0, {300, 60}}});
    const struct {
        const char* what;
        std::uint32_t allowed;
        Point at;
        bool dock;
        DockSide side;
        // On a side with one row, row 1 is a new row beyond it, as for a point just under the top
        // row or just over the bottom one.
        int row;
        int pos;
    } cases[] = {
        {"in the top row", CBRS_ALIGN_ANY, {300, 10}, true, DockSide::Top, 0, 290},
        {"just under the top row", CBRS_ALIGN_ANY, {300, 40}, true, DockSide::Top, 1, 290},
        {"in the bottom row", CBRS_ALIGN_ANY, {100, 560}, true, DockSide::Bottom, 0, 90},
        {"just over the bottom row", CBRS_ALIGN_ANY, {100, 525}, true, DockSide::Bottom, 1, 90},
        {"at the left edge", CBRS_ALIGN_ANY, {5, 300}, true, DockSide::Left, 0, 268},
        {"at the right edge", CBRS_ALIGN_ANY, {790, 100}, true, DockSide::Right, 0, 68},
        {"the middle", CBRS_ALIGN_ANY, {400, 300}, false, DockSide::Top, 0, 0},
        {"left edge, top and bottom only", CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM, {5, 300}, false, DockSide::Top, 0, 0},
        {"top row, sides only", CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT, {300, 10}, false, DockSide::Top, 0, 0},
        {"outside the frame", CBRS_ALIGN_ANY, {900, 10}, false, DockSide::Top, 0, 0},
    };
    for (const auto& c : cases) {
        // The {10, 5} is taken off the point to give pos, and side positions count from where the
        // side rows start: at the left edge 300 - 5 - 27 = 268, in the top row 300 - 10 = 290.
        const DropTarget t = findDropTarget(layout, c.allowed, c.at, {10, 5}, 24);
        EXPECT_EQ(t.dock, c.dock) << c.what;
        // Side, row and position are compared only when both the case and the result dock, which
        // also keeps one wrong dock from causing further failures.
        if (!c.dock || !t.dock)
            continue;
        EXPECT_EQ(t.side, c.side) << c.what;
        EXPECT_EQ(t.row, c.row) << c.what;
        EXPECT_EQ(t.pos, c.pos) << c.what;
    }
}

// ---- The saved layout --------------------------------------------------------------------------

std::uint32_t fnv(const std::string& s)
{
    // Xors each byte in, then multiplies, in the FNV-1a order; the cast to unsigned char makes
    // bytes above 127 hash the same whether char is signed or not.
    std::uint32_t h = 2166136261u;
    for (const char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// A value with a correct checksum around any body, so the fields themselves are tested.
std::string sealed(const std::string& body)
{
    char sum[9];
    // Eight lowercase hex digits and the terminator fill the nine-byte buffer exactly.
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(fnv(body)));
    return body + ";sum=" + sum;
}

TEST(BarState, RoundTrips)
{
    std::vector<BarStateRecord> records(3);
    // Each record is a key and a state of two flags, a side, a row, a position and a rectangle;
    // the negative left edge of the third must survive the text form.
    records[0] = {100, {true, false, DockSide::Top, 0, 0, {}}};
    records[1] = {59397, {false, false, DockSide::Right, 2, 135, {10, 20, 130, 70}}};
    records[2] = {6030, {true, true, DockSide::Bottom, 0, 0, {-200, 400, 120, 560}}};
    const std::string text = formatBarState(records);
    const auto back = parseBarState(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, records);
    // An empty list still formats to a value that parses back to zero records.
    EXPECT_EQ(parseBarState(formatBarState({}))->size(), 0u);
}

TEST(BarState, RefusesDamagedAndForeignValues)
{
    const std::string good = formatBarState({{100, {true, false, DockSide::Top, 0, 0, {}}}});
    std::string flipped = good;
    // Whatever the character at index 8 is, it becomes a different one, so the body no longer
    // matches its checksum.
    flipped[8] = flipped[8] == '1' ? '2' : '1';
    // In these bodies each bar is ten comma-separated fields in record order: key, two flags, side
    // letter, row, position and the four rectangle edges.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another program's value", "\x01\x02\x03binary"},
        {"another version", sealed("QBS2;n=0")},
        {"cut short", good.substr(0, good.size() - 3)},
        {"no checksum", "QBS1;n=1;100,1,0,T,0,0,0,0,0,0"},
        {"a changed character", flipped},
        {"too long", "QBS1;n=0;" + std::string(MaxBarStateLength, 'x')},
        {"count too high", sealed("QBS1;n=2;100,1,0,T,0,0,0,0,0,0")},
        {"count missing", sealed("QBS1;100,1,0,T,0,0,0,0,0,0")},
        {"too many bars", sealed("QBS1;n=65")},
        {"a field missing", sealed("QBS1;n=1;100,1,0,T,0,0,0,0,0")},
        {"a field too many", sealed("QBS1;n=1;100,1,0,T,0,0,0,0,0,0,0")},
        {"no such side", sealed("QBS1;n=1;100,1,0,X,0,0,0,0,0,0")},
        {"flag not 0 or 1", sealed("QBS1;n=1;100,2,0,T,0,0,0,0,0,0")},
        {"row too high", sealed("QBS1;n=1;100,1,0,T,64,0,0,0,0,0")},
        {"negative position", sealed("QBS1;n=1;100,1,0,T,0,-1,0,0,0,0")},
        {"not a number", sealed("QBS1;n=1;100,1,0,T,0,1e3,0,0,0,0")},
        {"a plus sign", sealed("QBS1;n=1;100,1,0,T,0,+5,0,0,0,0")},
        {"an empty field", sealed("QBS1;n=1;100,1,0,T,,0,0,0,0,0")},
        {"inverted rectangle", sealed("QBS1;n=1;100,1,0,T,0,0,50,50,10,10")},
        {"huge rectangle", sealed("QBS1;n=1;100,1,0,T,0,0,0,0,20000,100")},
        {"far-off rectangle", sealed("QBS1;n=1;100,1,0,T,0,0,0,0,99999999,100")},
        {"floating without a rectangle", sealed("QBS1;n=1;100,1,1,T,0,0,0,0,0,0")},
        {"a bar twice", sealed("QBS1;n=2;100,1,0,T,0,0,0,0,0,0;100,1,0,B,0,0,0,0,0,0")},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseBarState(c.text, &error).has_value()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The untouched value parses, so each refusal above comes from its own change.
    EXPECT_TRUE(parseBarState(good).has_value());
}

} // namespace
} // namespace quen::winsys::bars
