// Writing all of a buffer to a descriptor: the one way the program and its
// helper write, whether to the terminal, a file, a pipe or a socket.
// Async-signal-safe and free of allocation, so that the crash path's report
// can use it.
#pragma once

#include <cstddef>

struct WriteWay {
    // Called when the descriptor takes nothing more for now (EAGAIN: it is
    // non-blocking): true once there may be room again, false to give up.
    // Without one, a full descriptor ends the write.
    bool (*wait_for_room)(int fd) = nullptr;
    // Written with send: a peer that went away is an EPIPE, not a SIGPIPE.
    bool socket = false;
};

// Writes all size bytes, again after a signal interrupts a write and on
// from where a write that took only part stopped. 0 when every byte was
// written; else the errno of the write that failed (ENOSPC for a write that
// took nothing), and how much went before it is not known.
int write_all(int fd, const void* bytes, std::size_t size, WriteWay way = {});
