/*
 * Answers the player's version check. A prepared body is returned untouched; otherwise a JSON
 * object with version, is_required and link is built from the contract and the chosen offer. An
 * offered version is chosen so that the player's decimal comparison sees it as newer than the
 * build.
 */
#include "version_endpoint.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace demo {

namespace {

// The player's reading of a version: the longest decimal prefix, as a double.
double DecimalValue(std::string_view text) {
    double value = 0;
    // Fixed format stops at the second dot, so "4.17.0" reads as 4.17. Text that cannot be parsed
    // leaves the value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

}  // namespace

std::string NextMinorVersion(std::string_view version) {
    long long major = 0;
    long long minor = 0;
    const char* end = version.data() + version.size();
    const auto parsed = std::from_chars(version.data(), end, major);
    // A missing or unparsable minor stays 0, so "5" gives "5.1.0", which is 5.1 and newer than 5.
    if (parsed.ec == std::errc() && parsed.ptr < end && *parsed.ptr == '.')
        std::from_chars(parsed.ptr + 1, end, minor);
    // Versions compare as decimals, so "4.20" (4.2) is not newer than "4.19": then take the
    // next major release.
    std::string next = std::to_string(major) + "." + std::to_string(minor + 1) + ".0";
    // For example, "4.9.0" would give "4.10.0", but that reads as 4.1, which is below 4.9, so
    // "5.0.0" is returned instead.
    if (DecimalValue(next) > DecimalValue(version)) return next;
    return std::to_string(major + 1) + ".0.0";
}

ServiceAnswer AnswerVersionRequest(const ServiceContract& contract,
                                   const VersionSettings& settings) {
    const std::string json = "application/json; charset=utf-8";
    if (settings.answerBody) return {200, json, *settings.answerBody};

    nlohmann::json body;
    // With no offer, the build's own version is answered, so the player finds nothing newer.
    if (settings.offer == VersionSettings::Offer::kNone) {
        body = {{"version", contract.version},
                {"is_required", 0},
                {"link", contract.defaultUpdateAddress}};
    } else {
        body = {{"version", NextMinorVersion(contract.version)},
                {"is_required", settings.offer == VersionSettings::Offer::kMandatory ? 1 : 0},
                {"link", settings.updateLink.empty() ? contract.defaultUpdateAddress
                                                     : settings.updateLink}};
    }
    return {200, json, body.dump()};
}

}  // namespace demo
