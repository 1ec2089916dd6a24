/*
 * Turns raw machine facts into a device key and a device name. Each raw fact is normalised and
 * then dropped when it matches a firmware fill-in value (CleanFact), and the SMBIOS table is
 * walked structure by structure for the system UUID, the system serial and the board serial.
 * ComputeDeviceIdentity reads every fact through the DeviceFacts port in a fixed order. The
 * processor id falls back from cpuid to a timed WMI query and then to the registry.
 * ComposeDeviceKey joins the seven facts into a tagged string, hashes it and Base64-encodes a
 * short key text, while the name joins the two name parts or stays "Unknown".
 */
#include "service/device_identity_rules.h"

#include <cstdio>

#include "service/device_facts.h"
#include "service/processor_query.h"
#include "util/text.h"

namespace {

// Compared after NormalizeFact, so each entry is upper-case with no braces or quotes; a match must
// be the whole string, so "OEM" rejects only a value that is exactly "OEM".
constexpr std::u16string_view kPlaceholders[] = {
    u"TO BE FILLED BY O.E.M.",
    u"TO BE FILLED BY O.E.M",
    u"TO BE FILLED BY OEM",
    u"DEFAULT STRING",
    u"SYSTEM SERIAL NUMBER",
    u"SYSTEM PRODUCT NAME",
    u"BASE BOARD SERIAL NUMBER",
    u"BASEBOARD SERIAL NUMBER",
    u"CHASSIS SERIAL NUMBER",
    u"NOT SPECIFIED",
    u"NOT APPLICABLE",
    u"NOT AVAILABLE",
    u"NONE",
    u"NULL",
    u"UNKNOWN",
    u"N/A",
    u"OEM",
    u"STANDARD",
    u"123456789",
    u"1234567890",
    u"03000200-0400-0500-0006-000700080009",
    u"0708090A-0B0C-0D0E-0F10-111213141516",
};

constexpr std::size_t kSmbiosHeaderSize = 8;
constexpr std::size_t kSmbiosMaxSize = 65536;
// SMBIOS structure type 127 marks the end of the structure table.
constexpr unsigned char kEndOfTable = 127;

// Separators are skipped when counting significant characters, so "00-00" counts as all zeros and
// "A-" has only one significant character.
bool IsSeparator(char16_t c) {
    return c == u' ' || c == u'-' || c == u'.' || c == u':' || c == u'_';
}

unsigned char ByteAt(std::string_view data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

// The string numbered `number` (1-based) of a structure's string set; empty for 0 or a
// missing one.
std::string_view StructureString(std::string_view strings, unsigned number) {
    // Strings are NUL-separated and numbered from 1; e.g. with "ABC\0XYZ", number 2 gives "XYZ"
    // and number 3 gives empty because the loop breaks at the last string.
    if (number == 0) return {};
    std::size_t start = 0;
    for (unsigned index = 1; start <= strings.size(); ++index) {
        std::size_t end = strings.find('\0', start);
        if (end == std::string_view::npos) end = strings.size();
        if (index == number) return strings.substr(start, end - start);
        if (end == strings.size()) break;
        start = end + 1;
    }
    return {};
}

std::u16string FormatSmbiosUuid(std::string_view bytes) {
    bool allZero = true;
    bool allOnes = true;
    for (char c : bytes) {
        allZero = allZero && static_cast<unsigned char>(c) == 0x00;
        allOnes = allOnes && static_cast<unsigned char>(c) == 0xFF;
    }
    // All-zero and all-0xFF byte runs give empty, which CleanFact then treats as no UUID.
    if (allZero || allOnes) return {};
    // The first three groups are stored little-endian.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string text;
    for (int i = 0; i < 16; ++i) {
        // Dashes before output bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
        const unsigned char b = static_cast<unsigned char>(bytes[kOrder[i]]);
        text.push_back(static_cast<char16_t>(kHex[b >> 4]));
        text.push_back(static_cast<char16_t>(kHex[b & 0x0F]));
    }
    return text;
}

// Two digits per byte, so a 32-byte SHA-256 digest becomes 64 upper-case hex digits.
std::string UpperHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0F]);
    }
    return text;
}

}  // namespace

// Only ASCII letters are upper-cased. Example: ' "{abc-12}" ' is trimmed, loses the quote and
// brace at each end, and becomes "ABC-12".
std::u16string NormalizeFact(std::u16string_view text) {
    std::u16string value = TrimWhitespace(text);
    std::size_t first = 0;
    while (first < value.size() && (value[first] == u'{' || value[first] == u'"')) ++first;
    std::size_t last = value.size();
    while (last > first &&
           (value[last - 1] == u'}' || value[last - 1] == u'"' || value[last - 1] == u'\0')) {
        --last;
    }
    value = TrimWhitespace(std::u16string_view(value).substr(first, last - first));
    for (char16_t& c : value) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    }
    return value;
}

