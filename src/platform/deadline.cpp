/*
 * Turns a fixed end time into poll's relative timeout, recomputed after each signal so
 * interruptions don't lengthen the wait.
 */
#include "platform/deadline.h"

#include <cerrno>
#include <climits>

int poll_timeout(Clock::time_point until) {
    if (until == NEVER) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return 0;
    return left < INT_MAX ? static_cast<int>(left) : INT_MAX;
}

int poll_until(pollfd* fds, nfds_t count, Clock::time_point until) {
    for (;;) {
        const int n = poll(fds, count, poll_timeout(until));
        // errno means something only after a failure, so n is tested first.
        if (n >= 0 || errno != EINTR) return n;
    }
}
