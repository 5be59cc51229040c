// CPluginMgrLink with the real component, AudioPluginMgr.so: the filters it builds, and the
// filtered reader and writer it makes, reading and writing real files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "editor/audio/FilteredIO.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using audio::FilteredInput;
using audio::FilteredOutput;
using processing::CPluginMgrLink;

// The constructor, which runs before SetUp, points the shared registry setting at the folder
// holding FILEMGR_LIBRARY, so Init finds the manager there.
class LinkWithComponent : public RegistryFixture {
protected:
    LinkWithComponent()
    {
        const std::string folder = std::filesystem::path(FILEMGR_LIBRARY).parent_path().string();
        registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey, true)
            ->writeString("AudioPluginManager", folder);
    }
    void SetUp() override
    {
        // Texts the filtered streams show are collected in m_shown; TearDown clears the sink again
        // so it never outlives this fixture.
        audio::SetPluginMessageSink([this](const std::string& text) { m_shown.push_back(text); });
        const auto result = m_link.Init(m_files.path());
        ASSERT_TRUE(result.ok()) << result.detail;
        // Registers "qwf" with its default description as the program's own format.
        m_link.SetOwnFormat("qwf", CPluginMgrLink::DefaultText(processing::TextOwnFiles));
    }

    // frames × 4 bytes of interleaved 16-bit stereo; sample i is 10000 × sin(0.01 i).
    std::vector<std::uint8_t> signal(std::size_t frames)
    {
        std::vector<std::uint8_t> bytes(frames * 4);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const auto s = static_cast<std::int16_t>(10000 * std::sin(static_cast<double>(i) * 0.01));
            std::memcpy(bytes.data() + 2 * i, &s, 2);
        }
        return bytes;
    }

    void TearDown() override { audio::SetPluginMessageSink({}); }

    CPluginMgrLink m_link;
    TempFolder m_files;
    std::vector<std::string> m_shown;
    // 44100 Hz, 16 bits, 2 channels: 4 bytes per frame.
    const audio::WaveFormat m_cd = audio::WaveFormat::Pcm(44100, 16, 2);
};

TEST_F(LinkWithComponent, FiltersOfTheRealManager)
{
    EXPECT_EQ(m_link.OpenFilter().rfind("Все звуковые файлы (*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;", 0), 0u)
        << m_link.OpenFilter();
    EXPECT_NE(m_link.OpenFilter().find("|Все файлы (*.*)|*.*|WAV (Microsoft) (*.wav;*.wave)|*.wav;*.wave|"),
              std::string::npos);
    EXPECT_EQ(m_link.SaveFilter().rfind("WAV (Microsoft) (*.wav)|*.wav|AIFF (Apple) (*.aif;*.aiff)|", 0), 0u)
        << m_link.SaveFilter();
    // Nine save-filter positions; MP3 is at position 6 and the "opus" reader is item 4.
    EXPECT_EQ(m_link.OutputTable().size(), 9u);
    EXPECT_EQ(m_link.FindOutputByExtension("MP3"), 6);
    EXPECT_EQ(m_link.FindItemByExtension(true, "opus"), 4);
}

TEST_F(LinkWithComponent, WritesAndReadsThroughTheFilteredStreams)
{
    const auto pcm = signal(5000);
    // An upper-case extension, two known ones and one no writer lists, each written and then read
    // back.
    for (const std::string name : {"take.WAV", "take.flac", "take.xyz", "take.caf"}) {
        const std::string file = m_files / name;
        auto writer = m_link.CreateWriterForFile<FilteredOutput>(file, m_cd);
        ASSERT_TRUE(writer) << name;
        std::string error;
        ASSERT_TRUE(writer->OpenWrite(file, error)) << error;
        ASSERT_TRUE(writer->Write(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
        writer->Close();
        writer.reset();

        auto reader = m_link.CreateReader<FilteredInput>();
        ASSERT_TRUE(reader->OpenRead(file)) << name;
        EXPECT_EQ(reader->format.blockAlign, 4);
        // 5000 frames × 4 bytes = 20000.
        ASSERT_EQ(reader->GetSize(), 20000);
        std::vector<std::uint8_t> back(20000);
        ASSERT_TRUE(reader->Read(back.data(), 20000));
        EXPECT_EQ(back, pcm) << name;
        std::uint8_t one;
        EXPECT_FALSE(reader->Read(&one, 1)); // the loop ends at the end
        // Seeking a 16-bit stereo input to byte 4,000 positions the decoder at frame 1,000.
        ASSERT_TRUE(reader->Seek(4000));
        std::uint8_t frame[4];
        ASSERT_TRUE(reader->Read(frame, 4));
        // Frame 1000 starts at byte 4000 of the source signal.
        EXPECT_EQ(0, std::memcmp(frame, pcm.data() + 4000, 4));
        EXPECT_EQ(reader->GetClassName(), "FilteredInput");
        EXPECT_EQ(reader->GetFileName(), file);
        // No error text was shown along the way.
        EXPECT_TRUE(m_shown.empty());
    }
    // "take.xyz" went through the "wav" writer.
    auto check = m_link.CreateReader<FilteredInput>();
    ASSERT_TRUE(check->OpenRead(m_files / "take.xyz"));
    // The manager itself picks input item 0 for the file.
    EXPECT_EQ(m_link.Manager()->FindInputItem((m_files / "take.xyz").c_str()), 0);
}

TEST_F(LinkWithComponent, AFileNoPlugInDecodesShowsTheManagersText)
{
    // A plain text file that no plug-in decodes; OpenRead fails and shows the manager's own
    // explanation once.
    const std::string file = m_files / "notes.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("shopping list: bread, milk, a new sound card\n", f);
    std::fclose(f);
    auto reader = m_link.CreateReader<FilteredInput>();
    EXPECT_FALSE(reader->OpenRead(file));
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].find("not in an audio format"), std::string::npos) << m_shown[0];
}

TEST_F(LinkWithComponent, AWriteErrorUsesTheWritersTextOverMessage144)
{
    // The folder does not exist, so opening for writing fails.
    const std::string file = m_files / "missing-folder/take.wav";
    auto writer = m_link.CreateWriterForFile<FilteredOutput>(file, m_cd);
    ASSERT_TRUE(writer);
    std::string error;
    EXPECT_FALSE(writer->OpenWrite(file, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    // The error is the writer's own text, not message 144's template, which the next line shows.
    EXPECT_EQ(error.find("Произошла ошибка"), std::string::npos);
    EXPECT_EQ(CPluginMgrLink::DefaultText(144), "Произошла ошибка при записи в файл %s.");
}

} // namespace
} // namespace quen::test
