#include "platform/displays/kitty_encoder.h"

#include <cstdint>

namespace {

constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string apc(std::string_view control, std::string_view payload = {}) {
    std::string out = "\x1b_G";
    out.append(control);
    if (!payload.empty()) {
        out += ';';
        out.append(payload);
    }
    out += "\x1b\\";
    return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                          std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                          std::uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += BASE64_DIGITS[(v >> shift) & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += BASE64_DIGITS[(v >> 18) & 63];
        out += BASE64_DIGITS[(v >> 12) & 63];
        out += rest == 2 ? BASE64_DIGITS[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string kitty_show(std::string_view png, int image_id, int columns, int rows) {
    std::string payload = base64(png);
    std::string out;
    std::string first = "a=T,f=100,C=1,i=" + std::to_string(image_id) +
                        ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows);
    for (std::size_t at = 0; at < payload.size(); at += KITTY_CHUNK) {
        bool more = at + KITTY_CHUNK < payload.size();
        std::string control = at == 0 ? first + "," : std::string();
        // Every chunk says q=2: the reply to a chunked load follows the last one.
        control += more ? "q=2,m=1" : "q=2,m=0";
        out += apc(control, std::string_view(payload).substr(at, KITTY_CHUNK));
    }
    return out;
}

std::string kitty_delete(int image_id) {
    return apc("a=d,d=I,q=2,i=" + std::to_string(image_id));
}
