// Writing a document as PCM: pieces copied as stored and rendered pieces side by side give
// what rendering the whole document gives, stored samples stay exact (−32768 included), and
// a writer that refuses a block or a stop ends the task.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/audio/BaseIO.h"
#include "editor/audio/DocumentWriter.h"
#include "editor/audio/PCMAudio.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/EditTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using audio::CDocumentWriteTask;
using audio::FrameRange;
using Outcome = platform::ProgressTask::Outcome;

// Collects what is written; refuses the write numbered failAt (from 1) and every later one.
class Sink final : public audio::BaseIO {
public:
    // Only Write is usable: seek and read refuse, and the size is what has been collected so far.
    std::int32_t GetSize() override { return static_cast<std::int32_t>(bytes.size()); }
    bool Seek(std::int32_t) override { return false; }
    bool Read(void*, std::uint32_t) override { return false; }
    bool Write(const void* data, std::uint32_t count) override
    {
        // The count rises before the check, so with failAt 2 the first block is kept, the second
        // is refused and writes ends at 2. The default of 2³⁰ is never reached in these tests.
        if (++writes >= failAt)
            return false;
        const auto* in = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), in, in + count);
        return true;
    }
    std::string GetClassName() const override { return "Sink"; }

    Bytes bytes;
    int writes = 0;
    int failAt = 1 << 30;
};

class DocumentWriterTest : public testing::Test {
protected:
    // A 16-bit stereo source of frames samples made by value(i).
    std::shared_ptr<audio::CPCMAudio> source(int frames, std::int16_t (*value)(int))
    {
        Bytes pcm;
        for (int i = 0; i < frames * 2; ++i)
            put16(pcm, value(i));
        const std::string path = m_files.path() + "/source" + std::to_string(++m_count) + ".raw";
        writeAll(path, pcm);
        auto io = audio::FileIO::Open(path, platform::File::Read, 0);
        io->format = m_format;
        audio::SourceServices services;
        services.peakFolder = m_files.path() + "/";
        services.tempFolder = m_files.path() + "/";
        auto made = audio::CPCMAudio::Create(services);
        EXPECT_TRUE(made->Attach(std::move(io)));
        return made;
    }
    // The task takes its state by move, so it gets a copy that shares the sources and pieces, and
    // the caller's state stays usable for further runs.
    Outcome write(audio::CEditState& state, Sink& sink)
    {
        audio::CEditState copy;
        copy.format = state.format;
        for (const auto& s : state.sources)
            copy.AddSource(s);
        copy.pieces = state.pieces;
        CDocumentWriteTask writer(std::move(copy), sink, m_format);
        return writer.run();
    }

    const audio::WaveFormat m_format = audio::WaveFormat::Pcm(44100, 16, 2);
    TempFolder m_files;
    int m_count = 0;
};

std::int16_t ramp(int i)
{
    // (i × 37) mod 60000 − 30000 stays in −30000..29999; for example, i = 1000 gives 37000 − 30000
    // = 7000.
    return static_cast<std::int16_t>((i * 37) % 60000 - 30000);
}
std::int16_t extremes(int i)
{
    // Odd samples are −32768 and even ones are 32767, so the extreme values of 16-bit samples both
    // reach the writer.
    return static_cast<std::int16_t>(i % 2 ? -32768 : 32767);
}

TEST_F(DocumentWriterTest, CopiedAndRenderedPiecesTogetherGiveTheRenderedDocument)
{
    audio::CEditState state;
    state.format = m_format;
    const auto a = source(40000, ramp);
    const auto b = source(30000, ramp);
    const auto stair = std::make_shared<StairSource>(1, 5000, 2);
    state.AddSource(a);
    state.AddSource(b);
    state.AddSource(stair);
    // Copied, copied, rendered (a cross-fade runs into it), rendered (not stored PCM),
    // copied: runs longer than one block, and shorter ones.
    state.pieces.emplace_back(a.get(), FrameRange{0, 20000});
    state.pieces.emplace_back(b.get(), FrameRange{100, 10100});
    state.pieces.emplace_back(a.get(), FrameRange{30000, 39000});
    state.pieces.emplace_back(stair.get(), FrameRange{0, 5000});
    state.pieces.emplace_back(b.get(), FrameRange{20000, 30000});
    // Crosses piece 1 into piece 2 for 500 frames, so piece 2 cannot be copied as stored.
    ASSERT_EQ(state.SetCrossFade(1, 500), 500);
    // The reference renders the whole document in 4096-frame blocks and converts it to 16-bit
    // bytes; the writer must match it byte for byte.
    const std::vector<float> rendered = renderAll(state, 4096);
    Bytes expected(rendered.size() * 2);
    ASSERT_TRUE(audio::SampleConverter::ConvertPlain(expected.data(), rendered.data(), rendered.size(), 16));

    Sink sink;
    EXPECT_EQ(write(state, sink), Outcome::Completed);
    EXPECT_EQ(sink.bytes.size(), expected.size());
    EXPECT_TRUE(sink.bytes == expected);
}

TEST_F(DocumentWriterTest, StoredSamplesAreWrittenExactly)
{
    audio::CEditState state;
    state.format = m_format;
    const auto a = source(3000, extremes);
    state.AddSource(a);
    state.pieces.emplace_back(a.get(), FrameRange{0, 3000});
    Sink sink;
    EXPECT_EQ(write(state, sink), Outcome::Completed);
    // The first source made in a fixture is written as source1.raw, so its raw bytes are the exact
    // expectation.
    EXPECT_TRUE(sink.bytes == readAll(m_files.path() + "/source1.raw"));
}

TEST_F(DocumentWriterTest, ARefusedWriteOrAStopEndsTheTask)
{
    audio::CEditState state;
    state.format = m_format;
    const auto a = source(50000, ramp);
    state.AddSource(a);
    state.pieces.emplace_back(a.get(), FrameRange{0, 50000});
    // Refusing the first, second or fourth block must each end the task at that block, so writes
    // equals failAt.
    for (int failAt : {1, 2, 4}) {
        Sink sink;
        sink.failAt = failAt;
        EXPECT_EQ(write(state, sink), Outcome::Failed) << failAt;
        EXPECT_EQ(sink.writes, failAt) << "nothing is written after a refused block";
    }
    audio::CEditState copy;
    copy.format = state.format;
    copy.AddSource(a);
    copy.pieces = state.pieces;
    Sink sink;
    CDocumentWriteTask task(std::move(copy), sink, m_format);
    // A stop requested before the run gives Cancelled and writes nothing.
    task.requestCancel();
    EXPECT_EQ(task.run(), Outcome::Cancelled);
    EXPECT_TRUE(sink.bytes.empty());
}

} // namespace
} // namespace quen::test
