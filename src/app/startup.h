#pragma once
// The program's start-up, main loop and teardown on the UI thread.

#include <string>
#include <vector>

// Exit codes: 0 for a normal end (and for the refusals that are not failures: a second process
// of the same mode, an accepted update, a link handed to the diagnostic dialog), 1 for a
// start-up failure.
int RunPlayerProgram(const std::vector<std::u16string>& arguments);
