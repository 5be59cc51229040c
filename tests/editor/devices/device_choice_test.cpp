// The chosen devices: a stored position checked against the name stored beside it, and the
// device dialog driven in the headless window system (its lists, its selection on opening
// and what OK stores).

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/devices/DeviceChoice.h"
#include "editor/devices/DeviceDialog.h"
#include "editor/resources/ResourceIds.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/devices/FakeSound.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::devices {
namespace {

using namespace winsys;

std::vector<sound::DeviceInfo> Devices(std::initializer_list<const char*> names)
{
    std::vector<sound::DeviceInfo> devices;
    for (const char* name : names)
        devices.push_back({name, 2});
    return devices;
}

TEST(DeviceChoice, AStoredPositionFollowsItsDeviceByName)
{
    struct Case {
        const char* what;
        int stored;
        const char* name;
        int expected;
    };
    const auto devices = Devices({"Card", "USB headset", "Bluetooth", "USB headset"});
    const Case cases[] = {
        {"the name is still there", 1, "USB headset", 1},
        {"the device moved", 0, "Bluetooth", 2},
        {"the first of two with the name", 2, "USB headset", 1},
        {"the device is gone: the position stays", 2, "Unplugged", 2},
        {"no name stored: the position as it is", 3, "", 3},
        {"the wave mapper", -1, "Card", -1},
        {"beyond the list, found by name", 9, "Card", 0},
        {"beyond the list, not found", 9, "Unplugged", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDevice(c.stored, c.name, devices), c.expected) << c.what;
}

TEST(DeviceChoice, EntriesOnOpeningAndWhatOkStores)
{
    // Two devices and "(wave mapper)": entries 0, 1 and 2.
    EXPECT_EQ(EntryForStored(false, 0, 2), 0) << "nothing stored: the first device";
    EXPECT_EQ(EntryForStored(true, -1, 2), 2);
    EXPECT_EQ(EntryForStored(true, 1, 2), 1);
    EXPECT_EQ(EntryForStored(true, 3, 2), -1) << "beyond the list: nothing";
    EXPECT_EQ(EntryForStored(true, -5, 2), -1);
    EXPECT_EQ(EntryForStored(true, -1, 0), 0) << "no devices: the wave mapper is the only entry";
    EXPECT_EQ(StoredForEntry(0, 2), 0);
    EXPECT_EQ(StoredForEntry(2, 2), -1);
    EXPECT_EQ(StoredForEntry(-1, 2), -1) << "nothing selected";
}

struct Combo {
    std::vector<std::string> entries;
    int selected = -1;
    bool operator==(const Combo&) const = default;
};

Combo ReadCombo(WindowHandle dialog, std::uint32_t id)
{
    const WindowHandle combo = getDlgItem(dialog, static_cast<int>(id));
    Combo shown;
    const auto count = static_cast<int>(sendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        sendMessage(combo, CB_GETLBTEXT, static_cast<WParam>(i), reinterpret_cast<LParam>(text));
        shown.entries.emplace_back(text);
    }
    shown.selected = static_cast<int>(sendMessage(combo, CB_GETCURSEL, 0, 0));
    return shown;
}

class DeviceDialogTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    ~DeviceDialogTest() override { headless::setModalResponder(std::function<void(const ModalLoop&)>{}); }

    // Opens the dialog, notes both combos, selects the given entries (−2: leave) and ends
    // it with button.
    bool Run(sound::Driver& driver, int inputEntry, int outputEntry, int button = IDOK)
    {
        headless::setModalResponder([&](const ModalLoop& loop) {
            input = ReadCombo(loop.window, resources::IDC_DEVICE_INPUT);
            output = ReadCombo(loop.window, resources::IDC_DEVICE_OUTPUT);
            if (inputEntry != -2)
                sendMessage(getDlgItem(loop.window, static_cast<int>(resources::IDC_DEVICE_INPUT)), CB_SETCURSEL,
                    static_cast<WParam>(inputEntry), 0);
            if (outputEntry != -2)
                sendMessage(getDlgItem(loop.window, static_cast<int>(resources::IDC_DEVICE_OUTPUT)), CB_SETCURSEL,
                    static_cast<WParam>(outputEntry), 0);
            clickDlgButton(loop.window, button);
        });
        return ShowDeviceSettings({}, driver);
    }

    static int Stored(const char* entry) { return registry::Profile().getInt("Devices", entry, -99); }
    static std::string StoredName(const char* entry) { return registry::Profile().getString("Devices", entry, "?"); }

    Combo input, output;
};

TEST_F(DeviceDialogTest, ListsTheVirtualDevicesAndStoresPositions)
{
    auto driver = sound::MakeVirtualDriver({});
    // Nothing stored: the first devices are shown; the wave mapper chosen for input.
    ASSERT_TRUE(Run(*driver, 1, -2));
    EXPECT_EQ(input, (Combo{{"Virtual input", "(wave mapper)"}, 0}));
    EXPECT_EQ(output, (Combo{{"Virtual output", "(wave mapper)"}, 0}));
    EXPECT_EQ(Stored("Input"), -1);
    EXPECT_EQ(Stored("Output"), 0);
    EXPECT_EQ(StoredName("OutputName"), "Virtual output");
    EXPECT_EQ(ChosenDevice(false, *driver), 0);

    // Opened again on what was stored; Cancel stores nothing.
    ASSERT_FALSE(Run(*driver, 0, 1, IDCANCEL));
    EXPECT_EQ(input.selected, 1);
    EXPECT_EQ(output.selected, 0);
    EXPECT_EQ(Stored("Input"), -1);
    EXPECT_EQ(Stored("Output"), 0);

    // A stored position beyond the list selects nothing; OK with nothing selected stores −1.
    registry::Profile().writeInt("Devices", "Output", 7);
    registry::Profile().writeString("Devices", "OutputName", "");
    ASSERT_TRUE(Run(*driver, -2, -2));
    EXPECT_EQ(output.selected, -1);
    EXPECT_EQ(Stored("Output"), -1);
    EXPECT_EQ(StoredName("OutputName"), "");
}

TEST_F(DeviceDialogTest, ADeviceThatMovedIsFoundByItsName)
{
    test::NamedDevicesDriver before({"Card", "USB headset"}, {"Card mic"});
    ASSERT_TRUE(Run(before, -2, 1));
    EXPECT_EQ(Stored("Output"), 1);

    // A new device came first: the headset is now at 2, and players and the dialog follow it.
    test::NamedDevicesDriver after({"Bluetooth", "Card", "USB headset"}, {"Card mic"});
    EXPECT_EQ(ChosenDevice(false, after), 2);
    ASSERT_TRUE(Run(after, -2, -2));
    EXPECT_EQ(output.selected, 2);
    EXPECT_EQ(Stored("Output"), 2);
}

} // namespace
} // namespace quen::devices
