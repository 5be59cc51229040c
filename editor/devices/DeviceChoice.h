#pragma once
// The input and output devices chosen in the device dialog, kept in the profile's section
// "Devices": "Input" and "Output" hold the device's position in the driver's list (−1 the
// wave mapper), "InputName" and "OutputName" its name beside it. Device lists change
// (USB and Bluetooth devices come and go), so a stored position whose device now has
// another name is looked up by the stored name; a name found nowhere leaves the position.

#include <string>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::devices {

// The position to use for a stored position and name in the current device list: the
// stored position when no name is stored or the device there has that name, else the
// first device with that name, else the stored position.
int ResolveDevice(int stored, const std::string& storedName, const std::vector<sound::DeviceInfo>& devices);

struct StoredDevice {
    bool present = false; // a position is stored at all
    int position = sound::kDefaultDevice;
    std::string name;
};

// What the profile holds for the input or output device.
StoredDevice ReadStoredDevice(bool isInput);
// Stores a position (−1 for the wave mapper) with the name of that device in the list
// (empty for the wave mapper or a position outside the list).
void StoreDevice(bool isInput, int position, const std::vector<sound::DeviceInfo>& devices);

// The device players (isInput false) and recorders use: the stored one resolved against
// the driver's current list, −1 when nothing is stored.
int ChosenDevice(bool isInput, sound::Driver& driver = sound::CurrentDriver());

} // namespace quen::devices
