// The line editor: whatever keys come, the echo drawn on a screen is always
// the buffer's line, a line holds at most 126 characters, and Enter ends it
// with CR LF.
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"
#include "platform/line_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    editor.begin_line();
    std::vector<std::uint8_t> screen;  // the line as the echo drew it
    std::vector<EchoOp> echo;
    for (std::size_t i = 0; i < size; ++i) {
        // 0xFF is a key without a character code; every other byte its code.
        const int code = data[i] == 0xFF ? NO_CODE : data[i];
        const int before = editor.length();
        echo.clear();
        const bool entered = editor.key(code, echo);
        bool new_line = false;
        for (const EchoOp& op : echo) {
            FUZZ_CHECK(!new_line);
            switch (op.kind) {
                case EchoOp::CHARACTER:
                    FUZZ_CHECK(op.character >= 32);
                    screen.push_back(op.character);
                    break;
                case EchoOp::ERASE:
                    FUZZ_CHECK(!screen.empty());
                    screen.pop_back();
                    break;
                case EchoOp::NEW_LINE:
                    new_line = true;
                    break;
            }
        }
        FUZZ_CHECK(entered == (code == KEY_ENTER) && new_line == entered);
        const std::uint8_t* buffer = editor.buffer();
        if (entered) {
            FUZZ_CHECK(editor.length() == int(screen.size()) + 2);
            FUZZ_CHECK(buffer[screen.size()] == '\r' && buffer[screen.size() + 1] == '\n');
        } else {
            FUZZ_CHECK(editor.length() == int(screen.size()));
            FUZZ_CHECK(editor.length() <= MAX_LINE_LENGTH);
        }
        for (std::size_t k = 0; k < screen.size(); ++k) FUZZ_CHECK(buffer[k] == screen[k]);

        // The keys whose effect is plain from the outside.
        if (code >= 32 && code <= 255) {
            FUZZ_CHECK(editor.length() == std::min(before + 1, MAX_LINE_LENGTH));
            if (before < MAX_LINE_LENGTH) FUZZ_CHECK(buffer[before] == code);
        } else if (code == KEY_BACKSPACE || code == 19) {
            FUZZ_CHECK(editor.length() == std::max(before - 1, 0));
        } else if (code == KEY_ESCAPE || code == 1) {
            FUZZ_CHECK(editor.length() == 0);
        } else if (code != 4 && code != 6 && code != KEY_ENTER) {
            FUZZ_CHECK(editor.length() == before && echo.empty());
        }

        if (entered) {
            editor.begin_line();
            screen.clear();
            FUZZ_CHECK(editor.length() == 0);
        }
    }
    return 0;
}
