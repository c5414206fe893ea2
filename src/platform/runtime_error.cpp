// The end of a run and the checks that end it with a run-time error. The end
// path also runs from the trap handler. Its own steps write with write_all,
// which allocates nothing and is async-signal-safe; the hooks it calls (the
// picture, the console) allocate, which is sound there only because a trap
// comes from the program's arithmetic, never from inside the allocator.
#include "platform/runtime_error.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/stack_bounds.h"
#include "platform/write_all.h"

// Present when a sanitizer's run-time is linked in: its reports end the
// process with an exit, not a signal.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

// The linker's symbol for the lowest address of the program's image: the load
// base under PIE, so offsets from it are the same on every run. A linker that
// defines none (WebAssembly's, whose places are offsets in the module) leaves
// it at 0.
extern "C" const char __executable_start __attribute__((weak));

namespace {

volatile sig_atomic_t run_ending = 0;
volatile sig_atomic_t recorded_exit_code = 0;

void (*leave_graphics_hook)() = nullptr;
bool (*close_console_hook)() = nullptr;

// The start-up installs a handful of handlers.
constexpr int MAX_REMOVERS = 8;
void (*handler_removers[MAX_REMOVERS])();
int remover_count = 0;

std::uintptr_t stack_lowest = 0;
int report_fd = STDOUT_FILENO;

// The signals whose default action ends the process, bar the break signals
// and SIGFPE, which have handlers of their own. A crash takes over whatever
// action was there (a sanitizer's reports it); the others are caught only
// where their action is the default, so a profiler's SIGPROF, say, is left
// alone, and so is a signal ignored from the start.
struct EndingSignal {
    int number;
    bool crash;
};
constexpr EndingSignal ENDING_SIGNALS[] = {
    {SIGSEGV, true},  {SIGBUS, true},     {SIGABRT, true},  {SIGILL, true},   {SIGTRAP, true},
    {SIGSYS, true},   {SIGUSR1, false},   {SIGUSR2, false}, {SIGALRM, false}, {SIGVTALRM, false},
    {SIGPROF, false}, {SIGXCPU, false},   {SIGXFSZ, false}, {SIGPIPE, false}, {SIGPOLL, false},
    {SIGPWR, false},  {SIGSTKFLT, false},
};
constexpr int ENDING_SIGNAL_COUNT = std::size(ENDING_SIGNALS);
void (*volatile abnormal_end_hook)() = nullptr;
bool abnormal_end_handlers_installed = false;
struct sigaction previous_actions[ENDING_SIGNAL_COUNT];
bool caught[ENDING_SIGNAL_COUNT];
std::terminate_handler previous_terminate = nullptr;
// A stack that overflowed leaves none for the handler.
alignas(16) char crash_stack[64 * 1024];

void write_report(int number, std::uintptr_t place) {
    char report[] = "Runtime error NNN at SSSS:OOOO.\r\n";
    report[14] = static_cast<char>('0' + number / 100 % 10);
    report[15] = static_cast<char>('0' + number / 10 % 10);
    report[16] = static_cast<char>('0' + number % 10);
    char formatted[10];
    format_place(place, formatted);
    for (int i = 0; i < 9; ++i) report[21 + i] = formatted[i];
    // A reader that went away must not turn the exit code into a signal.
    signal(SIGPIPE, SIG_IGN);
    // Unbuffered, one character at a time, whatever standard output is.
    for (std::size_t i = 0; i + 1 < sizeof report; ++i) write_all(report_fd, &report[i], 1);
}

[[noreturn]] void end_run(int exit_code, bool report, std::uintptr_t place) {
    // A trap or an error while ending only exits.
    if (run_ending) _exit(recorded_exit_code);
    recorded_exit_code = exit_code;
    run_ending = 1;

    if (leave_graphics_hook) leave_graphics_hook();
    if (close_console_hook && close_console_hook()) {
        recorded_exit_code = EXIT_BREAK;
        report = false;
    }
    while (remover_count > 0) handler_removers[--remover_count]();
    if (report) write_report(exit_code, place);
    _exit(recorded_exit_code);
}

// The action that was there before takes over: the default one, or a
// sanitizer's that reports first. A fault comes again when its instruction
// is retried; any other signal, abort's among them, is raised again and
// arrives once the handler returns.
void on_ending_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (abnormal_end_hook) abnormal_end_hook();
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
        if (ENDING_SIGNALS[i].number == signal) sigaction(signal, &previous_actions[i], nullptr);
    const bool fault =
        (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL) && info->si_code > 0;
    if (!fault) raise(signal);
    errno = saved_errno;
}

void run_abnormal_end_hook() {
    if (abnormal_end_hook) abnormal_end_hook();
}

// The handler before this one says what went wrong, then aborts.
[[noreturn]] void on_terminate() {
    if (abnormal_end_hook) abnormal_end_hook();
    if (previous_terminate) previous_terminate();
    std::abort();
}

