// An editor window on a real X server, driven through the server's own input path (XTest)
// as a person would: every key of the frame's accelerator table sends its command whichever
// window has the focus, and a window left in menu mode still closes when the host asks.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "editor/host/WEThread.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/ui/MainFrame.h"
#include "platform/winsys/menus/Accelerator.h"
#include "platform/winsys/menus/Menu.h"
#include "tests/editor/host/HostFixture.h"
// Last: Xlib's macros would clash with the editor's names.
#include "tests/platform/winsys/x11/X11TestSupport.h"

using namespace quen;
using namespace quen::test::x11;
using host::CWEThread;
using host::EditorThreadList;

namespace {

class X11EditorWindow : public test::HostFixture {
protected:
    std::shared_ptr<CWEThread> openWindow()
    {
        if (weNewFile(nullptr, "") != 0)
            return nullptr;
        std::shared_ptr<CWEThread> found;
        EditorThreadList::instance().ForEach([&](CWEThread& thread) {
            found = thread.shared_from_this();
            return false;
        });
        return found;
    }
    // Waits until the window is shown and has the X focus.
    bool waitForFocus(XClient& client, WindowHandle frame)
    {
        const unsigned long xid = winsys::x11::nativeWindow(frame);
        return waitUntil([&] {
            const auto g = client.geometry(xid);
            return g && g->viewable && client.inputFocus() == xid;
        });
    }

private:
    test::ScopedEnv m_x11{"QUEN_WINSYS", "x11"}; // the fixture's headless default does not apply
};

// The X keysym of a key of the table.
KeySym keysymOf(std::uint16_t vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    switch (vk) {
    case VK_SPACE: return XK_space;
    case VK_DELETE: return XK_Delete;
    case VK_F1: return XK_F1;
    default: ADD_FAILURE() << "no keysym for key " << vk; return XK_VoidSymbol;
    }
}

} // namespace

TEST_F(X11EditorWindow, EveryAcceleratorSendsItsCommandWhereverTheFocusIs)
{
    const auto thread = openWindow();
    ASSERT_TRUE(thread);
    const WindowHandle frame = thread->MainWindow();
    const auto& entries = resources::findAccelerators(resources::IDR_MAINFRAME)->entries;

    // The frame records the commands keys send (and carries none out); every command is
    // enabled, so what arrives depends on the keys alone.
    std::mutex mutex;
    std::vector<std::uint32_t> commands;
    winsys::runOnWindowThread(frame, [&] {
        const MenuHandle menu = winsys::getMenu(frame);
        for (const winsys::AcceleratorEntry& e : entries)
            winsys::enableMenuItem(menu, e.commandId, winsys::MF_BYCOMMAND | winsys::MF_ENABLED);
        auto old = winsys::getWindowProc(frame);
        winsys::setWindowProc(frame, [old, &mutex, &commands](WindowHandle hwnd, std::uint32_t message, WParam w,
                                                              LParam l) -> LResult {
            if (message == WM_INITMENU || message == WM_INITMENUPOPUP)
                return 0;
            if (message == WM_COMMAND && hiWord(w) == 1 && l == 0) {
                std::lock_guard lock(mutex);
                commands.push_back(loWord(w));
                return 0;
            }
            return winsys::callWindowProc(old, hwnd, message, w, l);
        });
    });
    XClient client;
    ASSERT_TRUE(waitForFocus(client, frame));

    // A bar of the frame with an edit field in it (the frame's own bars may not exist yet).
    WindowHandle barEdit;
    winsys::runOnWindowThread(frame, [&] {
        const WindowHandle bar = winsys::createWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, frame, 9001);
        barEdit = winsys::createWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 120, 22, bar, 9002);
    });
    const std::pair<const char*, WindowHandle> focusCases[] = {
        {"the view", thread->ViewWindow()},
        {"an edit field in a bar", barEdit},
        {"the frame", frame},
    };
    for (const auto& [name, target] : focusCases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(winsys::isWindow(target));
        winsys::runOnWindowThread(frame, [target = target] { winsys::setFocus(target); });
        std::vector<std::uint32_t> expected;
        for (const winsys::AcceleratorEntry& e : entries) {
            client.pressKey(keysymOf(e.key), (e.flags & winsys::FSHIFT) != 0, (e.flags & winsys::FCONTROL) != 0);
            expected.push_back(e.commandId);
        }
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard lock(mutex);
            return commands.size() >= expected.size();
        }));
        std::lock_guard lock(mutex);
        EXPECT_EQ(std::exchange(commands, {}), expected);
    }
}

