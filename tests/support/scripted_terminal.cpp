/*
 * Runs a function in a forked child whose controlling terminal is the slave side of a
 * pseudo-terminal, while the parent plays the terminal on the master side. The parent first
 * gathers what the child asks, up to the fence, then writes the scripted steps, then reads until
 * both the terminal and a report pipe have ended. The function's return value travels through that
 * pipe, so it never mixes with what the child draws. Test failures inside the child come back as
 * its exit status.
 */
#include "support/scripted_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "platform/terminal.h"
#include "support/program_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char FENCE[] = "\x1b[c";
// Bounds a hang only: a child on a loaded machine may be slow to ask.
constexpr auto QUERIES_WAIT = std::chrono::seconds(10);

// Leaves through _exit on every path, so the forked copy never goes on into the parent's remaining
// tests or its exit handlers.
[[noreturn]] void run_child(int slave, const TerminalScript& script,
                            const std::function<std::string()>& body, int report) {
    // TIOCSCTTY needs a session leader that has no controlling terminal yet, which setsid
    // provides, so it has to come first.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (script.background) {
        // A job of its own that the terminal does not have in front.
        const pid_t job = fork();
        // The session leader only waits and passes the job's status on, as the parent can wait for
        // its direct child alone.
        if (job != 0) {
            int status = 0;
            waitpid(job, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        setpgid(0, 0);
        // With these ignored, terminal output and settings from the background go through and a
        // read fails, where the default actions would stop the job and leave its parent waiting.
        signal(SIGTTOU, SIG_IGN);
        signal(SIGTTIN, SIG_IGN);
    }
    use_environment(program_environment());
    use_environment(script.env);
    if (!terminal_open().empty()) _exit(3);
    const std::string said = body();
    terminal_restore();
    (void)!write(report, said.data(), said.size());
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

ScriptedRun run_scripted(const TerminalScript& script, const std::function<std::string()>& body) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(script.columns);
    size.ws_row = static_cast<unsigned short>(script.rows);
    size.ws_xpixel = static_cast<unsigned short>(script.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(script.pixel_height);
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(report[0]);
        run_child(slave, script, body, report[1]);
    }
    // The parent's copies must go: the terminal hangs up and the pipe ends only when no process
    // holds their other sides.
    close(slave);
    close(report[1]);

    ScriptedRun run;
    // The queries, up to the fence, or until the child is gone.
    const auto until = Clock::now() + QUERIES_WAIT;
    while (script.asks && run.queries.find(FENCE) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || !readable(master, int(left.count()))) break;
        char buffer[512];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        run.queries.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t fence = run.queries.find(FENCE);
    // sizeof FENCE counts the closing NUL, hence the 1 taken off: 4 - 1 skips the three bytes of
    // the request. Bytes that arrived in the same read behind it begin the output.
    if (fence != std::string::npos) run.output = run.queries.substr(fence + sizeof FENCE - 1);
    for (const TerminalScript::Step& step : script.steps) {
        usleep(static_cast<useconds_t>(step.delay_ms) * 1000);
        EXPECT_EQ(write(master, step.bytes.data(), step.bytes.size()),
                  static_cast<ssize_t>(step.bytes.size()));
    }

    // Everything else until the child is gone: its report ends with it, and
    // the terminal reads as hung up once no process holds the slave side.
    bool master_open = true, report_open = true;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((master_open || report_open) && Clock::now() < deadline) {
        // poll passes over a negative descriptor, so a side that has ended no longer wakes the
        // loop.
        pollfd fds[2] = {{master_open ? master : -1, POLLIN, 0},
                         {report_open ? report[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, 1000) <= 0) continue;
        char buffer[4096];
        if (fds[0].revents) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, static_cast<std::size_t>(n));
            } else {
                master_open = false;
            }
        }
        if (fds[1].revents) {
            const ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n > 0) {
                run.report.append(buffer, static_cast<std::size_t>(n));
            } else {
                report_open = false;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    close(report[0]);
    run.child_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(run.child_ok) << "child status " << status;
    return run;
}
