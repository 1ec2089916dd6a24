/*
 * Moves release files between disk and memory with raw POSIX calls. Reads loop until end of file.
 * Writes create a fresh file and sync it before reporting success. Extraction writes every entry
 * under a new folder and then syncs the folder, so the new names also reach the disk.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "update/release_files.h"

namespace fs = std::filesystem;

bool ReadFileBytes(const fs::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t chunk = ::read(fd, buffer, sizeof(buffer));
        // An interrupted read is retried. Any other error, or 0 at end of file, ends the loop, and
        // only end of file counts as success.
        if (chunk < 0 && errno == EINTR) continue;
        if (chunk <= 0) {
            ok = chunk == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(chunk));
    }
    ::close(fd);
    return ok;
}

bool WriteFileDurably(const fs::path& path, std::string_view bytes, unsigned mode) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t chunk = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (chunk < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        ok = chunk > 0;
        if (ok) written += static_cast<std::size_t>(chunk);
    }
    // Each call runs even after an earlier step failed, so the descriptor is always closed, and
    // any failure removes the partial file.
    ok = ::fchmod(fd, mode & 07777) == 0 && ok;  // the exact bits, whatever the umask
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

std::optional<std::vector<ReleaseEntry>> CollectReleaseTree(const fs::path& folder,
                                                            std::string& error) {
    std::vector<ReleaseEntry> entries;
    std::error_code code;
    fs::recursive_directory_iterator it(folder, code), end;
    if (code) {
        error = "cannot read " + folder.string() + ": " + code.message();
        return std::nullopt;
    }
    for (; it != end; it.increment(code)) {
        if (code) break;
        // symlink_status does not follow links, so a link shows up as itself and is refused below
        // instead of being read through.
        const fs::file_status status = it->symlink_status(code);
        if (code) break;
        // Folders add no entry, so an empty folder is not recorded.
        if (fs::is_directory(status)) continue;
        const std::string relative = fs::relative(it->path(), folder, code).generic_string();
        if (!fs::is_regular_file(status)) {
            error = "not a regular file: " + relative;
            return std::nullopt;
        }
        ReleaseEntry entry;
        entry.path = relative;
        entry.mode = static_cast<std::uint32_t>(status.permissions()) & 07777;
        if (!ReadFileBytes(it->path(), entry.bytes)) {
            error = "cannot read " + relative;
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    if (code) {
        error = "cannot walk " + folder.string() + ": " + code.message();
        return std::nullopt;
    }
    // Sorting by path gives the same order whatever order the directory walk returned.
    std::sort(entries.begin(), entries.end(),
              [](const ReleaseEntry& a, const ReleaseEntry& b) { return a.path < b.path; });
    return entries;
}

bool ExtractReleaseTree(const ReleaseArchive& archive, const fs::path& folder, std::string& error) {
    std::error_code code;
    // create_directory returns false for a folder that already exists, so entries are never
    // written into an old tree.
    if (!fs::create_directory(folder, code) || code) {
        error = "cannot create " + folder.string();
        return false;
    }
    for (const ReleaseEntry& entry : archive.entries) {
        // Paths are checked again, so an archive that did not come from UnpackReleaseArchive is
        // held to the same rule.
        if (!IsSafeReleasePath(entry.path)) {
            error = "unsafe path " + entry.path;
            return false;
        }
        const fs::path target = folder / entry.path;
        fs::create_directories(target.parent_path(), code);
        if (code || !WriteFileDurably(target, entry.bytes, entry.mode)) {
            error = "cannot write " + entry.path;
            return false;
        }
    }
    // Make the new names durable too.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}
