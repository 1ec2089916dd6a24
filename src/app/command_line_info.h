#pragma once
// The two information options of the command line (--help, --version): printed on standard
// output, and the program ends without opening a window. Everything else keeps the run-mode
// rules: an argument that holds a scheme link still starts player mode.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class InfoRequest { kHelp, kVersion };

// kHelp for "--help" or "-h", kVersion for "--version" or "-V", as the only argument; nothing
// otherwise, and nothing when the run-mode rules would choose player mode.
std::optional<InfoRequest> ChooseInfoRequest(const std::vector<std::u16string>& arguments,
                                             std::u16string_view scheme);

struct ProgramFacts {
    std::string command;      // the command's name, e.g. "pelnor"
    std::string productName;  // UTF-8
    std::string version;
    std::string companyName;
    std::string scheme;
};

// The text to print for the request (UTF-8, ending in a line break).
std::string InfoText(InfoRequest request, const ProgramFacts& facts);
