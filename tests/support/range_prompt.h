// The range prompt as the screen of the whole program, run on an 80-column
// pseudo-terminal, shows it.
#pragma once

#include <string>

#include "driver.h"
#include "support/pty_session.h"

inline const std::string PROMPT = RANGE_PROMPT;
inline const std::string PROMPT_SHOWN = PROMPT.substr(0, PROMPT.size() - 1);  // rows are trimmed
inline const int PROMPT_LENGTH = static_cast<int>(PROMPT.size());

// The prompt on the top row with the cursor behind it, within wait_ms.
inline bool prompt_shown(PtySession& s, int wait_ms) {
    return s.wait_for(
        [&] {
            return s.row_text(0).rfind(PROMPT_SHOWN, 0) == 0 &&
                   s.cursor().row * 80 + s.cursor().col >= PROMPT_LENGTH;
        },
        wait_ms);
}
