/*
 * Produces the text of the files that register the program as a URL scheme handler on Linux
 * desktops. SchemeDesktopEntry builds the hidden handler entry and LauncherDesktopEntry the
 * app-menu entry, both through QuoteDesktopExecArgument and SingleLine. WithDefaultSchemeHandler
 * edits a mimeapps.list text to make that entry the default handler. DesktopEntryInstalledIn tells
 * whether a system-wide launcher already exists. Apart from that check, which reads the file
 * system, the functions are pure string builders; the Linux adapter writes their results to disk.
 */
#include "app/scheme_registration.h"

#include <sstream>
#include <system_error>
#include <vector>

#include "util/path_text.h"

std::string SchemeDesktopFileName(std::string_view scheme) {
    return "tavlin-" + std::string(scheme) + ".desktop";
}

namespace {

// Characters that make an Exec argument need quotes.
bool NeedsExecQuotes(std::string_view argument) {
    // An empty argument is quoted so that it still counts as one argument ("" rather than
    // nothing).
    return argument.empty() ||
           argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

}  // namespace

// Example: a\b holds a backslash, so the first pass gives "a\\b" and the doubling pass gives
// "a\\\\b". The path /opt/run 50% needs no quotes and becomes /opt/run 50%%.
std::string QuoteDesktopExecArgument(std::string_view argument) {
    // First the Exec quoting rule (only where a reserved character needs it: simple launchers
    // such as xdg-open without a desktop session take the first word of Exec literally), then
    // the string escaping of the file format (which doubles every backslash again), then the
    // field-code escape for a literal percent sign.
    std::string quoted;
    if (NeedsExecQuotes(argument)) {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    std::string escaped;
    for (char c : quoted) {
        // This pass runs over the quoted text, so the backslashes added by the first pass are
        // doubled as well.
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

namespace {

// Values of other keys cannot hold line breaks; a name with one is cut there.
std::string SingleLine(std::string_view text) {
    // With no line break, find_first_of returns npos and substr keeps the whole text.
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace

std::string SchemeDesktopEntry(std::string_view scheme, std::string_view displayName,
                               const std::filesystem::path& executable,
                               const std::filesystem::path& icon) {
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << SingleLine(displayName) << "\n"
          << "Exec=" << QuoteDesktopExecArgument(PathToUtf8(executable)) << " %u\n";
    // With no icon path, the Icon key is left out altogether.
    if (!icon.empty()) entry << "Icon=" << SingleLine(PathToUtf8(icon)) << "\n";
    entry << "MimeType=x-scheme-handler/" << scheme << ";\n"
          << "NoDisplay=true\n"
          << "Terminal=false\n";
    return entry.str();
}

std::string LauncherDesktopFileName(std::string_view scheme) {
    return "net.nortwise.tavlin." + std::string(scheme) + ".desktop";
}

std::string LauncherDesktopEntry(std::string_view productName,
                                 const std::filesystem::path& executable,
                                 const std::filesystem::path& icon) {
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << SingleLine(productName) << "\n"
          << "Exec=" << QuoteDesktopExecArgument(PathToUtf8(executable)) << "\n";
    if (!icon.empty()) entry << "Icon=" << SingleLine(PathToUtf8(icon)) << "\n";
    entry << "Categories=Education;\n"
          << "Terminal=false\n"
          << "StartupNotify=true\n";
    return entry.str();
}

bool DesktopEntryInstalledIn(const std::vector<std::filesystem::path>& dataFolders,
                             std::string_view fileName) {
    for (const auto& folder : dataFolders) {
        std::error_code error;
        const auto entry = folder / "applications" / std::filesystem::path(fileName);
        // Empty folders are skipped, and a file-system error counts as not installed, so this
        // function never throws.
        if (!folder.empty() && std::filesystem::is_regular_file(entry, error)) return true;
    }
    return false;
}

std::string WithDefaultSchemeHandler(std::string_view mimeappsText, std::string_view scheme,
                                     std::string_view desktopFileName) {
    const std::string key = "x-scheme-handler/" + std::string(scheme);
    const std::string line = key + "=" + std::string(desktopFileName);
    std::vector<std::string> lines;
    std::istringstream in{std::string(mimeappsText)};
    // getline drops the newline of each line, and all of them are added back when the text is
    // joined at the end.
    for (std::string l; std::getline(in, l);) lines.push_back(l);

    auto isSection = [](const std::string& l) { return !l.empty() && l.front() == '['; };
    bool inDefaults = false;
    bool written = false;
    std::ptrdiff_t defaultsEnd = -1;  // index after the last line of [Default Applications]
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (isSection(l)) {
            // Leaving the defaults section records where a missing handler line would be inserted.
            if (inDefaults) defaultsEnd = static_cast<std::ptrdiff_t>(out.size());
            // rfind with position 0 is a prefix test: only a header starting with this text opens
            // the defaults section.
            inDefaults = (l.rfind("[Default Applications]", 0) == 0);
            out.push_back(l);
            continue;
        }
        // Only the first existing handler line is replaced; any later duplicates in a defaults
        // section are dropped.
        if (inDefaults && l.rfind(key + "=", 0) == 0) {
            if (!written) out.push_back(line);
            written = true;
            continue;
        }
        out.push_back(l);
    }
    // The file ended inside the defaults section, so its end is the end of the output.
    if (inDefaults) defaultsEnd = static_cast<std::ptrdiff_t>(out.size());
    if (!written) {
        if (defaultsEnd >= 0) {
            // Before any blank lines that close the section.
            while (defaultsEnd > 0 && out[defaultsEnd - 1].empty()) --defaultsEnd;
            out.insert(out.begin() + defaultsEnd, line);
        } else {
            // A blank line separates the new section from earlier text, unless the text already
            // ends with one.
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            out.emplace_back("[Default Applications]");
            out.push_back(line);
        }
    }
    std::string text;
    // Every line ends with a newline, so a text without a final newline gains one.
    for (const auto& l : out) text += l + "\n";
    return text;
}
