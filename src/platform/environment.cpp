// The only reader of the process's environment.
#include "platform/environment.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* set_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// What the C library makes of the locale variables, asked of it once: the
// process itself stays in the locale it had.
Charset locale_charset() {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    Charset charset = Charset::SINGLE_BYTE;
    if (std::setlocale(LC_CTYPE, "") != nullptr) charset = charset_of_codeset(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, before.c_str());
    return charset;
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
    env.charset = locale_charset();
    return env;
}

const Environment& environment() {
    static const Environment env = read_environment();
    return env;
}
