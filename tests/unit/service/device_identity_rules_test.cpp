/*
 * Tests the rules that turn hardware facts into a device key and name. NormalizeFact and CleanFact
 * tidy single values and blank out placeholders; ReadSmbiosFacts walks a raw firmware table built
 * by SmbiosBuilder and must give no value after any damage. ComposeDeviceKey hashes the facts as a
 * fixed text and encodes a key from the digest, using FallbackDigest when hashing fails.
 * ComputeDeviceIdentity gathers facts from a DeviceFacts source, here FakeFacts, whose processor
 * query can hang or throw and is bounded by the timeout passed in.
 */
#include "service/device_identity_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/device_facts.h"
#include "util/text.h"

namespace {

TEST(NormalizeFact, TrimsWrappersAndUpperCases) {
    // Whitespace, braces, double quotes and trailing NULs come off both ends, even when
    // interleaved, so {{{}}} becomes empty; a quote inside stays, and only ASCII letters are
    // upper-cased, as the ä case shows.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"  {\"abc-1}\"\t\r\n", u"ABC-1"},
        {u"\"{ x }\"", u"X"},
        {std::u16string(u"ab\0\0", 4), u"AB"},
        {u"{{{}}}", u""},
        {u"a\"b", u"A\"B"},
        {u"\u00e4b", u"\u00e4B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeFact(in), out) << ToUtf8(in);
}

TEST(CleanFact, RejectsEveryPlaceholderKind) {
    // Each value must clean to empty: single characters, all-zero or all-F values, filler phrases
    // in any case and wrapping, long numeric runs and two fixed UUIDs.
    const std::u16string placeholders[] = {
        u"",
        u"A",
        u"- A -",
        u"0000-0000",
        u"00:00.00_0",
        u"FFFFFFFF",
        u"ffff-xxxx",
        u" \"to be filled by o.e.m.\" ",
        u"{Default string}",
        u"TO BE FILLED BY O.E.M",
        u"TO BE FILLED BY OEM",
        u"System Serial Number",
        u"SYSTEM PRODUCT NAME",
        u"Base Board Serial Number",
        u"BASEBOARD SERIAL NUMBER",
        u"chassis serial number",
        u"Not Specified",
        u"NOT APPLICABLE",
        u"not available",
        u"None",
        u"null",
        u"Unknown",
        u"n/a",
        u"OEM",
        u"Standard",
        u"123456789",
        u"1234567890",
        u"03000200-0400-0500-0006-000700080009",
        u"0708090a-0b0c-0d0e-0f10-111213141516",
    };
    for (const std::u16string& value : placeholders) {
        EXPECT_EQ(CleanFact(value), u"") << ToUtf8(value);
    }
    // Two characters are enough, "12345678" passes while "123456789" fails, and "NONE1" shows that
    // placeholder words must match the whole value.
    const std::pair<std::u16string, std::u16string> real[] = {
        {u"ab", u"AB"},
        {u"0-1", u"0-1"},
        {u" pf2abc9x ", u"PF2ABC9X"},
        {u"12345678", u"12345678"},
        {u"NONE1", u"NONE1"},
        {u"FX0", u"FX0"},
    };
    for (const auto& [in, out] : real) EXPECT_EQ(CleanFact(in), out) << ToUtf8(in);
}

// Builds raw SMBIOS data: the 8-byte header, then structures.
class SmbiosBuilder {
public:
    // Appends one structure: the type byte, a length byte counting those two bytes plus the
    // formatted area (which begins with the 2-byte handle), the formatted bytes, then each string
    // with its NUL and one more NUL ending the set. With no strings the set becomes two NULs.
    SmbiosBuilder& Structure(unsigned char type, std::string formatted,
                             const std::vector<std::string>& strings) {
        std::string s;
        s.push_back(static_cast<char>(type));
        s.push_back(static_cast<char>(formatted.size() + 2));
        s += formatted;
        for (const std::string& text : strings) {
            s += text;
            s.push_back('\0');
        }
        if (strings.empty()) s.push_back('\0');
        s.push_back('\0');
        table_ += s;
        return *this;
    }
    std::string Raw() const { return RawWithLength(static_cast<std::uint32_t>(table_.size())); }
    // Four fixed header bytes, then the length written low byte first as 32 bits, so a 300-byte
    // table gives 2C 01 00 00.
    std::string RawWithLength(std::uint32_t length) const {
        std::string raw = {'\0', '\3', '\3', '\0'};
        for (int shift = 0; shift < 32; shift += 8)
            raw.push_back(static_cast<char>(length >> shift));
        return raw + table_;
    }
    std::string table_;
};

// Formatted area of a System Information structure after type and length: handle (2), maker,
// product, version, serial (string numbers), then the 16 UUID bytes.
std::string SystemInfo(unsigned char serialNumber, std::string uuid) {
    std::string formatted = {'\1', '\0', '\1', '\2', '\3', static_cast<char>(serialNumber)};
    return formatted + uuid;
}

// The first three UUID fields are stored byte-reversed: the reader must turn 33 22 11 00 into
// 00112233 and 55 44 into 4455, while the last eight bytes keep their order.
const std::string kUuidBytes = {'\x33', '\x22', '\x11', '\x00', '\x55', '\x44', '\x77', '\x66',
                                '\x88', '\x99', '\xAA', '\xBB', '\xCC', '\xDD', '\xEE', '\xFF'};

TEST(ReadSmbiosFacts, ReadsSerialsAndUuidInFirmwareByteOrder) {
    SmbiosBuilder b;
    // The board's last formatted byte is its serial's string number, 4 here, giving the quoted
    // "{mb-9}" that normalises to MB-9.
    b.Structure(0, std::string(16, '\0'), {"BIOS"})
        .Structure(1, SystemInfo(4, kUuidBytes), {"Maker", "Model", "1.0", " sys-123 "})
        .Structure(2, {'\2', '\0', '\1', '\2', '\3', '\4'}, {"B", "Board", "v", "\"{mb-9}\""})
        .Structure(127, "", {});
    const SmbiosFacts facts = ReadSmbiosFacts(b.Raw());
    EXPECT_EQ(facts.uuid, u"00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(facts.systemSerial, u"SYS-123");
    EXPECT_EQ(facts.boardSerial, u"MB-9");
}

TEST(ReadSmbiosFacts, SkipsPlaceholdersAndMissingStringsAndTakesTheFirstRealValue) {
    SmbiosBuilder b;
    // The first system structure has string number 0 and an all-zero UUID, the second a string
    // number past its only string and an all-FF UUID, and the first board serial is a placeholder,
    // so each fact must come from a later structure.
    b.Structure(1, SystemInfo(0, std::string(16, '\0')), {"x"})
        .Structure(1, SystemInfo(9, std::string(16, '\xFF')), {"x"})
        .Structure(2, {'\2', '\0', '\1', '\2', '\3', '\1'}, {"to be filled by o.e.m."})
        .Structure(1, SystemInfo(1, kUuidBytes), {"later-serial"})
        .Structure(2, {'\2', '\0', '\1', '\2', '\3', '\1'}, {"board-2"});
    const SmbiosFacts facts = ReadSmbiosFacts(b.Raw());
    EXPECT_EQ(facts.systemSerial, u"LATER-SERIAL");
    EXPECT_EQ(facts.uuid, u"00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(facts.boardSerial, u"BOARD-2");

    // The sequential pattern some firmware leaves in place is not an identifier.
    const std::string sequential = {'\0', '\2', '\0', '\3', '\0', '\4',   '\0', '\5',
                                    '\0', '\6', '\0', '\7', '\0', '\x08', '\0', '\x09'};
    SmbiosBuilder s;
    s.Structure(1, SystemInfo(0, sequential), {});
    EXPECT_EQ(ReadSmbiosFacts(s.Raw()).uuid, u"");
}

TEST(ReadSmbiosFacts, StopsSafelyAtEveryKindOfDamage) {
    SmbiosBuilder b;
    b.Structure(1, SystemInfo(1, kUuidBytes), {"serial-1"});
    const std::string raw = b.Raw();
    // Every truncation of the data, with the header's length kept or cut to fit.
    for (std::size_t size = 0; size < raw.size(); ++size) {
        // Below 8 bytes even the header is incomplete; past that, the header still claims the full
        // table length.
        const SmbiosFacts kept = ReadSmbiosFacts(raw.substr(0, size));
        EXPECT_EQ(kept.systemSerial, u"");
        if (size >= 8) {
            // Here the header matches the shortened table, so the walk must refuse a structure
            // whose strings end early, down to one missing final NUL.
            SmbiosBuilder cut;
            cut.table_ = b.table_.substr(0, size - 8);
            const SmbiosFacts facts = ReadSmbiosFacts(cut.Raw());
            EXPECT_EQ(facts.systemSerial, u"") << size;
        }
    }
    // Length field larger than the data, too small, and oversized data.
    EXPECT_EQ(ReadSmbiosFacts(b.RawWithLength(static_cast<std::uint32_t>(b.table_.size() + 1)))
                  .systemSerial,
              u"");
    EXPECT_EQ(ReadSmbiosFacts(b.RawWithLength(3)).systemSerial, u"");
    // Data 65536 bytes longer than the header's length also yields no serial.
    EXPECT_EQ(ReadSmbiosFacts(b.Raw() + std::string(65536, '\0')).systemSerial, u"");
    // End-of-table stops the walk; a formatted length of 3 or less stops it too.
    SmbiosBuilder end;
    end.Structure(127, "", {}).Structure(1, SystemInfo(1, kUuidBytes), {"after-end"});
    EXPECT_EQ(ReadSmbiosFacts(end.Raw()).systemSerial, u"");
    SmbiosBuilder tiny;
    // A type 1 structure whose length byte is 3, then two NULs; the walk must not go on to the
    // real structure after it.
    tiny.table_ = std::string("\x01\x03\x00\x00\x00", 5);
    tiny.Structure(1, SystemInfo(1, kUuidBytes), {"after-bad"});
    EXPECT_EQ(ReadSmbiosFacts(tiny.Raw()).systemSerial, u"");
    // A short System Information structure gives the serial but no UUID.
    SmbiosBuilder shortInfo;
    shortInfo.Structure(1, SystemInfo(1, ""), {"serial-only"});
    const SmbiosFacts partial = ReadSmbiosFacts(shortInfo.Raw());
    EXPECT_EQ(partial.systemSerial, u"SERIAL-ONLY");
    EXPECT_EQ(partial.uuid, u"");
}

HardwareFacts SomeFacts() {
    HardwareFacts facts;
    facts.cpu = u"BFEBFBFF000806F8";
    facts.guid = u"3D1219C7C4C5404AAA1F6D2A48ADFDA4";
    return facts;
}

TEST(ComposeDeviceKey, CpuPrefixedKeyFromTheDigest) {
    const std::string fixedDigest(32, '\xAB');
    // Checks the exact text that is hashed: a version tag, then each fact as NAME=value in a fixed
    // order, joined by |, with empty facts kept as empty fields.
    const Sha256Function sha = [&](std::string_view bytes) -> std::optional<std::string> {
        EXPECT_EQ(bytes,
                  "V2|CPU=BFEBFBFF000806F8|GUID=3D1219C7C4C5404AAA1F6D2A48ADFDA4|UUID=|SYS=|MB=|"
                  "VOL=|HW=");
        return fixedDigest;
    };
    const std::u16string key = ComposeDeviceKey(SomeFacts(), sha);
    // The key is Base64 of the processor fact, a dash and the first 8 digest bytes as 16 hex
    // digits: 33 characters, which encode to 44.
    EXPECT_EQ(ToUtf8(key).size(), 44u);
    EXPECT_EQ(Base64Decode(ToUtf8(key)), "BFEBFBFF000806F8-ABABABABABABABAB");
}

TEST(ComposeDeviceKey, DigestAloneWithoutAShortCpuAndFallbackWhenHashingFails) {
    HardwareFacts facts;
    facts.hw = u"AB";
    const Sha256Function failing = [](std::string_view) { return std::optional<std::string>(); };
    EXPECT_EQ(FallbackDigest(""), "CBF29CE484222325A5A5A4A55A5A5BE9");
    EXPECT_EQ(FallbackDigest("V2|CPU=|GUID=|UUID=|SYS=|MB=|VOL=|HW=AB"),
              "FE4221C52D2D4E755207FF01E696D1E5");
    // A failing hash function and a null one both fall back to FallbackDigest of the same text,
    // and with no processor fact the key encodes that digest alone.
    EXPECT_EQ(Base64Decode(ToUtf8(ComposeDeviceKey(facts, failing))),
              "FE4221C52D2D4E755207FF01E696D1E5");
    EXPECT_EQ(Base64Decode(ToUtf8(ComposeDeviceKey(facts, nullptr))),
              "FE4221C52D2D4E755207FF01E696D1E5");

    // Without the processor prefix the key carries 16 digest bytes as 32 hex digits instead of 8.
    facts.cpu = std::u16string(25, u'C');  // too long to lead the key
    const Sha256Function sha = [](std::string_view) {
        return std::optional<std::string>(std::string(32, '\x01'));
    };
    EXPECT_EQ(Base64Decode(ToUtf8(ComposeDeviceKey(facts, sha))),
              "01010101010101010101010101010101");
    // With every fact empty there is no key at all, even though hashing works.
    EXPECT_EQ(ComposeDeviceKey(HardwareFacts{}, sha), u"");
}

TEST(ComposeDeviceName, UnknownUnlessAPartIsPresent) {
    using N = std::optional<std::u16string>;
    // Present, non-empty parts are joined by one space; an empty string counts as missing, and
    // with neither part the name is Unknown.
    EXPECT_EQ(ComposeDeviceName(N{}, N{}), u"Unknown");
    EXPECT_EQ(ComposeDeviceName(N{u"Maker"}, N{}), u"Maker");
    EXPECT_EQ(ComposeDeviceName(N{}, N{u"Model"}), u"Model");
    EXPECT_EQ(ComposeDeviceName(N{u"Maker"}, N{u"Model"}), u"Maker Model");
    EXPECT_EQ(ComposeDeviceName(N{u""}, N{u""}), u"Unknown");
    EXPECT_EQ(ComposeDeviceName(N{u""}, N{u"Model"}), u"Model");
}

// Facts of a test machine; the processor query can be made to hang or throw.
class FakeFacts : public DeviceFacts {
public:
    std::u16string signature = u"BFEBFBFF000806F8";
    std::u16string volume = u"1A2B3C4D";
    enum class Query { kAnswer, kHang, kThrow } query = Query::kAnswer;
    std::atomic<bool> release{false};

    std::u16string ProcessorSignature() override { return signature; }
    std::u16string QueryProcessorId() override {
        if (query == Query::kThrow) throw std::runtime_error("query failed");
        // A hang lasts until release is set or 500 sleeps of 10 ms, about 5 s, after which the
        // query still answers.
        for (int i = 0; query == Query::kHang && !release && i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return u"QUERIED-ID";
    }
    // Expected in the key as STORED-ID, so the value is upper-cased on the way in.
    std::u16string StoredProcessorId() override { return u"stored-id"; }
    std::u16string MachineGuid() override { return u"{machine-guid-1}"; }
    std::string SmbiosTable() override { return {}; }
    std::u16string VolumeSerial() override { return volume; }
    std::u16string HardwareValue() override { return u"Board"; }
    std::optional<std::u16string> DeviceNameFirst() override { return u"Maker"; }
    std::optional<std::u16string> DeviceNameSecond() override { return std::nullopt; }
};

// A null hash function, so keys come from FallbackDigest and are the same on every run.
const Sha256Function kNoHash = nullptr;

TEST(ComputeDeviceIdentity, SameFactsSameKeyAndEachFactCounts) {
    auto facts = std::make_shared<FakeFacts>();
    const DeviceIdentity first = ComputeDeviceIdentity(facts, kNoHash, std::chrono::seconds(1));
    const DeviceIdentity second = ComputeDeviceIdentity(facts, kNoHash, std::chrono::seconds(1));
    EXPECT_FALSE(first.deviceKey.empty());
    EXPECT_EQ(first.deviceKey, second.deviceKey);
    EXPECT_EQ(first.deviceName, u"Maker");
    facts->volume = u"1A2B3C4E";
    EXPECT_NE(ComputeDeviceIdentity(facts, kNoHash, std::chrono::seconds(1)).deviceKey,
              first.deviceKey);
}

TEST(ComputeDeviceIdentity, ProcessorFallbacksWhenThereIsNoSignature) {
    auto facts = std::make_shared<FakeFacts>();
    facts->signature = u"";
    // Recovers the processor part of a key: decode it, then take the text before the last dash.
    auto cpuOf = [](const DeviceIdentity& identity) {
        const std::string text = Base64Decode(ToUtf8(identity.deviceKey));
        return text.substr(0, text.rfind('-'));
    };
    // With no signature the live query is used; when it throws, the stored value takes its place.
    EXPECT_EQ(cpuOf(ComputeDeviceIdentity(facts, kNoHash, std::chrono::seconds(2))), "QUERIED-ID");

    facts->query = FakeFacts::Query::kThrow;
    EXPECT_EQ(cpuOf(ComputeDeviceIdentity(facts, kNoHash, std::chrono::seconds(2))), "STORED-ID");

    facts->query = FakeFacts::Query::kHang;
    const auto start = std::chrono::steady_clock::now();
    // A 100 ms timeout against a query that would wait about 5 s: the stored value must come back
    // and the call must end well under 3 s.
    EXPECT_EQ(cpuOf(ComputeDeviceIdentity(facts, kNoHash, std::chrono::milliseconds(100))),
              "STORED-ID");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    facts->release = true;  // the worker ends on its own and frees its share of the port
}

}  // namespace
