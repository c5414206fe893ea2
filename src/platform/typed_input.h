// Typed input: every byte read from the terminal goes through the one lexer,
// and each event it makes goes to its own place: typed bytes to the queue,
// handed out in the order they were typed; answers to the questions asked
// to the taker; mouse and focus reports to the news the display reads. What
// nobody took goes back to the terminal when the run ends.
#pragma once

#include <optional>
#include <string_view>

#include "platform/deadline.h"
#include "platform/input_lexer.h"

// Takes one answer to the questions asked.
using AnswerTaker = void (*)(const InputEvent& answer);

// Questions went out, the device attributes last: every answer from now on
// goes to take, whenever it comes and however often, and the last answer is
// owed until it is in or latest passed. Each call asks anew: the answers are
// owed to every call until theirs came or their time passed.
void expect_answers(AnswerTaker take, Clock::time_point latest);

bool answers_owed();

// No answer is owed any more: the questions were dropped on their way to
// the terminal.
void no_answers_owed();

// Reads until no answer is owed or the time until passed (and a sequence
// begun before it is complete or has proved to be none); keys typed
// meanwhile wait as typed input. Nothing after the last answer owed is
// read. Only a break ends the wait sooner: a resize, or a stop and
// continue, leave the answers as owed as they were.
void await_answers(Clock::time_point until = NEVER);

// What next_typed_byte gives besides a byte.
inline constexpr int INPUT_TIMED_OUT = -1;
// The wait was cut short: a break, or a continue after a stop (see
// terminal_read_byte).
inline constexpr int INPUT_CUT_SHORT = -2;
// A wait for the byte after the last one taken found nothing.
inline constexpr int INPUT_GAP = -3;
// An answer came while waiting: what the terminal can do may be known now.
inline constexpr int INPUT_ANSWERED = -4;

// The next typed byte, waiting until the time given. after_begun: the
// caller holds a begun key whose next byte must come without a gap, and
// INPUT_GAP says it did not.
int next_typed_byte(bool after_begun, Clock::time_point until = NEVER);

// True when a typed byte is in the queue; nothing is read.
bool typed_byte_queued();

// True when a typed byte waits; it is not taken. While an answer may still
// come, or reports were asked for, what waits on the terminal is read to
// tell whether it is one; else a byte waiting there counts as typed and is
// left there, for the shell to have where it cannot be given back.
bool typed_byte_waiting();

// When what the lexer holds is due to go on; NEVER when it holds nothing.
Clock::time_point input_due();

// Counts the answers and reports taken: a change says there is news.
unsigned input_news();

// Ctrl-Break empties the keyboard buffer: every byte held here and in the
// terminal goes.
void discard_typed_input();

// Bytes typed elsewhere (the key pressed in a window) join the typed input
// behind what it holds, to be left for the shell with the rest.
void type_in(std::string_view bytes);

// At the end of the run, typed bytes read from the terminal but never taken
// go back into its input, ahead of the keys still in it, for whatever reads
// the terminal next. Where reports were asked for, what the terminal still
// holds is read first, so that no report goes with them.
void give_back_typed_input();

// A display that asked the terminal to report its focus (tmux does, for a
// pane, when it is left and shown again) or the mouse says so here: from
// then on every byte that waits is read to tell reports from keys.
void expect_reports();

// The focus reports since the last call: whether the focus went, and
// whether it came back after going (also in an earlier call).
struct FocusNews {
    bool lost = false;
    bool back = false;
};
FocusNews take_focus_news();

// The cell of the last mouse report since the last call; none when none
// came.
struct PointerCell {
    int column = 0;  // counted from 1
    int row = 0;
};
std::optional<PointerCell> take_pointer_news();
