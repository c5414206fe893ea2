// Terminal input bytes to keys. A key is the character code the keyboard
// gives (0 to 255: the control codes, then the characters of the terminal's
// set: Latin-1 on a UTF-8 terminal, the byte's own character on an 8-bit
// one) or NO_CODE for a key that has none (cursor and function keys,
// characters beyond Latin-1 on a UTF-8 terminal).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/charset.h"
#include "platform/utf8.h"

inline constexpr int NO_CODE = -1;

inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESCAPE = 27;

class KeyDecoder {
  public:
    explicit KeyDecoder(Charset charset = Charset::UTF8) : charset_(charset) {}

    // Appends the keys the byte completes: none while a sequence is still
    // open, two when the byte ends a sequence it does not belong to.
    void feed(std::uint8_t byte, std::vector<int>& keys);

    // True while a begun sequence is held: the caller asks for the next byte
    // only as long as it comes without a gap (see typed_input), else calls
    // timed_out.
    bool holding() const { return state_ != State::GROUND; }

    // A wait for the next byte found nothing: appends the key the held
    // bytes stand for.
    void timed_out(std::vector<int>& keys);

  private:
    enum class State { GROUND, ESCAPE, CSI, LINUX_FUNCTION_KEY, SS3, UTF8 };

    Charset charset_;
    State state_ = State::GROUND;
    bool csi_begun_ = false;
    Utf8Decoder utf8_;
};
