// The response table and Real48, the 6-byte format of every stored real.
#pragma once

#include <cstdint>

#include "platform/extended.h"

// Byte 0: exponent, bias 129 (0 is the value 0); bytes 1-5: 39-bit fraction
// below a hidden 1, low byte first; bit 7 of byte 5: sign.
struct Real48 {
    std::uint8_t bytes[6];
};

struct ResponsePoint {
    Real48 re;
    Real48 im;
};

inline constexpr std::int16_t POINT_COUNT = 500;

extern Real48 f_low;
extern Real48 f_high;

// Entry k (1 to POINT_COUNT) is response_table[k - 1].
extern ResponsePoint response_table[POINT_COUNT];

Real48 extended_to_real48(Extended value);
Extended real48_to_extended(Real48 value);

// The frequency entry k (1 to POINT_COUNT) is sampled at: what
// compute_response stores in omega before turning it into an angular frequency.
Real48 sample_frequency(std::int16_t k);

// Called, when set, with k each time entry k has been stored: crlocus-table
// prints the entries a run that fails part-way has already computed.
extern void (*response_entry_stored)(std::int16_t k);

void compute_response();
