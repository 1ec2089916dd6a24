#pragma once
// The Linux release file: an archive of the installed program tree with a small manifest,
// signed with Ed25519 by the publisher's key.
//
//   release file = "TAVLREL1" + 64-byte signature + archive
//   archive      = "TAVLARC1" + u32 manifest size + manifest JSON + entries
//   entry        = u32 path size + relative path ('/'-separated) + u32 mode + u64 size + bytes
// Integers are little-endian. The signature covers the archive's bytes, manifest included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ReleaseManifest {
    std::string product;
    std::string originalFilename;
    std::string fileVersion;  // four dotted numbers, for example 4.18.0.0
};

struct ReleaseEntry {
    std::string path;           // relative, '/'-separated, no "." or ".." parts
    std::uint32_t mode = 0644;  // permission bits
    std::string bytes;
};

struct ReleaseArchive {
    ReleaseManifest manifest;
    std::vector<ReleaseEntry> entries;
};

inline constexpr std::size_t kReleaseSignatureSize = 64;

std::string PackReleaseArchive(const ReleaseArchive& archive);
// Nothing, with `error` set, for a malformed archive or an unsafe entry path.
std::optional<ReleaseArchive> UnpackReleaseArchive(std::string_view in, std::string& error);

std::string WrapSignedRelease(std::string_view signature, std::string_view archive);
struct SignedRelease {
    std::string_view signature;
    std::string_view archive;
};
// Nothing when the file does not start like a release file.
std::optional<SignedRelease> SplitSignedRelease(std::string_view file);

// A relative path is safe when it is non-empty, not absolute and has no empty, "." or ".."
// part, so that unpacking cannot write outside the target folder.
bool IsSafeReleasePath(std::string_view path);

// Compares dotted versions number by number (missing parts count as 0); nothing when either is
// not a dotted list of decimal numbers.
std::optional<int> CompareFileVersions(std::string_view left, std::string_view right);

// "4.17.0" becomes "4.17.0.0": the running build's file version.
std::string FileVersionOf(std::string_view version);

enum class ReleaseDecision { kReplace, kInstaller, kRefused };
// A release for another file name (or none) is an installer; for the same name it replaces the
// install only when its file version is newer than the running one.
ReleaseDecision DecideRelease(std::string_view runningOriginalFilename,
                              std::string_view runningFileVersion, const ReleaseManifest& manifest);
