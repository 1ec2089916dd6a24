#pragma once
// Runs blocking work (the content request of a link, a version check) on a worker thread while
// the UI thread keeps dispatching events, so that the window repaints and a close request is
// seen at once. A quit posted meanwhile cancels the process's HTTP requests, so the worker ends
// within moments and is joined (never left running).

#include <functional>
#include <optional>

// Returns the exit code of a quit that arrived while the work ran (the work has ended and its
// results should be ignored), or nothing when the work ended first.
std::optional<int> RunWhileUiResponds(const std::function<void()>& work);
