/*
 * Keeps the support tool's command table, escapes values for one-line output and parses the
 * options each command receives. Registrars in other files append to the table through
 * RegisterToolCommand during static initialisation, and the dispatcher reads it through
 * ToolCommands. A command then calls ParseToolOptions and looks its values up with
 * ToolOptions::Find and Has.
 */
#include "tool_command.h"

#include <algorithm>

namespace {

// A function-local static is built on its first call, so the table exists even when a registrar in
// another translation unit runs before this file's statics would be initialised.
std::vector<ToolCommand>& Table() {
    static std::vector<ToolCommand> table;  // filled during static initialisation
    return table;
}

}  // namespace

std::string ToolOutputText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: the C1 controls in UTF-8 (one of them starts terminal commands).
            const auto second = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[second >> 4];
            out += kHex[second & 0x0F];
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void RegisterToolCommand(ToolCommand command) {
    Table().push_back(std::move(command));
}

const std::vector<ToolCommand>& ToolCommands() {
    return Table();
}

// Linear search that returns the first match. The pointer points into values, so it is no longer
// valid once values grows.
const std::string* ToolOptions::Find(const std::string& name) const {
    for (const auto& [key, value] : values) {
        if (key == name) return &value;
    }
    return nullptr;
}

bool ToolOptions::Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool ParseToolOptions(const std::vector<std::string>& args,
                      const std::vector<std::string>& valueNames,
                      const std::vector<std::string>& flagNames, ToolOptions& options) {
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (listed(flagNames, arg)) {
            if (options.Has(arg)) return false;
            options.flags.push_back(arg);
        } else if (listed(valueNames, arg) && i + 1 < args.size()) {
            if (options.Find(arg)) return false;
            options.values.emplace_back(arg, args[++i]);
        } else {
            return false;
        }
    }
    return true;
}
