#include "platform/terminal_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/escapes.h"
#include "platform/probe_replies.h"
#include "platform/typed_input.h"

extern char** environ;

namespace {

TerminalCapabilities capabilities;

using Clock = std::chrono::steady_clock;

// How long tmux may take to tell one option.
constexpr int TMUX_ANSWER_MS = 1000;

int milliseconds_until(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// tmux hands escape sequences on to the terminal it runs in only when its
// allow-passthrough option is on.
bool tmux_allows_passthrough() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("tmux"), const_cast<char*>("show-options"),
                    const_cast<char*>("-gv"), const_cast<char*>("allow-passthrough"), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string answer;
    bool ended = false;
    auto deadline = Clock::now() + std::chrono::milliseconds(TMUX_ANSWER_MS);
    while (spawned == 0 && !ended && answer.size() < 64) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, milliseconds_until(deadline)) <= 0) break;
        char buffer[64];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, std::size_t(n));
        ended = n <= 0;
    }
    close(out[0]);
    if (spawned != 0) return false;
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           (answer == "on\n" || answer == "all\n");
}

// True for the fence.
bool take_reply(const ProbeReply& reply) {
    switch (reply.kind) {
        case ProbeReply::KITTY_GRAPHICS:
            if (reply.kitty_ok) capabilities.kitty_graphics = true;
            return false;
        case ProbeReply::TEXT_AREA_PIXELS:
            if (reply.pixel_width > 0 && reply.pixel_height > 0) {
                capabilities.replied_pixel_width = reply.pixel_width;
                capabilities.replied_pixel_height = reply.pixel_height;
            }
            return false;
        case ProbeReply::DEVICE_ATTRIBUTES:
            capabilities.sixel = reply.sixel;
            return true;
    }
    return false;
}

}  // namespace

void probe_terminal(const Environment& env, std::chrono::milliseconds deadline) {
    capabilities = {};
    if (!terminal_in_foreground() || !env.places_cursor || typed_byte_waiting()) return;
    if (env.inside_tmux && !tmux_allows_passthrough()) return;

    const TerminalSize size = terminal_size();
    // The Linux console would print the graphics query as text, screen would
    // show it as its status line.
    const bool multiplexed = env.inside_tmux || env.inside_screen;
    std::string queries =
        env.linux_console || env.inside_screen ? std::string() : std::string(KITTY_GRAPHICS_QUERY);
    // Asked of the terminal itself only: through a multiplexer it would tell
    // the size of the whole window, not of this pane.
    if (!multiplexed && (size.pixel_width == 0 || size.pixel_height == 0))
        queries += TEXT_AREA_PIXELS_QUERY;
    queries += DEVICE_ATTRIBUTES_QUERY;
    if (env.inside_tmux) {
        capabilities.tmux_passthrough = true;
        queries = tmux_passthrough(queries);
    }
    terminal_write(queries);
    expect_replies(take_reply, Clock::now() + LATEST_REPLY);
    await_replies(Clock::now() + deadline);
}

const TerminalCapabilities& terminal_capabilities() {
    return capabilities;
}

TerminalSize text_area_size() {
    TerminalSize size = terminal_size();
    if (size.pixel_width == 0 || size.pixel_height == 0) {
        size.pixel_width = capabilities.replied_pixel_width;
        size.pixel_height = capabilities.replied_pixel_height;
    }
    return size;
}
