// Numbers read from typed text.
#pragma once

#include <string_view>

#include "platform/extended.h"

inline constexpr int MAX_TOKEN_LENGTH = 64;

// Where the reader takes its characters from.
class CharSource {
  public:
    virtual ~CharSource() = default;
    // The character at the read position (0 to 255), taking a further line
    // when the text so far is used up; -1 when there is no more input at all.
    virtual int peek() = 0;
    // Moves past the character that peek returned.
    virtual void take() = 0;
};

// A fixed text, for reading numbers from a string.
class TextSource final : public CharSource {
  public:
    explicit TextSource(std::string_view text) : text_(text) {}
    int peek() override {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
    }
    void take() override { ++pos_; }
    std::size_t position() const { return pos_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The value of one whole token; false when it is malformed.
bool parse_number(std::string_view token, Extended& value);

// Reads the next number token from source. While pending_error is not 0 it
// yields 0 and reads nothing; a malformed token yields 0 and sets
// pending_error to 106.
Extended read_number(CharSource& source, int& pending_error);
