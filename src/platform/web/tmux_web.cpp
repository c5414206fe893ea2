// A page runs inside no tmux and can start no program: no question to tmux
// is asked, and none is answered.
#include "platform/tmux_pane.h"

TmuxQuestion ask_tmux(std::initializer_list<const char*>, std::chrono::milliseconds) {
    return {};
}

bool tmux_answer_in(TmuxQuestion&) {
    return true;
}

std::optional<std::string> tmux_answer(TmuxQuestion&) {
    return std::nullopt;
}
