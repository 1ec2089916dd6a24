#pragma once
// A trace line for failures that have nowhere else to go (an exception stopped at a callback's
// edge). Written to stderr only when the environment variable PELNOR_TRACE is set; otherwise
// nothing happens.

#include <exception>
#include <string_view>

// Writes "pelnor: <line>" to stderr when PELNOR_TRACE is set.
void Trace(std::string_view line);

// Traces the exception being handled: `catch (...) { TraceCurrentException("where"); }`.
void TraceCurrentException(std::string_view where) noexcept;

// Runs body; whatever it throws is traced and stopped here (for callbacks from C libraries and
// event handlers, which no exception may leave).
template <typename Body>
void Guarded(std::string_view where, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        TraceCurrentException(where);
    }
}
