#include "platform/terminal_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/probe_replies.h"
#include "platform/terminal.h"

extern char** environ;

namespace {

TerminalCapabilities capabilities;
// Until the fence's reply is in, late replies may still come.
bool fence_outstanding = false;
ReplySeparator late_replies;

using Clock = std::chrono::steady_clock;

// A terminal that answers does so within a few milliseconds; one that does
// not must not hold up the prompt noticeably.
constexpr auto REPLY_DEADLINE = std::chrono::milliseconds(250);
// How long tmux may take to tell one option.
constexpr int TMUX_ANSWER_MS = 1000;

// Asks whether a one-pixel RGB image could be shown, sending it directly in
// the query; only a terminal that speaks the protocol answers.
std::string kitty_graphics_query() {
    return "\x1b_Gi=" + std::to_string(KITTY_QUERY_ID) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}
constexpr char TEXT_AREA_PIXELS_QUERY[] = "\x1b[14t";
// Every terminal answers the device attributes request, and replies come in
// the order of the queries: its reply ends the wait.
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";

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
                capabilities.pixel_width = reply.pixel_width;
                capabilities.pixel_height = reply.pixel_height;
            }
            return false;
        case ProbeReply::DEVICE_ATTRIBUTES:
            capabilities.sixel = reply.sixel;
            return true;
    }
    return false;
}

void read_replies() {
    ReplySeparator separator;
    std::string typed;
    auto deadline = Clock::now() + REPLY_DEADLINE;
    fence_outstanding = true;
    while (fence_outstanding) {
        int wait = milliseconds_until(deadline);
        if (wait == 0) {
            if (!separator.holding()) break;
            wait = REPLY_GAP_MS;
        }
        int byte = terminal_read_byte(wait);
        if (byte < 0) break;
        if (std::optional<ProbeReply> reply = separator.feed((unsigned char)byte, typed))
            fence_outstanding = !take_reply(*reply);
    }
    separator.release(typed);
    if (!typed.empty()) terminal_keep_typed(typed);
}

bool inside_tmux() {
    const char* tmux = std::getenv("TMUX");
    return tmux != nullptr && *tmux != '\0';
}

}  // namespace

bool terminal_places_cursor() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool graphics_reach_terminal() {
    return terminal_places_cursor() && (!inside_tmux() || capabilities.tmux_passthrough);
}

void probe_terminal() {
    capabilities = {};
    TerminalSize size = terminal_size();
    capabilities.pixel_width = size.pixel_width;
    capabilities.pixel_height = size.pixel_height;
    if (!terminal_in_foreground() || !terminal_places_cursor()) return;

    const bool in_tmux = inside_tmux();
    if (in_tmux && !tmux_allows_passthrough()) return;

    // The Linux console shows no pixels and would print the graphics query
    // as text, not knowing its kind of sequence.
    const char* term = std::getenv("TERM");
    bool linux_console = term != nullptr && std::strcmp(term, "linux") == 0;
    std::string queries = linux_console ? std::string() : kitty_graphics_query();
    // Asked of the terminal itself only: through tmux it would tell the size
    // of the whole window, not of this pane.
    if (!in_tmux && (size.pixel_width == 0 || size.pixel_height == 0))
        queries += TEXT_AREA_PIXELS_QUERY;
    queries += DEVICE_ATTRIBUTES_QUERY;
    if (in_tmux) {
        capabilities.tmux_passthrough = true;
        queries = tmux_passthrough(queries);
    }
    terminal_write(queries);
    read_replies();
}

const TerminalCapabilities& terminal_capabilities() {
    return capabilities;
}

void filter_late_replies(unsigned char byte, std::string& typed) {
    if (!fence_outstanding && !late_replies.holding()) {
        typed += char(byte);
        return;
    }
    if (std::optional<ProbeReply> reply = late_replies.feed(byte, typed))
        if (take_reply(*reply)) fence_outstanding = false;
}

bool late_reply_held() {
    return late_replies.holding();
}

void release_late_reply(std::string& typed) {
    late_replies.release(typed);
}
