// Nests calls until the stack check ends the run: in WebAssembly the check
// must come before the engine's own limit on nested calls.
#include "platform/runtime_error.h"

namespace {

volatile int sink;

int nest(int depth) {
    char locals[256];
    check_stack(sizeof locals);
    locals[depth % 256] = static_cast<char>(depth);
    sink = locals[(depth * 7) % 256];
    return nest(depth + 1) + 1;
}

}  // namespace

int main() {
    init_stack_limit();
    return nest(0);
}
