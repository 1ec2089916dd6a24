/*
 * Decides whether the command line asks only for help or the version, and builds the text printed
 * for it. ChooseInfoRequest asks the run-mode rules first, so a lone argument that is a scheme
 * link stays a player run.
 */
#include "app/command_line_info.h"

#include <algorithm>

#include "base/startup_rules.h"

std::optional<InfoRequest> ChooseInfoRequest(const std::vector<std::u16string>& arguments,
                                             std::u16string_view scheme) {
    // Any other count is never an information request, so "--help --version" falls to the run-mode
    // rules.
    if (arguments.size() != 1) return std::nullopt;
    if (ChooseLinkCandidate(arguments, JoinCommandLine(arguments), scheme).mode == RunMode::kPlayer)
        return std::nullopt;
    const std::u16string& argument = arguments.front();
    if (argument == u"--help" || argument == u"-h") return InfoRequest::kHelp;
    if (argument == u"--version" || argument == u"-V") return InfoRequest::kVersion;
    return std::nullopt;
}

std::string InfoText(InfoRequest request, const ProgramFacts& facts) {
    if (request == InfoRequest::kVersion) {
        return facts.command + " " + facts.version + "\n" + facts.productName + "\n" +
               facts.companyName + "\n";
    }
    std::string linkColumn = "  " + facts.scheme + ":...";
    // Pads the link column to 18 characters and at least one space: with a six-letter scheme, "
    // scheme:..." is 12 long and becomes 18, lining up with the fixed rows below.
    linkColumn.resize(std::max<std::size_t>(linkColumn.size() + 1, 18), ' ');
    return "Usage: " + facts.command + " [LINK]\n" + facts.productName + " " + facts.version +
           "\n"
           "\n"
           "  (no argument)   open the init screen on the portal, to sign in and browse courses\n" +
           linkColumn +
           "open that content link in a player window (the portal\n"
           "                  hands these links to the program)\n"
           "  --help, -h      show this text and exit\n"
           "  --version, -V   show the version and exit\n";
}
