/*
 * Forks a child that runs the given body with standard output led into a pipe or socket, collects
 * what it writes and turns its wait status into a ChildRun. The parsers below take a run-time
 * error's report line apart again, checking its fixed text and reading its hex digits.
 */
#include "support/runtime_child.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Only its address means anything; there is no value to read.
extern "C" const char __executable_start;

namespace {

ChildRun run(void (*body)(), bool keep_writes) {
    int fds[2];
    // A SOCK_SEQPACKET read returns one message, so writes stay apart; each must fit the 4096-byte
    // buffer.
    const int made = keep_writes ? socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) : pipe(fds);
    if (made != 0) {
        std::perror("run_in_child");
        std::abort();
    }
    // Otherwise text still buffered here could be written a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        body();
        _exit(CHILD_RETURNED);
    }
    // With this end open in the parent, the read loop would never see the end.
    close(fds[1]);
    ChildRun result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
        if (keep_writes) result.writes.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Reaped only after reading: a child blocked on a full pipe could not exit.
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace

ChildRun run_in_child(void (*body)()) {
    return run(body, false);
}

ChildRun run_in_child_keeping_writes(void (*body)()) {
    return run(body, true);
}

std::uintptr_t image_start() {
    return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

// " at 0012:3456.\r\n" gives 0x123456; lower-case digits are refused.
long long report_offset(const std::string& report) {
    // " at SSSS:OOOO.\r\n" closes the line.
    const std::string tail = " at SSSS:OOOO.\r\n";
    if (report.size() < tail.size()) return -1;
    const std::string end = report.substr(report.size() - tail.size());
    long long offset = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] != 'S' && tail[i] != 'O') {
            if (end[i] != tail[i]) return -1;
            continue;
        }
        const char c = end[i];
        if (c >= '0' && c <= '9') {
            offset = offset << 4 | (c - '0');
        } else if (c >= 'A' && c <= 'F') {
            offset = offset << 4 | (c - 'A' + 10);
        } else {
            return -1;
        }
    }
    return offset;
}

// The exact length, 33, rules out anything before, between or after the two parts.
bool is_report(const std::string& text, int number) {
    char start[32];
    std::snprintf(start, sizeof start, "Runtime error %03d", number);
    return text.size() == std::strlen("Runtime error NNN at SSSS:OOOO.\r\n") &&
           text.rfind(start, 0) == 0 && report_offset(text) >= 0;
}
