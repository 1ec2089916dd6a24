/*
 * Keeps one process-wide sink; MarkTiming passes an event on only while that sink is non-empty.
 */
#include "util/timing_marks.h"

#include <utility>

namespace {

TimingSink& Sink() {
    static TimingSink sink;
    return sink;
}

}  // namespace

void AttachTimingSink(TimingSink sink) {
    Sink() = std::move(sink);
}

void MarkTiming(std::string_view event) {
    if (const TimingSink& sink = Sink()) sink(event);
}
