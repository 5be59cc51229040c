// The standard controls under a real X server, driven through the server's input path:
// typing into an edit (Cyrillic included), clicking a button, opening a combo box's
// drop-down list and choosing from it, and closing it with a click outside.

#include "X11TestSupport.h"

#include "../../../support/TempFolder.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/gdi/Bitmap.h"

#include <filesystem>

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;

namespace {

// The window counts as viewable only when the server reports it so; a missing geometry, for a
// window not yet known or already gone, counts as not viewable.
bool viewable(XClient& client, unsigned long xid)
{
    const auto g = client.geometry(xid);
    return g && g->viewable;
}

// A form: an edit, a button and a drop-down list combo box on a top-level window that logs
// its WM_COMMAND notifications as "command <id> <code>".
struct Form {
    Recorder rec;
    // WM_COMMAND carries the control id in the low word of wParam and the notification code in the
    // high word, so a click on the OK button is logged as "command 102 <BN_CLICKED>". Returning
    // nullopt leaves every message, WM_COMMAND included, to default handling.
    Handler handler = [this](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_COMMAND)
            rec.add("command " + std::to_string(loWord(w)) + " " + std::to_string(hiWord(w)));
        return std::nullopt;
    };
    WindowHandle window;
    WindowHandle edit;
    WindowHandle button;
    WindowHandle combo;
    // Set by start; droppedList and the tests dereference it, so start must be called first.
    std::unique_ptr<UiThread> ui;
    // X window id of the top-level, known only after start has created it; the tests click at the
    // children's client positions on this window.
    unsigned long xid = 0;

    static constexpr int EditId = 101;
    static constexpr int ButtonId = 102;
    static constexpr int ComboId = 103;

    void start(XClient& client)
    {
        // The windows are created on the UI thread, so they belong to it; droppedList later
        // searches only this thread's top-level windows.
        ui = std::make_unique<UiThread>([this] {
            window = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, {},
                                Rect::fromSize(60, 60, 360, 240), "Форма");
            edit = createWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10,
                                  10, 220, 24, window, EditId);
            button = createWindow("Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 240, 10, 90, 26,
                                  window, ButtonId);
            // The tests open the drop-down by clicking at 10+110, 50+10: the middle of the combo's
            // width, ten pixels below its top.
            combo = createWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 10, 50, 220,
                                 150, window, ComboId);
            for (const char* item : {"Первый", "Второй", "Третий"})
                sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(item));
            // Starting at item 0 means a later CB_GETCURSEL of 2 can only come from the choice
            // made in the list.
            sendMessage(combo, CB_SETCURSEL, 0, 0);
        });
        xid = x11::nativeWindow(window);
        // Waiting until the window is both mapped and holds the input focus keeps later synthetic
        // keys and clicks from reaching the server before the window can take them.
        ASSERT_TRUE(waitUntil([&] { return viewable(client, xid) && client.inputFocus() == xid; }));
    }

    // The combo box's drop-down list while it is shown.
    WindowHandle droppedList()
    {
        // The drop-down list is its own top-level window of class ComboLBox and is found only
        // while visible; an empty handle means no list is shown.
        for (const WindowHandle w : getTopLevelWindows(ui->id()))
            if (getClassName(w) == "ComboLBox" && isWindowVisible(w))
                return w;
        return {};
    }
};

} // namespace

