#include "editor/devices/DeviceDialog.h"

#include "editor/devices/DeviceChoice.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::devices {

using namespace winsys;

int EntryForStored(bool present, int stored, int count)
{
    if (!present)
        return 0;
    if (stored == sound::kDefaultDevice)
        return count;
    return stored >= 0 && stored <= count ? stored : -1;
}

int StoredForEntry(int entry, int count)
{
    return entry < 0 || entry >= count ? sound::kDefaultDevice : entry;
}

namespace {

struct DeviceList {
    std::uint32_t comboId;
    bool isInput;
    std::vector<sound::DeviceInfo> devices;
};

void FillCombo(WindowHandle dialog, const DeviceList& list)
{
    const WindowHandle combo = getDlgItem(dialog, static_cast<int>(list.comboId));
    sendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (const sound::DeviceInfo& device : list.devices)
        sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(device.name.c_str()));
    sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(kWaveMapperEntry));
    const int count = static_cast<int>(list.devices.size());
    const StoredDevice stored = ReadStoredDevice(list.isInput);
    const int position = stored.present ? ResolveDevice(stored.position, stored.name, list.devices) : 0;
    sendMessage(combo, CB_SETCURSEL, static_cast<WParam>(EntryForStored(stored.present, position, count)), 0);
}

void StoreCombo(WindowHandle dialog, const DeviceList& list)
{
    const WindowHandle combo = getDlgItem(dialog, static_cast<int>(list.comboId));
    const auto entry = static_cast<int>(sendMessage(combo, CB_GETCURSEL, 0, 0));
    StoreDevice(list.isInput, StoredForEntry(entry, static_cast<int>(list.devices.size())), list.devices);
}

} // namespace

bool ShowDeviceSettings(WindowHandle owner, sound::Driver& driver)
{
    const auto* resource = resources::findDialog(resources::IDD_DEVICE_SETTINGS);
    if (!resource)
        return false;
    const DeviceList lists[] = {
        {resources::IDC_DEVICE_INPUT, true, driver.Inputs()},
        {resources::IDC_DEVICE_OUTPUT, false, driver.Outputs()},
    };
    const auto result = dialogBoxIndirect(resources::translatedDialog(*resource, resources::LanguageSetting()), owner,
        [&lists](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
            if (message == WM_INITDIALOG) {
                for (const DeviceList& list : lists)
                    FillCombo(hwnd, list);
                return 1;
            }
            if (message == WM_COMMAND && (wParam & 0xFFFF) == IDOK) {
                for (const DeviceList& list : lists)
                    StoreCombo(hwnd, list);
                endDialog(hwnd, IDOK);
                return 1;
            }
            if (message == WM_COMMAND && (wParam & 0xFFFF) == IDCANCEL) {
                endDialog(hwnd, IDCANCEL);
                return 1;
            }
            return 0;
        });
    return result == IDOK;
}

} // namespace quen::devices
