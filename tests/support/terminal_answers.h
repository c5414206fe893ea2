// What a terminal without graphics answers to what a program asks of it:
// the device attributes of a VT220-class terminal (or others it is given),
// at once. It does not
// answer the kitty graphics query, nor the one for the text area's size in
// pixels (xterm keeps that to itself unless told otherwise). The test
// terminals and the whole-process benchmark answer through it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Fed what the program writes, in order, gives back what the terminal
// sends in answer. A query split between two writes is answered once it is
// whole, and every query is answered once.
class TerminalAnswers {
  public:
    static constexpr std::string_view DEVICE_ATTRIBUTES_QUERY = "\x1b[c";
    static constexpr std::string_view PLAIN_DEVICE_ATTRIBUTES = "\x1b[?62;22c";

    // The device attributes it answers with; nothing for none.
    explicit TerminalAnswers(std::string_view device_attributes = PLAIN_DEVICE_ATTRIBUTES)
        : device_attributes_(device_attributes) {}

    std::string answer(std::string_view written) {
        unread_.append(written);
        std::string answers;
        std::size_t from = 0;
        for (std::size_t at;
             (at = unread_.find(DEVICE_ATTRIBUTES_QUERY, from)) != std::string::npos;
             from = at + DEVICE_ATTRIBUTES_QUERY.size())
            answers += device_attributes_;
        // Only the bytes that may begin a query are kept.
        const std::size_t keep =
            std::min(unread_.size() - from, DEVICE_ATTRIBUTES_QUERY.size() - 1);
        unread_.erase(0, unread_.size() - keep);
        return answers;
    }

  private:
    std::string device_attributes_;
    std::string unread_;
};
