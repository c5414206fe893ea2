// Typed input: the one owner of every byte read from the terminal. Replies
// to the start-up queries are taken out of it, keys typed meanwhile are
// handed out in the order they were typed, and what nobody took goes back
// to the terminal when the run ends.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/deadline.h"
#include "platform/mouse_reports.h"
#include "platform/probe_replies.h"

// Takes one reply to the queries; true when it was the fence, the reply
// that comes last.
using ReplyTaker = bool (*)(const ProbeReply& reply);

// Queries went out: from now on every byte read may belong to a reply, and
// each complete reply goes to take, whenever it comes and however often.
// The fence's reply is owed until it is in or latest passed.
void expect_replies(ReplyTaker take, Clock::time_point latest);

bool reply_owed();

// No reply is owed any more: the fence is in, or the queries were dropped
// on their way to the terminal.
void no_reply_owed();

// Reads until the fence's reply is in or the time until passed (and a reply
// begun before it is complete or has proved to be none); keys typed
// meanwhile wait as typed input. Nothing after the fence is read. Only a
// break ends the wait sooner.
void await_replies(Clock::time_point until);

// Work that can wait until nothing is left to do but wait for a key: it
// runs once, before the first such wait.
void defer_until_idle(void (*work)());

// The next typed byte: -1 when timeout_ms passed (a negative timeout waits
// for ever), -2 when the wait was cut short (a break, or a continue after a
// stop: see terminal_read_byte). A byte that may begin a late
// reply is held until the reply is complete or proves to be keys.
int next_typed_byte(int timeout_ms);

// The next typed byte only when it came within gap_ms of the one taken
// before it, by the time each came in (bytes read early keep theirs):
// -1 when it did not, and it stays typed input; -2 when the break flag is
// set.
int next_typed_byte_within(int gap_ms);

// True when a typed byte waits; it is not taken. Until the latest time of
// the replies, what waits on the terminal is read to tell whether it is one.
bool typed_byte_waiting();

// Ctrl-Break empties the keyboard buffer: every byte held here and in the
// terminal goes.
void discard_typed_input();

// At the end of the run: a reply still owed is waited for until it is in or
// its latest time passed, so that it does not reach whatever reads the
// terminal next. Only a break ends the wait sooner.
void finish_replies();

// Bytes typed elsewhere (the key pressed in a window) join the typed input
// behind what it holds, to be left for the shell with the rest.
void type_in(std::string_view bytes);

// At the end of the run, bytes read from the terminal but never taken go
// back into its input, ahead of the keys still in it, for whatever reads
// the terminal next.
void give_back_typed_input();

// What the final wait watches besides the terminal: the open display's
// event connection. pump handles the display's events (repaint, resize) and
// tells whether a key was pressed in it or it was closed.
struct WaitHook {
    int fd = -1;
    bool (*pump)() = nullptr;
};
void set_wait_hook(WaitHook hook);
WaitHook wait_hook();

// The final wait: blocks until a typed byte waits (it is not taken), a key
// was pressed in the display, or the break flag is set.
void wait_for_typed_key();

// A display that asked the terminal to report its focus (tmux does, for a
// pane, when it is left and shown again) says so here: from then on the
// final wait takes every report out of the input, so that none is a key.
// Keys it reads on the way stay typed input.
void expect_focus_reports();

// The reports since the last call: whether the focus went, and whether it
// came back after going (also in an earlier call).
struct FocusNews {
    bool lost = false;
    bool back = false;
};
FocusNews take_focus_news();

// A display that asked the terminal for mouse reports says so here: from
// then on the final wait takes every report out of the input as it does
// focus reports, so that no move and no click is a key; and at the end of
// the run, reports still in the input are dropped, not handed back.
void expect_mouse_reports();

// The cell of the last report since the last call; none when none came.
std::optional<MouseReport> take_pointer_news();