TEST_F(X11EditorWindow, AWindowLeftInMenuModeClosesOnShutdown)
{
    const auto thread = openWindow();
    ASSERT_TRUE(thread);
    const WindowHandle frame = thread->MainWindow();
    XClient client;
    ASSERT_TRUE(waitForFocus(client, frame));

    // A click on the first item of the menu bar opens its popup; Escape closes the popup and
    // leaves the item highlighted: the window is still in menu mode.
    const unsigned long xid = winsys::x11::nativeWindow(frame);
    Rect item;
    winsys::runOnWindowThread(frame, [&] { winsys::getMenuItemRect(frame, winsys::getMenu(frame), 0, item); });
    ASSERT_FALSE(item.isEmpty());
    const Rect window = winsys::getWindowRect(frame);
    client.clickAt(xid, item.left - window.left + item.width() / 2, item.top - window.top + item.height() / 2);
    ASSERT_TRUE(waitUntil([&] {
        bool open = false;
        winsys::runOnWindowThread(frame, [&] { open = static_cast<bool>(winsys::getOpenMenuWindow()); });
        return open;
    }));
    client.pressKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] {
        bool barOnly = false;
        winsys::runOnWindowThread(frame, [&] { barOnly = winsys::inMenuLoop() && !winsys::getOpenMenuWindow(); });
        return barOnly;
    }));

    weShutdown();
    EXPECT_TRUE(waitUntilNoWindowRuns(5000));
}

// Another program's WAV on the CLIPBOARD (put there by xclip) pastes into an empty window
// with Ctrl+V, and the editor's copy is read back by xclip byte for byte.
TEST_F(X11EditorWindow, WaveDataCrossesTheClipboardWithAnotherProgram)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed";
    const auto thread = openWindow();
    ASSERT_TRUE(thread);
    const WindowHandle frame = thread->MainWindow();
    XClient client;
    ASSERT_TRUE(waitForFocus(client, frame));

    // 1,000 frames of 16-bit stereo whose samples count up.
    std::vector<unsigned char> samples;
    for (int i = 0; i < 2000; ++i) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 13 - 9000));
        samples.push_back(static_cast<unsigned char>(v));
        samples.push_back(static_cast<unsigned char>(v >> 8));
    }
    const auto le32 = [](std::uint32_t v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    std::vector<unsigned char> wav = {'R', 'I', 'F', 'F'};
    for (auto b : le32(36 + 4000))
        wav.push_back(b);
    for (char c : std::string("WAVEfmt "))
        wav.push_back(static_cast<unsigned char>(c));
    const unsigned char fmt[] = {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    wav.insert(wav.end(), fmt, fmt + sizeof fmt);
    for (char c : std::string("data"))
        wav.push_back(static_cast<unsigned char>(c));
    for (auto b : le32(4000))
        wav.push_back(b);
    wav.insert(wav.end(), samples.begin(), samples.end());
    const std::string in = dir() / "in.wav";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    ASSERT_EQ(std::system(("xclip -selection clipboard -t audio/x-wav -i '" + in + "'").c_str()), 0);

    client.pressKey(XK_v, false, true);
    ASSERT_TRUE(waitUntil([&] {
        std::int64_t length = 0;
        winsys::runOnWindowThread(frame, [&] { length = thread->Frame()->View().Geometry().DocumentLength(); });
        return length == 1000;
    })) << "Ctrl+V did not paste the other program's data";

    // The editor's copy, read back by the other program.
    winsys::runOnWindowThread(frame, [&] {
        ui::CWaveView& view = thread->Frame()->View();
        view.SetSelection({0, 1000});
        winsys::sendMessage(view.Handle(), winsys::WM_COMMAND, resources::ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD, 0);
    });
    const std::string out = dir() / "out.wav";
    ASSERT_EQ(std::system(("xclip -selection clipboard -t audio/x-wav -o > '" + out + "'").c_str()), 0);
    std::ifstream read(out, std::ios::binary);
    const std::vector<unsigned char> back((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    ASSERT_EQ(back.size(), 4046u);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "RIFF");
    EXPECT_EQ(std::vector<unsigned char>(back.end() - 4000, back.end()), samples);
}
