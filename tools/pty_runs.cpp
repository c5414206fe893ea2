// Many whole runs of the program on pseudo-terminals, class by class, each
// case drawn at random: keystroke streams, break signals, job control,
// hang-ups, window sizes, broken standard descriptors, odd environments and
// replies to the start-up queries. A shell records stty -g before and after
// each run (SIGSEGV among the other signals stands for the crashes, sent
// from outside). A run fails when it hangs, when the settings after it differ,
// or when its exit status is not one the case allows. Prints a table per
// class and the first failing cases of each.
//
//   pty_runs [--runs N] [--seed S] [--class NAME] [--crlocus PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "support/pty_session.h"
#include "support/recorded_run.h"

namespace {

// Longest wait, in milliseconds, for a prompt, a stop or an exit. When the wait for the exit runs
// out, the run counts as hung.
constexpr int WAIT_MS = 5000;
// The first 20 bytes are enough to recognise the prompt; substr takes the whole text if it is
// shorter.
const std::string PROMPT_START = std::string(RANGE_PROMPT).substr(0, 20);

// The documented exit codes.
const std::set<int> DOCUMENTED = {0, 1, 106, 200, 201, 202, 205, 207, 215, 255};

// What main needs to judge one run. The defaults are the failing ones, so a case that breaks off
// early is not taken for a pass.
struct Outcome {
    std::string description;
    bool finished = false;
    // Cleared by hang_ups alone; main then leaves the run out of the settings column.
    bool settings_checked = true;
    bool settings_kept = false;
    // Stays -1 when no exit status could be read.
    int status = -1;
    std::set<int> allowed;
};

// One generator feeds all classes and also the pauses drawn while a run is driven. The cases
// therefore depend on the seed and on everything drawn before them: a class picked with --class
// gets other cases than in a full run, unless it is the first in the table.
std::mt19937 rng;
// What a case saw go wrong while it drove the run, empty when nothing did.
std::string fault;

// Both ends are included, so pick(0, 3) == 0 holds one time in four. low must not exceed high.
int pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Returns a reference into items, which must outlive its use. An empty vector would ask for a
// number between 0 and -1, so items must hold something.
template <class T>
const T& pick_of(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns false when the prompt does not come in time. The drivers then return early, and
// recorded() still tries to finish the run and reads its status.
bool prompt_shown(PtySession& s) {
    return s.wait_for_text(PROMPT_START, WAIT_MS);
}

PtyOptions options_for(const std::string& display) {
    PtyOptions options;
    options.set("CRLOCUS_DISPLAY=" + display);
    return options;
}

// Brings any state of the dialogue to an end: a range for a dialogue that
// still asks, then a key for the wait.
void finish(PtySession& s) {
    // The leading return closes a line left half typed, so that "1 2" is read on its own. Three
    // rounds at most, so a program that ignores its input cannot hold the tool here; the wait for
    // the exit that follows then reports it as hung.
    for (int round = 0; round < 3 && s.running(); ++round) {
        s.type("\r1 2\r");
        s.settle(150, 1500);
        if (s.running()) s.type("q");
        s.settle(100, 1000);
    }
}

// Makes typed bytes printable for the report: Ctrl-C becomes \x03, and a two-byte character such
// as c3 a9 becomes \xc3\xa9. The cut at 120 counts escaped characters, so it can fall inside an
// escape.
std::string shown(const std::string& bytes) {
    std::string text;
    // Unsigned matters: as a negative char, c3 would be widened and printed as ffffffc3, which
    // does not fit in hex.
    for (const unsigned char c : bytes) {
        if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text.size() > 120 ? text.substr(0, 120) + "..." : text;
}

// Runs the program under the recording shell, drives it, and reads the
// outcome. drive gets the session and the program's process.
Outcome recorded(const std::string& description, const std::string& command, PtyOptions options,
                 const std::set<int>& allowed,
                 const std::function<void(RecordedRun&, PtySession&)>& drive) {
    Outcome outcome;
    outcome.description = description;
    outcome.allowed = allowed;
    RecordedRun run(command, std::move(options));
    PtySession& s = run.session();
    // fault is shared by all cases, so the message of an earlier run must go before this one is
    // driven.
    fault.clear();
    drive(run, s);
    // Runs after each driver, including one that returned early, so that the dialogue gets a
    // chance to end before the exit is awaited.
    finish(s);
    outcome.finished = s.wait_exit(WAIT_MS).has_value();
    // A session that has not ended gets only a token wait here, since its time was already spent
    // in wait_exit.
    const std::string status = run.status(outcome.finished ? 1000 : 1);
    outcome.status = status.empty() ? -1 : std::atoi(status.c_str());
    // A missing status or a recorded fault also clears finished. Such a run is reported as "hung",
    // and the fault added to the description tells which it was.
    outcome.finished = outcome.finished && !status.empty() && fault.empty();
    if (!fault.empty()) outcome.description += " (" + fault + ")";
    outcome.settings_kept = run.settings_kept();
    return outcome;
}

// Not const because --crlocus replaces it. Most classes paste it as it stands into a shell command
// line, so it has to be a path the shell reads as one word.
std::string PROGRAM = CRLOCUS_BINARY;

// ---- the classes ----

Outcome keystrokes() {
    // A mix of number characters, editing and control keys, whole escape sequences, multi-byte
    // characters and sequences that start but do not end. Space is listed twice and so comes up
    // twice as often as any other entry.
    static const std::vector<std::string> KEYS = {"0",
                                                  "1",
                                                  "5",
                                                  "9",
                                                  ".",
                                                  "e",
                                                  "E",
                                                  "$",
                                                  "A",
                                                  "+",
                                                  "-",
                                                  " ",
                                                  " ",
                                                  "\r",
                                                  "\b",
                                                  "\x7f",
                                                  "\x1b",
                                                  "\x1b[A",
                                                  "\x1bOP",
                                                  "\x1b[15~",
                                                  "\x01",
                                                  "\x04",
                                                  "\x06",
                                                  "\x13",
                                                  "\x1a",
                                                  "\x03",
                                                  "\t",
                                                  "\xc3\xa9",
                                                  "\xe2\x82\xac",
                                                  "\n",
                                                  "\x1b[",
                                                  "\x1b[?",
                                                  "\x1b_",
                                                  "\x1bP",
                                                  "\x9b"};
    std::string typed;
    const int count = pick(1, 80);
    for (int i = 0; i < count; ++i) {
        // One key in twenty is any byte at all, NUL included, to reach input the list does not
        // hold.
        if (pick(0, 19) == 0) {
            typed += static_cast<char>(pick(0, 255));
        } else {
            typed += pick_of(KEYS);
        }
    }
    if (pick(0, 9) == 0) typed += "\x1c";  // Ctrl-\ now and then
    const std::string display = pick(0, 1) ? "text" : "none";
    // Random keys may end the dialogue in any way, so the whole documented set is allowed. What
    // remains to fail is a hang, changed settings or an undocumented status.
    return recorded("display=" + display + " typed " + shown(typed), PROGRAM, options_for(display),
                    DOCUMENTED, [&](RecordedRun&, PtySession& s) {
                        if (!prompt_shown(s)) return;
                        // In pieces, with pauses inside the escape timeout and beyond it.
                        std::size_t at = 0;
                        while (at < typed.size()) {
                            // One to twelve bytes may cut a sequence in two: "\x1b[15~" can arrive
                            // as "\x1b[1" and then "5~". substr shortens the last piece, and at
                            // may pass the end, which stops the loop.
                            const std::size_t n = static_cast<std::size_t>(pick(1, 12));
                            s.type(typed.substr(at, n));
                            at += n;
                            if (pick(0, 3) == 0) s.settle(pick(1, 80), 200);
                        }
                    });
}

const std::vector<int> BREAK_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Sends one break signal at one of four moments and accepts only 255. That differs from
// other_signals, where the status shows death by the signal itself.
Outcome break_signals() {
    const int signal = pick_of(BREAK_SIGNALS);
    const int when = pick(0, 3);  // typing, in the picture, output stopped, probe
    static const char* WHEN[] = {"while typing", "in the picture", "output stopped",
                                 "in the probe"};
    const std::string display = when == 0 ? "none" : "text";
    return recorded(
        std::string(strsignal(signal)) + " " + WHEN[when], PROGRAM, options_for(display), {255},
        [&](RecordedRun& run, PtySession& s) {
            if (when == 3) {
                // The queries are out: the handlers are in place.
                s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; }, WAIT_MS);
            } else if (!prompt_shown(s)) {
                return;
            }
            const pid_t program = run.program();
            int terminal = -1;
            if (when == 0) s.type("12");
            if (when >= 1 && when <= 2) {
                s.type("10 1000\r");
                s.settle(200, 2000);
            }
            if (when == 2) {
                // A second descriptor on the program's terminal lets the driver stop its output
                // from outside. O_NOCTTY keeps the terminal from becoming the driver's own
                // controlling terminal.
                terminal = open(run.tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                tcflow(terminal, TCOOFF);
                s.type("x");  // ends the wait: the clear blocks
            }
            // The random delay moves the signal to different points of the program's work.
            pause_ms(pick(0, 150));
            // The test for a real process matters: kill with 0 would signal the driver's own
            // process group, and with -1 every process it may signal.
            if (program > 0) kill(program, signal);
            pause_ms(300);
            if (terminal >= 0) {
                // The run must end with its output still stopped.
                if (run.status(3000).empty()) fault = "did not end with its output stopped";
                // Output starts again only after the status was checked. Any earlier, a program
                // stuck in a write would be released and the check would pass for the wrong
                // reason.
                tcflow(terminal, TCOON);
                close(terminal);
            }
        });
}

// Signals from outside whose default action ends the process: it still
// does, after the settings are back.
Outcome other_signals() {
    static const std::vector<int> SIGNALS = {SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,
                                             SIGVTALRM, SIGXCPU, SIGPOLL, SIGSEGV};
    const int signal = pick_of(SIGNALS);
    const bool in_picture = pick(0, 1) != 0;
    // A shell reports death by a signal as 128 plus its number, so SIGSEGV, 11, must give 139. A
    // program that caught the signal and exited with a code of its own would fail here.
    return recorded(
        std::string(strsignal(signal)) + (in_picture ? " in the picture" : " while typing"),
        PROGRAM, options_for("text"), {128 + signal}, [&](RecordedRun& run, PtySession& s) {
            if (!prompt_shown(s)) return;
            const pid_t program = run.program();
            s.type(in_picture ? "10 1000\r" : "12");
            s.settle(200, 2000);
            if (program > 0) kill(program, signal);
            pause_ms(200);
        });
}

// dash as a job-control shell that leaves the settings alone, so a stop
// from SIGTSTP shows what the program left: each stop is followed by fg once
// the driver says so.
Outcome job_control() {
    // A program can catch SIGTSTP and tidy up before it stops; SIGSTOP cannot be caught.
    const int signal = pick(0, 1) ? SIGTSTP : SIGSTOP;
    const int stops = pick(1, 3);
    const bool in_picture = pick(0, 1) != 0;
    // set -m turns job control on. A stopped job gives 128 plus the signal, on Linux 147 for
    // SIGSTOP and 148 for SIGTSTP, so a status from 147 to 150 means stopped, not ended. The loop
    // then waits for the go file, removes it, resumes the job and takes the new status. The
    // closing (exit $s) hands the last status on to the recording.
    const std::string command = "set -m; " + PROGRAM +
                                "; s=$?; while [ $s -ge 147 ] && [ $s -le 150 ]; do "
                                "until [ -e {dir}/go ]; do sleep 0.02; done; rm {dir}/go; fg; "
                                "s=$?; done; (exit $s)";
    return recorded(std::string(strsignal(signal)) + " x" + std::to_string(stops) +
                        (in_picture ? " in the picture" : " while typing"),
                    command, options_for("text"), {0}, [&](RecordedRun& run, PtySession& s) {
                        if (!prompt_shown(s)) return;
                        const pid_t program = run.program();
                        if (in_picture) {
                            s.type("10 1000\r");
                            s.settle(200, 2000);
                        } else {
                            // Only half the range is typed before the stops and the rest after
                            // them, so the line being edited has to survive each stop for the run
                            // to end with 0.
                            s.type("10 ");
                        }
                        for (int i = 0; i < stops && program > 0; ++i) {
                            pause_ms(pick(0, 100));
                            kill(program, signal);
                            // The settings may be read only once the process is stopped, as before
                            // that it could still be putting them back.
                            eventually([&] { return process_state(program) == 'T'; }, WAIT_MS);
                            const termios stopped = s.terminal_settings();
                            // ICANON off means the terminal was left in raw mode. SIGSTOP is
                            // exempt because it gives the program no chance to restore anything.
                            if (signal == SIGTSTP && (stopped.c_lflag & ICANON) == 0)
                                fault = "stopped with raw settings";
                            // An empty file is enough to release the shell's until loop. The shell
                            // removes it before fg, so each stop needs a new one.
                            std::FILE* go = std::fopen(run.file("go").c_str(), "w");
                            if (go) std::fclose(go);
                            // Without this wait the next round could take the old stop for the new
                            // one.
                            eventually([&] { return process_state(program) != 'T'; }, WAIT_MS);
                            s.settle(100, 1000);
                        }
                        if (!in_picture) s.type("1000\r");
                        s.settle(200, 2000);
                        s.type("q");
                    });
}

// Asks through the master side which process group holds the terminal; -1 if the call fails. In
// job_control_bash, a result equal to the shell's pid means that bash has the terminal back
// because the job stopped or ended.
pid_t foreground_of(PtySession& s) {
    pid_t group = -1;
    ioctl(s.master_fd(), TIOCGPGRP, &group);
    return group;
}

// Interactive bash, which puts its own settings back whenever a job stops.
Outcome job_control_bash() {
    // Does without recorded(): bash is interactive here, so the case types the recording commands
    // at its prompt and reads the files they leave in a directory of its own.
    const int signal = pick(0, 1) ? SIGTSTP : SIGSTOP;
    const int stops = pick(1, 3);
    const bool in_picture = pick(0, 1) != 0;
    Outcome outcome;
    outcome.description = std::string(strsignal(signal)) + " x" + std::to_string(stops) +
                          (in_picture ? " in the picture" : " while typing");
    outcome.allowed = {0};
    char pattern[] = "/tmp/crlocus_runs_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    PtyOptions options = options_for("text");
    // A fixed PS1 gives a prompt to wait for, and HISTFILE keeps the typed commands out of the
    // user's history.
    options.set("PS1=bash$ ").set("HISTFILE=/dev/null");
    {
        // The inner block ends the session before the files are read and the directory is removed.
        PtySession s("/bin/bash", {"--norc", "--noprofile", "-i"}, options);
        // Waits until the file has content, since the shell creates it empty before the command
        // writes to it.
        const auto written = [&](const std::string& name) {
            return s.wait_for([&] { return !read_file(dir + "/" + name).empty(); }, WAIT_MS);
        };
        if (s.wait_for_text("bash$", WAIT_MS)) {
            s.type("stty -g > " + dir + "/before\r");
            // The program starts only after this, so the settings recorded as "before" are
            // untouched by it.
            written("before");
            s.type(PROGRAM + "\r");
        }
        if (prompt_shown(s)) {
            s.type(in_picture ? "10 1000\r" : "10 ");
            s.settle(200, 2000);
            for (int i = 0; i < stops; ++i) {
                const pid_t job = foreground_of(s);
                // With bash itself in the foreground the program is already gone, and the signal
                // below would hit the shell.
                if (job == s.pid()) break;
                pause_ms(pick(0, 100));
                // A negative pid signals the whole process group of the job.
                kill(-job, signal);
                // fg may be typed only when bash has the terminal; sooner, the letters would reach
                // the program as keys.
                s.wait_for([&] { return foreground_of(s) == s.pid(); }, WAIT_MS);
                s.settle(100, 1000);
                s.type("fg\r");
                s.wait_for([&] { return foreground_of(s) == job; }, WAIT_MS);
                s.settle(150, 1000);
            }
            if (!in_picture) {
                s.type("1000\r");
                s.settle(200, 2000);
            }
            s.type("q");
            outcome.finished = s.wait_for([&] { return foreground_of(s) == s.pid(); }, WAIT_MS);
            s.settle(200, 1000);
            // Ctrl-U first clears whatever is left on bash's line. The literal is split because
            // "\x15e" would be read as one longer hex escape. echo $? has to come before stty,
            // which would replace the program's status with its own.
            s.type(
                "\x15"
                "echo $? > " +
                dir + "/code; stty -g > " + dir + "/after\r");
            // "after" is written last, so once it has content the "code" file is complete too.
            outcome.finished = outcome.finished && written("after");
        }
    }
    const std::string status = read_file(dir + "/code");
    outcome.status = status.empty() ? -1 : std::atoi(status.c_str());
    const std::string before = read_file(dir + "/before");
    // The test for an empty "before" keeps two missing recordings from comparing as equal.
    outcome.settings_kept = !before.empty() && read_file(dir + "/after") == before;
    std::filesystem::remove_all(dir);
    return outcome;
}

// The terminal itself goes away, so there are no settings left to compare:
// the run must end, as after SIGHUP.
Outcome hang_ups() {
    const int when = pick(0, 2);
    static const char* WHEN[] = {"while typing", "in the picture", "output blocked"};
    Outcome outcome;
    outcome.description = WHEN[when];
    outcome.allowed = {255};
    outcome.settings_checked = false;
    // The program runs directly in the session, with no recording shell, so wait_exit gives its
    // own status.
    PtySession s(PROGRAM, {}, options_for(when == 0 ? "none" : "text"));
    if (prompt_shown(s)) {
        if (when == 0) s.type("12");
        if (when >= 1) {
            s.type("10 1000\r");
            s.settle(200, 2000);
        }
        if (when == 2) {
            const int terminal = open(ptsname(s.master_fd()), O_RDWR | O_NOCTTY | O_NONBLOCK);
            tcflow(terminal, TCOOFF);
            // The size changes after output is stopped, so anything the program writes in answer
            // is held up when the terminal goes away.
            s.resize(30, 100);
            close(terminal);
        }
        pause_ms(pick(0, 100));
        s.hang_up();
    }
    const std::optional<int> status = s.wait_exit(WAIT_MS);
    outcome.finished = status.has_value();
    outcome.status = status.value_or(-1);
    return outcome;
}

Outcome window_sizes() {
    PtyOptions options = options_for("text");
    const int shape = pick(0, 3);
    // One case in four is forced into a tiny window of at most 3 rows by 10 columns, which the
    // wide ranges below would seldom draw.
    if (shape == 0) {
        options.rows = pick(1, 3);
        options.cols = pick(1, 10);
    } else {
        options.rows = pick(1, 150);
        options.cols = pick(1, 400);
    }
    const int resizes = pick(0, 3);
    std::string description = std::to_string(options.cols) + "x" + std::to_string(options.rows);
    // Rows come first, as resize takes them, while the description puts columns first: the pair
    // (40, 120) is shown as "120x40".
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < resizes; ++i) {
        sizes.emplace_back(pick(1, 150), pick(1, 400));
        description +=
            " -> " + std::to_string(sizes.back().second) + "x" + std::to_string(sizes.back().first);
    }
    return recorded(description, PROGRAM, options, {0}, [&](RecordedRun&, PtySession& s) {
        // Waits for quiet and not for the prompt, because a window narrower than the prompt may
        // break its text up.
        s.settle(300, 2000);
        s.type("10 ");
        std::size_t i = 0;
        // The first change of size falls in the middle of typing the range, the others in the
        // picture. With no sizes drawn, both places are skipped.
        if (i < sizes.size()) s.resize(sizes[i].first, sizes[i].second), ++i;
        s.type("1000\r");
        s.settle(200, 2000);
        for (; i < sizes.size(); ++i) {
            s.resize(sizes[i].first, sizes[i].second);
            s.settle(100, 2000);
        }
        s.type("q");
    });
}

Outcome descriptors() {
    static const std::vector<std::string> REDIRECTIONS = {
        "<&-",         ">&-",          "2>&-",        "<&- >&- 2>&-",     "> /dev/full",
        "< /dev/null", "2> /dev/full", "< /dev/zero", "> /dev/null 2>&1", "0>&1"};
    const std::string redirection = pick_of(REDIRECTIONS);
    const bool error = pick(0, 1) != 0;
    // The redirection must not alter the result: "1 2" still ends with 0 and "abc", which is no
    // range, with 106.
    return recorded(redirection + (error ? " abc" : " 1 2"), PROGRAM + " " + redirection,
                    options_for("text"), {error ? 106 : 0}, [&](RecordedRun&, PtySession& s) {
                        if (!prompt_shown(s)) return;
                        s.type(error ? "abc\r" : "1 2\r");
                        s.settle(200, 2000);
                        s.type("q");
                    });
}

Outcome environments() {
    // An entry is either a whole env command or only assignments; the command built below tells
    // them apart by their start.
    static const std::vector<std::string> SETTINGS = {
        "env -u TERM",
        "TERM=",
        "TERM=dumb",
        "TERM=vt52",
        "TERM=linux",
        "TERM=xterm-kitty",
        "TERM=" + std::string(3000, 'x'),
        "LANG=C LC_ALL=C",
        "LANG=xx_YY.bogus",
        "LC_ALL=en_US.ISO-8859-1",
        "CRLOCUS_DISPLAY=bogus",
        "CRLOCUS_DISPLAY=",
        "CRLOCUS_DISPLAY=kitty",
        "CRLOCUS_DISPLAY=sixel",
        "CRLOCUS_DISPLAY=window",
        "CRLOCUS_DISPLAY=auto",
        "TMUX=/nonexistent/socket,1,0",
        "DISPLAY=:97",
        "WAYLAND_DISPLAY=bogus",
        "env -i",
        "HOME= PATH=",
    };
    const std::string setting = pick_of(SETTINGS);
    // "env -u TERM" is used as it stands, while "TERM=dumb" becomes "env TERM=dumb" before the
    // program. As env acts last, the CRLOCUS_DISPLAY entries override the "auto" set in the
    // options, and "env -i" drops it.
    const std::string command =
        (setting.rfind("env", 0) == 0 ? setting : "env " + setting) + " " + PROGRAM;
    PtyOptions options = options_for("auto");
    // Long settings are cut for the report; the TERM of 3000 characters shows as its first 40
    // bytes and dots.
    return recorded(setting.size() > 60 ? setting.substr(0, 40) + "..." : setting, command, options,
                    {0, 1}, [&](RecordedRun&, PtySession& s) {
                        s.settle(400, 2000);
                        s.type("10 1000\r");
                        s.settle(200, 2000);
                        s.type("q");
                    });
}

Outcome replies() {
    // Each label goes with the bytes typed as the terminal's answer: well-formed replies, absurd
    // sizes, and sequences that are unfinished, oversized or malformed.
    static const std::vector<std::pair<std::string, std::string>> REPLIES = {
        {"none", ""},
        {"plain DA", "\x1b[?62;22c"},
        {"sixel DA", "\x1b[?62;4;22c"},
        {"kitty OK then DA", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"},
        {"kitty error then DA", "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62;22c"},
        {"pixels then DA", "\x1b[4;480;640t\x1b[?62;22c"},
        {"kitty never ends", "\x1b_Gi=31;O"},
        {"lone ESC", "\x1b"},
        {"CSI ? 6 no end", "\x1b[?6"},
        {"huge pixels", "\x1b_Gi=31;OK\x1b\\\x1b[4;10000000;10000000t\x1b[?62;22c"},
        {"zero pixels", "\x1b[4;0;0t\x1b[?62;4c"},
        {"64 KB APC", "\x1b_G" + std::string(65536, 'A') + "\x1b\\\x1b[?62;22c"},
        {"garbage", "\x1b[\x1b]\x90\x9c\x1bP\x1b\\\xff\xfe"},
        {"DA twice", "\x1b[?62;22c\x1b[?62;22c"},
    };
    const auto& [name, reply] = pick_of(REPLIES);
    // Dribbling sends a byte every 40 ms, so it is kept to replies under 64 bytes; the 64 KB one
    // would take over 43 minutes.
    const bool dribble = pick(0, 3) == 0 && !reply.empty() && reply.size() < 64;
    // The test terminal answers only when no reply is typed, so two sets of answers do not mix.
    const bool answer = name == "none" && pick(0, 1);  // the test terminal's answers
    PtyOptions options = options_for("auto");
    options.answer_queries = answer;
    // A reply slower than a key's sequence is keys: the line cannot be read
    // as numbers, so the run ends with 106, never with another range.
    const std::set<int> allowed = dribble ? std::set<int>{0, 106} : std::set<int>{0};
    return recorded(name + (dribble ? " dribbled" : "") + (answer ? " (the terminal answers)" : ""),
                    PROGRAM, options, allowed, [&](RecordedRun&, PtySession& s) {
                        // The reply must follow the query, so the case first waits until the
                        // request for device attributes is in the output.
                        s.wait_for([&] { return s.output().find("\x1b[c") != std::string::npos; },
                                   WAIT_MS);
                        if (dribble) {
                            for (const char c : reply) {
                                s.type(std::string(1, c));
                                pause_ms(40);
                            }
                        } else if (!reply.empty()) {
                            s.type(reply);
                        }
                        s.settle(400, 3000);
                        // The leading return closes any line that reply bytes taken as keys have
                        // begun, so the range starts afresh.
                        s.type("\r10 1000\r");
                        s.settle(300, 3000);
                        s.type("q");
                    });
}

struct Class {
    // --class must match this text in full, spaces and brackets included.
    const char* name;
    Outcome (*run)();
};

// The order matters as the generator is shared: moving or adding a class changes the cases a given
// seed draws for those after it.
const Class CLASSES[] = {
    {"keystrokes", keystrokes},
    {"break signals", break_signals},
    {"other signals", other_signals},
    {"job control (dash)", job_control},
    {"job control (bash)", job_control_bash},
    {"hang-ups", hang_ups},
    {"window sizes", window_sizes},
    {"descriptors", descriptors},
    {"environment", environments},
    {"replies", replies},
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 30;
    unsigned seed = 1;
    std::string only;
    // Options are read as pairs of name and value; an unknown pair is skipped, and so is a last
    // argument without a partner.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") runs = std::atoi(argv[i + 1]);
        if (option == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        if (option == "--class") only = argv[i + 1];
        if (option == "--crlocus") PROGRAM = argv[i + 1];
    }
    rng.seed(seed);

    // A run may count in several columns, for instance as hung and with changed settings, but it
    // adds only one to failed.
    struct Tally {
        int runs = 0, hung = 0, settings_changed = 0, settings_unchecked = 0, status_wrong = 0,
            failed = 0;
        std::map<int, int> statuses;
        std::vector<std::string> failures;
    };
    std::vector<std::pair<std::string, Tally>> table;
    for (const Class& c : CLASSES) {
        if (!only.empty() && only != c.name) continue;
        Tally tally;
        for (int i = 0; i < runs; ++i) {
            const Outcome o = c.run();
            ++tally.runs;
            ++tally.statuses[o.status];
            const bool changed = o.settings_checked && !o.settings_kept;
            // The status is judged only for a finished run, so a hang is not also counted as a
            // wrong status.
            const bool wrong = o.finished && o.allowed.count(o.status) == 0;
            tally.hung += !o.finished;
            tally.settings_changed += changed;
            tally.settings_unchecked += !o.settings_checked;
            tally.status_wrong += wrong;
            if (!o.finished || changed || wrong) {
                ++tally.failed;
                tally.failures.push_back(
                    o.description + ": " +
                    (o.finished ? "status " + std::to_string(o.status) : std::string("hung")) +
                    (changed ? ", settings changed" : ""));
            }
        }
        // Printed and flushed after each class, so that progress shows during a long run; the full
        // table follows at the end.
        std::printf("%-14s %d runs, %d failed\n", c.name, tally.runs, tally.failed);
        std::fflush(stdout);
        table.emplace_back(c.name, std::move(tally));
    }

    std::printf(
        "\n| class | runs | hung | stty -g changed | status not allowed | failed | "
        "exit statuses |\n|---|---|---|---|---|---|---|\n");
    int total = 0, failed = 0;
    for (const auto& [name, t] : table) {
        std::string statuses;
        // Each item is a status and how often it came, so "0x28, 106x2" means 28 runs with 0 and
        // two with 106, not hexadecimal. A status of -1 stands for runs where none was read.
        for (const auto& [status, n] : t.statuses)
            statuses +=
                (statuses.empty() ? "" : ", ") + std::to_string(status) + "x" + std::to_string(n);
        // The settings column shows n/a when no run of the class could be checked, as with
        // hang-ups. The string made by to_string lives until printf returns, so its c_str stays
        // valid.
        std::printf("| %s | %d | %d | %s | %d | %d | %s |\n", name.c_str(), t.runs, t.hung,
                    t.settings_unchecked == t.runs ? "n/a (terminal gone)"
                                                   : std::to_string(t.settings_changed).c_str(),
                    t.status_wrong, t.failed, statuses.c_str());
        total += t.runs;
        failed += t.failed;
    }
    std::printf("| all | %d | | | | %d | |\n", total, failed);
    for (const auto& [name, t] : table) {
        // At most eight failures are listed per class; the table still counts them all.
        for (std::size_t i = 0; i < t.failures.size() && i < 8; ++i)
            std::printf("%s failure: %s\n", name.c_str(), t.failures[i].c_str());
    }
    // A single failed run in any class makes the exit status 1, so a calling script can test it.
    return failed == 0 ? 0 : 1;
}
