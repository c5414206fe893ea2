// Runs a piece of code in a child process, as a run of its own, and reports
// how that run ended and what it wrote to standard output.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ChildRun {
    bool exited = false;  // false: killed by a signal
    int exit_code = -1;
    int signal = 0;
    std::string out;                  // all of standard output
    std::vector<std::string> writes;  // one entry per write(2), when asked for
};

// The exit code of a child whose code returned instead of ending the run.
inline constexpr int CHILD_RETURNED = 99;

// Written straight to standard output, unbuffered, so that it is there
// however the child's run ends.
inline void say(const char* text) {
    write(STDOUT_FILENO, text, std::strlen(text));
}

// Standard output is a pipe.
ChildRun run_in_child(void (*body)());

// Standard output is a socket that keeps the bounds of every write(2).
ChildRun run_in_child_keeping_writes(void (*body)());

// The lowest address of the running program's image (the linker's
// __executable_start), which the report counts places from.
std::uintptr_t image_start();

// Parses the place of a report line ("... at SSSS:OOOO.\r\n") back into an
// offset from image_start(); -1 when the line does not hold one.
long long report_offset(const std::string& report);

// Whether `text` is exactly the report of run-time error `number`.
bool is_report(const std::string& text, int number);
