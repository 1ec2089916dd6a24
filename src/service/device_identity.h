#pragma once
// This process's device key and device name. Both are computed together once per process, on the
// first call of either (from any thread; concurrent first callers wait), and never change
// afterwards. The key is stable across runs on one machine and differs between machines; it is
// empty only when no hardware fact could be read. The name is never empty ("Unknown").

#include <string>

struct DeviceIdentity {
    std::u16string deviceKey;
    std::u16string deviceName;
};

// The one-time identity of this process (reads the machine through the target's device-facts
// adapter on first use).
const DeviceIdentity& ProcessDeviceIdentity();

// Copies of the two texts above.
std::u16string DeviceKey();
std::u16string DeviceName();
