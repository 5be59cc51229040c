/*
 * Each test gets a wave view inside a visible host window. The effects server is loaded into the
 * process-wide server set, and the catalogue is built from that set once per suite, so all tests
 * share them. Tests adopt a fake stream as the document, send catalogue commands looked up by
 * display name and preset, and read samples back. Every modal loop the view starts goes to
 * respond. A window with the preset combo is driven by script on each idle call. Any other modal
 * window is answered once from answers, or by its default button. m_seen and m_done, keyed by
 * handle value, make each window count and answer only once.
 */
#pragma once
// A wave view in the headless window system with the real effects server loaded into the
// process's servers and catalogue, the user's and the program's preset folders in a
// temporary folder, and a responder that answers the plug-in dialog with a script and
// message boxes with queued answers (recording their texts).

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/PluginCatalogue.h"
#include "editor/resources/ResourceIds.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "platform/base/FileSystem.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {

using namespace winsys;
namespace res = resources;

class PluginViewTest : public RegistryFixture {
protected:
    // This runs once per suite before any SetUp, so QUEN_WINSYS is set before any window is made.
    // The catalogue is built from the server set, so the server has to be loaded first. A failed
    // load assertion returns before the build.
    static void SetUpTestSuite()
    {
        ::setenv("QUEN_WINSYS", "headless", 1);
        ASSERT_TRUE(processing::CServerSet::Process().LoadServer(EFFECTS_LIBRARY));
        processing::CPluginCatalogue::Process().Build(processing::CServerSet::Process(), "", "eng");
    }
    void SetUp() override
    {
        // The function-local static registers the host class only on the first SetUp of the
        // process. Later tests reuse it.
        static const bool registered = registerClass({"QuenPluginTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenPluginTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        userFolder = folders.path() + "user/";
        programFolder = folders.path() + "program/";
        // The user folder is given to the view itself, while the program folder goes to the
        // process-wide directory setting. Both lie under the test's temporary folder.
        view.SetUserPresetFolder(userFolder);
        settings::SetDirectory(settings::DirectoryKind::Presets, programFolder);
        headless::setModalTimeout(20000);
        // The lambda captures this, so the responder has to be cleared before the fixture goes
        // away, which TearDown does first.
        headless::setModalResponder([this](const ModalLoop& loop) { respond(loop); });
    }
    void TearDown() override
    {
        headless::setModalResponder(std::shared_ptr<headless::ModalResponder>());
        destroyWindow(m_host);
    }

    // The command of the catalogue entry with this display name and factory preset.
    static std::uint32_t commandOf(const std::string& name, int preset = -1)
    {
        // The first entry that matches both name and preset wins. The default of -1 matches only
        // entries whose presetNumber is -1.
        for (const auto& entry : processing::CPluginCatalogue::Process().Entries())
            if (entry.displayName == name && entry.presetNumber == preset)
                return static_cast<std::uint32_t>(entry.commandId);
        // With no match the test is marked failed but goes on, using command 0.
        ADD_FAILURE() << "no entry " << name << " [" << preset << "]";
        return 0;
    }
    void command(std::uint32_t id) { EXPECT_TRUE(view.OnEffectCommand(id)); }
    void open(audio::FramePos length, FakeStream::Signal signal, int channels = 2)
    {
        view.AdoptSource(std::make_shared<FakeStream>(length, channels, std::move(signal)));
    }
    // If the document cannot read the range, the test fails without stopping, and the vector holds
    // whatever ReadSamples left in it.
    std::vector<float> samples(audio::FrameRange range)
    {
        std::vector<float> out;
        EXPECT_TRUE(view.Document()->ReadSamples(range, out));
        return out;
    }

    // The host dialog's control, the settings window's value edit of parameter index.
    static WindowHandle settingsWindow(WindowHandle dialog)
    {
        // This walks the dialog's direct children in order and returns the first that owns a
        // control with id 1100, which is parameter 0's value edit. It returns an empty handle when
        // none does.
        for (WindowHandle child = getWindow(dialog, GW_CHILD); child; child = getWindow(child, GW_HWNDNEXT))
            if (getDlgItem(child, 1100))
                return child;
        return {};
    }
    static void setParameter(WindowHandle dialog, int index, const std::string& text)
    {
        // Value edits are numbered from 1100, so parameter 2 is control 1102 of the settings
        // window.
        ASSERT_TRUE(setDlgItemText(settingsWindow(dialog), 1100 + index, text));
    }
    static std::string parameter(WindowHandle dialog, int index)
    {
        return getDlgItemText(settingsWindow(dialog), 1100 + index);
    }
    static void choosePreset(WindowHandle dialog, const std::string& name)
    {
        // A start index of -1 searches the whole list. A name that matches no item gives a
        // negative index, and the assertion then returns.
        const LResult index = sendDlgItemMessage(dialog, res::IDC_HOST_PRESET, CB_FINDSTRINGEXACT,
            static_cast<WParam>(-1), reinterpret_cast<LParam>(name.c_str()));
        ASSERT_GE(index, 0) << name;
        sendDlgItemMessage(dialog, res::IDC_HOST_PRESET, CB_SETCURSEL, static_cast<WParam>(index));
        // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent to the dialog by hand with
        // the combo's handle, as the control itself would send it.
        sendMessage(dialog, WM_COMMAND, makeWParam(res::IDC_HOST_PRESET, CBN_SELCHANGE),
            getDlgItem(dialog, res::IDC_HOST_PRESET).lParam());
    }
    static std::vector<std::string> comboItems(WindowHandle dialog)
    {
        std::vector<std::string> items;
        const LResult count = sendDlgItemMessage(dialog, res::IDC_HOST_PRESET, CB_GETCOUNT);
        for (LResult i = 0; i < count; ++i) {
            // The buffer has one extra byte for the terminating zero, and c_str then cuts the text
            // at the first zero.
            std::string text(static_cast<std::size_t>(
                sendDlgItemMessage(dialog, res::IDC_HOST_PRESET, CB_GETLBTEXTLEN, static_cast<WParam>(i))) + 1, '\0');
            sendDlgItemMessage(dialog, res::IDC_HOST_PRESET, CB_GETLBTEXT, static_cast<WParam>(i),
                reinterpret_cast<LParam>(text.data()));
            items.emplace_back(text.c_str());
        }
        return items;
    }
    static void click(WindowHandle dialog, int id) { ASSERT_TRUE(clickDlgButton(dialog, id)); }

    // What the next host dialog does; it returns true once it has closed the dialog. Called
    // each time the dialog's loop is idle until then.
    std::function<bool(WindowHandle dialog)> script;
    // Answers for message boxes, in order (then the default button).
    std::deque<int> answers;
    std::vector<std::string> messages;
    int dialogsShown = 0;

    ui::CWaveView view;
    TempFolder folders;
    std::string userFolder;
    std::string programFolder;

private:
    void respond(const ModalLoop& loop)
    {
        const WindowHandle window = loop.window;
        // Only the host dialog has the preset combo. Any other modal window is treated as a
        // message box.
        if (getDlgItem(window, res::IDC_HOST_PRESET)) {
            if (m_done.count(window.value))
                return;
            // dialogsShown counts each dialog window once, however many idle calls its loop makes.
            if (!m_seen.count(window.value)) {
                m_seen.insert(window.value);
                ++dialogsShown;
            }
            // Without a script, the dialog is marked done and cancelled at once. With a script, it
            // is marked done only once script returns true, and until then script runs again on
            // each idle call.
            if (!script || script(window))
                m_done.insert(window.value);
            if (!script)
                click(window, IDCANCEL);
            return;
        }
        // A message box is handled on its first call only. Later idle calls before it closes do
        // nothing.
        if (m_done.count(window.value))
            return;
        m_done.insert(window.value);
        messages.push_back(getWindowText(getDlgItem(window, IDC_STATIC)));
        // Queued answers are used in order, and when they run out the default button is pressed.
        if (answers.empty()) {
            pressDefaultButton(window);
        } else {
            const int answer = answers.front();
            answers.pop_front();
            clickDlgButton(window, answer);
        }
    }

    WindowHandle m_host;
    // These sets hold window handle values: m_seen for dialogs already counted, m_done for windows
    // already answered. They are never cleared during a test.
    std::set<std::uint64_t> m_seen;
    std::set<std::uint64_t> m_done;
};

} // namespace quen::test
