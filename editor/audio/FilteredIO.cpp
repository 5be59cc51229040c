#include "editor/audio/FilteredIO.h"

#include <atomic>

#include <cstdio>
#include <mutex>

#include "platform/base/FileSystem.h"

namespace quen::audio {

namespace {

std::mutex g_sinkMutex;
PluginMessageSink& sink()
{
    static PluginMessageSink instance; // process-wide: set once by the editor at start
    return instance;
}

void showPluginMessage(const std::string& text)
{
    PluginMessageSink current;
    {
        std::lock_guard lock(g_sinkMutex);
        current = sink();
    }
    if (current)
        current(text);
    else
        std::fprintf(stderr, "Quen Wave Editor: %s\n", text.c_str());
}

std::string formatted(const std::string& format, const std::string& argument)
{
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

void SetPluginMessageSink(PluginMessageSink newSink)
{
    std::lock_guard lock(g_sinkMutex);
    sink() = std::move(newSink);
}

// ---- FilteredInput -------------------------------------------------------------------------

FilteredInput::FilteredInput(apm::IPluginManager* manager) : manager(manager) {}

FilteredInput::~FilteredInput()
{
    CloseDecoder();
    if (deleteOnClose && !fileName.empty()) {
        try {
            platform::deleteFile(fileName);
        } catch (const std::exception&) {
            // a file that cannot be deleted stays; nothing is lost
        }
    }
}

void FilteredInput::CloseDecoder()
{
    if (control)
        control->Stop(0);
    control.reset();
    seeker.reset();
    info.reset();
    filter.reset();
}

bool FilteredInput::OpenRead(const std::string& name, bool deleteIt)
{
    if (!manager)
        return false;
    CloseDecoder();
    PluginRef<apm::IPluginError> error;
    if (!manager->OpenInput(name.c_str(), 0, filter.put(), -1, 4096, 0, error.put())) {
        showPluginMessage(error ? error->Text() : "");
        filter.reset();
        return false;
    }
    // A decoder may open with a notice of its own.
    if (auto notice = QueryPlugin<apm::IPluginError>(filter.get(), apm::IID_IPluginError)) {
        if (auto message = QueryPlugin<apm::IPluginMessage>(notice.get(), apm::IID_IPluginMessage);
            message && !message->IsClear())
            showPluginMessage(message->Text());
    }
    info = QueryPlugin<apm::IInputData>(filter.get(), apm::IID_IInputData);
    seeker = QueryPlugin<apm::IFrameSeek>(filter.get(), apm::IID_IFrameSeek);
    control = QueryPlugin<apm::IStreamControl>(filter.get(), apm::IID_IStreamControl);
    if (!info || !seeker || !control || !control->Start(0)) {
        control.reset(); // never started: nothing to stop
        CloseDecoder();
        return false;
    }
    apm::StreamFormat reported{};
    info->GetFormat(&reported);
    if (reported.channels == 0 || reported.channels > 0xFFFF || reported.bitsPerSample == 0
        || reported.bitsPerSample % 8 != 0 || reported.bitsPerSample > 32) {
        CloseDecoder(); // a format the editor cannot read is refused, not guessed at
        return false;
    }
    format = WaveFormat::Pcm(reported.samplesPerSec, static_cast<std::uint16_t>(reported.bitsPerSample),
        static_cast<std::uint16_t>(reported.channels));
    fileName = name;
    deleteOnClose = deleteIt;
    return true;
}

std::int32_t FilteredInput::GetSize()
{
    if (!info)
        return 0;
    const std::int64_t total = info->TotalBytes();
    // Positions are 32-bit: a larger file shows the part that can be addressed.
    return total < 0 ? 0 : total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

bool FilteredInput::Seek(std::int32_t position)
{
    if (!seeker || format.blockAlign == 0 || position < 0)
        return false;
    return seeker->SeekFrame(position / format.blockAlign, apm::Seek_Begin);
}

bool FilteredInput::Read(void* buffer, std::uint32_t count)
{
    if (!info)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t delivered = 0;
        if (!info->Read(out + done, count - done, &delivered) || delivered == 0 || delivered > count - done)
            return false;
        done += delivered;
    }
    return true;
}

// ---- FilteredOutput ------------------------------------------------------------------------

namespace {
std::atomic<int> g_liveWriters{0};
} // namespace

int FilteredOutput::LiveCount()
{
    return g_liveWriters.load();
}

FilteredOutput::FilteredOutput(apm::IPluginManager* manager, int typeId, const WaveFormat& targetFormat)
    : typeId(typeId)
{
    ++g_liveWriters;
    format = targetFormat;
    target = {targetFormat.samplesPerSec, targetFormat.bitsPerSample, targetFormat.channels};
    if (!manager)
        return;
    encoderFactory = QueryPlugin<apm::IPluginList>(manager, apm::IID_IPluginList);
    PluginRef<apm::IPluginItem> item;
    if (!encoderFactory || !encoderFactory->GetItem(typeId, item.put()))
        return;
    encoder = QueryPlugin<apm::IOutputCaps>(item.get(), apm::IID_IOutputCaps);
    if (!encoder || !manager->CreateOutput(encoder.get(), filter.put(), &target, 0))
        return;
    writer = QueryPlugin<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
    seeker = QueryPlugin<apm::IFrameSeek>(filter.get(), apm::IID_IFrameSeek);
}

FilteredOutput::~FilteredOutput()
{
    Close();
    --g_liveWriters;
}

bool FilteredOutput::OpenWrite(const std::string& name, std::string& errorText, const std::string& writeErrorFormat)
{
    errorText = formatted(writeErrorFormat, name);
    auto file = QueryPlugin<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
    if (file && file->CreateFile(name.c_str()))
        control = QueryPlugin<apm::IStreamControl>(filter.get(), apm::IID_IStreamControl);
    if (encoder) {
        if (auto message = QueryPlugin<apm::IPluginMessage>(static_cast<apm::ICapsState*>(encoder.get()),
                apm::IID_IPluginMessage);
            message && !message->IsClear())
            errorText = message->Text();
    }
    opened = control && control->Start(0);
    fileName = name;
    return opened;
}

bool FilteredOutput::Write(const void* buffer, std::uint32_t count)
{
    if (!writer || !writer->Write(buffer, count))
        return false;
    position += static_cast<std::int32_t>(count);
    size = std::max(size, position);
    return true;
}

bool FilteredOutput::Seek(std::int32_t newPosition)
{
    if (!seeker || format.blockAlign == 0 || newPosition < 0)
        return false;
    if (!seeker->SeekFrame(newPosition / format.blockAlign, apm::Seek_Begin))
        return false;
    position = newPosition;
    return true;
}

void FilteredOutput::Close()
{
    Finish();
}

bool FilteredOutput::Finish()
{
    const bool done = opened && control && control->Stop(0);
    opened = false;
    return done;
}

apm::HResult FilteredOutput::ShowOptions(void* ownerWindow)
{
    // The options belong to the plug-in item itself.
    PluginRef<apm::IPluginItem> item;
    if (!encoderFactory || !encoderFactory->GetItem(typeId, item.put()) || !item)
        return apm::E_NotImpl;
    auto options = QueryPlugin<apm::IPluginOptions>(item.get(), apm::IID_IPluginOptions);
    return options ? options->ShowWindow(ownerWindow) : apm::E_NotImpl;
}

void FilteredOutput::Abandon()
{
    // Without Stop the encoder never completes the file: releasing the last reference to
    // it removes the partial one.
    opened = false;
    control.reset();
    seeker.reset();
    writer.reset();
    filter.reset();
    encoder.reset();
}

} // namespace quen::audio
