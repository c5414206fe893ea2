// What /proc says of a process: its children, its processor time, its status
// and the libraries it maps.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

// The child of `parent` whose command is `name`, 0 when there is none.
inline pid_t child_named(pid_t parent, const std::string& name) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child;
    while (children >> child) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string command;
        std::getline(comm, command);
        if (command == name) return child;
    }
    return 0;
}

// Nanoseconds the process has run on a processor.
inline long long cpu_time_ns(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    schedstat >> ns;
    return ns;
}

// A field of /proc/PID/status ("VmHWM"), its value as written there.
inline std::string status_field(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            const std::size_t start = line.find_first_not_of(" \t", field.size() + 1);
            return line.substr(start);
        }
    }
    return "";
}

inline bool maps_library(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}
