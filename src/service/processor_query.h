#pragma once
// Runs a query that may hang or throw on a worker thread and waits for it at most a time-out.
// A worker that finishes late writes only into state shared (and reference-counted) by both
// sides, so the waiting side can return and forget it.

#include <chrono>
#include <functional>
#include <string>

struct ProcessorQueryResult {
    std::u16string text;
    bool failed = false;  // the query threw, could not start, or did not finish in time
};

namespace System {

ProcessorQueryResult QueryProcessorIdWithTimeout(std::chrono::milliseconds timeout,
                                                 std::function<std::u16string()> query);

}  // namespace System
