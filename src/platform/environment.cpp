// The only reader of the process's environment.
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* set_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

Environment read_environment() {
    Environment env;
    if (const char* wanted = set_value("CRLOCUS_DISPLAY"))
        if (std::strcmp(wanted, "auto") != 0) env.forced_display = wanted;
    env.display_server = set_value("DISPLAY") || set_value("WAYLAND_DISPLAY");
    const char* term = set_value("TERM");
    env.places_cursor = term != nullptr && std::strcmp(term, "dumb") != 0;
    env.linux_console = term != nullptr && std::strcmp(term, "linux") == 0;
    env.inside_tmux = set_value("TMUX") != nullptr;
    if (const char* pane = set_value("TMUX_PANE")) env.tmux_pane = pane;
    env.inside_screen =
        set_value("STY") != nullptr ||
        (term != nullptr && std::strncmp(term, "screen", 6) == 0 && !env.inside_tmux);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* locale = set_value(name)) {
            env.ctype_locale = locale;
            break;
        }
    }
    return env;
}

const Environment& environment() {
    static const Environment env = read_environment();
    return env;
}
