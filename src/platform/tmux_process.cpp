// Asking tmux: the program started with its standard output on a pipe, and
// what it printed read back. The host's own process glue: a web page runs
// in no tmux and starts no programs, and has a twin of its own.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/tmux_pane.h"

extern char** environ;

namespace {

// Longer than any answer to the questions asked of tmux.
constexpr std::size_t LONGEST_ANSWER = 32;

// Reads what tmux wrote by then; true when there is nothing more to wait for.
bool read_answer(TmuxQuestion& q, Clock::time_point until) {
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
    if (!q.ended) kill(q.pid, SIGKILL);
    int status = 0;
    while (waitpid(q.pid, &status, 0) < 0 && errno == EINTR) {
    }
    q.pid = -1;
    if (!q.ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return q.answer;
}
