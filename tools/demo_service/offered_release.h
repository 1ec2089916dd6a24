#pragma once
// The release the demo service offers when no download address is given: the build's own
// program tree, signed with the demo key as a version above the build's, so that the whole
// update path runs on one machine.

#include <filesystem>
#include <optional>
#include <string>

#include "service_contract.h"

namespace demo {

// The signed release file of the programs and resources in `programFolder`, with the file
// version of `version`. `workFolder` holds a copy of the tree while it is read. Nothing, with
// `error` set, when the player is not in the folder or a file cannot be read.
std::optional<std::string> BuildOfferedRelease(const std::filesystem::path& programFolder,
                                               const std::filesystem::path& workFolder,
                                               const std::string& version, std::string& error);

}  // namespace demo
