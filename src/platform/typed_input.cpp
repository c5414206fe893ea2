#include "platform/typed_input.h"

#include <string>
#include <string_view>

#include "platform/escapes.h"
#include "platform/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TypedInput {
    TypedBytes queue;  // typed bytes not yet taken, in the order typed
    ReplySeparator separator;
    ReplyTaker take_reply = nullptr;
    bool fence_outstanding = false;
    Clock::time_point latest;         // replies are awaited until then
    Clock::time_point last_taken_at;  // when the byte taken last came in
    WaitHook hook;
    bool focus_reports = false;
    bool focus_gone = false;  // the last report said the focus went
    FocusNews focus_news;
};

TypedInput input;

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool reply_owed() {
    if (input.fence_outstanding && Clock::now() >= input.latest) input.fence_outstanding = false;
    return input.fence_outstanding;
}

// Bytes read now go through the separator.
bool sorting() {
    return reply_owed() || input.separator.holding();
}

// One byte from the terminal: a reply's bytes go to the taker, the rest
// joins the queue.
void sort_byte(unsigned char byte) {
    const TypedByte typed{byte, Clock::now()};
    if (!sorting()) {
        input.queue.push_back(typed);
        return;
    }
    if (std::optional<ProbeReply> reply = input.separator.feed(typed, input.queue))
        if (input.take_reply(*reply)) input.fence_outstanding = false;
}

// Waits at most wait_ms (negative: for ever), and less where a held
// sequence is due to go on; reads and sorts a byte that came. -2 on break,
// -1 when nothing came, 0 otherwise.
int read_and_sort(int wait_ms) {
    const std::optional<Clock::time_point> due = input.separator.next_byte_due();
    if (due) {
        const int until_due = milliseconds_until(*due);
        if (wait_ms < 0 || until_due < wait_ms) wait_ms = until_due;
    }
    const int byte = terminal_read_byte(wait_ms);
    if (byte == -2) return -2;
    if (byte == -1) {
        if (due && Clock::now() >= *due) input.separator.pause(input.queue);
        return -1;
    }
    sort_byte(static_cast<unsigned char>(byte));
    return 0;
}

int take_front() {
    const TypedByte front = input.queue.front();
    input.queue.pop_front();
    input.last_taken_at = front.at;
    return front.byte;
}

}  // namespace

void expect_replies(ReplyTaker take, Clock::time_point latest) {
    input.take_reply = take;
    input.fence_outstanding = true;
    input.latest = latest;
}

void await_replies(Clock::time_point deadline) {
    while (reply_owed() || input.separator.holding()) {
        const bool past = Clock::now() >= deadline;
        if (past && !input.separator.holding()) break;
        if (read_and_sort(past ? -1 : milliseconds_until(deadline)) == -2) break;
    }
}

int next_typed_byte(int timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!input.queue.empty()) return take_front();
        if (timeout_ms >= 0 && Clock::now() >= deadline) return -1;
        if (read_and_sort(timeout_ms < 0 ? -1 : milliseconds_until(deadline)) == -2) return -2;
    }
}

int next_typed_byte_within(int gap_ms) {
    const Clock::time_point deadline = input.last_taken_at + std::chrono::milliseconds(gap_ms);
    for (;;) {
        if (!input.queue.empty()) return input.queue.front().at <= deadline ? take_front() : -1;
        // A held byte came in time, but may yet turn out to be a reply.
        const bool held = input.separator.holding();
        if (!held && Clock::now() > deadline) return -1;
        if (read_and_sort(held ? -1 : milliseconds_until(deadline)) == -2) return -2;
    }
}

bool typed_byte_waiting() {
    for (;;) {
        if (!input.queue.empty()) return true;
        if (!sorting()) return terminal_key_waiting();
        if (!input.separator.holding() && !terminal_key_waiting()) return false;
        if (read_and_sort(-1) == -2) return false;
    }
}

void discard_typed_input() {
    input.queue.clear();
    input.separator = ReplySeparator();
    terminal_discard_input();
}

void finish_replies() {
    while (sorting()) {
        if (read_and_sort(reply_owed() ? milliseconds_until(input.latest) : -1) == -2) break;
    }
}

void type_in(std::string_view bytes) {
    for (const char c : bytes) input.queue.push_back({static_cast<unsigned char>(c), Clock::now()});
}

void give_back_typed_input() {
    input.separator.pause(input.queue);
    std::string bytes;
    for (const TypedByte& b : input.queue) bytes += static_cast<char>(b.byte);
    if (!bytes.empty()) terminal_give_back(bytes);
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
            const int byte =
                terminal_read_byte(begun.empty() ? 0 : static_cast<int>(REPLY_GAP.count()));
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
