#include "platform/tmux_pane.h"

#include <charconv>
#include <string_view>

#include "platform/environment.h"

namespace {

// tmux answers at once; a server that hangs must not hold up the picture.
constexpr std::chrono::milliseconds PANE_ANSWER{500};

std::optional<TmuxQuestion> pane_question;
// Outer empty: no answer taken since the last asking. Inner empty: tmux was asked but gave no
// usable place, which is kept too, so that it is not asked again.
std::optional<std::optional<PanePlace>> pane_place;  // the last answer taken

// "%" and digits: the form tmux gives its panes' ids.
bool is_pane_id(std::string_view id) {
    if (id.size() < 2 || id.size() > 12 || id[0] != '%') return false;
    for (const char c : id.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

// A number of cells, as tmux can have them.
bool read_cells(std::string_view text, int& cells) {
    // from_chars takes a minus sign and stops at the first non-digit, hence the checks of range
    // and end: "-1" and "12x" both fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cells);
    return error == std::errc() && end == text.data() + text.size() && cells >= 0 && cells <= 10000;
}

std::optional<PanePlace> read_pane_place(const std::optional<std::string>& answer) {
    // "3 41\n" gives top 3 and left 41; without the newline the answer counts as cut off.
    if (!answer || answer->empty() || answer->back() != '\n') return std::nullopt;
    const std::string_view line(answer->data(), answer->size() - 1);
    const std::size_t space = line.find(' ');
    PanePlace place;
    if (space == std::string_view::npos || !read_cells(line.substr(0, space), place.top) ||
        !read_cells(line.substr(space + 1), place.left))
        return std::nullopt;
    return place;
}

}  // namespace

void ask_tmux_pane_place() {
    const std::string& pane = environment().tmux_pane;
    pane_place.reset();
    // Taken only to close the old pipe and reap its child; this may wait until that question's
    // deadline.
    if (pane_question) tmux_answer(*pane_question);
    pane_question.reset();
    if (!is_pane_id(pane)) return;
    pane_question = ask_tmux(
        {"display-message", "-p", "-t", pane.c_str(), "#{pane_top} #{pane_left}"}, PANE_ANSWER);
}

std::optional<PanePlace> tmux_pane_place() {
    if (!pane_question && !pane_place) ask_tmux_pane_place();
    if (pane_question) {
        pane_place = read_pane_place(tmux_answer(*pane_question));
        pane_question.reset();
    }
    return pane_place ? *pane_place : std::nullopt;
}
