// The command line that starts a program from a test. A program built for
// another processor (a cross build whose tests run under an emulator) starts
// under that emulator too; every other program starts as it is.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& args = {});

// The same as words for a shell command line, each quoted.
std::string program_shell_command(const std::string& program);

// Whether the program starts under an emulator, which needs descriptors and
// makes system calls of its own.
bool starts_under_emulator(const std::string& program);
