#include "tool_command.h"

#include <algorithm>

namespace {

std::vector<ToolCommand>& Table() {
    static std::vector<ToolCommand> table;  // filled during static initialisation
    return table;
}

}  // namespace

void RegisterToolCommand(ToolCommand command) {
    Table().push_back(std::move(command));
}

const std::vector<ToolCommand>& ToolCommands() {
    return Table();
}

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
