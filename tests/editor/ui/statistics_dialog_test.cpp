// The statistics command's dialogs in the headless window system: the table read back from
// the report list by control id, the progress dialog's Stop, and what is not measured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/resources/ResourceIds.h"
#include "editor/ui/tools/StatisticsDialog.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/ProgressDialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::tools {
namespace {

using namespace winsys;

struct Shown {
    std::string caption;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> cells;
};

// What a report list shows, read through its messages.
Shown readList(WindowHandle dialog)
{
    Shown shown;
    shown.caption = getWindowText(dialog);
    const WindowHandle list = getDlgItem(dialog, static_cast<int>(resources::IDC_STATISTICS_LIST));
    char buffer[256];
    for (int c = 0;; ++c) {
        LVCOLUMN column;
        column.mask = LVCF_TEXT;
        column.pszText = buffer;
        column.cchTextMax = sizeof buffer;
        if (!sendMessage(list, LVM_GETCOLUMNA, static_cast<WParam>(c), reinterpret_cast<LParam>(&column)))
            break;
        shown.header.emplace_back(buffer);
    }
    const auto rows = static_cast<int>(sendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < shown.header.size(); ++c) {
            LVITEM item;
            item.iSubItem = static_cast<int>(c);
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            buffer[0] = '\0';
            sendMessage(list, LVM_GETITEMTEXTA, static_cast<WParam>(r), reinterpret_cast<LParam>(&item));
            row.emplace_back(buffer);
        }
        shown.cells.push_back(std::move(row));
    }
    return shown;
}

class StatisticsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void TearDown() override { headless::setModalResponder(std::function<void(const ModalLoop&)>{}); }

    static audio::CEditState document(const std::shared_ptr<test::FakeStream>& source)
    {
        audio::CEditState state;
        state.AddSource(source);
        state.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
        return state;
    }
};

TEST_F(StatisticsDialogTest, ShowsAColumnPerChannelAndOneForAllOfThem)
{
    // Left: ±0.5 with one full-scale sample at 1 s (the square wave's halves do not even out
    // over the range: +0.013 %); right: clipped at −1 for 5 frames.
    auto source = std::make_shared<test::FakeStream>(441'000, 2, [](std::int64_t f, int c) {
        if (c == 0)
            return f == 44'100 ? 1.0f : (f / 50) % 2 ? 0.5f : -0.5f;
        return f >= 100'000 && f < 100'005 ? -1.0f : 0.0f;
    });
    std::vector<Shown> shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        shown.push_back(readList(loop.window));
        clickDlgButton(loop.window, IDOK);
    });
    ASSERT_TRUE(ShowStatistics({}, document(source), {22'050, 220'500}, 44'100));
    ASSERT_EQ(shown.size(), 1u) << "a short measurement shows no progress dialog";
    const Shown& table = shown[0];
    EXPECT_EQ(table.caption, "Statistics");
    EXPECT_EQ(table.header, (std::vector<std::string>{"Measure", "Left", "Right", "All channels"}));
    const std::vector<std::vector<std::string>> expected = {
        {"Peak level (dBFS)", "0.00", "0.00", "0.00"},
        {"Peak position", "00:00:01:000", "00:00:02:267", "00:00:01:000"},
        {"RMS level (dBFS)", "-6.02", "-45.99", "-9.03"},
        {"DC offset (%)", "0.013", "-0.003", "0.005"},
        {"Clipped samples", "0", "5", "5"},
    };
    ASSERT_GE(table.cells.size(), expected.size() + 2);
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(table.cells[r], expected[r]) << r;
    EXPECT_EQ(table.cells[5][0], "Integrated loudness (LUFS)");
    EXPECT_EQ(table.cells[5][1], "") << "loudness is a measure of all channels together";
    EXPECT_NE(table.cells[5][3], "");
    EXPECT_EQ(table.cells[6][0], "Loudness range (LU)");
}

TEST_F(StatisticsDialogTest, StopOnTheProgressDialogShowsNoTable)
{
    // Long enough to outlast the half second before the progress dialog.
    auto source = std::make_shared<test::FakeStream>(1'500'000'000, 2, [](std::int64_t f, int) {
        return static_cast<float>(f % 100) / 100.0f;
    });
    std::vector<std::string> captions;
    WindowHandle last{};
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (loop.window == last)
            return; // asked again while the task winds down
        last = loop.window;
        captions.push_back(getDlgItemText(loop.window, ProgressDialogTextId));
        clickDlgButton(loop.window, IDCANCEL);
    });
    EXPECT_FALSE(ShowStatistics({}, document(source), {}, 44'100));
    EXPECT_EQ(captions, std::vector<std::string>{"Computing statistics..."});
}

TEST_F(StatisticsDialogTest, NothingToMeasureShowsNothing)
{
    int loops = 0;
    headless::setModalResponder([&](const ModalLoop&) { ++loops; });
    EXPECT_FALSE(ShowStatistics({}, audio::CEditState{}, {}, 44'100));
    auto source = std::make_shared<test::FakeStream>(1000, 1, [](std::int64_t, int) { return 0.0f; });
    EXPECT_FALSE(ShowStatistics({}, document(source), {2000, 3000}, 44'100)) << "a range past the end";
    EXPECT_FALSE(ShowStatistics({}, document(source), {}, 0));
    EXPECT_EQ(loops, 0);
}

} // namespace
} // namespace quen::ui::tools
