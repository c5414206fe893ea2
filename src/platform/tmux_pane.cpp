#include "platform/tmux_pane.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// tmux answers at once; a server that hangs must not hold up the picture.
constexpr std::chrono::milliseconds PANE_ANSWER{500};
// Longer than any answer to the questions asked of tmux.
constexpr std::size_t LONGEST_ANSWER = 32;

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// "%" and digits: the form tmux gives its panes' ids.
bool is_pane_id(std::string_view id) {
    if (id.size() < 2 || id.size() > 12 || id[0] != '%') return false;
    for (const char c : id.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

// A number of cells, as tmux can have them.
bool read_cells(std::string_view text, int& cells) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cells);
    return error == std::errc() && end == text.data() + text.size() && cells >= 0 && cells <= 10000;
}

}  // namespace

std::optional<PanePlace> tmux_pane_place() {
    const std::string& pane = environment().tmux_pane;
    if (!is_pane_id(pane)) return std::nullopt;
    const std::optional<std::string> answer = tmux_answer(
        {"display-message", "-p", "-t", pane.c_str(), "#{pane_top} #{pane_left}"}, PANE_ANSWER);
    if (!answer || answer->empty() || answer->back() != '\n') return std::nullopt;
    const std::string_view line(answer->data(), answer->size() - 1);
    const std::size_t space = line.find(' ');
    PanePlace place;
    if (space == std::string_view::npos || !read_cells(line.substr(0, space), place.top) ||
        !read_cells(line.substr(space + 1), place.left))
        return std::nullopt;
    return place;
}

std::optional<std::string> tmux_answer(std::initializer_list<const char*> arguments,
                                       std::chrono::milliseconds deadline) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("tmux")};
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string answer;
    bool ended = false;
    const auto until = Clock::now() + deadline;
    while (spawned == 0 && !ended && answer.size() <= LONGEST_ANSWER) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, milliseconds_until(until)) <= 0) break;
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
        ended = n <= 0;
    }
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}
