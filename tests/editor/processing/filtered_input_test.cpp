// The filtered reader against a decoder that misbehaves: it reports success and delivers
// nothing, or reports a format the editor cannot read.

#include <gtest/gtest.h>

#include "editor/audio/FilteredIO.h"

namespace quen::test {
namespace {

// One object that is the manager and its decoder at once; counts its references.
class MisbehavingDecoder : public apm::IPluginManager, public apm::IInputData, public apm::IFrameSeek,
                           public apm::IStreamControl {
public:
    // GetFormat hands this out. With 2 channels of 16 bits, the reader works out a blockAlign of
    // 4.
    apm::StreamFormat reported{44100, 16, 2};
    // This is a net count over all interfaces handed out. Each successful QueryInterface, AddRef
    // and OpenInput adds one, and each Release takes one away, so 0 afterwards means everything
    // was released.
    int references = 0;

    // One object serves all three interfaces, so every query the reader makes lands here. An
    // unknown iid adds no reference.
    apm::HResult QueryInterface(const apm::Guid& iid, void** result) override
    {
        if (iid == apm::IID_IInputData)
            *result = static_cast<apm::IInputData*>(this);
        else if (iid == apm::IID_IFrameSeek)
            *result = static_cast<apm::IFrameSeek*>(this);
        else if (iid == apm::IID_IStreamControl)
            *result = static_cast<apm::IStreamControl*>(this);
        else
            return apm::E_NoInterface;
        ++references;
        return apm::S_Ok;
    }
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++references); }
    std::uint32_t Release() override { return static_cast<std::uint32_t>(--references); }

    bool OpenInput(const char*, std::uint32_t, apm::IUnknown** stream, std::int32_t, std::uint32_t, std::uint32_t,
        apm::IPluginError**) override
    {
        // The object itself is handed out as the stream, holding one reference that the reader has
        // to release.
        ++references;
        *stream = static_cast<apm::IInputData*>(this);
        return true;
    }
    bool GetFormat(apm::StreamFormat* format) override
    {
        *format = reported;
        return true;
    }
    // 4000 bytes is 1000 frames of 4 bytes each, which matches TotalFrames.
    std::int64_t TotalBytes() override { return 4000; }
    bool Read(void*, std::uint32_t, std::uint32_t* delivered) override
    {
        *delivered = 0;
        return true; // success with nothing: a loop that trusts it never ends
    }
    // Seeking and stream control always succeed, so only Read and GetFormat decide the outcome.
    bool SeekFrame(std::int64_t, std::uint32_t) override { return true; }
    std::int64_t FramePosition() override { return 0; }
    bool Start(std::uint32_t) override { return true; }
    bool Stop(std::uint32_t) override { return true; }
    bool IsStarted() override { return true; }

    // The rest of the manager is not used by the reader.
    bool SetPluginFolder(const char*) override { return false; }
    std::int32_t LoadPlugins() override { return 0; }
    const char* PluginFolder() override { return ""; }
    void Close() override {}
    std::uint32_t Version() override { return 0; }
    bool SaveSettings() override { return false; }
    bool LoadSettings() override { return false; }
    std::int32_t FindInputItem(const char*) override { return -1; }
    const char* SettingsKey() override { return ""; }
    void SetWindowHost(apm::IOptionsWindowHost*) override {}
    bool CreateOutput(apm::IOutputCaps*, apm::IUnknown**, apm::StreamFormat*, std::uint32_t) override { return false; }
    std::int64_t TotalFrames() override { return 1000; }
    std::int32_t ItemIndex() override { return 0; }
    const char* Description() override { return ""; }
};

TEST(FilteredInput, SuccessWithNothingDeliveredEndsTheRead)
{
    MisbehavingDecoder decoder;
    {
        audio::FilteredInput input(&decoder);
        ASSERT_TRUE(input.OpenRead("/any/file.wav"));
        // 2 channels of 16 bits give 4 bytes per frame.
        EXPECT_EQ(input.format.blockAlign, 4);
        EXPECT_EQ(input.GetSize(), 4000);
        std::uint8_t buffer[16];
        // Read returns false instead of looping when a successful call delivers nothing.
        EXPECT_FALSE(input.Read(buffer, sizeof buffer));
        // Writing is refused on an input opened for reading.
        EXPECT_FALSE(input.Write(buffer, 4));
    }
    EXPECT_EQ(decoder.references, 0) << "every interface the reader held is released";
}

TEST(FilteredInput, AFormatTheEditorCannotReadIsRefused)
{
    // 12 bits is not a whole number of bytes, and 0 channels or 0 bits give no frame size.
    // OpenRead refuses every one of these, and 64 bits as well.
    const apm::StreamFormat unusable[] = {{44100, 12, 2}, {44100, 16, 0}, {44100, 64, 2}, {44100, 0, 1}};
    for (const auto& format : unusable) {
        MisbehavingDecoder decoder;
        decoder.reported = format;
        {
            audio::FilteredInput input(&decoder);
            EXPECT_FALSE(input.OpenRead("/any/file.wav")) << format.bitsPerSample << " bits, " << format.channels;
        }
        // A refused open still releases every interface the reader took.
        EXPECT_EQ(decoder.references, 0);
    }
}

} // namespace
} // namespace quen::test
