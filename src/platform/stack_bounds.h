// Where the main thread's stack ends: the host's part of the stack check.
#pragma once

#include <cstdint>

// The lowest address the stack may grow down to; 0 where nothing bounds it.
std::uintptr_t lowest_stack_address();
