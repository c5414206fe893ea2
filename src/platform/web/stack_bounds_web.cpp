// WebAssembly's stack is a region of the module's memory of a size fixed
// when it is linked; Emscripten tells where it ends.
#include <emscripten/stack.h>

#include "platform/stack_bounds.h"

std::uintptr_t lowest_stack_address() {
    return emscripten_stack_get_end();
}
