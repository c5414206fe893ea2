// A process that takes the terminal as the program does and then ends in one
// of the abnormal ways the program itself must never reach. With "plain" as
// its second argument it ends the same way without the terminal taken, which
// tells the exit status such an end has here (a sanitizer reports some of
// them and exits).
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

volatile int deepest = -1;  // never reached: the stack runs out first

__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest) return 0;
    return recurse(depth + 1) + frame[0];
}

// A page nothing may touch, where no sanitizer check stands in the way.
void segfault() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    *static_cast<volatile int*>(page) = 1;
}

// A mapping of a file with no data behind it.
void bus_error() {
    const int fd = memfd_create("empty", 0);
    if (fd < 0) return;
    auto* page =
        static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) return;
    page[0] = 1;
}

void allocation_failure() {
    std::vector<char> huge(std::size_t{1} << 62);
    std::printf("%p\n", static_cast<void*>(huge.data()));
}

// The kernel's signal when the processor time allowed is used up.
void cpu_limit() {
    const rlimit limit{1, 3};
    setrlimit(RLIMIT_CPU, &limit);
    for (;;) asm volatile("");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string how = argv[1];
    if (argc < 3 || std::strcmp(argv[2], "plain") != 0) {
        if (!terminal_open().empty()) return 3;
    }
    if (how == "segv") segfault();
    if (how == "stack") std::printf("%d\n", recurse(0));
    if (how == "bus") bus_error();
    if (how == "abort") std::abort();
    if (how == "terminate") throw std::runtime_error("nobody catches this");
    if (how == "alloc") allocation_failure();
    if (how == "ill") __builtin_trap();
    if (how == "usr1") kill(getpid(), SIGUSR1);
    if (how == "cpu") cpu_limit();
    return 4;
}
