#pragma once
// JSON from the network, parsed within bounds: a text nested deeper than a service answer ever
// is would make the parser build millions of empty containers from a few bytes each.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

// Deeper than any answer of the service or any profile file we read.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when no array or object in the text is nested deeper than maxDepth (brackets inside
// strings do not count). Works on any text, valid JSON or not.
bool JsonNestingWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// nlohmann's non-throwing parse, but a text nested too deeply is discarded before parsing.
nlohmann::json ParseBoundedJson(std::string_view text);
