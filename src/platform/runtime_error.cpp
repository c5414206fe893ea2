// The end of a run and the checks that end it with a run-time error. The end
// path also runs from the trap handler, so it allocates nothing and writes
// with write(2) alone.
#include "platform/runtime_error.h"

#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The linker's symbol for the lowest address of the program's image: the load
// base under PIE, so offsets from it are the same on every run.
extern "C" const char __executable_start;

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

void write_char(char c) {
    while (write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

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
    for (std::size_t i = 0; i + 1 < sizeof report; ++i) write_char(report[i]);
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

// The top of the main thread's stack mapping. The kernel copies the
// program's file name first, right below the top (less one null pointer),
// and the top is a page boundary.
std::uintptr_t stack_top() {
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const std::uintptr_t page = getauxval(AT_PAGESZ);
    if (name == nullptr || page == 0) return 0;
    const std::uintptr_t name_end = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1;
    return (name_end + page - 1) & ~(page - 1);
}

}  // namespace

#define CALLER_PLACE reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))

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
    constexpr std::size_t RESERVE = 512;
    const std::uintptr_t sp = stack_pointer();
    const std::size_t free = sp > stack_lowest ? sp - stack_lowest : 0;
    if (free < RESERVE || free - RESERVE < locals_size) {
        run_error_at(ERROR_STACK_OVERFLOW, CALLER_PLACE);
    }
}

void init_stack_limit() {
    // The stack may grow from the top of its mapping down by RLIMIT_STACK.
    rlimit limit{};
    const std::uintptr_t top = stack_top();
    if (top != 0 && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < top) {
        stack_lowest = top - limit.rlim_cur;
        return;
    }
    // Without a limit only the mapping below bounds it, which the C library
    // finds in /proc/self/maps.
    pthread_attr_t attributes;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &lowest, &size);
        pthread_attr_destroy(&attributes);
    }
    stack_lowest = reinterpret_cast<std::uintptr_t>(lowest);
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
