/*
 * Makes the start-up decisions from plain inputs, with no system calls. ChooseLinkCandidate sets
 * the run mode. InstanceMutexName and InstanceHashHex turn the product name, plus whether any
 * command line exists, into a per-mode instance name. ParseRunningVersion reads a version string
 * as a number, and WindowsGenerationFromVersion maps version numbers to a generation. The instance
 * name depends only on the suffix, so every launch with a command line shares one name and every
 * bare launch shares another.
 */
#include "base/startup_rules.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "util/text.h"

LinkChoice ChooseLinkCandidate(const std::vector<std::u16string>& arguments,
                               std::u16string_view commandLine, std::u16string_view scheme) {
    const std::u16string marker = std::u16string(scheme) + u":";
    LinkChoice choice;
    if (!arguments.empty()) choice.candidate = arguments.front();
    // The marker is searched case-sensitively in the raw text but case-insensitively in the
    // candidate. For scheme "app", the argument "APP:x" gives player mode. No arguments with the
    // text "APP:x" leaves the candidate empty and gives init mode.
    if (choice.candidate.empty() && commandLine.find(marker) != std::u16string_view::npos)
        choice.candidate = std::u16string(commandLine);
    const bool isLink =
        ToLowerCopy(choice.candidate).find(ToLowerCopy(marker)) != std::u16string::npos;
    choice.mode = isLink ? RunMode::kPlayer : RunMode::kInit;
    return choice;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
    std::u16string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text.push_back(u' ');
        text += arguments[i];
    }
    return text;
}

std::u16string InstanceKeySuffix(std::u16string_view commandLine) {
    return commandLine.empty() ? u"|init" : u"|player";
}

std::uint64_t InstanceKeyHash(std::u16string_view key) {
    // Folds each lower-cased UTF-16 unit in by XOR and then multiply, with 64-bit wrap-around;
    // product names that differ only in case therefore share one hash.
    std::uint64_t hash = 0x14650FB0739D0383ULL;
    for (char16_t unit : ToLowerCopy(key)) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

std::string InstanceHashHex(std::u16string_view productName, std::u16string_view commandLine) {
    const std::u16string key = std::u16string(productName) + InstanceKeySuffix(commandLine);
    std::ostringstream hex;
    // std::hex prints lower-case digits with no padding, so a hash with leading zero nibbles gives
    // fewer than 16 characters.
    hex << std::hex << InstanceKeyHash(key);
    return hex.str();
}

std::u16string InstanceMutexName(std::u16string_view productName, std::u16string_view commandLine) {
    return u"Local\\TavlinPlayer.WebView2." + FromUtf8(InstanceHashHex(productName, commandLine));
}

bool ParseLeadingDecimal(std::string_view text, double& value) {
    // Collect the longest decimal prefix by hand (no hex, inf or nan forms), then convert it
    // in the classic locale.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number.push_back(text[i++]);
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        number.push_back(text[i++]);
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number.push_back(text[i++]);
            digits = true;
        }
    }
    if (!digits) return false;
    // An exponent is taken only when it has at least one digit: "2e" and "2e+" stay 2, while "2e3"
    // becomes 2000.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
        bool expDigits = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            exponent.push_back(text[j++]);
            expDigits = true;
        }
        if (expDigits) number += exponent;
    }
    std::istringstream stream(number);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    stream.imbue(std::locale::classic());
    double parsed = 0;
    stream >> parsed;
    // A value too large for a double, such as "1e400", either fails the extraction or comes back
    // infinite; both cases return false.
    if (stream.fail() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

double ParseRunningVersion(std::u16string_view version) {
    double value = 0;
    // "v4" has no leading number and falls back to 3.0, while "4.17.0" stops at the second dot and
    // gives 4.17.
    return ParseLeadingDecimal(ToUtf8(version), value) ? value : 3.0;
}

int WindowsGenerationFromVersion(unsigned major, unsigned minor, unsigned build) {
    // Majors 7 to 9 and below 6 fall through to -1. For major 6, minor 1 gives 7 and minor 3 gives
    // 8.
    if (major > 9) return build >= 22000 ? 11 : 10;
    if (major == 6) return minor < 2 ? 7 : 8;
    return -1;
}
