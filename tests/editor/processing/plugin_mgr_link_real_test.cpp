// CPluginMgrLink with the real component, AudioPluginMgr.so: the filters it builds, and a
// reader and a writer that follow the filtered reader and writer call by call (stand-ins for FilteredInput and
// FilteredOutput, which live in editor/audio) reading and writing real files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "editor/processing/PluginMgrLink.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using processing::CPluginMgrLink;
using processing::SetupResult;

template <typename T>
T* query(apm::IUnknown* object, const apm::Guid& iid)
{
    void* result = nullptr;
    return object && object->QueryInterface(iid, &result) == apm::S_Ok ? static_cast<T*>(result) : nullptr;
}

template <typename T>
void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// FilteredInput, step by step.
class SpecReader {
public:
    explicit SpecReader(apm::IPluginManager* manager) : m_manager(manager) {}
    ~SpecReader()
    {
        if (m_control)
            m_control->Stop(0);
        release(m_info);
        release(m_seeker);
        release(m_control);
        release(m_filter);
    }
    bool OpenRead(const std::string& fileName)
    {
        apm::IPluginError* error = nullptr;
        if (!m_manager->OpenInput(fileName.c_str(), 0, &m_filter, -1, 4096, 0, &error)) {
            shownMessages.emplace_back(error ? error->Text() : "");
            release(error);
            return false;
        }
        if (auto* info = query<apm::IPluginError>(m_filter, apm::IID_IPluginError)) {
            if (auto* message = query<apm::IPluginMessage>(info, apm::IID_IPluginMessage)) {
                if (!message->IsClear())
                    shownMessages.emplace_back(message->Text());
                message->Release();
            }
            info->Release();
        }
        m_info = query<apm::IInputData>(m_filter, apm::IID_IInputData);
        m_seeker = query<apm::IFrameSeek>(m_filter, apm::IID_IFrameSeek);
        m_control = query<apm::IStreamControl>(m_filter, apm::IID_IStreamControl);
        if (!m_info || !m_seeker || !m_control || !m_control->Start(0))
            return false;
        apm::StreamFormat f{};
        m_info->GetFormat(&f);
        format = {1, static_cast<std::uint16_t>(f.channels), f.samplesPerSec, 0,
                  static_cast<std::uint16_t>(f.channels * f.bitsPerSample / 8),
                  static_cast<std::uint16_t>(f.bitsPerSample), 0};
        format.avgBytesPerSec = f.samplesPerSec * format.blockAlign;
        return true;
    }
    std::int32_t GetSize() { return static_cast<std::int32_t>(m_info->TotalBytes()); }
    void Seek(std::int32_t p) { m_seeker->SeekFrame(p / format.blockAlign, apm::Seek_Begin); }
    bool Read(void* buffer, std::uint32_t n)
    {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint32_t done = 0;
        while (done < n) {
            std::uint32_t got = 0;
            if (!m_info->Read(out + done, n - done, &got))
                return false;
            done += got;
        }
        return true;
    }
    std::int64_t framePosition() { return m_seeker->FramePosition(); }

    apm::WaveFormatRecord format{};
    std::vector<std::string> shownMessages;

private:
    apm::IPluginManager* m_manager;
    apm::IUnknown* m_filter = nullptr;
    apm::IInputData* m_info = nullptr;
    apm::IFrameSeek* m_seeker = nullptr;
    apm::IStreamControl* m_control = nullptr;
};

// FilteredOutput, step by step.
class SpecWriter {
public:
    SpecWriter(apm::IPluginManager* manager, int typeId, const apm::WaveFormatRecord& target) : format(target)
    {
        m_target = {target.samplesPerSec, target.bitsPerSample, target.channels};
        auto* list = query<apm::IPluginList>(manager, apm::IID_IPluginList);
        apm::IPluginItem* item = nullptr;
        list->GetItem(typeId, &item);
        m_encoder = query<apm::IOutputCaps>(item, apm::IID_IOutputCaps);
        manager->CreateOutput(m_encoder, &m_filter, &m_target, 0);
        m_writer = query<apm::IDataWriter>(m_filter, apm::IID_IDataWriter);
        m_seeker = query<apm::IFrameSeek>(m_filter, apm::IID_IFrameSeek);
        release(item);
        release(list);
    }
    ~SpecWriter()
    {
        Close();
        release(m_writer);
        release(m_seeker);
        release(m_control);
        release(m_filter);
        release(m_encoder);
    }
    bool OpenWrite(const std::string& fileName, std::string& errorText)
    {
        char text[1024];
        std::snprintf(text, sizeof text, CPluginMgrLink::DefaultText(processing::TextWriteError).c_str(),
                      fileName.c_str());
        errorText = text;
        auto* file = query<apm::IOutputFile>(m_filter, apm::IID_IOutputFile);
        const bool created = file && file->CreateFile(fileName.c_str());
        release(file);
        if (created)
            m_control = query<apm::IStreamControl>(m_filter, apm::IID_IStreamControl);
        if (auto* message = query<apm::IPluginMessage>(static_cast<apm::ICapsState*>(m_encoder),
                                                       apm::IID_IPluginMessage)) {
            if (!message->IsClear())
                errorText = message->Text();
            message->Release();
        }
        m_opened = m_control && m_control->Start(0);
        return m_opened;
    }
    bool Write(const void* data, std::uint32_t n) { return m_writer->Write(data, n); }
    void Close()
    {
        if (m_opened)
            m_control->Stop(0);
        m_opened = false;
    }

