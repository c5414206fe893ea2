// Where this tmux pane lies in the terminal that tmux runs in. What tmux
// hands on through its passthrough lands wherever tmux left that terminal's
// cursor, which is in the active pane, so an image for this pane must place
// the cursor itself.
#pragma once

#include <optional>

struct PanePlace {
    int top = 0;  // counted from 0
    int left = 0;
};

// Asked of tmux for the pane named at start-up; nothing when tmux does not
// answer in time or says something else.
std::optional<PanePlace> tmux_pane_place();
