#include "platform/typed_input.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

struct TypedInput {
    InputLexer lexer;
    std::deque<TypedByte> queue;  // typed bytes not yet taken, in the order typed
    InputLexer::Events events;    // what the last byte made
    AnswerTaker take_answer = nullptr;
    // The latest time of each set of questions whose last answer is owed,
    // earliest first.
    std::deque<Clock::time_point> owed;
    Clock::time_point answers_due_until{};  // the latest of any set asked
    Clock::time_point last_taken_at{};      // when the byte taken last came in
    bool gap_after_last = false;            // and a wait after it found nothing
    unsigned answers = 0;
    unsigned news = 0;
    bool reports = false;
    bool focus_gone = false;  // the last report said the focus went
    FocusNews focus_news;
    std::optional<PointerCell> pointer_news;
};

TypedInput input;

// Sets of questions whose time passed are owed nothing.
void forget_late_answers(Clock::time_point now) {
    while (!input.owed.empty() && input.owed.front() <= now) input.owed.pop_front();
}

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

// Each event to its place. An answer nobody asked for, or that comes after
// its time, is no key either.
void dispatch() {
    for (const InputEvent& event : input.events) {
        switch (event.kind) {
            case InputEvent::TYPED:
                input.queue.push_back(event.typed);
                continue;
            case InputEvent::MOUSE:
                input.pointer_news = PointerCell{event.column, event.row};
                break;
            case InputEvent::FOCUS:
                take_focus_report(event.focus_gained);
                break;
            default:
                if (event.kind == InputEvent::DEVICE_ATTRIBUTES) {
                    forget_late_answers(Clock::now());
                    if (!input.owed.empty()) input.owed.pop_front();
                }
                if (input.take_answer) input.take_answer(event);
                ++input.answers;
        }
        ++input.news;
    }
    input.events.clear();
}

// One byte from the terminal, just read. A byte that goes on with what is
// held counts as come in time however late it is read: a gap is a wait for
// the next byte that ended with nothing there, and a program slow to read
// (on a loaded machine) finds the byte waiting.
void sort_byte(unsigned char byte) {
    Clock::time_point at = Clock::now();
    if (const std::optional<Clock::time_point> due = input.lexer.next_byte_due())
        at = std::min(at, *due);
    input.lexer.feed({byte, at}, input.events);
    dispatch();
}

bool answers_due(Clock::time_point now) {
    return input.take_answer && now < input.answers_due_until;
}

// Waits until the time given at the latest, and less where a held sequence
// is due to go on; reads and sorts a byte that came. INPUT_CUT_SHORT,
// INPUT_TIMED_OUT when nothing came, 0 otherwise.
int read_and_sort(Clock::time_point until) {
    forget_late_answers(Clock::now());
    input.lexer.expect_sequences(input.reports || !input.owed.empty());
    const std::optional<Clock::time_point> due = input.lexer.next_byte_due();
    if (due && *due < until) until = *due;
    const int byte = terminal_read_byte(until);
    if (byte == -2) return INPUT_CUT_SHORT;
    if (byte == -1) {
        if (due && Clock::now() >= *due) {
            input.lexer.gap(input.events);
            dispatch();
        }
        return INPUT_TIMED_OUT;
    }
    sort_byte(static_cast<unsigned char>(byte));
    return 0;
}

int take_front() {
    const TypedByte front = input.queue.front();
    input.queue.pop_front();
    input.last_taken_at = front.at;
    input.gap_after_last = front.gap_after;
    return front.byte;
}

// What waits on the terminal now, and what is held until it is over.
void read_all_waiting() {
    for (;;) {
        const int read = read_and_sort(input.lexer.holding() ? NEVER : Clock::now());
        if (read == INPUT_CUT_SHORT || (read == INPUT_TIMED_OUT && !input.lexer.holding())) return;
    }
}

}  // namespace

void expect_answers(AnswerTaker take, Clock::time_point latest) {
    input.take_answer = take;
    input.owed.push_back(latest);
    input.answers_due_until = std::max(input.answers_due_until, latest);
}

bool answers_owed() {
    forget_late_answers(Clock::now());
    return !input.owed.empty();
}

void no_answers_owed() {
    input.owed.clear();
}

void await_answers(Clock::time_point until) {
    if (!input.owed.empty()) until = std::min(until, input.owed.back());
    while ((answers_owed() || input.lexer.holding()) && !break_pending()) {
        const bool past = Clock::now() >= until;
        if (past && !input.lexer.holding()) break;
        read_and_sort(past ? NEVER : until);
    }
}

int next_typed_byte(bool after_begun, Clock::time_point until) {
    if (after_begun && input.gap_after_last) {
        input.gap_after_last = false;
        return INPUT_GAP;
    }
    for (;;) {
        if (!input.queue.empty()) return take_front();
        // What the lexer holds is waited out, past the time given if need
        // be; a byte it holds came without a gap.
        const bool holding = input.lexer.holding();
        const bool gap_matters = after_begun && !holding;
        const Clock::time_point gap_at = input.last_taken_at + SEQUENCE_GAP;
        Clock::time_point wait_until = holding ? NEVER : until;
        if (gap_matters) wait_until = std::min(wait_until, gap_at);
        const unsigned answers = input.answers;
        const int read = read_and_sort(wait_until);
        if (read == INPUT_CUT_SHORT) return INPUT_CUT_SHORT;
        if (!input.queue.empty()) continue;
        if (input.answers != answers) return INPUT_ANSWERED;
        if (read != INPUT_TIMED_OUT || input.lexer.holding()) continue;
        const Clock::time_point now = Clock::now();
        if (gap_matters && now >= gap_at) return INPUT_GAP;
        if (now >= until) return INPUT_TIMED_OUT;
    }
}

bool typed_byte_queued() {
    return !input.queue.empty();
}

bool typed_byte_waiting() {
    for (;;) {
        if (!input.queue.empty()) return true;
        const bool reading = input.reports || answers_due(Clock::now());
        if (!reading && !input.lexer.holding()) return terminal_key_waiting();
        if (read_and_sort(Clock::now()) != 0) return !input.queue.empty();
    }
}

Clock::time_point input_due() {
    return input.lexer.next_byte_due().value_or(NEVER);
}

unsigned input_news() {
    return input.news;
}

void discard_typed_input() {
    input.queue.clear();
    input.lexer.drop_held();
    terminal_discard_input();
}

void type_in(std::string_view bytes) {
    for (const char c : bytes) input.queue.push_back({static_cast<unsigned char>(c), Clock::now()});
}

// Reading what the terminal holds means pushing it all back, and the
// terminal driver takes back no more than its input buffer holds (4,095
// bytes on Linux): so only where some of it was read already, or a report
// may be among it.
void give_back_typed_input() {
    if (input.reports || !input.queue.empty()) read_all_waiting();
    input.lexer.gap(input.events);
    dispatch();
    std::string bytes;
    for (const TypedByte& b : input.queue) bytes += static_cast<char>(b.byte);
    if (!bytes.empty()) terminal_give_back(bytes);
    input.queue.clear();
}

void expect_reports() {
    input.reports = true;
}

FocusNews take_focus_news() {
    const FocusNews news = input.focus_news;
    input.focus_news = {};
    return news;
}

std::optional<PointerCell> take_pointer_news() {
    const std::optional<PointerCell> news = input.pointer_news;
    input.pointer_news.reset();
    return news;
}
