/*
 * Checks KeyCommandFor against a table of key strokes, each a key with up to three positional
 * flags, and names a failing row by its index. F5 reloads plain or with the first or fourth flag,
 * R reloads with the first flag unless the second is also set, Left gives kBack with the second
 * flag alone, and Escape with the first flag or F11 with the second give kNone, so plain R and
 * Left stay ordinary typing.
 */
#include "platform/key_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KeyCommands, BrowserHabitsAndNothingElse) {
    struct Case {
        KeyStroke press;
        KeyCommand command;
    };
    const std::vector<Case> cases = {
        {{Key::kEscape}, KeyCommand::kLeaveFullscreen},
        {{Key::kEscape, true}, KeyCommand::kNone},
        {{Key::kF11}, KeyCommand::kToggleFullscreen},
        {{Key::kF11, false, true}, KeyCommand::kNone},
        {{Key::kF5}, KeyCommand::kReload},
        {{Key::kF5, true}, KeyCommand::kReload},
        {{Key::kF5, false, false, true}, KeyCommand::kReload},
        {{Key::kR, true}, KeyCommand::kReload},
        {{Key::kR, true, false, true}, KeyCommand::kReload},
        {{Key::kR}, KeyCommand::kNone},  // typing an "r"
        {{Key::kR, true, true}, KeyCommand::kNone},
        {{Key::kLeft, false, true}, KeyCommand::kBack},
        {{Key::kLeft}, KeyCommand::kNone},  // moving the caret
        {{Key::kLeft, true, true}, KeyCommand::kNone},
        {{Key::kOther, true}, KeyCommand::kNone},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(KeyCommandFor(cases[i].press), cases[i].command) << "case " << i;
}

}  // namespace
