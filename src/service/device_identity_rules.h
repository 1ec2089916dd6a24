#pragma once
// The pure rules of the device identity: fact normalisation and placeholder rejection, the
// SMBIOS structure walk, the identity string, the key composition and the device name.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/device_identity.h"

class DeviceFacts;

// Trims blanks, tabs, CR and LF; strips leading "{" and '"' and trailing "}", '"' and NUL
// (repeatedly); trims again; upper-cases.
std::u16string NormalizeFact(std::u16string_view text);

// True for values that name no real machine: too short, fewer than two significant characters,
// only zeros, only "F"/"X", or one of the firmware makers' fill-in texts. Expects normalised text.
bool IsPlaceholderFact(std::u16string_view normalized);

// Normalised value, or empty when it is a placeholder.
std::u16string CleanFact(std::u16string_view text);

// The three SMBIOS facts, each already cleaned.
struct SmbiosFacts {
    std::u16string uuid;          // System Information UUID
    std::u16string systemSerial;  // System Information serial number
    std::u16string boardSerial;   // Baseboard serial number
};

// Walks raw SMBIOS data (8-byte header with the table length, then the structures); stops
// safely at any truncation. Data outside 8 to 65536 bytes gives no facts.
SmbiosFacts ReadSmbiosFacts(std::string_view raw);

// The seven facts in identity-string order, each cleaned.
struct HardwareFacts {
    std::u16string cpu;
    std::u16string guid;
    std::u16string uuid;
    std::u16string sys;
    std::u16string mb;
    std::u16string vol;
    std::u16string hw;
};

// "V2|CPU=…|GUID=…|UUID=…|SYS=…|MB=…|VOL=…|HW=…" in UTF-8.
std::string ComposeIdentityString(const HardwareFacts& facts);

// The 128-bit fallback digest as 32 upper-case hex digits.
std::string FallbackDigest(std::string_view bytes);

// SHA-256 of the bytes (32 raw bytes), or nothing when the hash cannot be computed.
using Sha256Function = std::function<std::optional<std::string>(std::string_view)>;

// Base64 of the key text; empty when every fact is empty. The digest is SHA-256 (64 upper-case
// hex digits) or, when that fails, the fallback digest.
std::u16string ComposeDeviceKey(const HardwareFacts& facts, const Sha256Function& sha256);

// "Unknown", the first part, the second part, or both joined by a blank.
std::u16string ComposeDeviceName(const std::optional<std::u16string>& first,
                                 const std::optional<std::u16string>& second);

// Reads every fact through the port and composes key and name. The processor-id query runs
// with the given time-out only when the processor gives no signature (the worker keeps the port
// alive if it outlives the wait).
DeviceIdentity ComputeDeviceIdentity(const std::shared_ptr<DeviceFacts>& facts,
                                     const Sha256Function& sha256,
                                     std::chrono::milliseconds queryTimeout);
