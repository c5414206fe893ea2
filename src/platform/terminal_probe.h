// What the terminal can show beyond text, asked once at start-up.
#pragma once

#include <chrono>

#include "platform/cell_size.h"
#include "platform/environment.h"
#include "platform/run_place.h"
#include "platform/terminal.h"

// A terminal that answers does so within a few milliseconds; one that does
// not must not hold up the prompt noticeably.
inline constexpr std::chrono::milliseconds PROBE_DEADLINE{250};
// A reply held up on a slow link still comes within this of the queries;
// until then a reply that comes late is still no key.
inline constexpr std::chrono::milliseconds LATEST_REPLY{2000};

// Sends the queries and reads the replies until the deadline, only when the
// process is in the terminal's foreground, the terminal can place its
// cursor and no key was typed ahead (the replies would come behind keys
// that may go on past the range); keys typed meanwhile stay typed input,
// and replies that come later still count. Called once after terminal_open,
// before the prompt.
void probe_terminal(const Environment& env, std::chrono::milliseconds deadline);

const TerminalCapabilities& terminal_capabilities();

// The terminal's size as it is now; its size in pixels from the probe's
// reply where the terminal itself does not tell it.
TerminalSize text_area_size();

// A cell's size in pixels, from the best the terminal said.
CellSize cell_size();
