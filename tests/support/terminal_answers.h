// What a terminal without graphics answers to what a program asks of it:
// the device attributes of a VT220-class terminal (or others it is given),
// and its version to the secondary attributes query (which tmux asks before
// it hands a pane the answers it passes through), at once. It does not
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
    static constexpr std::string_view SECONDARY_ATTRIBUTES_QUERY = "\x1b[>c";
    static constexpr std::string_view VERSION = "\x1b[>41;390;0c";

    // The device attributes it answers with; nothing for none.
    explicit TerminalAnswers(std::string_view device_attributes = PLAIN_DEVICE_ATTRIBUTES)
        : device_attributes_(device_attributes) {}

    std::string answer(std::string_view written) {
        unread_.append(written);
        std::string answers;
        std::size_t from = 0;
        for (std::size_t at; (at = unread_.find("\x1b[", from)) != std::string::npos;) {
            const std::string_view rest = std::string_view(unread_).substr(at);
            if (rest.starts_with(DEVICE_ATTRIBUTES_QUERY)) {
                answers += device_attributes_;
                from = at + DEVICE_ATTRIBUTES_QUERY.size();
            } else if (rest.starts_with(SECONDARY_ATTRIBUTES_QUERY)) {
                answers += VERSION;
                from = at + SECONDARY_ATTRIBUTES_QUERY.size();
            } else if (rest.size() < SECONDARY_ATTRIBUTES_QUERY.size()) {
                break;
            } else {
                from = at + 1;
            }
        }
        // Only the bytes that may begin a query are kept.
        const std::size_t keep =
            std::min(unread_.size() - from, SECONDARY_ATTRIBUTES_QUERY.size() - 1);
        unread_.erase(0, unread_.size() - keep);
        return answers;
    }

  private:
    std::string device_attributes_;
    std::string unread_;
};
