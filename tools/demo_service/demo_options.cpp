/*
 * Turns the demo service's command line into DemoOptions and builds its usage text.
 * ParseDemoOptions walks the arguments once, left to right, and takes the next argument as the
 * value of an option that needs one. The first error sets `error` and ends the parse with nothing.
 * A repeated option replaces the earlier value. The file of --version-answer is read during the
 * parse through the caller's reader, so an unreadable file counts as a usage error.
 */
#include "demo_options.h"

#include <charconv>

namespace demo {

// The default port is written into the text, so the usage shows the same number the parse falls
// back to.
std::string DemoUsage(const std::string& program, int defaultPort) {
    return "Usage: " + program +
           " [options]\n"
           "Runs the demo platform service (portal, content, version and video-script\n"
           "endpoints) on 127.0.0.1 until SIGINT or SIGTERM.\n"
           "\n"
           "  --port N                  listen on port N (default " +
           std::to_string(defaultPort) +
           "; 0 picks a free port)\n"
           "  --log FILE                append one JSON line per request to FILE\n"
           "  --version-answer FILE     answer version requests with FILE's bytes as they are\n"
           "  --offer-update KIND       offer a newer version: optional or mandatory\n"
           "  --update-link URL         download address of the offered update; without it\n"
           "                            the service signs this build's programs (beside it)\n"
           "                            with the demo key as the newer version and serves\n"
           "                            them over HTTPS itself (the updater must trust the\n"
           "                            certificate it prints: CURL_CA_BUNDLE=<file>)\n"
           "  --print-links             print the course's links after the address\n"
           "  --help                    show this text\n"
           "\n"
           "The first line written is \"Listening on http://127.0.0.1:<port>\".\n";
}

std::optional<DemoOptions> ParseDemoOptions(
    const std::vector<std::string>& args, int defaultPort, std::string& error,
    std::optional<std::string> (*versionAnswerReader)(const std::string& path)) {
    DemoOptions options;
    // Without --port the given default stays. A 0, whether default or given, is kept and means a
    // free port chosen at bind time.
    options.port = defaultPort;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves `i` past the value, so the loop does not see the value again as an argument. On
        // the last argument it sets `error` and gives null, which every caller turns into a failed
        // parse: {"--port"} alone fails with "--port needs a value".
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--print-links") {
            options.printLinks = true;
        } else if (arg == "--port") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            int port = -1;
            const char* end = text->data() + text->size();
            // from_chars takes no leading '+' or space. The `ptr != end` test rejects trailing
            // text: "80x" stops at 'x' and fails. "-1" parses but fails the range test, and
            // "99999999999" fails with result_out_of_range.
            const auto parsed = std::from_chars(text->data(), end, port);
            if (text->empty() || parsed.ec != std::errc() || parsed.ptr != end || port < 0 ||
                port > 65535) {
                error = "--port needs a number from 0 to 65535, not \"" + *text + "\"";
                return std::nullopt;
            }
            options.port = port;
        } else if (arg == "--log") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--log needs a file name";
                return std::nullopt;
            }
            options.logPath = *text;
        } else if (arg == "--version-answer") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            // The file is read as soon as the option is met, so an unreadable file stops the parse
            // before later arguments are checked.
            auto body = versionAnswerReader(*text);
            if (!body) {
                error = "cannot read the version answer " + *text;
                return std::nullopt;
            }
            options.version.answerBody = std::move(*body);
        } else if (arg == "--offer-update") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (*text == "optional") {
                options.version.offer = VersionSettings::Offer::kOptional;
            } else if (*text == "mandatory") {
                options.version.offer = VersionSettings::Offer::kMandatory;
            } else {
                error = "--offer-update needs optional or mandatory, not \"" + *text + "\"";
                return std::nullopt;
            }
        } else if (arg == "--update-link") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            options.version.updateLink = *text;
        } else {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    // Checked after the loop, so the two options are refused together whatever order they come in.
    if (options.version.answerBody && options.version.offer != VersionSettings::Offer::kNone) {
        error = "--version-answer and --offer-update exclude each other";
        return std::nullopt;
    }
    return options;
}

}  // namespace demo