bool IsPlaceholderFact(std::u16string_view normalized) {
    // Empty input counts as a placeholder here, so CleanFact returns empty for empty text.
    if (normalized.size() < 2) return true;
    std::size_t significant = 0;
    bool allZero = true;
    bool allFOrX = true;
    for (char16_t c : normalized) {
        if (IsSeparator(c)) continue;
        ++significant;
        allZero = allZero && c == u'0';
        allFOrX = allFOrX && (c == u'F' || c == u'X');
    }
    // E.g. "FFFF-FFFF", "XXXXXXXX" and "0000-0000" are all placeholders; a single digit was
    // already caught by the length test.
    if (significant < 2 || allZero || allFOrX) return true;
    for (std::u16string_view placeholder : kPlaceholders) {
        if (normalized == placeholder) return true;
    }
    return false;
}

std::u16string CleanFact(std::u16string_view text) {
    std::u16string normalized = NormalizeFact(text);
    // Empty is how every caller sees a missing fact.
    if (IsPlaceholderFact(normalized)) return {};
    return normalized;
}

SmbiosFacts ReadSmbiosFacts(std::string_view raw) {
    SmbiosFacts facts;
    // In the raw data the table length sits at bytes 4 to 7, little-endian, after which the
    // structures begin.
    if (raw.size() < kSmbiosHeaderSize || raw.size() > kSmbiosMaxSize) return facts;
    const std::uint32_t length = static_cast<std::uint32_t>(ByteAt(raw, 4)) |
                                 static_cast<std::uint32_t>(ByteAt(raw, 5)) << 8 |
                                 static_cast<std::uint32_t>(ByteAt(raw, 6)) << 16 |
                                 static_cast<std::uint32_t>(ByteAt(raw, 7)) << 24;
    // The length must allow at least one 4-byte structure header and fit in the bytes after the
    // header; e.g. raw data of 108 bytes allows a length of at most 100.
    if (length <= 3 || length > raw.size() - kSmbiosHeaderSize) return facts;
    const std::string_view table = raw.substr(kSmbiosHeaderSize, length);

    std::size_t pos = 0;
    // Each structure begins with a type byte, a formatted-length byte and a 2-byte handle; fewer
    // than 4 bytes left ends the walk.
    while (table.size() - pos >= 4) {
        const unsigned char type = ByteAt(table, pos);
        const std::size_t formatted = ByteAt(table, pos + 1);
        // A formatted length of 3 or less cannot hold that header, and one running past the table
        // would read out of range; either case, or the end-of-table type, stops the walk and keeps
        // the facts already found.
        if (formatted <= 3 || formatted > table.size() - pos || type == kEndOfTable) break;
        const std::size_t stringsStart = pos + formatted;
        // The string set ends with two NUL bytes (just two when there are no strings).
        std::size_t terminator = stringsStart;
        // For a structure with no strings the two NULs sit right at stringsStart, giving an empty
        // string set.
        while (terminator + 1 < table.size() &&
               !(table[terminator] == '\0' && table[terminator + 1] == '\0')) {
            ++terminator;
        }
        // No double NUL before the table end means a truncated structure; the walk stops there.
        if (terminator + 1 >= table.size()) break;
        const std::string_view structure = table.substr(pos, formatted);
        const std::string_view strings = table.substr(stringsStart, terminator - stringsStart);

        // Type 1 (System Information) keeps its serial string number at offset 7 and 16 UUID bytes
        // at offsets 8 to 23; type 2 (Baseboard) keeps its serial string number at offset 7. A
        // placeholder cleans to empty, so a later structure of the same type can still supply the
        // value.
        if (type == 1 && formatted > 7 && facts.systemSerial.empty()) {
            facts.systemSerial =
                CleanFact(FromUtf8(StructureString(strings, ByteAt(structure, 7))));
        }
        if (type == 1 && formatted > 23 && facts.uuid.empty()) {
            facts.uuid = CleanFact(FormatSmbiosUuid(structure.substr(8, 16)));
        }
        if (type == 2 && formatted > 7 && facts.boardSerial.empty()) {
            facts.boardSerial = CleanFact(FromUtf8(StructureString(strings, ByteAt(structure, 7))));
        }
        // The next structure begins just after the two terminating NULs.
        pos = terminator + 2;
    }
    return facts;
}

// Tags, the "V2" prefix and field order all feed the hash, so changing any of them changes every
// device key; e.g. only cpu "ABC" gives "V2|CPU=ABC|GUID=|UUID=|SYS=|MB=|VOL=|HW=".
std::string ComposeIdentityString(const HardwareFacts& facts) {
    return "V2|CPU=" + ToUtf8(facts.cpu) + "|GUID=" + ToUtf8(facts.guid) +
           "|UUID=" + ToUtf8(facts.uuid) + "|SYS=" + ToUtf8(facts.sys) + "|MB=" + ToUtf8(facts.mb) +
           "|VOL=" + ToUtf8(facts.vol) + "|HW=" + ToUtf8(facts.hw);
}

