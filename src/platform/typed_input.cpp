#include "platform/typed_input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/escapes.h"
#include "platform/terminal.h"

namespace {

struct TypedInput {
    TypedBytes queue;          // typed bytes not yet taken, in the order typed
    ReplySeparator separator;  // and whether a reply is owed
    ReplyTaker take_reply = nullptr;
    unsigned replies_taken = 0;
    Clock::time_point last_taken_at;  // when the byte taken last came in
    void (*idle_work[4])() = {};
    WaitHook hook;
    bool focus_reports = false;
    bool focus_gone = false;  // the last report said the focus went
    FocusNews focus_news;
    bool mouse_reports = false;
    std::optional<MouseReport> pointer_news;
};

TypedInput input;

// One byte from the terminal, just read: once queries went out, a reply's
// bytes go to the taker whenever they come, however often; the rest joins
// the queue. A byte that goes on with what is held counts as come in time
// however late it is read: a gap is a wait for the next byte that ended with
// nothing there, and a program slow to read (on a loaded machine) finds the
// byte waiting.
void sort_byte(unsigned char byte) {
    Clock::time_point at = Clock::now();
    if (const std::optional<Clock::time_point> due = input.separator.next_byte_due())
        at = std::min(at, *due);
    const TypedByte typed{byte, at};
    if (!input.take_reply) {
        input.queue.push_back(typed);
        return;
    }
    if (std::optional<ProbeReply> reply = input.separator.feed(typed, input.queue)) {
        ++input.replies_taken;
        if (input.take_reply(*reply)) input.separator.fence_in();
    }
}

// Waits until the time given at the latest, and less where a held sequence
// is due to go on; reads and sorts a byte that came. -2 when the wait was
// cut short (see terminal_read_byte), -1 when nothing came, 0 otherwise.
int read_and_sort(Clock::time_point until) {
    const std::optional<Clock::time_point> due = input.separator.next_byte_due();
    if (due && *due < until) until = *due;
    const int byte = terminal_read_byte(until);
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

void run_idle_work() {
    for (auto& slot : input.idle_work) {
        if (void (*work)() = slot) {
            slot = nullptr;
            work();
        }
    }
}

}  // namespace

void expect_replies(ReplyTaker take, Clock::time_point latest) {
    input.take_reply = take;
    input.separator.expect(latest);
}

bool reply_owed() {
    return input.separator.owed(Clock::now());
}

void no_reply_owed() {
    input.separator.fence_in();
}

// Only a break ends the wait early: a resize, or a stop and continue, leave
// the reply as owed as it was.
void await_replies(Clock::time_point until) {
    until = std::min(until, input.separator.latest());
    while ((reply_owed() || input.separator.holding()) && !break_pending()) {
        const bool past = Clock::now() >= until;
        if (past && !input.separator.holding()) break;
        read_and_sort(past ? NEVER : until);
    }
}

void defer_until_idle(void (*work)()) {
    for (auto& slot : input.idle_work) {
        if (slot == work) return;
        if (!slot) {
            slot = work;
            return;
        }
    }
}

int next_typed_byte(int timeout_ms) {
    const Clock::time_point until =
        timeout_ms < 0 ? NEVER : Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!input.queue.empty()) return take_front();
        if (Clock::now() >= until) return -1;
        if (!input.separator.holding() && !terminal_key_waiting()) run_idle_work();
        if (read_and_sort(until) == -2) return -2;
    }
}

int next_typed_byte_within(int gap_ms) {
    const Clock::time_point deadline = input.last_taken_at + std::chrono::milliseconds(gap_ms);
    for (;;) {
        if (!input.queue.empty()) return input.queue.front().at <= deadline ? take_front() : -1;
        // A held byte came in time, but may yet turn out to be a reply.
        const bool held = input.separator.holding();
        if (!held && Clock::now() > deadline) return -1;
        if (read_and_sort(held ? NEVER : deadline) == -2) return -2;
    }
}

// Within the late-reply bound a waiting byte may be a reply, the second of
// a doubled answer among them: it is read to tell. After it, a key waiting
// is left in the terminal, for the shell to have where it cannot be given
// back.
bool typed_byte_waiting() {
    for (;;) {
        if (!input.queue.empty()) return true;
        const bool replies_due = input.take_reply && input.separator.replies_due(Clock::now());
        if (!replies_due && !input.separator.holding()) return terminal_key_waiting();
        if (!input.separator.holding() && !terminal_key_waiting()) return false;
        if (read_and_sort(NEVER) == -2) return false;
    }
}

void discard_typed_input() {
    input.queue.clear();
    input.separator.drop_held();
    terminal_discard_input();
}

void finish_replies() {
    await_replies(NEVER);
}

namespace {
bool take_reports(bool all);
}  // namespace

void type_in(std::string_view bytes) {
    for (const char c : bytes) input.queue.push_back({static_cast<unsigned char>(c), Clock::now()});
}

void give_back_typed_input() {
    // The terminal was told to stop reporting; what it reported before that
    // is no key.
    if (input.mouse_reports) take_reports(true);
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
// and whatever proves not to be one joins the typed input as it came. Only
// while no key waits; with all, until the next key is read. True when a
// report was taken.
bool take_reports(bool all) {
    const std::size_t queued_before = input.queue.size();
    const std::string_view gained = FOCUS_GAINED;
    const std::string_view lost = FOCUS_LOST;
    bool taken = false;
    while (input.queue.size() <= (all ? queued_before : 0) && !break_pending() &&
           terminal_key_waiting()) {
        std::string begun;
        for (;;) {
            const int byte =
                terminal_read_byte(begun.empty() ? Clock::now() : Clock::now() + REPLY_GAP);
            if (byte < 0) break;
            begun += static_cast<char>(byte);
            const bool focus = input.focus_reports;
            if (focus && (begun == gained || begun == lost)) {
                take_focus_report(begun == gained);
                taken = true;
                begun.clear();
                break;
            }
            MouseReport mouse;
            const MouseMatch match =
                input.mouse_reports ? match_mouse_report(begun, mouse) : MouseMatch::NONE;
            if (match == MouseMatch::COMPLETE) {
                input.pointer_news = mouse;
                taken = true;
                begun.clear();
                break;
            }
            const bool focus_begun =
                focus && (gained.starts_with(begun) || lost.starts_with(begun));
            if (match != MouseMatch::PARTIAL && !focus_begun) break;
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

void expect_mouse_reports() {
    input.mouse_reports = true;
}

std::optional<MouseReport> take_pointer_news() {
    const std::optional<MouseReport> news = input.pointer_news;
    input.pointer_news.reset();
    return news;
}

// With reports asked for, nothing in the terminal counts as a key before it
// was read: a report may come at any time, and the display hears of it
// first. So does a reply, which may change what the display shows.
void wait_for_typed_key() {
    for (;;) {
        const unsigned replies = input.replies_taken;
        if (input.hook.pump && input.hook.pump()) return;
        // Asked for by the display's first pump, or not at all.
        const bool reports = input.focus_reports || input.mouse_reports;
        if (reports && take_reports(false)) continue;
        if (break_pending()) return;
        // What the separator holds is keys once its next byte is overdue
        // and not there.
        const std::optional<Clock::time_point> due = input.separator.next_byte_due();
        if (due && Clock::now() >= *due && !terminal_key_waiting())
            input.separator.pause(input.queue);
        if (reports ? !input.queue.empty() : typed_byte_waiting()) return;
        if (input.replies_taken != replies) continue;
        terminal_wait(input.hook.fd, due ? *due : NEVER);
    }
}
