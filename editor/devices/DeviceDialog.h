#pragma once
// The device settings dialog (template 148): the input devices in combo 1034 and the output
// devices in combo 1006, each list in the driver's order with "(wave mapper)" last. It opens
// on the stored devices and, on OK, stores the last entry (or no selection) as −1 and any
// other as its position, with the device's name beside it.

#include <string>
#include <vector>

#include "platform/sound/Sound.h"
#include "platform/winsys/core/Types.h"

namespace quen::devices {

inline constexpr const char* kWaveMapperEntry = "(wave mapper)";

// The entry a combo of count devices (plus the wave mapper) selects on opening: entry 0
// when nothing is stored, the last entry for −1, the stored position otherwise, and none
// (−1) for a position beyond the list.
int EntryForStored(bool present, int stored, int count);
// What OK stores for a selected entry of a combo of count devices: −1 for the last entry or
// no selection, else the entry.
int StoredForEntry(int entry, int count);

// Shows the dialog owned by owner; true when it was confirmed with OK.
bool ShowDeviceSettings(winsys::WindowHandle owner, sound::Driver& driver = sound::CurrentDriver());

} // namespace quen::devices