// h1 is 64-bit FNV-1a over the bytes; h2 mixes each byte with h1's running value and the same
// prime, and the pair prints as 32 upper-case hex digits.
std::string FallbackDigest(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t h1 = 0xcbf29ce484222325ULL;
    std::uint64_t h2 = 0xa5a5a4a55a5a5be9ULL;
    for (unsigned char b : bytes) {
        h1 = (h1 ^ b) * kPrime;
        h2 = (h2 ^ (b + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2))) * kPrime;
    }
    char text[33];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return std::string(text, 32);
}

std::u16string ComposeDeviceKey(const HardwareFacts& facts, const Sha256Function& sha256) {
    // With every fact empty there is nothing machine-specific to hash, so the key stays empty.
    if (facts.cpu.empty() && facts.guid.empty() && facts.uuid.empty() && facts.sys.empty() &&
        facts.mb.empty() && facts.vol.empty() && facts.hw.empty()) {
        return {};
    }
    const std::string identity = ComposeIdentityString(facts);
    // A missing sha256 function, a failed hash or a digest not 32 bytes long all fall back to
    // FallbackDigest, so the same facts give a different key on the two paths.
    std::optional<std::string> hash = sha256 ? sha256(identity) : std::nullopt;
    const std::string digest =
        (hash && hash->size() == 32) ? UpperHex(*hash) : FallbackDigest(identity);

    std::string keyText;
    // A cpu fact of up to 24 characters stays readable in front of 16 digest digits; e.g. cpu
    // "178BFBFF00A20F12" gives that text, "-" and 16 digits, 33 characters before Base64. A
    // missing or longer cpu gives the first 32 digest digits.
    if (!facts.cpu.empty() && facts.cpu.size() <= 24) {
        keyText = ToUtf8(facts.cpu) + "-" + digest.substr(0, 16);
    } else {
        keyText = digest.substr(0, 32);
    }
    return FromUtf8(Base64Encode(keyText));
}

std::u16string ComposeDeviceName(const std::optional<std::u16string>& first,
                                 const std::optional<std::u16string>& second) {
    // An empty part counts as missing, so that the name is never empty.
    std::u16string name = u"Unknown";
    // An empty first part leaves "Unknown", which a second part then replaces; e.g. ("Maker",
    // "Model") gives "Maker Model" and (nullopt, "Model") gives "Model".
    if (first && !first->empty()) name = *first;
    if (second && !second->empty()) {
        name = (name == u"Unknown") ? *second : name + u" " + *second;
    }
    return name;
}

DeviceIdentity ComputeDeviceIdentity(const std::shared_ptr<DeviceFacts>& facts,
                                     const Sha256Function& sha256,
                                     std::chrono::milliseconds queryTimeout) {
    DeviceIdentity identity;
    // A null port still yields the name "Unknown", with an empty key.
    if (!facts) {
        identity.deviceName = ComposeDeviceName(std::nullopt, std::nullopt);
        return identity;
    }
    HardwareFacts hardware;
    hardware.cpu = CleanFact(facts->ProcessorSignature());
    // The processor id comes from cpuid first, then from the WMI query bounded by queryTimeout,
    // then from the registry; each later source runs only while cpu is still empty. The lambda
    // copies the shared_ptr so the port stays alive for a query still running after the wait ends.
    if (hardware.cpu.empty()) {
        const ProcessorQueryResult queried = System::QueryProcessorIdWithTimeout(
            queryTimeout, [facts] { return facts->QueryProcessorId(); });
        if (!queried.failed) hardware.cpu = CleanFact(queried.text);
    }
    if (hardware.cpu.empty()) hardware.cpu = CleanFact(facts->StoredProcessorId());
    hardware.guid = CleanFact(facts->MachineGuid());
    // ReadSmbiosFacts already cleans its three facts, so they are copied as they are.
    const SmbiosFacts smbios = ReadSmbiosFacts(facts->SmbiosTable());
    hardware.uuid = smbios.uuid;
    hardware.sys = smbios.systemSerial;
    hardware.mb = smbios.boardSerial;
    hardware.vol = CleanFact(facts->VolumeSerial());
    hardware.hw = CleanFact(facts->HardwareValue());

    identity.deviceKey = ComposeDeviceKey(hardware, sha256);
    // The name parts come raw from the port; only emptiness is checked.
    identity.deviceName = ComposeDeviceName(facts->DeviceNameFirst(), facts->DeviceNameSecond());
    return identity;
}
