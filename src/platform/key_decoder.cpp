#include "platform/key_decoder.h"

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t DEL = 0x7F;

bool is_printable_ascii(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

// The final byte of a control sequence.
bool is_final(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Parameters and intermediates of a control sequence.
bool is_parameter(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

// The C1 controls are no characters: echoed, they could steer a terminal
// that reads them as controls.
int character_code(std::uint32_t code) {
    if (code >= 0xA0 && code <= 0xFF) return static_cast<int>(code);
    return NO_CODE;
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::vector<int>& keys) {
    switch (state_) {
        case State::GROUND:
            break;
        case State::ESCAPE:
            if (byte == '[') {
                state_ = State::CSI;
                csi_begun_ = false;
            } else if (byte == 'O') {
                state_ = State::SS3;
            } else if (byte == ESC) {
                keys.push_back(KEY_ESCAPE);
            } else if (is_printable_ascii(byte)) {
                // Alt with a key: no character code.
                keys.push_back(NO_CODE);
                state_ = State::GROUND;
            } else {
                keys.push_back(KEY_ESCAPE);
                state_ = State::GROUND;
                break;
            }
            return;
        case State::CSI:
            // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
            if (!csi_begun_ && byte == '[') {
                state_ = State::LINUX_FUNCTION_KEY;
                return;
            }
            csi_begun_ = true;
            if (is_parameter(byte)) return;
            keys.push_back(NO_CODE);
            state_ = State::GROUND;
            if (is_final(byte)) return;
            break;
        case State::LINUX_FUNCTION_KEY:
            keys.push_back(NO_CODE);
            state_ = State::GROUND;
            if (is_final(byte)) return;
            break;
        case State::SS3:
            if (is_parameter(byte)) return;
            state_ = State::GROUND;
            if (is_final(byte)) {
                // Keypad Enter in application mode.
                keys.push_back(byte == 'M' ? KEY_ENTER : NO_CODE);
                return;
            }
            keys.push_back(NO_CODE);
            break;
        case State::UTF8: {
            const Utf8Decoder::Step step = utf8_.feed(byte);
            if (step == Utf8Decoder::Step::MORE) return;
            state_ = State::GROUND;
            keys.push_back(step == Utf8Decoder::Step::CHARACTER ? character_code(utf8_.code_point())
                                                                : NO_CODE);
            if (step != Utf8Decoder::Step::BROKEN) return;
            break;
        }
    }

    // The byte starts something new.
    if (byte == ESC) {
        state_ = State::ESCAPE;
    } else if (byte == DEL) {
        // What the terminal's Backspace key sends.
        keys.push_back(KEY_BACKSPACE);
    } else if (byte < 0x80) {
        keys.push_back(byte);
    } else if (charset_ == Charset::SINGLE_BYTE) {
        keys.push_back(character_code(byte));
    } else if (utf8_.feed(byte) == Utf8Decoder::Step::MORE) {
        state_ = State::UTF8;
    } else {
        keys.push_back(NO_CODE);
    }
}

void KeyDecoder::timed_out(std::vector<int>& keys) {
    if (state_ == State::GROUND) return;
    keys.push_back(state_ == State::ESCAPE ? KEY_ESCAPE : NO_CODE);
    state_ = State::GROUND;
    utf8_ = Utf8Decoder();
}
