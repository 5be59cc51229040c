// The view's host object reads the selection as the renderer gives it: plain pieces straight
// from their stored samples, pieces with effects and cross-fades rendered, in any order of
// reads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentRef.h"
#include "editor/processing/ViewHost.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using audio::FrameRange;

// An effect of the test's own that inverts stereo samples.
std::int32_t invertCall(CcComponentRef*, std::int32_t method, void* data, std::int32_t size)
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

class ViewHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 16-bit stereo, every value different, both full-scale ends included.
        Bytes pcm;
        for (int i = 0; i < kFrames * 2; ++i)
            put16(pcm, static_cast<std::int16_t>(i == 7 ? -32768 : i == 9 ? 32767 : (i * 37) % 60000 - 30000));
        const std::string path = m_files.path() + "/source.raw";
        writeAll(path, pcm);
        auto io = audio::FileIO::Open(path, platform::File::Read, 0);
        io->format = audio::WaveFormat::Pcm(44100, 16, 2);
        audio::SourceServices services;
        services.peakFolder = m_files.path() + "/";
        services.tempFolder = m_files.path() + "/";
        m_source = audio::CPCMAudio::Create(services);
        ASSERT_TRUE(m_source->Attach(std::move(io)));
    }

    // Plain [0, 1000), inverted [1000, 2000), plain [2000, 2900) whose last 100 source frames
    // cross-fade into the plain piece after it [2900, 3900), and a plain piece [3900, 4100).
    audio::CEditState document()
    {
        audio::CEditState state;
        state.format = audio::WaveFormat::Pcm(44100, 16, 2);
        state.AddSource(m_source);
        state.pieces.emplace_back(m_source.get(), FrameRange{0, 1000});
        state.pieces.emplace_back(m_source.get(), FrameRange{500, 1500});
        state.pieces.emplace_back(m_source.get(), FrameRange{1000, 2000});
        state.pieces.back().tailTrim = 100;
        state.pieces.emplace_back(m_source.get(), FrameRange{2000, 3000});
        state.pieces.emplace_back(m_source.get(), FrameRange{100, 300});
        static int object = 0;
        state.ApplyEffect({1000, 2000}, audio::CEffectInstance::Create(processing::ComponentHolder(
                                            CcComponentRef{&object, {}, &invertCall, nullptr})));
        return state;
    }

    std::vector<float> rendered(FrameRange range)
    {
        const audio::CEditState state = document();
        audio::CRenderer renderer(state);
        EXPECT_TRUE(renderer.Begin(range, 777));
        std::vector<float> out(static_cast<std::size_t>(range.Length()) * 2);
        for (std::size_t at = 0; at < out.size();) {
            const std::int32_t frames = renderer.Next(out.data() + at, 777);
            EXPECT_GT(frames, 0);
            if (frames <= 0)
                break;
            at += static_cast<std::size_t>(frames) * 2;
        }
        return out;
    }

    static constexpr int kFrames = 3000;
    TempFolder m_files;
    std::shared_ptr<audio::CPCMAudio> m_source;
};

TEST_F(ViewHostTest, ReadsTheSelectionAsTheRendererGivesIt)
{
    struct Case {
        FrameRange selection;
        std::vector<std::int32_t> reads; // lengths of consecutive reads
    } cases[] = {
        {{0, 4100}, {4100}},               // the whole document in one read
        {{100, 900}, {300, 1, 499}},       // inside a plain piece, reads of odd sizes
        {{900, 3100}, {1000, 1000, 200}},  // into the effect, through the cross-fade
        {{3800, 4300}, {250, 250}},        // past the document's end: zeros
    };
    for (const auto& c : cases) {
        processing::CViewHost host(document(), c.selection);
        const std::vector<float> expected = rendered(c.selection);
        std::vector<float> got(expected.size(), 99.0f);
        std::int32_t at = 0;
        for (const std::int32_t frames : c.reads) {
            ASSERT_EQ(host.Read(at, frames, got.data() + static_cast<std::size_t>(at) * 2), frames) << c.selection.start;
            at += frames;
        }
        EXPECT_EQ(got, expected) << "selection from " << c.selection.start;
    }
}

TEST_F(ViewHostTest, ReadsAnywhereAndStopsAtTheSelectionsEnd)
{
    const FrameRange selection{500, 3500};
    processing::CViewHost host(document(), selection);
    const std::vector<float> expected = rendered(selection);
    std::vector<float> block(2 * 3000);
    // Backwards through the selection, then a read running over its end.
    for (std::int32_t at : {2400, 1200, 0}) {
        ASSERT_EQ(host.Read(at, 600, block.data()), 600);
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + 1200, expected.begin() + at * 2)) << at;
    }
    ASSERT_EQ(host.Read(2800, 1000, block.data()), 200);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 400, expected.begin() + 2800 * 2));
    EXPECT_EQ(host.Read(3001, 10, block.data()), -1);
    EXPECT_EQ(host.Read(3000, 10, block.data()), 0);
}

} // namespace
} // namespace quen::test
