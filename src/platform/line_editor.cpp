/*
 * Turns key codes into edits of one buffer and appends the echo each edit calls for. Nothing
 * clears the buffer between lines, so recall works by storing the character at the cursor over
 * itself. Enter leaves the cursor past CR LF, so begin_line has to come before the next line's
 * keys.
 */
#include "platform/line_editor.h"

#include <algorithm>

#include "platform/key_decoder.h"

namespace {

constexpr int CTRL_A = 1;
constexpr int CTRL_D = 4;
constexpr int CTRL_F = 6;
constexpr int CTRL_S = 19;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

}  // namespace

void LineEditor::begin_line() {
    position_ = 0;
    // After "abc" and Enter the limit is 5, CR LF included; recallable still stops at 3, because
    // CR is below 32.
    recall_limit_ = previous_line_length_;
}

void LineEditor::store(std::uint8_t character, std::vector<EchoOp>& echo) {
    // Stopping at 126 leaves room for the two bytes Enter writes without a check of its own.
    if (position_ == MAX_LINE_LENGTH) return;
    buffer_[position_++] = character;
    recall_limit_ = std::max(recall_limit_, position_);
    echo.push_back({EchoOp::CHARACTER, character});
}

bool LineEditor::recallable() const {
    return position_ < recall_limit_ && position_ < MAX_LINE_LENGTH && buffer_[position_] >= 32;
}

bool LineEditor::key(int code, std::vector<EchoOp>& echo) {
    switch (code) {
        case KEY_BACKSPACE:
        case CTRL_S:
            if (position_ > 0) {
                --position_;
                echo.push_back({EchoOp::ERASE});
            }
            return false;
        case KEY_ESCAPE:
        case CTRL_A:
            while (position_ > 0) {
                --position_;
                echo.push_back({EchoOp::ERASE});
            }
            return false;
        case CTRL_D:
            if (recallable()) store(buffer_[position_], echo);
            return false;
        case CTRL_F:
            while (recallable()) store(buffer_[position_], echo);
            return false;
        case KEY_ENTER:
            buffer_[position_++] = CR;
            buffer_[position_++] = LF;
            previous_line_length_ = position_;
            echo.push_back({EchoOp::NEW_LINE});
            return true;
        default:
            if (code >= 32 && code <= 255) store(static_cast<std::uint8_t>(code), echo);
            return false;
    }
}
