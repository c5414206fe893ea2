// The character set the terminal speaks, as the locale's codeset names it.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

enum class Charset {
    UTF8,
    // One byte a character: an 8-bit set such as ISO-8859-1, or ASCII, the
    // C locale's set.
    SINGLE_BYTE,
};

// The codeset as nl_langinfo(CODESET) spells it ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968"), whatever the case.
inline Charset charset_of_codeset(std::string_view codeset) {
    std::string folded;
    for (const char c : codeset)
        if (c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded == "utf8" ? Charset::UTF8 : Charset::SINGLE_BYTE;
}
