// The x87 and SSE units' set-up, the trap handler and the extended format's
// bits, where Extended is the x87 unit's long double.
#include <signal.h>
#include <ucontext.h>

#include <cmath>
#include <cstring>

#include "platform/extended.h"
#include "platform/runtime_error.h"

namespace {

// Exception bits, the same in the x87 status and control words and in the
// low six bits of MXCSR (flags) and bits 7 to 12 of MXCSR (masks).
constexpr std::uint16_t EXC_INVALID = 0x01;
constexpr std::uint16_t EXC_DENORMAL = 0x02;
constexpr std::uint16_t EXC_ZERO_DIVIDE = 0x04;
constexpr std::uint16_t EXC_OVERFLOW = 0x08;
constexpr std::uint16_t EXC_UNDERFLOW = 0x10;
constexpr std::uint16_t EXC_INEXACT = 0x20;
constexpr std::uint16_t EXC_ALL = 0x3F;
constexpr std::uint16_t EXC_TRAPPED = EXC_INVALID | EXC_ZERO_DIVIDE | EXC_OVERFLOW;

// Precision control 11 (64-bit significand), rounding control 00 (nearest
// even); bit 6 is reserved and reads as 1.
constexpr std::uint16_t X87_CONTROL = 0x0300 | 0x0040 | EXC_DENORMAL | EXC_UNDERFLOW | EXC_INEXACT;

constexpr int MXCSR_MASK_SHIFT = 7;
// Rounding to nearest, no flush-to-zero, no denormals-are-zero.
constexpr std::uint32_t MXCSR_CONTROL = std::uint32_t{EXC_DENORMAL | EXC_UNDERFLOW | EXC_INEXACT}
                                        << MXCSR_MASK_SHIFT;

// Hardware exception vectors as the kernel reports them in REG_TRAPNO; the
// rest of the floating-point traps come from SSE.
constexpr greg_t TRAP_DIVIDE_ERROR = 0;
constexpr greg_t TRAP_X87 = 16;

std::uint16_t read_x87_control() {
    std::uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    return control;
}

void write_x87_control(std::uint16_t control) {
    asm volatile("fldcw %0" : : "m"(control) : "memory");
}

std::uint16_t read_x87_status() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=am"(status) : : "memory");
    return status;
}

void clear_x87_flags() {
    asm volatile("fnclex" : : : "memory");
}

std::uint32_t read_mxcsr() {
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
    return mxcsr;
}

void write_mxcsr(std::uint32_t mxcsr) {
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

// Several exceptions of one operation are reported by the most serious.
int error_for(unsigned raised) {
    if (raised & EXC_INVALID) return ERROR_INVALID_OPERATION;
    if (raised & EXC_ZERO_DIVIDE) return ERROR_DIVISION_BY_ZERO;
    return ERROR_FLOAT_OVERFLOW;
}

struct sigaction previous_action;

// Never returns on a trap: returning would execute the trapping instruction
// again.
void on_floating_point_trap(int, siginfo_t* info, void* context) {
    // Sent by a process, not raised by an instruction: nothing failed here.
    if (info->si_code <= 0) return;
    const mcontext_t& mc = static_cast<const ucontext_t*>(context)->uc_mcontext;
    const auto instruction = static_cast<std::uintptr_t>(mc.gregs[REG_RIP]);
    switch (mc.gregs[REG_TRAPNO]) {
        case TRAP_X87:
            // x87 exceptions are delivered at the next x87 instruction; the
            // unit remembers the address of the one that raised them.
            run_error_at(error_for(mc.fpregs->swd & ~mc.fpregs->cwd & EXC_TRAPPED), mc.fpregs->rip);
        case TRAP_DIVIDE_ERROR:
            // An integer division by zero, or one whose quotient does not fit.
            run_error_at(ERROR_DIVISION_BY_ZERO, instruction);
        default:
            run_error_at(
                error_for(mc.fpregs->mxcsr & ~(mc.fpregs->mxcsr >> MXCSR_MASK_SHIFT) & EXC_TRAPPED),
                instruction);
    }
}

void remove_trap_handler() {
    sigaction(SIGFPE, &previous_action, nullptr);
}

}  // namespace

void setup_floating_point() {
    struct sigaction action {};
    action.sa_sigaction = on_floating_point_trap;
    // A trap while the run is ending must reach the handler again, which then
    // just exits.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous_action);
    add_handler_remover(remove_trap_handler);

    // Flags left from before would trap at the first x87 instruction.
    clear_x87_flags();
    write_x87_control(X87_CONTROL);
    write_mxcsr(MXCSR_CONTROL);
}

Extended extended_from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    Extended value = 0;
    std::memcpy(&value, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof significand, &sign_exponent,
                sizeof sign_exponent);
    return value;
}

std::uint16_t extended_sign_exponent(Extended value) {
    std::uint16_t sign_exponent;
    std::memcpy(&sign_exponent,
                reinterpret_cast<const unsigned char*>(&value) + sizeof(std::uint64_t),
                sizeof sign_exponent);
    return sign_exponent;
}

std::uint64_t extended_significand(Extended value) {
    std::uint64_t significand;
    std::memcpy(&significand, &value, sizeof significand);
    return significand;
}

TrapsHeld::TrapsHeld() : saved_{read_x87_control(), read_mxcsr()} {
    clear_x87_flags();
    write_x87_control(static_cast<std::uint16_t>(saved_[0] | EXC_TRAPPED));
    write_mxcsr((saved_[1] & ~std::uint32_t{EXC_ALL}) |
                (std::uint32_t{EXC_TRAPPED} << MXCSR_MASK_SHIFT));
}

TrapsHeld::~TrapsHeld() {
    if (!released_) release();
}

TrapsHeld::Raised TrapsHeld::release() {
    const unsigned raised = (read_x87_status() | read_mxcsr()) & EXC_ALL;
    // A flag still set when the traps come back would trap at the next x87
    // instruction.
    clear_x87_flags();
    write_mxcsr(saved_[1] & ~std::uint32_t{EXC_ALL});
    write_x87_control(static_cast<std::uint16_t>(saved_[0]));
    released_ = true;
    return Raised{(raised & EXC_INVALID) != 0, (raised & EXC_ZERO_DIVIDE) != 0,
                  (raised & EXC_OVERFLOW) != 0};
}

__attribute__((noinline)) std::int32_t round_to_int32(Extended value) {
    // frndint rounds under the control word's rounding, to nearest even; an
    // inexact result is masked and so raises nothing.
    Extended rounded;
    asm("frndint" : "=t"(rounded) : "0"(value));
    // Quiet comparisons: a NaN fails the range check here instead of trapping
    // inside this function.
    if (!(std::isgreaterequal(rounded, -2147483648.0L) &&
          std::islessequal(rounded, 2147483647.0L))) {
        run_error_at(ERROR_INVALID_OPERATION, CALLER_PLACE);
    }
    return static_cast<std::int32_t>(rounded);
}
