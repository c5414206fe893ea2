// Typing a line: the editing keys, the recall of earlier text, and the echo
// they call for. Pure logic; the console shows the echo.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int MAX_LINE_LENGTH = 126;
inline constexpr int LINE_BUFFER_SIZE = 128;  // the line and its CR LF

struct EchoOp {
    enum Kind {
        CHARACTER,  // the character out at the cursor
        ERASE,      // cursor back, a blank, cursor back
        NEW_LINE,   // the cursor to the start of the next line
    };
    Kind kind;
    std::uint8_t character = 0;
};

class LineEditor {
  public:
    // Starts typing a line over the buffer, which keeps earlier text.
    void begin_line();

    // One key (a character code or NO_CODE); appends the echo it calls for.
    // True when the key was Enter: the buffer holds the line and CR LF.
    bool key(int code, std::vector<EchoOp>& echo);

    const std::uint8_t* buffer() const { return buffer_; }
    // The typed characters; after Enter, the line with its CR LF.
    int length() const { return position_; }

  private:
    void store(std::uint8_t character, std::vector<EchoOp>& echo);
    // The buffer's character at the cursor, when recall may take it.
    bool recallable() const;

    std::uint8_t buffer_[LINE_BUFFER_SIZE] = {};
    int position_ = 0;
    int recall_limit_ = 0;
    int previous_line_length_ = 0;  // with its CR LF; 0 before the first line
};
