// Starting a virtual X server (Xvfb) for the tests that need one, on a free
// display number so that tests running side by side do not meet.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts Xvfb, closed to the network, with one screen of `screen`
// ("1024x768x24") and any further flags, and waits until it takes
// connections. Returns its display, ":N",
// or "" when it did not come up; `pid` is the server's process either way,
// for stop_xvfb.
std::string start_xvfb(pid_t& pid, const std::string& screen,
                       const std::vector<std::string>& flags = {});

// Ends the server and waits for it; pid becomes -1.
void stop_xvfb(pid_t& pid);
