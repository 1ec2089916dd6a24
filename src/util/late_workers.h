#pragma once
// Worker threads that may outlive the call that started them: a query or an exchange the caller
// gave up on at its deadline or on cancellation.
//
// They are never detached: with MinGW-w64's thread library the end of a detached thread can race
// with the start of the next thread, which then runs without its argument and crashes. Each
// worker stays joinable here instead; finished ones are joined when the next one is kept, and one
// still running when the process ends is left to the system (the keeper is never destroyed, so
// no joinable thread is ever destroyed either).

#include <atomic>
#include <memory>
#include <thread>

// Takes the worker, which sets `finished` as its very last step (so that joining it then waits
// only for the thread's own exit). When it cannot be kept (no memory), the worker is detached
// after all: better than ending the process.
void KeepLateWorker(std::thread& worker, std::shared_ptr<const std::atomic<bool>> finished);
