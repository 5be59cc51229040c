#include "editor/devices/DeviceChoice.h"

#include "platform/registry/Profile.h"

namespace quen::devices {

namespace {

constexpr const char* kSection = "Devices";

const char* PositionEntry(bool isInput) { return isInput ? "Input" : "Output"; }
const char* NameEntry(bool isInput) { return isInput ? "InputName" : "OutputName"; }

// No device is stored at this value: the default for a missing entry.
constexpr int kMissing = -0x7FFFFFFF;

} // namespace

int ResolveDevice(int stored, const std::string& storedName, const std::vector<sound::DeviceInfo>& devices)
{
    if (stored == sound::kDefaultDevice || storedName.empty())
        return stored;
    if (stored >= 0 && static_cast<std::size_t>(stored) < devices.size() && devices[static_cast<std::size_t>(stored)].name == storedName)
        return stored;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == storedName)
            return static_cast<int>(i);
    return stored;
}

StoredDevice ReadStoredDevice(bool isInput)
{
    const registry::Profile profile;
    StoredDevice device;
    const int position = profile.getInt(kSection, PositionEntry(isInput), kMissing);
    if (position == kMissing)
        return device;
    device.present = true;
    device.position = position;
    device.name = profile.getString(kSection, NameEntry(isInput), "");
    return device;
}

void StoreDevice(bool isInput, int position, const std::vector<sound::DeviceInfo>& devices)
{
    const registry::Profile profile;
    profile.writeInt(kSection, PositionEntry(isInput), position);
    const bool listed = position >= 0 && static_cast<std::size_t>(position) < devices.size();
    profile.writeString(kSection, NameEntry(isInput), listed ? devices[static_cast<std::size_t>(position)].name : "");
}

int ChosenDevice(bool isInput, sound::Driver& driver)
{
    const StoredDevice stored = ReadStoredDevice(isInput);
    if (!stored.present)
        return sound::kDefaultDevice;
    if (stored.name.empty())
        return stored.position;
    return ResolveDevice(stored.position, stored.name, isInput ? driver.Inputs() : driver.Outputs());
}

} // namespace quen::devices
