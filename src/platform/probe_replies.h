// Telling the terminal's replies to the start-up queries apart from keys
// typed meanwhile. Pure: bytes in, typed bytes and replies out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ProbeReply {
    enum Kind { DEVICE_ATTRIBUTES, KITTY_GRAPHICS, TEXT_AREA_PIXELS };
    Kind kind;
    bool sixel = false;     // device attributes: attribute 4 listed
    bool kitty_ok = false;  // kitty graphics: OK to the query with our id
    int pixel_width = 0;    // text area pixels
    int pixel_height = 0;
};

class ReplySeparator {
  public:
    // Takes the next byte from the terminal. Bytes that cannot belong to a
    // reply are appended to typed, in the order they came; a byte that may
    // start or continue a reply is held until the reply is complete or
    // proves to be keys.
    std::optional<ProbeReply> feed(unsigned char byte, std::string& typed);

    // Nothing more came: what is held was typed after all.
    void release(std::string& typed);

    bool holding() const { return !held_.empty(); }

  private:
    enum class Match { PARTIAL, COMPLETE, NONE };
    static Match match(std::string_view s);

    std::string held_;
};
