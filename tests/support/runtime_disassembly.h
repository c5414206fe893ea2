// The running test program's own machine code as objdump shows it, to check
// the places that reports name against the instructions there.
#pragma once

#include <string>

// The offset from the image start of the instruction just behind the first
// call of `callee` (the start of a demangled name: "check_index(") in `function` (an extern "C"
// function at run-time address `function_address`); -1 when there is none.
long long offset_after_call(const char* function, const void* function_address, const char* callee);

// The instruction at `offset` from the image start inside `function`, as
// objdump writes it ("fdivrp %st,%st(1)"); empty when none starts there.
std::string instruction_at(const char* function, const void* function_address, long long offset);

// The size in bytes of the function whose (mangled) symbol is `symbol`, from
// the test program's symbol table; -1 when there is none.
long long symbol_size(const char* symbol);

// True when the code at `offset` from the image start lies right behind a
// direct call of `callee`: a report naming it names the place behind that call.
bool follows_call_of(long long offset, const void* callee);
