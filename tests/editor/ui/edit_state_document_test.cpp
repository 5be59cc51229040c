// The document the view reads from an edit state: columns from the pieces' sources' peaks,
// pieces with effects from their rendered frames, samples through the renderer, and the
// splice points between pieces with their cross-fades.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "editor/audio/Renderer.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/ViewGeometry.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::view {
namespace {

using audio::CEditState;
using audio::CPiece;

// An effect of the test's own that inverts the samples in place (methods 128, 140-142).
std::int32_t InvertCall(CcComponentRef*, std::int32_t method, void* data, std::int32_t size)
{
    switch (method) {
    case QP_LENGTH_RATIO: {
        const double ratio = 1.0;
        std::memcpy(data, &ratio, sizeof ratio);
        return CC_OK;
    }
    case QP_SET_SECTION_LENGTH:
    case QP_RESET:
        return CC_OK;
    case QP_PROCESS: {
        QpProcessData block;
        if (size != sizeof block)
            return CC_WRONG_SIZE;
        std::memcpy(&block, data, sizeof block);
        for (std::int32_t i = 0; i < block.frames * 2; ++i)
            block.output[i] = -block.input[i];
        return CC_OK;
    }
    default:
        return CC_UNKNOWN_METHOD;
    }
}

std::shared_ptr<audio::CEffectInstance> MakeInvert()
{
    static int object = 0;
    return audio::CEffectInstance::Create(processing::ComponentHolder(CcComponentRef{&object, {}, &InvertCall, nullptr}));
}

// Source b is the sweep lifted by 2, so a column read from the wrong source shows it.
float lifted(std::int64_t frame, int channel)
{
    return 2.0f + test::sweep(frame, channel);
}

class EditStateDocumentTest : public ::testing::Test {
protected:
    EditStateDocumentTest()
    {
        CEditState state;
        state.AddSource(a);
        state.AddSource(b);
        state.pieces.emplace_back(a.get(), audio::FrameRange{100'000, 400'000});
        state.pieces.emplace_back(b.get(), audio::FrameRange{0, 250'000});
        state.pieces.emplace_back(a.get(), audio::FrameRange{600'000, 900'000});
        document = std::make_unique<EditStateDocument>(std::move(state));
    }

    // The exact extremes of every column, from the whole document rendered.
    void ExpectColumnsMatchTheRender(const std::vector<FramePos>& bounds, bool exact)
    {
        const auto rendered = audio::RenderRange(document->State(), {0, document->Length()}, 4096);
        std::vector<float> values;
        document->ColumnExtremes(bounds, values);
        ASSERT_EQ(values.size(), (bounds.size() - 1) * 4);
        const std::int64_t perColumn = (bounds.back() - bounds.front()) / static_cast<std::int64_t>(bounds.size() - 1);
        const std::int64_t slack = exact ? 0 : perColumn / 4 + 256;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
            for (int c = 0; c < 2; ++c) {
                const auto extremes = [&](std::int64_t from, std::int64_t to) {
                    from = std::max<std::int64_t>(from, 0);
                    to = std::min<std::int64_t>(to, document->Length());
                    float lo = 1e9f, hi = -1e9f;
                    for (std::int64_t f = from; f < to; ++f) {
                        lo = std::min(lo, rendered[static_cast<std::size_t>(f * 2 + c)]);
                        hi = std::max(hi, rendered[static_cast<std::size_t>(f * 2 + c)]);
                    }
                    return std::pair{lo, hi};
                };
                const auto inside = extremes(bounds[k], bounds[k + 1]);
                const auto wide = extremes(bounds[k] - slack, bounds[k + 1] + slack);
                const float lo = values[(k * 2 + c) * 2];
                const float hi = values[(k * 2 + c) * 2 + 1];
                ASSERT_LE(lo, inside.first) << "column " << k << " channel " << c;
                ASSERT_GE(hi, inside.second) << "column " << k << " channel " << c;
                ASSERT_GE(lo, wide.first) << "column " << k << " channel " << c;
                ASSERT_LE(hi, wide.second) << "column " << k << " channel " << c;
            }
    }

    std::shared_ptr<test::FakeStream> a = std::make_shared<test::FakeStream>(1'000'000, 2, test::sweep);
    std::shared_ptr<test::FakeStream> b = std::make_shared<test::FakeStream>(300'000, 2, lifted);
    std::unique_ptr<EditStateDocument> document;
};

std::vector<FramePos> Columns(FrameRange view, int width)
{
    ViewGeometry g;
    g.SetDocumentLength(850'000);
    g.SetDataArea(0, width - 1);
    g.SetView(view);
    std::vector<FramePos> bounds;
    for (int x = g.Left(); x <= g.Right() + 1; ++x)
        bounds.push_back(g.ColumnStart(x));
    return bounds;
}

TEST_F(EditStateDocumentTest, ColumnsFollowThePiecesAtEveryZoom)
{
    EXPECT_EQ(document->Length(), 850'000);
    EXPECT_EQ(document->Channels(), 2);
    // The whole document and a view across both splices read peaks; a narrow view across
    // the second splice reads rendered samples.
    ExpectColumnsMatchTheRender(Columns({0, 850'000}, 300), false);
    ExpectColumnsMatchTheRender(Columns({250'000, 600'000}, 173), false);
    ExpectColumnsMatchTheRender(Columns({549'000, 551'500}, 200), true);
    a->samplesRead = b->samplesRead = 0;
    std::vector<float> values;
    document->ColumnExtremes(Columns({0, 850'000}, 300), values);
    EXPECT_EQ(a->samplesRead + b->samplesRead, 0) << "wide columns come from the peaks";

    // A piece with effects is rendered for its columns: inverted, its extremes change places.
    auto invert = MakeInvert();
    document->State().ApplyEffect({300'000, 550'000}, invert);
    ASSERT_EQ(document->State().pieces.size(), 3u);
    ExpectColumnsMatchTheRender(Columns({0, 850'000}, 300), false);
}

TEST_F(EditStateDocumentTest, SamplesComeThroughTheRendererAndZerosOutside)
{
    document->State().ApplyEffect({290'000, 310'000}, MakeInvert());
    std::vector<float> samples;
    ASSERT_TRUE(document->ReadSamples({289'990, 300'010}, samples));
    EXPECT_EQ(samples, audio::RenderRange(document->State(), {289'990, 300'010}, 512));
    EXPECT_EQ(samples[0], test::sweep(389'990, 0));
    EXPECT_EQ(samples[20], -test::sweep(390'000, 0));
    EXPECT_EQ(samples[20'023], -lifted(1, 1)) << "the second piece starts at its source's frame 0";

    ASSERT_TRUE(document->ReadSamples({849'998, 850'002}, samples));
    EXPECT_EQ(samples[7], 0.0f) << "past the end";
}

TEST_F(EditStateDocumentTest, SpliceMarksAreThePieceBoundariesWithTheirCrossFades)
{
    ASSERT_EQ(document->State().SetCrossFade(0, 400), 400);
    using Marks = std::vector<SpliceMark>;
    EXPECT_EQ(document->SpliceMarks({0, 850'000}), (Marks{{300'000, 400}, {550'000, 0}}));
    EXPECT_EQ(document->SpliceMarks({300'000, 549'999}), (Marks{{300'000, 400}}));
    EXPECT_EQ(document->SpliceMarks({300'001, 549'999}), Marks{});
    EXPECT_EQ(document->SpliceMarks({550'000, 550'000}), (Marks{{550'000, 0}}));
}

} // namespace
} // namespace quen::ui::view
