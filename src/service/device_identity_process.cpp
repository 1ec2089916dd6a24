// The device identity of this process: computed once, on first use, through the target's
// device-facts adapter and SHA-256.

#include <chrono>

#include "platform/crypto.h"
#include "service/desktop_identity.h"
#include "service/device_facts.h"
#include "service/device_identity.h"
#include "service/device_identity_rules.h"
#include "util/trace.h"

namespace {

constexpr std::chrono::milliseconds kProcessorQueryTimeout{5000};

DeviceIdentity ComputeProcessIdentity() {
    try {
        const std::shared_ptr<DeviceFacts> facts = CreateSystemDeviceFacts();
        const Sha256Function sha256 = [](std::string_view bytes) -> std::optional<std::string> {
            Outcome<std::string> digest = Sha256(bytes);
            if (!digest) return std::nullopt;
            return std::move(digest).Value();
        };
        return ComputeDeviceIdentity(facts, sha256, kProcessorQueryTimeout);
    } catch (...) {
        TraceCurrentException("device identity");
        // Reading the machine never stops the program; without facts there is no key.
        return DeviceIdentity{{}, ComposeDeviceName(std::nullopt, std::nullopt)};
    }
}

}  // namespace

const DeviceIdentity& ProcessDeviceIdentity() {
    // Thread-safe one-time initialisation; concurrent first callers wait for the first.
    static const DeviceIdentity identity = ComputeProcessIdentity();
    return identity;
}

std::u16string DeviceKey() {
    return ProcessDeviceIdentity().deviceKey;
}

std::u16string DeviceName() {
    return ProcessDeviceIdentity().deviceName;
}

std::optional<HttpHeaders> DesktopIdentityHeaders() {
    const DeviceIdentity& identity = ProcessDeviceIdentity();
    return DesktopIdentityHeaders(identity.deviceKey, identity.deviceName);
}
