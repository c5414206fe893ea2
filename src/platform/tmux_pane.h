// What the program asks of the tmux it runs in, among it where this pane
// lies in the terminal that tmux runs in. What tmux
// hands on through its passthrough lands wherever tmux left that terminal's
// cursor, which is in the active pane, so an image for this pane must place
// the cursor itself.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>

struct PanePlace {
    int top = 0;  // counted from 0
    int left = 0;
};

// Asked of tmux for the pane named at start-up; nothing when tmux does not
// answer in time or says something else.
std::optional<PanePlace> tmux_pane_place();

// What tmux prints when run with these arguments (its standard input and
// errors going nowhere): nothing when it cannot be started, does not end
// within the deadline, says more than any of its short answers or ends in
// failure.
std::optional<std::string> tmux_answer(std::initializer_list<const char*> arguments,
                                       std::chrono::milliseconds deadline);
