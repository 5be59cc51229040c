// Once a playback run has filled its ring, neither its thread nor the device's thread
// allocates: every buffer is reused, rendering a plain piece takes nothing new, and the
// device scales what it plays by its volume in a buffer of its own. The test counts the
// allocations of every thread but its own (operator new is replaced in this test program
// for that).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

// malloc and free stand behind the replaced operators on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "editor/devices/Playback.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/support/TempFolder.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_foreignAllocations{0};
std::thread::id g_testThread;

void noteAllocation()
{
    if (g_counting.load(std::memory_order_relaxed) && std::this_thread::get_id() != g_testThread)
        g_foreignAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void* operator new(std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quen::devices {
namespace {

TEST(PlaybackSteadyPath, NoAllocationOnceTheRingIsFull)
{
    g_testThread = std::this_thread::get_id();
    const auto source = std::make_shared<test::FakeStream>(6 * 44100, 2, [](std::int64_t f, int c) {
        return 0.3f * static_cast<float>(std::sin(0.05 * double(f) + c));
    });
    audio::CEditState document;
    document.format = source->GetSourceFormat();
    document.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    document.AddSource(source);

    // The device writes what it plays to a file, scaled by its mixer's volume.
    quen::test::TempFolder folder;
    sound::VirtualOptions options;
    options.speed = 4.0;
    options.outputFile = folder / "played.wav";
    auto driver = sound::MakeVirtualDriver(options);
    ASSERT_TRUE(driver->OpenMixer(0, false)->SetOutputVolume(0x80008000u));
    CPlayback playback(driver.get());
    ASSERT_TRUE(playback.Start(std::move(document), {0, 6 * 44100}, false, PlaybackSettings{}));
    // The feeder runs a ring ahead of the device: by the time 2 s have played, every ring
    // buffer has been filled at least once.
    while (playback.IsRunning() && playback.Position() < 2 * 44100)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_counting = true;
    while (playback.IsRunning() && playback.Position() < 5 * 44100)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_counting = false;
    ASSERT_TRUE(playback.IsRunning()) << "the run ended before the steady part was watched";
    playback.Stop();
    driver->OpenMixer(0, false)->SetOutputVolume(0xFFFFFFFFu);
    EXPECT_EQ(g_foreignAllocations.load(), 0) << "allocations on the playback or device thread";
}

} // namespace
} // namespace quen::devices
