// A shell on a pseudo-terminal that records the terminal's settings
// (stty -g) before and after one command, and the command's exit status;
// with the helpers that watch such a run from outside.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/pty_session.h"

inline bool eventually(const std::function<bool()>& cond, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The state letter of /proc/PID/stat: 'T' when stopped; '?' when gone.
inline char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// A shell on a pseudo-terminal that records the terminal's settings before
// and after one command, and the command's exit status. "{dir}" in the
// command names a directory of the run's own.
class RecordedRun {
  public:
    RecordedRun(const std::string& command, PtyOptions options) {
        std::string run_command = command;
        for (std::size_t at; (at = run_command.find("{dir}")) != std::string::npos;)
            run_command.replace(at, 5, dir_.path());
        // The shell outlives a Ctrl-\\ typed to the program.
        const std::string script = "trap true QUIT; ulimit -c 0; stty -g > " + file("before") +
                                   "; " + run_command + "; echo $? > " + file("code") +
                                   "; stty -g > " + file("after");
        session_ = std::make_unique<PtySession>("/bin/sh", std::vector<std::string>{"-c", script},
                                                std::move(options));
    }
    PtySession& session() { return *session_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string tty() const { return ptsname(session_->master_fd()); }

    // The command's process: the shell's child that runs the program.
    pid_t program() const {
        const std::string shell = std::to_string(session_->pid());
        pid_t pid = -1;
        eventually(
            [&] {
                std::istringstream(read_file("/proc/" + shell + "/task/" + shell + "/children")) >>
                    pid;
                return pid > 0 &&
                       read_file("/proc/" + std::to_string(pid) + "/cmdline").find("crlocus") !=
                           std::string::npos;
            },
            10000);
        return pid;
    }

    // The exit status as the shell saw it; the terminal's output is not read
    // meanwhile, so a program blocked on it stays blocked.
    std::string status(int timeout_ms = 10000) const {
        eventually([&] { return !read_file(file("after")).empty(); }, timeout_ms);
        return read_file(file("code"));
    }

    // stty -g after the run as before it.
    bool settings_kept() const {
        const std::string before = read_file(file("before"));
        return !before.empty() && read_file(file("after")) == before;
    }

  private:
    // Declared before the session, so that it is removed only once the
    // shell that writes into it is gone.
    TempDir dir_;
    std::unique_ptr<PtySession> session_;
};
