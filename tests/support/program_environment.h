// The environment every program under test starts from, whatever the
// environment the tests themselves run in: a UTF-8 locale, an xterm, no
// tmux, no display server, the automatic choice of display. An empty value
// counts as unset for the program.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// A session bus that is not there: libraries that look for one find none,
// rather than start one (dbus-launch) that outlives the run.
inline const std::string NO_SESSION_BUS = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";

inline std::vector<std::string> program_environment() {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=",    "LC_CTYPE=", "DISPLAY=",
            "WAYLAND_DISPLAY=",    "TMUX=",        "TMUX_PANE=", "STY=",      "CRLOCUS_DISPLAY=",
            "COLORTERM=",          NO_SESSION_BUS};
}

// Replaces the setting of the same name in env, or adds it.
inline void set_in(std::vector<std::string>& env, const std::string& setting) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& s) { return s.starts_with(name); });
    env.push_back(setting);
}

// Makes env this process's environment, for code under test that runs in
// it (or in a child forked from it).
inline void use_environment(const std::vector<std::string>& env) {
    for (const std::string& setting : env) {
        const std::size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
}
