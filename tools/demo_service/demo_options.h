#pragma once
// The demo service's command line.

#include <optional>
#include <string>
#include <vector>

#include "version_endpoint.h"

namespace demo {

struct DemoOptions {
    int port = 0;
    std::string logPath;
    VersionSettings version;
    bool printLinks = false;
    bool help = false;
};

// Parses the arguments after the program name. Nothing, with `error` set, on a usage error.
// `versionAnswerReader` reads the file of --version-answer (nothing when it cannot).
std::optional<DemoOptions> ParseDemoOptions(
    const std::vector<std::string>& args, int defaultPort, std::string& error,
    std::optional<std::string> (*versionAnswerReader)(const std::string& path));

std::string DemoUsage(const std::string& program, int defaultPort);

}  // namespace demo
