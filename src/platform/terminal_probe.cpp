#include "platform/terminal_probe.h"

#include <optional>
#include <string>

#include "platform/cell_size.h"
#include "platform/escapes.h"
#include "platform/input_lexer.h"
#include "platform/tmux_pane.h"
#include "platform/typed_input.h"

namespace {

struct Probe {
    TerminalCapabilities capabilities;
    bool settled = false;
    void (*on_settled)() = nullptr;
    // Inside tmux: whether tmux hands the queries on is asked once the
    // prompt is out, and known once its answer is taken.
    enum class Tmux { NONE, TO_ASK, ASKED, ANSWERED } tmux = Tmux::NONE;
    std::optional<TmuxQuestion> passthrough_question;
    // The text area's size was asked again after a resize.
    bool text_area_asked_again = false;
};

Probe probe;

// How long tmux may take to tell one option.
constexpr std::chrono::milliseconds OPTION_ANSWER{1000};

// tmux hands escape sequences on to the terminal it runs in only when its
// allow-passthrough option is on.
void ask_tmux_questions() {
    if (probe.tmux != Probe::Tmux::TO_ASK) return;
    probe.tmux = Probe::Tmux::ASKED;
    probe.passthrough_question =
        ::ask_tmux({"show-options", "-gv", "allow-passthrough"}, OPTION_ANSWER);
    ask_tmux_pane_place();
}

// tmux's word on the passthrough, waited for when wait is set: from then on
// no question to tmux is under way. Where tmux does not hand the queries on,
// it dropped them and no reply is owed.
void take_tmux_answer(bool wait) {
    if (wait) ask_tmux_questions();
    if (probe.tmux != Probe::Tmux::ASKED) return;
    if (!wait && !tmux_answer_in(*probe.passthrough_question)) return;
    const std::optional<std::string> answer = tmux_answer(*probe.passthrough_question);
    probe.passthrough_question.reset();
    probe.tmux = Probe::Tmux::ANSWERED;
    probe.capabilities.tmux_passthrough = answer == "on\n" || answer == "all\n";
    if (!probe.capabilities.tmux_passthrough) {
        probe.capabilities.kitty_graphics = probe.capabilities.sixel = false;
        no_answers_owed();
    }
}

// The replies are all in and tmux, where there is one, has answered.
bool all_said() {
    take_tmux_answer(false);
    return !answers_owed() && probe.tmux != Probe::Tmux::TO_ASK && probe.tmux != Probe::Tmux::ASKED;
}

void run_settled_work() {
    if (!probe.on_settled || probe.settled || !all_said()) return;
    void (*work)() = probe.on_settled;
    probe.on_settled = nullptr;
    work();
}

// An answer that comes after the display was chosen changes nothing, but
// for the text area's size asked again.
void take_answer(const InputEvent& reply) {
    TerminalCapabilities& c = probe.capabilities;
    const bool counts =
        !probe.settled && !(probe.tmux == Probe::Tmux::ANSWERED && !c.tmux_passthrough);
    switch (reply.kind) {
        case InputEvent::KITTY_GRAPHICS:
            if (counts && reply.kitty_ok) c.kitty_graphics = true;
            return;
        case InputEvent::TEXT_AREA_PIXELS:
            if ((counts || probe.text_area_asked_again) && reply.pixel_width > 0)
                take_text_area_pixels(reply.pixel_width, reply.pixel_height, probe.settled);
            return;
        case InputEvent::CELL_PIXELS:
            if (counts && reply.pixel_width > 0)
                take_cell_pixels(reply.pixel_width, reply.pixel_height);
            return;
        case InputEvent::DEVICE_ATTRIBUTES:
            if (counts) c.sixel = c.sixel || reply.sixel;
            return;
        default:
            return;
    }
}

}  // namespace

void probe_terminal(const Environment& env) {
    probe = {};
    if (!terminal_in_foreground() || !env.places_cursor || typed_byte_waiting()) return;

    const TerminalSize size = terminal_size();
    // The Linux console would print the graphics query as text, screen would
    // show it as its status line.
    const bool multiplexed = env.inside_tmux || env.inside_screen;
    std::string queries =
        env.linux_console || env.inside_screen ? std::string() : kitty_graphics_query();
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
    // A tmux that keeps its passthrough off drops the wrapped queries: asking
    // it first would hold up the prompt by a process's start and its answer.
    if (env.inside_tmux) {
        queries = tmux_passthrough(queries);
        probe.tmux = Probe::Tmux::TO_ASK;
    }
    terminal_write(queries);
    expect_answers(take_answer, Clock::now() + LATEST_REPLY);
}

void when_probe_settles(void (*work)()) {
    if (probe.settled) return;
    probe.on_settled = work;
}

void attend_probe() {
    ask_tmux_questions();
    run_settled_work();
}

const TerminalCapabilities& wait_for_terminal_capabilities() {
    if (!probe.settled) {
        take_tmux_answer(true);
        await_answers();
        probe.settled = true;
        probe.on_settled = nullptr;
    }
    return probe.capabilities;
}

const TerminalCapabilities& terminal_capabilities() {
    return probe.capabilities;
}

void ask_text_area_again() {
    const TerminalSize size = terminal_size();
    if (size.pixel_width != 0 && size.pixel_height != 0) return;
    if (!text_area_told() || !terminal_in_foreground()) return;
    probe.text_area_asked_again = true;
    terminal_write(std::string(TEXT_AREA_PIXELS_QUERY) + DEVICE_ATTRIBUTES_QUERY);
    expect_answers(take_answer, Clock::now() + LATEST_REPLY);
}
