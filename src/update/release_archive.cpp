/*
 * Reads and writes the release file format and decides what a verified release may do. Unpacking
 * bounds-checks every size prefix and rejects unsafe entry paths. Splitting a signed file only
 * slices views into its bytes, so the caller's buffer must outlive the result. The version helpers
 * pad dotted numbers so that a manifest's version can be compared part by part with the running
 * build's.
 */
#include "update/release_archive.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace {

constexpr std::string_view kReleaseMagic = "TAVLREL1";
constexpr std::string_view kArchiveMagic = "TAVLARC1";

// Writes the low `bytes` bytes, least significant first: 0x01020304 in 4 bytes gives 04 03 02 01.
// Higher bits are dropped.
void PutInteger(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the front of `in`, advancing it; false when too few bytes remain.
bool TakeInteger(std::string_view& in, int bytes, std::uint64_t& value) {
    if (in.size() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
}

// `out` views `in`'s bytes, so it is valid only while the underlying buffer lives.
bool TakeBytes(std::string_view& in, std::uint64_t size, std::string_view& out) {
    if (in.size() < size) return false;
    out = in.substr(0, static_cast<std::size_t>(size));
    in.remove_prefix(static_cast<std::size_t>(size));
    return true;
}

// Each part must be a non-empty run of decimal digits that fits in 64 bits. "4.18.0" gives 4, 18,
// 0, while "4..1", "4.x" and "" give nothing.
std::optional<std::vector<std::uint64_t>> VersionParts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        std::uint64_t value = 0;
        const auto parsed = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || parsed.ec != std::errc() || parsed.ptr != part.data() + part.size())
            return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

std::string PackReleaseArchive(const ReleaseArchive& archive) {
    const std::string manifest =
        nlohmann::json{{"product", archive.manifest.product},
                       {"original_filename", archive.manifest.originalFilename},
                       {"file_version", archive.manifest.fileVersion}}
            .dump();
    std::string out(kArchiveMagic);
    PutInteger(out, manifest.size(), 4);
    out += manifest;
    for (const ReleaseEntry& entry : archive.entries) {
        PutInteger(out, entry.path.size(), 4);
        out += entry.path;
        PutInteger(out, entry.mode, 4);
        PutInteger(out, entry.bytes.size(), 8);
        out += entry.bytes;
    }
    return out;
}

std::optional<ReleaseArchive> UnpackReleaseArchive(std::string_view in, std::string& error) {
    if (in.substr(0, kArchiveMagic.size()) != kArchiveMagic) {
        error = "not a release archive";
        return std::nullopt;
    }
    in.remove_prefix(kArchiveMagic.size());
    std::uint64_t size = 0;
    std::string_view manifestText;
    if (!TakeInteger(in, 4, size) || !TakeBytes(in, size, manifestText)) {
        error = "truncated manifest";
        return std::nullopt;
    }
    // With exceptions off, bad JSON yields a discarded value, which fails the object check below.
    const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
    ReleaseArchive archive;
    // A missing or non-string member leaves the field empty instead of failing.
    const auto text = [&manifest](const char* name, std::string& out) {
        const auto member = manifest.is_object() ? manifest.find(name) : manifest.end();
        if (member == manifest.end() || !member->is_string()) return;
        out = member->get<std::string>();
    };
    if (!manifest.is_object()) {
        error = "manifest is not a JSON object";
        return std::nullopt;
    }
    text("product", archive.manifest.product);
    text("original_filename", archive.manifest.originalFilename);
    text("file_version", archive.manifest.fileVersion);
    // Entries run to the end of the input, and any partial entry fails the whole archive.
    while (!in.empty()) {
        ReleaseEntry entry;
        std::string_view path;
        std::string_view bytes;
        std::uint64_t mode = 0;
        if (!TakeInteger(in, 4, size) || !TakeBytes(in, size, path) || !TakeInteger(in, 4, mode) ||
            !TakeInteger(in, 8, size) || !TakeBytes(in, size, bytes)) {
            error = "truncated entry";
            return std::nullopt;
        }
        if (!IsSafeReleasePath(path)) {
            error = "unsafe entry path: " + std::string(path);
            return std::nullopt;
        }
        entry.path = std::string(path);
        entry.mode = static_cast<std::uint32_t>(mode) & 07777;
        entry.bytes = std::string(bytes);
        archive.entries.push_back(std::move(entry));
    }
    return archive;
}

std::string WrapSignedRelease(std::string_view signature, std::string_view archive) {
    std::string out(kReleaseMagic);
    out += signature;
    out += archive;
    return out;
}

std::optional<SignedRelease> SplitSignedRelease(std::string_view file) {
    // The file must hold the magic and a whole 64-byte signature. The archive after them may be
    // empty here; unpacking checks it.
    if (file.size() < kReleaseMagic.size() + kReleaseSignatureSize ||
        file.substr(0, kReleaseMagic.size()) != kReleaseMagic)
        return std::nullopt;
    file.remove_prefix(kReleaseMagic.size());
    return SignedRelease{file.substr(0, kReleaseSignatureSize), file.substr(kReleaseSignatureSize)};
}

bool IsSafeReleasePath(std::string_view path) {
    // A leading slash makes the path absolute, and an embedded NUL would cut it short in system
    // calls.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // Empty parts also catch doubled or trailing slashes: "a//b" and "a/" fail, while
        // "a/b.txt" passes.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<int> CompareFileVersions(std::string_view left, std::string_view right) {
    auto a = VersionParts(left);
    auto b = VersionParts(right);
    if (!a || !b) return std::nullopt;
    a->resize(std::max(a->size(), b->size()));
    b->resize(a->size());
    if (*a < *b) return -1;
    return *a == *b ? 0 : 1;
}

std::string FileVersionOf(std::string_view version) {
    std::string result(version);
    std::size_t dots = 0;
    for (const char c : result) dots += c == '.' ? 1 : 0;
    for (; dots < 3; ++dots) result += ".0";
    return result;
}

ReleaseDecision DecideRelease(std::string_view runningOriginalFilename,
                              std::string_view runningFileVersion,
                              const ReleaseManifest& manifest) {
    // Without a running filename there is nothing to match, so every release is refused.
    if (runningOriginalFilename.empty()) return ReleaseDecision::kRefused;
    // A manifest naming no file, or another file, is treated as an installer and its version is
    // not checked.
    if (manifest.originalFilename.empty() || manifest.originalFilename != runningOriginalFilename)
        return ReleaseDecision::kInstaller;
    const std::optional<int> order = CompareFileVersions(manifest.fileVersion, runningFileVersion);
    // An unparsable version, or one that is not newer (an equal one included), is refused.
    return order && *order > 0 ? ReleaseDecision::kReplace : ReleaseDecision::kRefused;
}
