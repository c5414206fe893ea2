#include "platform/typed_input.h"

#include <string>
#include <string_view>

#include "platform/escapes.h"
#include "platform/terminal.h"

namespace {

struct TypedInput {
    std::string queue;  // typed bytes not yet taken, in the order typed
    ReplySeparator separator;
    ReplyTaker take_reply = nullptr;
    bool fence_outstanding = false;
    WaitHook hook;
    bool focus_reports = false;
    bool focus_gone = false;  // the last report said the focus went
    FocusNews focus_news;
};

TypedInput input;

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One byte from the terminal: a reply's bytes go to the taker, the rest
// joins the queue.
void sort_byte(unsigned char byte) {
    if (!input.fence_outstanding && !input.separator.holding()) {
        input.queue += static_cast<char>(byte);
        return;
    }
    if (std::optional<ProbeReply> reply = input.separator.feed(byte, input.queue))
        if (input.take_reply(*reply)) input.fence_outstanding = false;
}

}  // namespace

void expect_replies(ReplyTaker take) {
    input.take_reply = take;
    input.fence_outstanding = true;
}

void await_replies(Clock::time_point deadline) {
    while (input.fence_outstanding) {
        int wait = milliseconds_until(deadline);
        if (wait == 0) {
            if (!input.separator.holding()) break;
            wait = REPLY_GAP_MS;
        }
        const int byte = terminal_read_byte(wait);
        if (byte < 0) break;
        sort_byte(static_cast<unsigned char>(byte));
    }
    input.separator.release(input.queue);
}

int next_typed_byte(int timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!input.queue.empty()) {
            const auto byte = static_cast<unsigned char>(input.queue.front());
            input.queue.erase(0, 1);
            return byte;
        }
        const bool held = input.separator.holding();
        const int wait = held ? REPLY_GAP_MS : timeout_ms < 0 ? -1 : milliseconds_until(deadline);
        const int byte = terminal_read_byte(wait);
        if (byte == -2) return -2;
        if (byte == -1) {
            if (!held) return -1;
            input.separator.release(input.queue);
            continue;
        }
        sort_byte(static_cast<unsigned char>(byte));
    }
}

bool typed_byte_waiting() {
    return !input.queue.empty() || terminal_key_waiting();
}

void discard_typed_input() {
    input.queue.clear();
    input.separator = ReplySeparator();
    terminal_discard_input();
}

void give_back_typed_input() {
    input.separator.release(input.queue);
    if (!input.queue.empty()) terminal_give_back(input.queue);
    input.queue.clear();
}

void set_wait_hook(WaitHook hook) {
    input.hook = hook;
}

WaitHook wait_hook() {
    return input.hook;
}

namespace {

void take_focus_report(bool gained) {
    if (gained) {
        if (input.focus_gone) input.focus_news.back = true;
        input.focus_gone = false;
    } else {
        input.focus_news.lost = true;
        input.focus_news.back = false;
        input.focus_gone = true;
    }
}

// A report comes in one write: what waits is read while it may still be one,
// and whatever proves not to be one joins the typed input as it came. True
// when a report was taken.
bool take_focus_reports() {
    const std::string_view gained = FOCUS_GAINED;
    const std::string_view lost = FOCUS_LOST;
    bool taken = false;
    while (input.queue.empty() && !break_pending() && terminal_key_waiting()) {
        std::string begun;
        for (;;) {
            const int byte = terminal_read_byte(begun.empty() ? 0 : REPLY_GAP_MS);
            if (byte < 0) break;
            begun += static_cast<char>(byte);
            if (begun == gained || begun == lost) {
                take_focus_report(begun == gained);
                taken = true;
                begun.clear();
                break;
            }
            if (!gained.starts_with(begun) && !lost.starts_with(begun)) break;
        }
        for (const char c : begun) sort_byte(static_cast<unsigned char>(c));
    }
    return taken;
}

}  // namespace

void expect_focus_reports() {
    input.focus_reports = true;
}

FocusNews take_focus_news() {
    const FocusNews news = input.focus_news;
    input.focus_news = {};
    return news;
}

// With focus reports asked for, nothing in the terminal counts as a key
// before it was read: a report may come at any time, and the display hears
// of it first.
void wait_for_typed_key() {
    for (;;) {
        if (input.hook.pump && input.hook.pump()) return;
        if (input.focus_reports && take_focus_reports()) continue;
        if (break_pending()) return;
        if (input.focus_reports ? !input.queue.empty() : typed_byte_waiting()) return;
        terminal_wait(input.hook.fd);
    }
}
