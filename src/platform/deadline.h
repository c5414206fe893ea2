// Waiting until a point in time: the one way every wait of the program on a
// descriptor is bounded.
#pragma once

#include <poll.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

// No end to the wait.
inline constexpr Clock::time_point NEVER = Clock::time_point::max();

// poll's timeout for a wait until then: -1 for NEVER, 0 once it passed,
// rounded up so that a wait never ends before its time.
int poll_timeout(Clock::time_point until);

// Polls until a descriptor is ready or the time passed; a signal does not
// end the wait. poll's count: 0 when the time passed, -1 on an error.
int poll_until(pollfd* fds, nfds_t count, Clock::time_point until);
