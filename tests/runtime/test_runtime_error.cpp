// The checks, the end of a run and its report, seen from outside the run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "support/opaque.h"
#include "support/runtime_child.h"
#include "support/runtime_disassembly.h"

namespace {

struct FailingCheck {
    const char* name;
    void (*body)();
    int error;
};

const FailingCheck FAILING_CHECKS[] = {
    {"index below", [] { check_index(0, 1, 500); }, 201},
    {"index above", [] { check_index(501, 1, 500); }, 201},
    {"index of an empty range", [] { check_index(0, 0, -1); }, 201},
    {"narrow above", [] { narrow_to_int16(32768); }, 201},
    {"narrow below", [] { narrow_to_int16(-32769); }, 201},
    {"add16 above", [] { checked_add16(32767, 1); }, 215},
    {"add16 below", [] { checked_add16(-32768, -1); }, 215},
    {"sub16 above", [] { checked_sub16(32767, -1); }, 215},
    {"sub16 below", [] { checked_sub16(-32768, 1); }, 215},
    {"add32 above", [] { checked_add32(INT32_MAX, 1); }, 215},
    {"add32 below", [] { checked_add32(INT32_MIN, -1); }, 215},
    {"sub32 above", [] { checked_sub32(INT32_MAX, -1); }, 215},
    {"sub32 below", [] { checked_sub32(INT32_MIN, 1); }, 215},
    {"stack",
     [] {
         init_stack_limit();
         check_stack(SIZE_MAX / 2);
     },
     202},
    {"stack, locals near the size limit",
     [] {
         init_stack_limit();
         check_stack(SIZE_MAX);
     },
     202},
    {"run_error", [] { run_error(106); }, 106},
};

TEST(RuntimeError, EachFailedCheckEndsTheRunWithItsNumberAndTheReport) {
    for (const FailingCheck& check : FAILING_CHECKS) {
        SCOPED_TRACE(check.name);
        const ChildRun run = run_in_child(check.body);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, check.error);
        EXPECT_TRUE(is_report(run.out, check.error)) << run.out;
    }
}

TEST(RuntimeError, ChecksPassAtTheLimits) {
    check_index(1, 1, 500);
    check_index(500, 1, 500);
    check_index(INT32_MIN, INT32_MIN, INT32_MAX);
    EXPECT_EQ(narrow_to_int16(32767), 32767);
    EXPECT_EQ(narrow_to_int16(-32768), -32768);
    EXPECT_EQ(checked_add16(32766, 1), 32767);
    EXPECT_EQ(checked_add16(-32767, -1), -32768);
    EXPECT_EQ(checked_add16(32767, -32768), -1);
    EXPECT_EQ(checked_sub16(-32767, 1), -32768);
    EXPECT_EQ(checked_sub16(32766, -1), 32767);
    EXPECT_EQ(checked_sub16(-1, -32768), 32767);
    EXPECT_EQ(checked_add32(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_EQ(checked_add32(INT32_MIN + 1, -1), INT32_MIN);
    EXPECT_EQ(checked_sub32(INT32_MIN + 1, 1), INT32_MIN);
    EXPECT_EQ(checked_sub32(-1, INT32_MIN), INT32_MAX);
    init_stack_limit();
    check_stack(64 * 1024);
}

TEST(RuntimeError, HaltEndsWithItsCodeAndWritesNothing) {
    for (int code : {0, 1, 255}) {
        static int current;
        current = code;
        const ChildRun run = run_in_child([] { halt(current); });
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, code);
        EXPECT_EQ(run.out, "");
    }
}

TEST(RuntimeError, ReportIsWrittenOneCharacterAtATime) {
    const ChildRun run = run_in_child_keeping_writes([] { run_error(201); });
    EXPECT_EQ(run.exit_code, 201);
    EXPECT_EQ(run.writes.size(), std::strlen("Runtime error 201 at SSSS:OOOO.\r\n"));
    for (const std::string& write : run.writes) EXPECT_EQ(write.size(), 1u);
}

TEST(RuntimeError, ReportBypassesBufferedStandardOutput) {
    const ChildRun run = run_in_child([] {
        std::printf("buffered, never flushed");
        run_error(215);
    });
    EXPECT_EQ(run.exit_code, 215);
    EXPECT_EQ(run.out.rfind("Runtime error 215 at ", 0), 0u) << run.out;
}

TEST(RuntimeError, ReportToAClosedPipeKeepsTheExitCode) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        run_error(201);
    }
    close(fds[0]);
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 201);
}

}  // namespace

// The places: code just behind the call of the failed check.
extern "C" {
__attribute__((noinline)) void place_of_index_check(int index) {
    check_index(index, 1, 500);
}
__attribute__((noinline)) void place_of_add16(short a) {
    checked_add16(a, 1);
}
__attribute__((noinline)) void place_of_stack_check() {
    check_stack(SIZE_MAX);
}
__attribute__((noinline)) void place_of_run_error() {
    run_error(106);
}
}

