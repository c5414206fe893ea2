// Run-time errors, the checks that raise them, and the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ERROR_INVALID_NUMBER = 106;
inline constexpr int ERROR_DIVISION_BY_ZERO = 200;
inline constexpr int ERROR_RANGE = 201;
inline constexpr int ERROR_STACK_OVERFLOW = 202;
inline constexpr int ERROR_FLOAT_OVERFLOW = 205;
inline constexpr int ERROR_INVALID_OPERATION = 207;
inline constexpr int ERROR_ARITHMETIC_OVERFLOW = 215;

inline constexpr int EXIT_BREAK = 255;

// Ends the run explicitly: no report.
[[noreturn]] void halt(int exit_code);

// Ends the run with a run-time error; the place reported is the code just
// behind the call of run_error.
[[noreturn]] void run_error(int number);

// The same with an explicit place: an address in the program's code.
[[noreturn]] void run_error_at(int number, std::uintptr_t place);

// The place a check reports: the code just behind the call of the function
// that uses it, which must not be inlined. Take it only once the error is
// certain: in WebAssembly it costs a walk of the stack.
#if defined(__EMSCRIPTEN__)
// WebAssembly's code is not in memory: the place is the offset of the call
// in the module, which the engine's stack tells (platform/web/code_place.js).
extern "C" unsigned web_caller_place();
#define CALLER_PLACE static_cast<std::uintptr_t>(web_caller_place())
#else
#define CALLER_PLACE reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))
#endif

// The place as the report prints it: "SSSS:OOOO" for an address, counted
// from the start of the program's code.
void format_place(std::uintptr_t place, char out[10]);

// Checks. Each reports the code just behind its own call.
void check_index(std::int32_t index, std::int32_t low, std::int32_t high);  // 201
std::int16_t narrow_to_int16(std::int32_t value);                           // 201
std::int16_t checked_add16(std::int16_t a, std::int16_t b);                 // 215
std::int16_t checked_sub16(std::int16_t a, std::int16_t b);                 // 215
std::int32_t checked_add32(std::int32_t a, std::int32_t b);                 // 215
std::int32_t checked_sub32(std::int32_t a, std::int32_t b);                 // 215
void check_stack(std::size_t locals_size);                                  // 202

// What check_stack keeps free below the caller's variables: 512 bytes, and
// what the platform needs beneath every checked procedure, for the console's
// and the displays' calls and for a signal's frame with the end of the run
// that a trap goes on to, which draws the picture once more. That was
// measured at about 3 KiB, and 6 KiB with the address sanitizer, whose red
// zones make every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t STACK_KEPT_FREE = 512 + 64 * 1024;
#else
inline constexpr std::size_t STACK_KEPT_FREE = 512 + 16 * 1024;
#endif

// Records where the stack ends; called once at start-up before any
// check_stack, and before anything is written. The checks keep free, below
// the caller's variables and 512 bytes, what the platform's own calls need;
// a stack with less than that left at start-up ends the run here with error
// 202, the place the code behind this call.
void init_stack_limit();

// The end of a run, in order: the exit code is recorded; the graphics screen
// is left as it stands and console input and output are closed; every
// handler installed at start-up is removed; the report is written after a
// run-time error; the process exits.

// The report goes to standard output unless a program whose standard
// output is its picture sends it elsewhere.
void set_report_descriptor(int fd);

// Leaves the graphics screen standing (the picture flushed, the cursor below
// it). Installed by the graphics interface while it is open.
void set_leave_graphics_hook(void (*hook)());

// Closes console input and output. Returns true when it acted on a pending
// Ctrl-Break, which turns the exit code into 255 and drops any report.
void set_close_console_hook(bool (*hook)());

// Removes one handler installed at start-up. Removers run newest first.
void add_handler_remover(void (*remover)());

// An abnormal end (SIGSEGV, SIGBUS, SIGABRT and the other signals whose
// default action ends the process; std::terminate, which an allocation
// failure reaches as an uncaught std::bad_alloc; a sanitizer's report in a
// build that has one) runs none of the steps above. The hook runs first,
// from a signal handler: it must be async-signal-safe. The end then goes on
// as it would have without it, so the process still dies of the same
// signal. The first call installs the handlers, with a remover of its own.
void set_abnormal_end_hook(void (*hook)());
