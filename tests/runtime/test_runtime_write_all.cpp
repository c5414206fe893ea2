// Writing all of a buffer: through a descriptor that fills up, through a
// signal, and the errors it names when it cannot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/write_all.h"

namespace {

std::string numbered_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

void set_blocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// The read end of the pipe under test, which the wait for room drains a
// little of each time it is asked.
int drained_fd = -1;
std::string drained;
int waits = 0;

bool drain_some(int) {
    ++waits;
    char buffer[10000];
    const ssize_t n = read(drained_fd, buffer, sizeof buffer);
    if (n > 0) drained.append(buffer, static_cast<std::size_t>(n));
    return true;
}

TEST(WriteAll, AFullDescriptorTakesTheRestOnceTheWaitFindsRoom) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    drained_fd = fds[0];
    drained.clear();
    waits = 0;
    // Several times what the pipe holds, so that writes take part of it and
    // then nothing until room is made.
    const std::string bytes = numbered_bytes(300000);
    EXPECT_EQ(write_all(fds[1], bytes.data(), bytes.size(), {.wait_for_room = drain_some}), 0);
    close(fds[1]);
    char buffer[10000];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        drained.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    EXPECT_GT(waits, 1);
    EXPECT_TRUE(drained == bytes);
}

std::atomic<int> signals_caught{0};

void count_signal(int) {
    ++signals_caught;
}

char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end_of_name = line.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < line.size() ? line[end_of_name + 2]
                                                                             : '?';
}

// The writer is blocked on a full pipe, with nothing of this write taken,
// when the signal comes: the write fails with EINTR and must be made again.
TEST(WriteAll, AWriteThatASignalInterruptsGoesOn) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string expected;
    const std::string page(4096, 'p');
    while (write(fds[1], page.data(), page.size()) == ssize_t(page.size())) expected += page;
    set_blocking(fds[0]);
    set_blocking(fds[1]);
    struct sigaction action {};
    struct sigaction saved {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &saved);
    signals_caught = 0;

    const std::string bytes = numbered_bytes(100000);
    expected += bytes;
    std::atomic<pid_t> writer_tid{0};
    int written = -1;
    std::thread writer([&] {
        writer_tid = gettid();
        written = write_all(fds[1], bytes.data(), bytes.size());
        close(fds[1]);
    });
    while (writer_tid == 0 || thread_state(writer_tid) != 'S') std::this_thread::yield();
    pthread_kill(writer.native_handle(), SIGUSR1);
    while (signals_caught == 0) std::this_thread::yield();

    std::string received;
    char buffer[8192];
    ssize_t n;
    while (received.size() < expected.size() && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    writer.join();
    sigaction(SIGUSR1, &saved, nullptr);
    close(fds[0]);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(received == expected);
}

bool give_up(int) {
    return false;
}

struct Failure {
    const char* name;
    // The descriptor, made ready to fail.
    int (*open)();
    WriteWay way;
    int error;
};

// The read end of the full pipe stays open until the case is done, so that
// the pipe is only full.
int other_end = -1;

int full_pipe() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    const std::string page(4096, 'f');
    while (write(fds[1], page.data(), page.size()) > 0) {
    }
    other_end = fds[0];
    return fds[1];
}

int socket_without_peer() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    close(fds[1]);
    return fds[0];
}

const Failure FAILURES[] = {
    {"a full descriptor, no wait", full_pipe, {}, EAGAIN},
    {"a full descriptor, a wait that gives up", full_pipe, {.wait_for_room = give_up}, EAGAIN},
    {"a full device", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, {}, ENOSPC},
    {"a closed descriptor", [] { return 1000; }, {}, EBADF},
    // With no SIGPIPE: the test would end here.
    {"a socket whose peer went", socket_without_peer, {.socket = true}, EPIPE},
};

TEST(WriteAll, AWriteThatCannotBeDoneNamesItsErrorAndKeepsTheCallersErrno) {
    const std::string bytes = numbered_bytes(100);
    for (const Failure& failure : FAILURES) {
        SCOPED_TRACE(failure.name);
        const int fd = failure.open();
        ASSERT_NE(fd, -1);
        errno = EDOM;
        EXPECT_EQ(write_all(fd, bytes.data(), bytes.size(), failure.way), failure.error);
        EXPECT_EQ(errno, EDOM);
        close(fd);
        if (other_end >= 0) close(other_end);
        other_end = -1;
    }
}

}  // namespace
