// A scripted terminal: the master side of a pseudo-terminal plays the
// terminal, and the code under test runs in a child process that has the
// slave side as its controlling terminal, opened by the terminal module.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TerminalScript {
    int columns = 80;
    int rows = 24;
    int pixel_width = 720;  // what the terminal tells of its size in pixels; 0 for nothing
    int pixel_height = 432;
    // Once the child's queries are in, up to the device attributes request
    // that ends them: each step waits, then writes its bytes.
    struct Step {
        int delay_ms;
        std::string bytes;
    };
    std::vector<Step> steps;
    // False for a child that asks the terminal nothing: the steps go at once.
    bool asks = true;
    bool background = false;  // the child runs outside the terminal's foreground
    // "NAME=value" settings over the program environment, in the child.
    std::vector<std::string> env;
};

struct ScriptedRun {
    std::string queries;    // what the child wrote up to the end of its queries
    std::string output;     // what it wrote after them
    std::string report;     // what the child's body gave back
    bool child_ok = false;  // it exited with 0 and no test failed in it
};

// Runs body in the child between terminal_open and terminal_restore.
ScriptedRun run_scripted(const TerminalScript& script, const std::function<std::string()>& body);
