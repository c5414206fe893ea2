#include "platform/stack_bounds.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstring>

namespace {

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

std::uintptr_t lowest_stack_address() {
    // The stack may grow from the top of its mapping down by RLIMIT_STACK,
    // in whole pages.
    rlimit limit{};
    const std::uintptr_t top = stack_top();
    const std::uintptr_t page = getauxval(AT_PAGESZ);
    if (top != 0 && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < top)
        return (top - limit.rlim_cur + page - 1) & ~(page - 1);
    // Without a limit only the mapping below bounds it, which the C library
    // finds in /proc/self/maps.
    pthread_attr_t attributes;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &lowest, &size);
        pthread_attr_destroy(&attributes);
    }
    return reinterpret_cast<std::uintptr_t>(lowest);
}