namespace {

struct PlaceCase {
    const char* function;
    const void* address;
    const char* callee;
    void (*body)();
};

const PlaceCase PLACE_CASES[] = {
    {"place_of_index_check", reinterpret_cast<const void*>(place_of_index_check), "check_index(",
     [] { place_of_index_check(0); }},
    {"place_of_add16", reinterpret_cast<const void*>(place_of_add16), "checked_add16(",
     [] { place_of_add16(32767); }},
    {"place_of_stack_check", reinterpret_cast<const void*>(place_of_stack_check), "check_stack(",
     [] {
         init_stack_limit();
         place_of_stack_check();
     }},
    {"place_of_run_error", reinterpret_cast<const void*>(place_of_run_error), "run_error(",
     [] { place_of_run_error(); }},
};

TEST(RuntimeError, PlaceIsTheCodeJustBehindTheCallAndTheSameOnEveryRun) {
    for (const PlaceCase& place : PLACE_CASES) {
        SCOPED_TRACE(place.function);
        const ChildRun first = run_in_child(place.body);
        const ChildRun second = run_in_child(place.body);
        EXPECT_EQ(first.out, second.out);
        const long long expected = offset_after_call(place.function, place.address, place.callee);
        ASSERT_GE(expected, 0) << "no call of " << place.callee << " found by objdump";
        EXPECT_EQ(report_offset(first.out), expected) << first.out;
    }
}

TEST(RuntimeError, FormatPlaceSplitsTheOffsetIntoTwoUpperCaseGroups) {
    const struct {
        std::uintptr_t offset;
        const char* text;
    } cases[] = {
        {0x0, "0000:0000"},     {0x1A2B, "0000:1A2B"},     {0xFFFF, "0000:FFFF"},
        {0x10000, "0001:0000"}, {0xABCDEF01, "ABCD:EF01"}, {0x123456789ABC, "5678:9ABC"},
    };
    for (const auto& c : cases) {
        char out[10];
        format_place(image_start() + c.offset, out);
        EXPECT_STREQ(out, c.text);
    }
}

// The end of a run, in order, as the hooks and removers see it.
void leave_graphics() {
    say("G");
}
bool close_console() {
    say("C");
    return false;
}
bool close_console_after_break() {
    say("C");
    return true;
}
void remove_first() {
    say("1");
}
void remove_second() {
    say("2");
}

void install_end_steps(bool (*console)()) {
    set_leave_graphics_hook(leave_graphics);
    set_close_console_hook(console);
    add_handler_remover(remove_first);
    add_handler_remover(remove_second);
}

TEST(RuntimeError, EndStepsRunInOrderWithTheReportLast) {
    const ChildRun error = run_in_child([] {
        install_end_steps(close_console);
        checked_add32(INT32_MAX, 1);
    });
    EXPECT_EQ(error.exit_code, 215);
    EXPECT_EQ(error.out.substr(0, 4), "GC21");
    EXPECT_EQ(error.out.substr(4, 18), "Runtime error 215 ");

    const ChildRun explicit_end = run_in_child([] {
        install_end_steps(close_console);
        halt(1);
    });
    EXPECT_EQ(explicit_end.exit_code, 1);
    EXPECT_EQ(explicit_end.out, "GC21");
}

TEST(RuntimeError, BreakSeenWhileClosingTheConsoleEndsWith255AndNoReport) {
    const ChildRun error = run_in_child([] {
        install_end_steps(close_console_after_break);
        run_error(201);
    });
    EXPECT_EQ(error.exit_code, EXIT_BREAK);
    EXPECT_EQ(error.out, "GC21");

    const ChildRun explicit_end = run_in_child([] {
        install_end_steps(close_console_after_break);
        halt(0);
    });
    EXPECT_EQ(explicit_end.exit_code, EXIT_BREAK);
    EXPECT_EQ(explicit_end.out, "GC21");
}

#if !CRLOCUS_EXTENDED_SOFT
// The processor traps this division whatever the floating-point set-up.
__attribute__((no_sanitize("undefined"))) void divide_integer_by_zero() {
    volatile int one = 1, zero = 0;
    volatile int quotient = one / zero;
    (void)quotient;
}
#endif

TEST(RuntimeError, FailureWhileEndingExitsWithTheCodeFirstRecorded) {
    const ChildRun error_in_hook = run_in_child([] {
        set_leave_graphics_hook([] { run_error(201); });
        set_close_console_hook(close_console);
        run_error(215);
    });
    EXPECT_EQ(error_in_hook.exit_code, 215);
    EXPECT_EQ(error_in_hook.out, "");

#if !CRLOCUS_EXTENDED_SOFT
    // A trap on the way out of a trap: the handler is entered again.
    const ChildRun trap_in_hook = run_in_child([] {
        setup_floating_point();
        set_leave_graphics_hook(divide_integer_by_zero);
        const Extended huge = opaque(extended_from_bits(0x7FFE, 0xFFFFFFFFFFFFFFFF));
        opaque(huge * huge);
    });
    ASSERT_TRUE(trap_in_hook.exited) << "signal " << trap_in_hook.signal;
    EXPECT_EQ(trap_in_hook.exit_code, 205);
    EXPECT_EQ(trap_in_hook.out, "");
#endif
}

// Free stack: each level asks for room for its locals until the real limit is
// near. It asks for more than it uses, so that the failing level still leaves
// the end path (larger when instrumented by the sanitizers) some room above
// the reserve.
constexpr std::size_t LEVEL_LOCALS = 4096;
constexpr std::size_t LEVEL_ASKS = 4 * LEVEL_LOCALS;
std::uintptr_t first_level = 0;
std::uintptr_t deepest_level = 0;

__attribute__((noinline)) int descend(int depth) {
    check_stack(LEVEL_ASKS);
    if (depth == 1'000'000) return 0;
    volatile char locals[LEVEL_LOCALS];
    locals[0] = static_cast<char>(depth);
    const auto here = reinterpret_cast<std::uintptr_t>(&locals[0]);
    if (first_level == 0) first_level = here;
    deepest_level = here;
    return descend(depth + 1) + locals[0];
}

rlim_t effective_stack_limit() {
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    return stack.rlim_cur;
}

// Runs on what is left of the stack: little more than the reserve.
void report_depth() {
    char digits[24];
    int count = 0;
    for (std::size_t used = first_level - deepest_level; count == 0 || used > 0; used /= 10) {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + used % 10);
    }
    write(STDOUT_FILENO, digits + sizeof digits - count, static_cast<std::size_t>(count));
}

