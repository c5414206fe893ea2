// What the program asks of the tmux it runs in, among it where this pane
// lies in the terminal that tmux runs in. What tmux
// hands on through its passthrough lands wherever tmux left that terminal's
// cursor, which is in the active pane, so an image for this pane must place
// the cursor itself.
//
// A question starts tmux at once and does not wait for it: its answer is
// read when it is wanted, by then usually long in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/deadline.h"

struct PanePlace {
    int top = 0;  // counted from 0
    int left = 0;
};

// Starts asking tmux for the place of the pane named at start-up;
// tmux_pane_place takes the answer.
void ask_tmux_pane_place();

// The answer to the last question of the pane's place, asked now when none
// was; nothing when tmux does not answer in time or says something else.
std::optional<PanePlace> tmux_pane_place();

// tmux run with some arguments, its standard input and errors going
// nowhere, and what it printed so far.
struct TmuxQuestion {
    pid_t pid = -1;
    int out = -1;  // its standard output
    Clock::time_point until;
    std::string answer;
    bool ended = false;  // its output ended
};

// Starts tmux; the answer is due within the deadline.
TmuxQuestion ask_tmux(std::initializer_list<const char*> arguments,
                      std::chrono::milliseconds deadline);

// True once the answer can be taken without waiting.
bool tmux_answer_in(TmuxQuestion& question);

// What tmux printed, waited for until the deadline (a signal does not end
// the wait): nothing when it could not be started, did not end in time,
// said more than any of its short answers or ended in failure. The question
// is over after it.
std::optional<std::string> tmux_answer(TmuxQuestion& question);
