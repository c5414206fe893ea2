// The only reader of the process's environment.
#include "platform/environment.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char* set_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The character set the locale variables name, the first one set deciding
// as in the C library. A name with a codeset ("en_US.UTF-8") says it
// outright, installed here or not: the terminal is what it describes, and
// loading the C library's tables for it costs more than the rest of a run.
// Only a name without one ("en_US") is asked of the C library, once, and the
// process itself stays in the locale it had.
Charset locale_charset() {
    const char* name = set_value("LC_ALL");
    if (name == nullptr) name = set_value("LC_CTYPE");
    if (name == nullptr) name = set_value("LANG");
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return Charset::SINGLE_BYTE;
    const std::string_view named = name;
    const std::size_t dot = named.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view codeset = named.substr(dot + 1, named.find('@', dot) - dot - 1);
        return charset_of_codeset(codeset);
    }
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
    const char* colours = set_value("COLORTERM");
    env.true_colour = colours != nullptr && (std::strcmp(colours, "truecolor") == 0 ||
                                             std::strcmp(colours, "24bit") == 0);
    env.charset = locale_charset();
    return env;
}

const Environment& environment() {
    static const Environment env = read_environment();
    return env;
}