TEST(RuntimeError, StackCheckFailsCloseToTheRealLimitAndBeforeIt) {
    for (rlim_t limit : {rlim_t{1} << 20, rlim_t{3} << 20}) {
        static rlim_t current;
        current = limit;
        SCOPED_TRACE(limit);
        const ChildRun run = run_in_child([] {
            const rlimit stack{current, current};
            setrlimit(RLIMIT_STACK, &stack);
            // The limit in effect: user-mode QEMU keeps its own.
            const std::string in_effect = std::to_string(effective_stack_limit()) + " ";
            write(STDOUT_FILENO, in_effect.data(), in_effect.size());
            init_stack_limit();
            set_leave_graphics_hook(report_depth);
            descend(0);
        });
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exit_code, 202);
        std::istringstream out(run.out);
        std::size_t in_effect = 0;
        std::size_t used = 0;
        ASSERT_TRUE(out >> in_effect >> used) << run.out;
        // What lies above the first level (environment, test framework) is
        // far less than this margin.
        EXPECT_GT(used, in_effect - 128 * 1024 - LEVEL_ASKS);
        EXPECT_LT(used, in_effect);
    }
}

// The lowest address the stack may grow to, worked out here from the stack
// mapping's top and the limit that was set.
std::uintptr_t stack_floor(rlim_t limit) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[512];
    std::uintptr_t top = 0;
    while (maps && std::fgets(line, sizeof line, maps)) {
        if (std::strstr(line, "[stack]")) {
            top = std::strtoull(std::strchr(line, '-') + 1, nullptr, 16);
        }
    }
    if (maps) std::fclose(maps);
    return top - limit;
}

constexpr rlim_t RESERVE_TEST_LIMIT = rlim_t{2} << 20;
std::size_t approximate_free() {
    volatile char here = 0;
    return reinterpret_cast<std::uintptr_t>(&here) - stack_floor(effective_stack_limit());
}

void with_limit_and(void (*body)(std::size_t free)) {
    const rlimit stack{RESERVE_TEST_LIMIT, RESERVE_TEST_LIMIT};
    setrlimit(RLIMIT_STACK, &stack);
    init_stack_limit();
    body(approximate_free());
}

TEST(RuntimeError, StackCheckKeepsTheReserveFree) {
    // The stack pointer inside the check lies a little (under 100 bytes) below
    // the locals where the free stack was measured: asking for all but 64
    // bytes less than what the check keeps free leaves too little, all but
    // 256 bytes more leaves enough.
    const ChildRun too_much = run_in_child(
        [] { with_limit_and([](std::size_t free) { check_stack(free - STACK_KEPT_FREE + 64); }); });
    EXPECT_EQ(too_much.exit_code, 202);
    const ChildRun fits = run_in_child([] {
        with_limit_and([](std::size_t free) { check_stack(free - STACK_KEPT_FREE - 256); });
    });
    EXPECT_EQ(fits.exit_code, CHILD_RETURNED) << fits.out;
}

}  // namespace
