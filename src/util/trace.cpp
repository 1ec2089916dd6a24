#include "util/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool TraceEnabled() {
    const char* value = std::getenv("PELNOR_TRACE");
    return value != nullptr && *value != '\0';
}

}  // namespace

void Trace(std::string_view line) {
    if (!TraceEnabled()) return;
    // One write per line, so lines of different threads do not interleave.
    std::string text = "pelnor: ";
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void TraceCurrentException(std::string_view where) noexcept {
    try {
        std::string line(where);
        try {
            throw;
        } catch (const std::exception& error) {
            line += ": ";
            line += error.what();
        } catch (...) {
            line += ": unknown exception";
        }
        Trace(line);
    } catch (...) {
        // Tracing itself failed (no memory); there is nowhere left to report it.
    }
}
