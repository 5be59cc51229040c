#include <gtest/gtest.h>

#include <memory>

#include "editor/ui/view/ViewDocument.h"
#include "editor/ui/view/ViewGeometry.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::view {
namespace {

// The true extremes of frames [from, to) of one channel.
std::pair<float, float> truth(std::int64_t from, std::int64_t to, int channel, std::int64_t length)
{
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, length);
    float lo = 1e9f;
    float hi = -1e9f;
    for (std::int64_t f = from; f < to; ++f) {
        lo = std::min(lo, test::sweep(f, channel));
        hi = std::max(hi, test::sweep(f, channel));
    }
    return {lo, hi};
}

std::vector<FramePos> columns(const ViewGeometry& g)
{
    std::vector<FramePos> bounds;
    for (int x = g.Left(); x <= g.Right() + 1; ++x)
        bounds.push_back(g.ColumnStart(x));
    return bounds;
}

TEST(SourceDocument, ColumnExtremesMatchTheSamplesAtEveryZoom)
{
    const FramePos length = 6'000'000;
    auto stream = std::make_shared<test::FakeStream>(length, 2, test::sweep);
    SourceDocument document(stream);
    ViewGeometry g;
    g.SetDocumentLength(length);
    g.SetDataArea(0, 199);
    // Widths from 60 frames per column (samples) to the whole document (summary levels).
    for (FramePos width : {12'000, 100'000, 1'000'000, length}) {
        g.SetView({length - width, length});
        const auto bounds = columns(g);
        std::vector<float> values;
        document.ColumnExtremes(bounds, values);
        ASSERT_EQ(values.size(), (bounds.size() - 1) * 4);
        const std::int64_t perColumn = width / 200;
        // Peak blocks may reach a little beyond a column's own frames, never further than a
        // quarter column plus a block.
        const std::int64_t slack = perColumn >= 256 ? perColumn / 4 + 256 : 0;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
            for (int c = 0; c < 2; ++c) {
                const auto exact = truth(bounds[k], bounds[k + 1], c, length);
                const auto wide = truth(bounds[k] - slack, bounds[k + 1] + slack, c, length);
                const float lo = values[(k * 2 + c) * 2];
                const float hi = values[(k * 2 + c) * 2 + 1];
                ASSERT_LE(lo, exact.first) << width << " column " << k;
                ASSERT_GE(hi, exact.second) << width << " column " << k;
                ASSERT_GE(lo, wide.first) << width << " column " << k;
                ASSERT_LE(hi, wide.second) << width << " column " << k;
            }
    }
}

TEST(SourceDocument, APaintReadsNoMoreForALongerDocument)
{
    // After the summary is built once, what a paint of 1600 columns reads does not depend
    // on the length of the recording.
    std::int64_t reads[2] = {};
    const FramePos lengths[2] = {2'000'000, 100'000'000};
    for (int i = 0; i < 2; ++i) {
        auto stream = std::make_shared<test::FakeStream>(lengths[i], 2, [](std::int64_t, int) { return 0.5f; });
        SourceDocument document(stream);
        ViewGeometry g;
        g.SetDocumentLength(lengths[i]);
        g.SetDataArea(0, 1599);
        std::vector<float> values;
        document.ColumnExtremes(columns(g), values); // builds the summary
        stream->peakEntriesRead = 0;
        stream->samplesRead = 0;
        for (FramePos width : {lengths[i], 1'000'000, 200'000, 20'000}) {
            g.SetView({lengths[i] / 3, lengths[i] / 3 + width});
            document.ColumnExtremes(columns(g), values);
        }
        reads[i] = stream->peakEntriesRead + stream->samplesRead;
    }
    EXPECT_LE(reads[1], reads[0]);
}

TEST(SourceDocument, SamplesOfAShortRangeAndZerosOutside)
{
    auto stream = std::make_shared<test::FakeStream>(1000, 2, test::sweep);
    SourceDocument document(stream);
    std::vector<float> out;
    ASSERT_TRUE(document.ReadSamples({998, 1002}, out));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0], test::sweep(998, 0));
    EXPECT_EQ(out[3], test::sweep(999, 1));
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(document.Length(), 1000);
    EXPECT_EQ(document.Channels(), 2);
}

} // namespace
} // namespace quen::ui::view