void remove_abnormal_end_handlers() {
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
        if (caught[i]) sigaction(ENDING_SIGNALS[i].number, &previous_actions[i], nullptr);
    std::set_terminate(previous_terminate);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    abnormal_end_handlers_installed = false;
}

void install_abnormal_end_handlers() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = crash_stack;
        ours.ss_size = sizeof crash_stack;
        sigaltstack(&ours, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        const int number = ENDING_SIGNALS[i].number;
        sigaction(number, nullptr, &previous_actions[i]);
        caught[i] = ENDING_SIGNALS[i].crash ? previous_actions[i].sa_handler != SIG_IGN
                                            : previous_actions[i].sa_handler == SIG_DFL;
        if (caught[i]) sigaction(number, &action, nullptr);
    }
    previous_terminate = std::set_terminate(on_terminate);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(run_abnormal_end_hook);
    abnormal_end_handlers_installed = true;
    add_handler_remover(remove_abnormal_end_handlers);
}

std::uintptr_t stack_pointer() {
    std::uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(sp));
#else
    sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
    return sp;
}

// The stack left below the caller for its variables, once the reserve and
// what the platform needs are kept.
std::size_t stack_left() {
    const std::uintptr_t sp = stack_pointer();
    const std::size_t free = sp > stack_lowest ? sp - stack_lowest : 0;
    return free > STACK_KEPT_FREE ? free - STACK_KEPT_FREE : 0;
}

}  // namespace

void halt(int exit_code) {
    end_run(exit_code, false, 0);
}

__attribute__((noinline)) void run_error(int number) {
    end_run(number, true, CALLER_PLACE);
}

void run_error_at(int number, std::uintptr_t place) {
    end_run(number, true, place);
}

void format_place(std::uintptr_t place, char out[10]) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const std::uintptr_t offset = place - reinterpret_cast<std::uintptr_t>(&__executable_start);
    const unsigned segment = (offset >> 16) & 0xFFFF;
    const unsigned within = offset & 0xFFFF;
    for (int i = 0; i < 4; ++i) {
        out[i] = HEX[(segment >> (12 - 4 * i)) & 0xF];
        out[5 + i] = HEX[(within >> (12 - 4 * i)) & 0xF];
    }
    out[4] = ':';
    out[9] = '\0';
}

__attribute__((noinline)) void check_index(std::int32_t index, std::int32_t low,
                                           std::int32_t high) {
    if (index < low || index > high) run_error_at(ERROR_RANGE, CALLER_PLACE);
}

__attribute__((noinline)) std::int16_t narrow_to_int16(std::int32_t value) {
    if (value < -32768 || value > 32767) run_error_at(ERROR_RANGE, CALLER_PLACE);
    return static_cast<std::int16_t>(value);
}

__attribute__((noinline)) std::int16_t checked_add16(std::int16_t a, std::int16_t b) {
    const std::int32_t sum = std::int32_t{a} + b;
    if (sum < -32768 || sum > 32767) run_error_at(ERROR_ARITHMETIC_OVERFLOW, CALLER_PLACE);
    return static_cast<std::int16_t>(sum);
}

__attribute__((noinline)) std::int16_t checked_sub16(std::int16_t a, std::int16_t b) {
    const std::int32_t difference = std::int32_t{a} - b;
    if (difference < -32768 || difference > 32767) {
        run_error_at(ERROR_ARITHMETIC_OVERFLOW, CALLER_PLACE);
    }
    return static_cast<std::int16_t>(difference);
}

__attribute__((noinline)) std::int32_t checked_add32(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) run_error_at(ERROR_ARITHMETIC_OVERFLOW, CALLER_PLACE);
    return sum;
}

__attribute__((noinline)) std::int32_t checked_sub32(std::int32_t a, std::int32_t b) {
    std::int32_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) {
        run_error_at(ERROR_ARITHMETIC_OVERFLOW, CALLER_PLACE);
    }
    return difference;
}

__attribute__((noinline)) void check_stack(std::size_t locals_size) {
    if (stack_left() < locals_size) run_error_at(ERROR_STACK_OVERFLOW, CALLER_PLACE);
}

__attribute__((noinline)) void init_stack_limit() {
    stack_lowest = lowest_stack_address();
    // Nothing is written yet: a stack too small for the run ends it before
    // the terminal is touched.
    if (stack_left() == 0) run_error_at(ERROR_STACK_OVERFLOW, CALLER_PLACE);
}

void set_report_descriptor(int fd) {
    report_fd = fd;
}

void set_leave_graphics_hook(void (*hook)()) {
    leave_graphics_hook = hook;
}

void set_close_console_hook(bool (*hook)()) {
    close_console_hook = hook;
}

void add_handler_remover(void (*remover)()) {
    if (remover_count == MAX_REMOVERS) std::abort();
    handler_removers[remover_count++] = remover;
}

void set_abnormal_end_hook(void (*hook)()) {
    abnormal_end_hook = hook;
    if (!abnormal_end_handlers_installed) install_abnormal_end_handlers();
}
