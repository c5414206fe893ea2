#include "platform/key_wait.h"

#include "platform/terminal.h"
#include "platform/typed_input.h"

namespace {

WaitHook hook;

}  // namespace

void set_wait_hook(WaitHook new_hook) {
    hook = new_hook;
}

WaitHook wait_hook() {
    return hook;
}

// The display hears of every answer and report before the wait sleeps
// again: an answer may change what it shows, a report what its readout says.
void wait_for_typed_key() {
    for (;;) {
        const unsigned news = input_news();
        if (hook.pump && hook.pump()) return;
        if (break_pending()) return;
        const bool typed = typed_byte_waiting();
        if (input_news() != news) continue;
        if (typed) return;
        terminal_wait(hook.fd, input_due());
    }
}