TEST(X11Controls, TypingIntoAnEditThroughTheKeyboard)
{
    XClient client;
    // A second layout group on one key, as "us,ru" has: z/я.
    Display* d = client.display();
    const unsigned z = client.keycodeOf(XK_z);
    KeySym zSyms[4] = {XK_z, XK_Z, XK_Cyrillic_ya, XK_Cyrillic_YA};
    // Gives that one keycode four keysyms, group 1 z/Z and group 2 я/Я. With the second group
    // locked, the same key then types я.
    XChangeKeyboardMapping(d, static_cast<int>(z), 4, zSyms, 1);
    client.sync();

    Form form;
    form.start(client);
    client.clickAt(form.xid, 20, 20); // into the edit: it takes the focus
    ASSERT_TRUE(waitUntil([&] {
        WindowHandle focus;
        // The edit takes the focus only once the click has been handled on the UI thread, so
        // getFocus is read there and polled until it names the edit; typing any earlier would land
        // in the top-level window.
        form.ui->run([&] { focus = getFocus(); });
        return focus == form.edit;
    }));
    client.typeText("Hello 42");
    EXPECT_TRUE(waitUntil([&] { return getWindowText(form.edit) == "Hello 42"; })) << getWindowText(form.edit);
    // Group index 1 is the second group. It is locked only for one press and then restored to 0,
    // so the later BackSpace, Home and Delete keep their usual meaning.
    XkbLockGroup(d, XkbUseCoreKbd, 1);
    client.sync();
    // A raw press and release of the keycode is used here because the keysym it yields depends on
    // the locked group.
    client.key(z, true);
    client.key(z, false);
    XkbLockGroup(d, XkbUseCoreKbd, 0);
    client.sync();
    EXPECT_TRUE(waitUntil([&] { return getWindowText(form.edit) == "Hello 42я"; })) << getWindowText(form.edit);
    // BackSpace removes the я at the end, Home moves the caret to the start and Delete removes the
    // H, leaving "ello 42".
    client.pressKey(XK_BackSpace);
    client.pressKey(XK_Home);
    client.pressKey(XK_Delete);
    EXPECT_TRUE(waitUntil([&] { return getWindowText(form.edit) == "ello 42"; })) << getWindowText(form.edit);
}

TEST(X11Controls, ClickingAButton)
{
    XClient client;
    Form form;
    form.start(client);
    // The button sits at 240,10 and is 90x26, so 240+45, 10+13 is its centre.
    client.clickAt(form.xid, 240 + 45, 10 + 13);
    EXPECT_TRUE(form.rec.waitFor("command " + std::to_string(Form::ButtonId) + " " + std::to_string(BN_CLICKED)));
}

