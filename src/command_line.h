// The two options both programs answer, so that they can be asked what they
// are without starting a run.
#pragma once

#include <cstdio>
#include <cstring>

// With --help or --version as the only argument, prints the usage or one line
// with the version on standard output and returns true: the caller then ends
// with exit code 0. CRLOCUS_VERSION comes from the build.
inline bool answered_help_or_version(int argc, char** argv, const char* program, const char* help) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, CRLOCUS_VERSION);
        return true;
    }
    return false;
}
