/*
 * Sets up an editor process for host tests. Each fixture points XDG_RUNTIME_DIR at the registry
 * fixture's folder and selects the headless window system through QUEN_WINSYS. It installs a fake
 * plug-in manager link and a fake output volume in the host services, and makes any existing file
 * open as a short silent recording. The services own the two fakes, while the fixture keeps raw
 * pointers to them for its checks. Teardown calls weShutdown, waits until no editor window or
 * thread runs, and clears the document opener only after that wait.
 */
#pragma once
// An editor process in a test: a fresh registry and runtime folder, the headless window
// system, and stand-ins for the services later parts of the editor provide (a plug-in
// manager link that starts, an output device with a volume, a document reader that
// accepts any existing file).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "editor/host/EditorApp.h"
#include "editor/host/EditorThreadList.h"
#include "editor/host/HostServices.h"
#include "editor/ui/WaveView.h"
#include "include/quen_wave_editor.h"
#include "platform/base/Time.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::test {

class FakeLink : public host::PluginManagerLinkService {
public:
    std::atomic<bool> started{false};
    // A test may set this to false, so start reports failure and started stays false.
    std::atomic<bool> startSucceeds{true};
    std::atomic<int> releases{0};
    bool isStarted() const override { return started; }
    // Assigns and returns the same value, so started becomes whatever startSucceeds holds.
    bool start(const std::string&) override { return started = startSucceeds.load(); }
    void setOwnFormat(const std::string&, const std::string&) override {}
    void release() override
    {
        started = false;
        ++releases;
    }
    bool showSetup(winsys::WindowHandle owner) override
    {
        std::lock_guard lock(mutex);
        setupOwners.push_back(owner);
        return true;
    }
    std::mutex mutex;
    std::vector<winsys::WindowHandle> setupOwners; // guarded by mutex
};

class FakeVolume : public host::OutputVolumeService {
public:
    std::mutex mutex;
    std::vector<std::uint32_t> setCalls; // guarded by mutex
    // Reports the same fixed value for every device index.
    std::optional<std::uint32_t> volume(int) override { return 0x40004000u; }
    bool setVolume(int, std::uint32_t volume) override
    {
        std::lock_guard lock(mutex);
        setCalls.push_back(volume);
        return true;
    }
};

// Records what the close sink hears.
struct RecordingSink : WeCloseSink {
    // self points at the base part. The cast back holds only because every sink this table reaches
    // is a RecordingSink whose constructor installed the table.
    static void onClosed(WeCloseSink* self, const char* path)
    {
        auto* sink = static_cast<RecordingSink*>(self);
        std::lock_guard lock(sink->mutex);
        sink->paths.push_back(path);
    }
    // One table is shared by every instance, and the constructor points vtbl at it.
    static constexpr WeCloseSinkVtbl table{&RecordingSink::onClosed};
    RecordingSink() { vtbl = &table; }
    std::mutex mutex;
    std::vector<std::string> paths;
};

class HostFixture : public RegistryFixture {
protected:
    // The ScopedEnv members are set in the initialiser list, so the environment is in place before
    // the body creates the application instance.
    HostFixture()
        : m_runtime("XDG_RUNTIME_DIR", dir().path())
        , m_winsys("QUEN_WINSYS", "headless")
    {
        auto link = std::make_unique<FakeLink>();
        // The link reports itself as started from the outset, so code that expects a running link
        // finds one.
        link->started = true;
        m_link = link.get();
        host::services().pluginManagerLink = std::move(link);
        auto volume = std::make_unique<FakeVolume>();
        m_volume = volume.get();
        host::services().outputVolume = std::move(volume);
        // Any existing file opens as a short silent recording.
        ui::CWaveView::SetDocumentOpener([](ui::CWaveView& view, const std::string& path) {
            if (!std::filesystem::is_regular_file(path))
                return false;
            view.AdoptSource(std::make_shared<FakeStream>(4410, 1, [](std::int64_t, int) { return 0.0f; }));
            return true;
        });
        // Creates the application instance only after the services and the opener are in place.
        host::CWaveEditorApp::instance();
    }
    ~HostFixture() override
    {
        weShutdown();
        waitUntilNoWindowRuns();
        ui::CWaveView::SetDocumentOpener({});
    }

    static bool waitUntilNoWindowRuns(std::uint32_t timeoutMs = 10000)
    {
        const std::uint32_t start = platform::tickCount();
        // Both the run status must be 0 and the editor thread list must be empty.
        while (weQueryRunStatus() != 0 || host::EditorThreadList::instance().Size() != 0) {
            // Gives up after timeoutMs while polling every 5 ms. false tells the caller the editor
            // still runs.
            if (platform::tickCount() - start > timeoutMs)
                return false;
            platform::sleepMs(5);
        }
        return true;
    }

    template <class Condition>
    static bool waitUntil(Condition condition, std::uint32_t timeoutMs = 10000)
    {
        const std::uint32_t start = platform::tickCount();
        while (!condition()) {
            if (platform::tickCount() - start > timeoutMs)
                return false;
            platform::sleepMs(5);
        }
        return true;
    }

    std::string makeFile(const std::string& name)
    {
        // Writes a few bytes so the file exists as a regular file, which is all the document
        // opener checks.
        std::ofstream(dir() / name) << "data";
        return dir() / name;
    }

    FakeLink* m_link = nullptr;
    FakeVolume* m_volume = nullptr;

private:
    ScopedEnv m_runtime;
    ScopedEnv m_winsys;
};

} // namespace quen::test