TEST(X11Controls, ChoosingFromAComboDropDown)
{
    XClient client;
    Form form;
    form.start(client);
    client.clickAt(form.xid, 10 + 110, 50 + 10); // opens the drop-down list
    // The list appears asynchronously, so the test polls until droppedList finds it and then
    // fetches the handle.
    ASSERT_TRUE(waitUntil([&] { return form.droppedList() != WindowHandle{}; }));
    const WindowHandle list = form.droppedList();
    const unsigned long listX = x11::nativeWindow(list);
    ASSERT_NE(listX, 0u);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, listX); }));
    const auto g = client.geometry(listX);
    // The list is shown as an override-redirect X window, so the window manager neither places nor
    // decorates it.
    EXPECT_TRUE(g->overrideRedirect);
    // This uses has rather than waitFor: CBN_DROPDOWN must already have been logged by the time
    // the list became viewable.
    EXPECT_TRUE(form.rec.has("command " + std::to_string(Form::ComboId) + " " + std::to_string(CBN_DROPDOWN)));

    // The third of three items: the lower sixth of the list.
    client.clickAt(listX, g->width / 2, g->height * 5 / 6);
    // With three equal rows in a list h pixels high, the third row spans 2h/3 to h, and 5h/6 is
    // its middle. For example, h = 60 puts the click at y 50, inside 40..60.
    EXPECT_TRUE(form.rec.waitFor("command " + std::to_string(Form::ComboId) + " " + std::to_string(CBN_SELCHANGE)));
    EXPECT_EQ(sendMessage(form.combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(waitUntil([&] { return sendMessage(form.combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    // The dropped state and the X mapping are checked separately, because the list's window may be
    // unmapped later than the state changes.
    EXPECT_TRUE(waitUntil([&] { return !viewable(client, listX); }));

    // Opened again and closed by a click outside every window: the choice stays.
    client.clickAt(form.xid, 10 + 110, 50 + 10);
    // Here the dropped state is polled instead of droppedList, and the list's X window is looked
    // up afresh for the second opening.
    ASSERT_TRUE(waitUntil([&] { return sendMessage(form.combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    const unsigned long againX = x11::nativeWindow(form.droppedList());
    ASSERT_TRUE(waitUntil([&] { return viewable(client, againX); }));
    // The point 1000,740 lies well right of and below the form, which spans 60..420 by 60..300,
    // and well clear of the list under the combo.
    client.clickScreen(1000, 740);
    EXPECT_TRUE(waitUntil([&] { return sendMessage(form.combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    // Closing without a choice keeps index 2 from the first round.
    EXPECT_EQ(sendMessage(form.combo, CB_GETCURSEL, 0, 0), 2);
}

TEST(X11Controls, AScreenshotOfAMessageBoxShowsItsTextsAndItsButtonAnswers)
{
    if (!haveProgram("import"))
        FAIL() << "import is missing (Debian package imagemagick)";
    XClient client;
    Form form;
    form.start(client);
    // -1 means not yet answered. The UI thread stores messageBox's result, and the test thread
    // polls it.
    std::atomic<int> answer{-1};
    // post is used because messageBox does not return until it is answered, and the test thread
    // must stay free to find and click the box.
    form.ui->post([&] {
        answer.store(messageBox(form.window, "Сохранить изменения в «запись.wav»?", "Звукозапись",
                                MB_YESNOCANCEL | MB_ICONQUESTION));
    });
    WindowHandle box;
    // The box is recognised by its caption among the UI thread's visible top-level windows, with
    // the form itself excluded.
    ASSERT_TRUE(waitUntil([&] {
        for (const WindowHandle w : getTopLevelWindows(form.ui->id()))
            if (w != form.window && isWindowVisible(w) && getWindowText(w) == "Звукозапись")
                box = w;
        return box != WindowHandle{};
    }));
    const unsigned long boxX = x11::nativeWindow(box);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, boxX); }));
    // WM_TRANSIENT_FOR must hold exactly the form's X window, which ties the box to its owner.
    EXPECT_EQ(client.longProperty(boxX, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(form.xid)});
    EXPECT_EQ(client.textProperty(boxX, "_NET_WM_NAME"), "Звукозапись");
    quen::test::TempFolder folder;
    const std::string png = folder / "box.png";
    const Rect boxRect = getWindowRect(box);
    // The text's line: dark pixels where the static with the text is (once it is painted).
    const WindowHandle textStatic = getDlgItem(box, 0xFFFF);
    // The static's client rect is mapped into box coordinates, and those coordinates are scanned
    // directly in the screenshot of the box's X window.
    const Rect text = mapWindowRect(textStatic, box, getClientRect(textStatic));
    int dark = 0;
    std::string out;
    // The screenshot is retaken until the text is painted. A failed import or an unreadable PNG
    // counts as not yet and is retried, and the loop ends once more than 100 pixels in the text
    // rect are dark.
    EXPECT_TRUE(waitUntil([&] {
        const auto result =
            runCommand("import -display " + suiteDisplay() + " -window " + std::to_string(boxX) + " " + png + " 2>&1");
        out = result.first;
        std::string error;
        const Bitmap shot = Bitmap::loadPng(png, &error);
        if (result.second != 0 || shot.isNull())
            return false;
        EXPECT_EQ(shot.width(), boxRect.width());
        EXPECT_EQ(shot.height(), boxRect.height());
        dark = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x) {
                const ColorRef c = shot.getPixel(x, y);
                // A pixel is dark when R+G+B is below 200 out of a possible 765, so black text at
                // 0 counts and a light face does not.
                if (getRValue(c) + getGValue(c) + getBValue(c) < 200)
                    ++dark;
            }
        return dark > 100;
    })) << out << " dark pixels: " << dark;
    // When this variable is set, the PNG is copied to the path it names, so the shot survives the
    // temporary folder.
    if (const char* keep = std::getenv("QUEN_X11_SCREENSHOT_BOX"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);

    // "No" answers the box.
    const WindowHandle no = getDlgItem(box, IDNO);
    ASSERT_TRUE(isWindow(no));
    const Rect noRect = mapWindowRect(no, box, getClientRect(no));
    // Clicks the centre of the No button, with its rect already mapped into the box's coordinates.
    client.clickAt(boxX, (noRect.left + noRect.right) / 2, (noRect.top + noRect.bottom) / 2);
    EXPECT_TRUE(waitUntil([&] { return answer.load() == IDNO; })) << answer.load();
    // Once answered the box is destroyed, so its X window stops existing on the server.
    EXPECT_TRUE(waitUntil([&] { return !client.exists(boxX); }));
}
