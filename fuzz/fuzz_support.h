// What every fuzz target shares: floating point set up as the program sets
// it, traps on, and any end of a run turned into an abort, so that libFuzzer
// reports it and keeps the input that caused it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/extended.h"
#include "platform/runtime_error.h"

inline void abort_instead_of_ending() {
    std::abort();
}

// Called from LLVMFuzzerInitialize, once, as the program's start-up does.
inline void set_up_as_the_program() {
    init_stack_limit();
    setup_floating_point();
    set_leave_graphics_hook(abort_instead_of_ending);
}

// Reads the input from the front, a fixed-size value at a time; zeros once
// it is used up.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(sizeof value, size_);
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    const std::uint8_t* rest() const { return data_; }
    std::size_t rest_size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
