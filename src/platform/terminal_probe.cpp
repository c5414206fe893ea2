#include "platform/terminal_probe.h"

#include <optional>
#include <string>

#include "platform/escapes.h"
#include "platform/probe_replies.h"
#include "platform/tmux_pane.h"
#include "platform/typed_input.h"

namespace {

TerminalCapabilities capabilities;

using Clock = std::chrono::steady_clock;

// How long tmux may take to tell one option.
constexpr std::chrono::milliseconds OPTION_ANSWER{1000};

// tmux hands escape sequences on to the terminal it runs in only when its
// allow-passthrough option is on.
bool tmux_allows_passthrough() {
    const std::optional<std::string> answer =
        tmux_answer({"show-options", "-gv", "allow-passthrough"}, OPTION_ANSWER);
    return answer == "on\n" || answer == "all\n";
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
        case ProbeReply::CELL_PIXELS:
            if (reply.pixel_width > 0 && reply.pixel_height > 0) {
                capabilities.replied_cell_width = reply.pixel_width;
                capabilities.replied_cell_height = reply.pixel_height;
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
    // the size of the whole window, not of this pane. The cell's own size is
    // asked even where the pty tells pixels: a terminal's pty may count its
    // margins in.
    // The Linux console has no pixels to tell.
    if (!multiplexed && !env.linux_console) {
        queries += CELL_PIXELS_QUERY;
        if (size.pixel_width == 0 || size.pixel_height == 0) queries += TEXT_AREA_PIXELS_QUERY;
    }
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

CellSize cell_size() {
    return choose_cell_size(terminal_size(), capabilities);
}
