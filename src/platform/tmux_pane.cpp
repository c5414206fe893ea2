/*
 * Runs tmux as a child process with its output on a pipe, and reads this pane's place from what it
 * prints. ask_tmux starts the child and returns at once; tmux_answer_in looks without waiting, and
 * tmux_answer waits, closes the pipe and reaps the child, so a question that was started must end
 * in tmux_answer. The pane's place is one such question, held in pane_question until its parsed
 * answer moves to pane_place.
 */
#include "platform/tmux_pane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string_view>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace {

// tmux answers at once; a server that hangs must not hold up the picture.
constexpr std::chrono::milliseconds PANE_ANSWER{500};
// Longer than any answer to the questions asked of tmux.
constexpr std::size_t LONGEST_ANSWER = 32;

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

// Reads what tmux wrote by then; true when there is nothing more to wait for.
bool read_answer(TmuxQuestion& q, Clock::time_point until) {
    // An answer past LONGEST_ANSWER leaves the loop with ended still false, which tmux_answer
    // takes as failure.
    while (q.out >= 0 && !q.ended && q.answer.size() <= LONGEST_ANSWER) {
        pollfd p{q.out, POLLIN, 0};
        if (poll_until(&p, 1, until) <= 0) return false;
        char buffer[64];
        const ssize_t n = read(q.out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) q.answer.append(buffer, static_cast<std::size_t>(n));
        q.ended = n <= 0;
    }
    return true;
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

TmuxQuestion ask_tmux(std::initializer_list<const char*> arguments,
                      std::chrono::milliseconds deadline) {
    TmuxQuestion q;
    q.until = Clock::now() + deadline;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return q;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("tmux")};
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&q.pid, "tmux", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, read would never see the end of the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        q.pid = -1;
        return q;
    }
    q.out = out[0];
    return q;
}

bool tmux_answer_in(TmuxQuestion& question) {
    return read_answer(question, Clock::now());
}

std::optional<std::string> tmux_answer(TmuxQuestion& q) {
    if (q.pid < 0) return std::nullopt;
    read_answer(q, q.until);
    close(q.out);
    q.out = -1;
    // A child that is late or says too much is killed first, or waitpid could block past the
    // deadline.
    if (!q.ended) kill(q.pid, SIGKILL);
    int status = 0;
    while (waitpid(q.pid, &status, 0) < 0 && errno == EINTR) {
    }
    q.pid = -1;
    if (!q.ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return q.answer;
}
