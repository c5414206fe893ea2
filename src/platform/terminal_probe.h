// What the terminal can show beyond text: asked at start-up without waiting,
// its answers taken whenever they come, and settled when the picture needs
// them.
#pragma once

#include <chrono>

#include "platform/environment.h"
#include "platform/run_place.h"
#include "platform/terminal.h"

// A reply held up on a slow link still comes within this of the queries;
// until then a reply that comes late is still no key, and the display is
// not chosen without it.
inline constexpr std::chrono::milliseconds LATEST_REPLY{2000};

// Sends the queries, only when the process is in the terminal's
// foreground, the terminal can place its cursor and no key was typed ahead
// (the replies would come behind keys that may go on past the range), and
// returns at once: the prompt follows the queries. Inside tmux, tmux is
// asked whether it hands them on by the dialogue's step below. Called once
// after terminal_open.
void probe_terminal(const Environment& env);

// Runs work once every answer is in, by the dialogue's step below; not at
// all when the display is chosen first.
void when_probe_settles(void (*work)());

// The dialogue's step while the user types, after each wait for a key or an
// answer (so once the prompt is out): asks tmux its questions, takes its
// answer when it is in, and runs the work waiting for every answer once all
// is said.
void attend_probe();

// Waits for what the terminal is still to say: a question unanswered is
// waited for until its latest time, never longer, reading keys typed
// meanwhile as typed input. What it said then; once this was called, later
// answers change nothing.
const TerminalCapabilities& wait_for_terminal_capabilities();

// What the terminal has said so far, settled or not.
const TerminalCapabilities& terminal_capabilities();

// After a resize: where only the terminal's reply tells the pixels, it is
// asked again, without waiting; its reply is taken when it comes.
void ask_text_area_again();
