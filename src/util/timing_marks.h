#pragma once
// Named moments of the program's life (a page finished loading, a window shown), for a developer
// who measures start-up against a reference. Nothing is recorded unless a sink is attached, which
// only the entry point does, and only when asked to.

#include <functional>
#include <string_view>

using TimingSink = std::function<void(std::string_view event)>;

// Replaces the sink; an empty one stops recording. Called once, before any window exists.
void AttachTimingSink(TimingSink sink);

// Passes `event` to the sink, if one is attached.
void MarkTiming(std::string_view event);
