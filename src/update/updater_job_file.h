#pragma once
// The job that the program hands to the native updater program, as a small JSON file.

#include <optional>
#include <string>
#include <string_view>

#include "update/updater_launch.h"

std::string SerializeUpdaterJob(const UpdaterJob& job);

// Nothing when the text is not a complete job (every member present, of the right type).
std::optional<UpdaterJob> ParseUpdaterJob(std::string_view text);

// "tavlin_updater_<pid>.json" and the updater's own copy "tavlin-updater-<pid>", both in the
// temporary folder, so that replacing the install cannot touch them.
std::string UpdaterJobFileName(std::uint32_t processId);
std::string UpdaterProgramCopyName(std::uint32_t processId);
