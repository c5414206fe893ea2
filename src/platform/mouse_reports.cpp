/*
 * Matches bytes against two forms of mouse report, one of fixed length and one with decimal
 * numbers. While the answer is PARTIAL, the same bytes with more behind them can be tried again.
 */
#include "platform/mouse_reports.h"

#include <algorithm>

namespace {

// Longer than any number a terminal sends in a report.
constexpr std::size_t LONGEST_NUMBER = 5;

}  // namespace

MouseMatch match_mouse_report(std::string_view bytes, MouseReport& report) {
    constexpr std::string_view SGR = "\x1b[<";
    constexpr std::string_view OLD = "\x1b[M";
    const std::size_t head = std::min(bytes.size(), SGR.size());
    // Only the bytes present are compared, so an empty input or a lone ESC is PARTIAL. Both forms
    // begin with ESC [ and part at the third byte.
    if (bytes.substr(0, head) == OLD.substr(0, head) && bytes.size() <= OLD.size() + 3) {
        if (bytes.size() < OLD.size() + 3) return MouseMatch::PARTIAL;
        // Each byte is its number plus 32; the cell counts from 1.
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        // ESC [ M with the bytes 32, 43, 37 gives column 11, row 5.
        if (at(3) < 32 || at(4) < 33 || at(5) < 33) return MouseMatch::NONE;
        report = {at(4) - 32, at(5) - 32};
        return MouseMatch::COMPLETE;
    }
    if (bytes.substr(0, head) != SGR.substr(0, head)) return MouseMatch::NONE;
    if (bytes.size() <= SGR.size()) return MouseMatch::PARTIAL;
    int numbers[3] = {};
    int count = 0;
    std::size_t digits = 0;
    for (std::size_t i = SGR.size(); i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            // At most 99999 is formed, which keeps the int from overflowing.
            if (++digits > LONGEST_NUMBER) return MouseMatch::NONE;
            numbers[count] = numbers[count] * 10 + (c - '0');
            continue;
        }
        if (digits == 0) return MouseMatch::NONE;
        digits = 0;
        if (c == ';' && count < 2) {
            ++count;
            continue;
        }
        // The final letter must be the last byte: ESC [ < 35 ; 12 ; 7 M gives column 12, row 7.
        if ((c == 'M' || c == 'm') && count == 2 && i + 1 == bytes.size()) {
            if (numbers[1] < 1 || numbers[2] < 1) return MouseMatch::NONE;
            report = {numbers[1], numbers[2]};
            return MouseMatch::COMPLETE;
        }
        return MouseMatch::NONE;
    }
    return MouseMatch::PARTIAL;
}
