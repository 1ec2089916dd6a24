#pragma once
// Files of a release on disk: reading an install tree into a release, writing a release's tree
// out (every write checked and made durable), and whole-file reads and writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_archive.h"

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes);
// Replaces the file with exactly these bytes, or removes it and returns false.
bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Regular files under the folder, sorted by path; nothing (with `error`) for a link or an
// unreadable file.
std::optional<std::vector<ReleaseEntry>> CollectReleaseTree(const std::filesystem::path& folder,
                                                            std::string& error);
// Writes the entries under `folder`, which must not exist yet.
bool ExtractReleaseTree(const ReleaseArchive& archive, const std::filesystem::path& folder,
                        std::string& error);
