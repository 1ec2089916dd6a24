// The device identity of this machine through the Linux device-facts adapter and real SHA-256.

#include <gtest/gtest.h>

#include <thread>

#include "platform/crypto.h"
#include "service/device_facts.h"
#include "service/device_identity.h"
#include "service/device_identity_rules.h"
#include "util/text.h"

namespace {

const Sha256Function kSha256 = [](std::string_view bytes) -> std::optional<std::string> {
    Outcome<std::string> digest = Sha256(bytes);
    if (!digest) return std::nullopt;
    return std::move(digest).Value();
};

TEST(DeviceIdentity, KeyOfKnownFactsWithRealSha256) {
    HardwareFacts facts;
    facts.cpu = u"BFEBFBFF000806F8";
    facts.guid = u"3D1219C7C4C5404AAA1F6D2A48ADFDA4";
    // Base64 of the CPU fact, "-" and the first 16 hex digits of the identity string's SHA-256.
    EXPECT_EQ(ComposeDeviceKey(facts, kSha256), u"QkZFQkZCRkYwMDA4MDZGOC1CQzUxNzcwN0EwOUUzODBE");
}

TEST(DeviceIdentity, ThisMachineHasAStableKeyAndAName) {
    const DeviceIdentity& process = ProcessDeviceIdentity();
    EXPECT_FALSE(process.deviceKey.empty());
    EXPECT_FALSE(process.deviceName.empty());
    // A fresh reading of the machine gives the same key.
    const DeviceIdentity again =
        ComputeDeviceIdentity(CreateSystemDeviceFacts(), kSha256, std::chrono::seconds(5));
    EXPECT_EQ(again.deviceKey, process.deviceKey);
    EXPECT_EQ(again.deviceName, process.deviceName);
    // The key text is ASCII: the CPU fact and a digest, or a digest alone.
    const std::string keyText = Base64Decode(ToUtf8(process.deviceKey));
    EXPECT_TRUE(keyText.size() == 32 || keyText.find('-') != std::string::npos) << keyText;
}

TEST(DeviceIdentity, ConcurrentFirstCallersSeeOneIdentity) {
    std::vector<std::u16string> keys(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        threads.emplace_back([&keys, i] { keys[i] = DeviceKey(); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::u16string& key : keys) EXPECT_EQ(key, keys[0]);
}

TEST(DeviceIdentity, LinuxFactsNeedNoPrivilegesAndAreConsistent) {
    const auto facts = CreateSystemDeviceFacts();
    EXPECT_EQ(facts->MachineGuid(), facts->MachineGuid());
    EXPECT_EQ(facts->VolumeSerial(), facts->VolumeSerial());
    const std::string table = facts->SmbiosTable();
    if (!table.empty()) {
        ASSERT_GE(table.size(), 8u);
        const std::size_t length = static_cast<unsigned char>(table[4]) |
                                   static_cast<unsigned char>(table[5]) << 8 |
                                   static_cast<unsigned char>(table[6]) << 16;
        EXPECT_EQ(length + 8, table.size());
    }
}

}  // namespace
