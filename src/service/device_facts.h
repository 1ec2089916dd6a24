#pragma once
// The device-facts port: the machine's raw hardware and system facts from which the device key
// and device name are made. Each target supplies one adapter; every call returns empty (or
// nothing) when its source is unavailable, and none needs administrator rights.

#include <memory>
#include <optional>
#include <string>

class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;

    // The processor signature (cpuid leaf 1) as EDX then EAX, "%08X%08X"; empty when both are 0
    // or the processor has no such instruction.
    virtual std::u16string ProcessorSignature() = 0;
    // The slow processor-id query used when there is no signature. It may block for long or
    // throw; the caller runs it on a worker thread with a time-out.
    virtual std::u16string QueryProcessorId() = 0;
    // A stored processor id of the machine, the last resort for the CPU fact.
    virtual std::u16string StoredProcessorId() = 0;
    // The machine's installation identifier (a GUID-like text).
    virtual std::u16string MachineGuid() = 0;
    // The raw SMBIOS data as the firmware-table interface returns it: an 8-byte header (calling
    // method, major and minor version, revision, 32-bit little-endian table length) followed by
    // the structure table. Empty when unreadable.
    virtual std::string SmbiosTable() = 0;
    // The serial of the system volume (any stable text that identifies it).
    virtual std::u16string VolumeSerial() = 0;
    // A further machine value that tells machines apart.
    virtual std::u16string HardwareValue() = 0;
    // The two parts of the readable machine label (maker and model); nothing when unreadable.
    virtual std::optional<std::u16string> DeviceNameFirst() = 0;
    virtual std::optional<std::u16string> DeviceNameSecond() = 0;
};

// The target's adapter (declared here, defined in the platform file).
std::unique_ptr<DeviceFacts> CreateSystemDeviceFacts();