    apm::WaveFormatRecord format;

private:
    apm::StreamFormat m_target{};
    apm::IOutputCaps* m_encoder = nullptr;
    apm::IUnknown* m_filter = nullptr;
    apm::IDataWriter* m_writer = nullptr;
    apm::IFrameSeek* m_seeker = nullptr;
    apm::IStreamControl* m_control = nullptr;
    bool m_opened = false;
};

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
        const auto result = m_link.Init(m_files.path());
        ASSERT_TRUE(result.ok()) << result.detail;
        m_link.SetOwnFormat("qwf", CPluginMgrLink::DefaultText(processing::TextOwnFiles));
    }

    std::vector<std::uint8_t> signal(std::size_t frames)
    {
        std::vector<std::uint8_t> bytes(frames * 4);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const auto s = static_cast<std::int16_t>(10000 * std::sin(static_cast<double>(i) * 0.01));
            std::memcpy(bytes.data() + 2 * i, &s, 2);
        }
        return bytes;
    }

    CPluginMgrLink m_link;
    TempFolder m_files;
    const apm::WaveFormatRecord m_cd{1, 2, 44100, 176400, 4, 16, 0};
};

TEST_F(LinkWithComponent, FiltersOfTheRealManager)
{
    EXPECT_EQ(m_link.OpenFilter().rfind("Все звуковые файлы (*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;", 0), 0u)
        << m_link.OpenFilter();
    EXPECT_NE(m_link.OpenFilter().find("|Все файлы (*.*)|*.*|WAV (Microsoft) (*.wav;*.wave)|*.wav;*.wave|"),
              std::string::npos);
    EXPECT_EQ(m_link.SaveFilter().rfind("WAV (Microsoft) (*.wav)|*.wav|AIFF (Apple) (*.aif;*.aiff)|", 0), 0u)
        << m_link.SaveFilter();
    EXPECT_EQ(m_link.OutputTable().size(), 9u);
    EXPECT_EQ(m_link.FindOutputByExtension("MP3"), 6);
    EXPECT_EQ(m_link.FindItemByExtension(true, "opus"), 4);
    EXPECT_EQ(m_link.ShowSetup(), SetupResult::NotAvailable);
}

TEST_F(LinkWithComponent, WritesAndReadsThroughTheSpecifiedCalls)
{
    const auto pcm = signal(5000);
    for (const std::string name : {"take.WAV", "take.flac", "take.xyz", "take.caf"}) {
        const std::string file = m_files / name;
        auto writer = m_link.CreateWriterForFile<SpecWriter>(file, m_cd);
        ASSERT_TRUE(writer) << name;
        std::string error;
        ASSERT_TRUE(writer->OpenWrite(file, error)) << error;
        ASSERT_TRUE(writer->Write(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
        writer->Close();
        writer.reset();

        auto reader = m_link.CreateReader<SpecReader>();
        ASSERT_TRUE(reader->OpenRead(file)) << name;
        EXPECT_EQ(reader->format.blockAlign, 4);
        ASSERT_EQ(reader->GetSize(), 20000);
        std::vector<std::uint8_t> back(20000);
        ASSERT_TRUE(reader->Read(back.data(), 20000));
        EXPECT_EQ(back, pcm) << name;
        std::uint8_t one;
        EXPECT_FALSE(reader->Read(&one, 1)); // the loop ends at the end
        // Seeking a 16-bit stereo input to byte 4,000 positions the decoder at frame 1,000.
        reader->Seek(4000);
        EXPECT_EQ(reader->framePosition(), 1000);
        std::uint8_t frame[4];
        ASSERT_TRUE(reader->Read(frame, 4));
        EXPECT_EQ(0, std::memcmp(frame, pcm.data() + 4000, 4));
        EXPECT_TRUE(reader->shownMessages.empty());
    }
    // "take.xyz" went through the "wav" writer.
    auto check = m_link.CreateReader<SpecReader>();
    ASSERT_TRUE(check->OpenRead(m_files / "take.xyz"));
    EXPECT_EQ(m_link.Manager()->FindInputItem((m_files / "take.xyz").c_str()), 0);
}

TEST_F(LinkWithComponent, AFileNoPlugInDecodesShowsTheManagersText)
{
    const std::string file = m_files / "notes.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("shopping list: bread, milk, a new sound card\n", f);
    std::fclose(f);
    auto reader = m_link.CreateReader<SpecReader>();
    EXPECT_FALSE(reader->OpenRead(file));
    ASSERT_EQ(reader->shownMessages.size(), 1u);
    EXPECT_NE(reader->shownMessages[0].find("not in an audio format"), std::string::npos) << reader->shownMessages[0];
}

TEST_F(LinkWithComponent, AWriteErrorUsesTheWritersTextOverMessage144)
{
    const std::string file = m_files / "missing-folder/take.wav";
    auto writer = m_link.CreateWriterForFile<SpecWriter>(file, m_cd);
    ASSERT_TRUE(writer);
    std::string error;
    EXPECT_FALSE(writer->OpenWrite(file, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_EQ(error.find("Произошла ошибка"), std::string::npos);
    EXPECT_EQ(CPluginMgrLink::DefaultText(144), "Произошла ошибка при записи в файл %s.");
}

} // namespace
} // namespace quen::test
