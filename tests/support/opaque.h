// A value the optimiser cannot see through, so that an operation on it is
// done when the program runs, with whatever it raises then.
#pragma once

template <typename T>
T opaque(T value) {
    asm volatile("" : "+m"(value));
    return value;
}
