// Real48 values as their six bytes in hex, "81 00 00 00 00 80", lowest
// byte first as they lie in memory: how the tests write and compare them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "response_table.h"

inline std::string hex(const std::uint8_t* bytes) {
    std::string text;
    char pair[4];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += pair;
    }
    return text;
}

inline std::string hex(const Real48& r) {
    return hex(r.bytes);
}

inline Real48 from_hex(const char* text) {
    Real48 r{};
    unsigned b[6];
    if (std::sscanf(text, "%x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        ADD_FAILURE() << "bad bytes " << text;
    }
    for (int i = 0; i < 6; ++i) r.bytes[i] = static_cast<std::uint8_t>(b[i]);
    return r;
}
