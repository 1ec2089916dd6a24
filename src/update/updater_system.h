#pragma once
// The updater's system steps on Linux: waiting for the player to end, swapping the install
// folder for the new tree with a backup, and starting programs detached.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/release_archive.h"
#include "update/updater_run.h"

// Waits until the process has ended (or is a zombie) or the time is up, pumping meanwhile.
void WaitForProcessEnd(std::uint32_t processId, int timeoutMs, const std::function<void()>& pump);

// Starts a program in its own session with no inherited terminal; true when it started.
bool StartDetached(const std::vector<std::string>& arguments);

// Runs a program to its end (at most `limit`), pumping meanwhile; its exit code, or -1.
int RunAndWait(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
               const std::function<void()>& pump);

// The install folder's neighbours: "<install>.old_bak" holds the old tree while the new one
// goes in; "<install>.new_update" is where the new tree is written first.
std::filesystem::path BackupFolderOf(const std::filesystem::path& install);
std::filesystem::path StagingFolderOf(const std::filesystem::path& install);

// One try of the replacement. The new tree is written next to the install and swapped in with
// one atomic exchange of names, so that the install path always holds a complete tree; the old
// tree then becomes the backup. A backup left from an earlier run fails the try at once; a
// failed try puts the backup back when the install is missing.
ReplaceTry ReplaceInstallOnce(const ReleaseArchive& release, const std::filesystem::path& install);

// Removes a folder tree; errors are ignored.
void RemoveTree(const std::filesystem::path& folder);
