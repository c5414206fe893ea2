// The Real48 conversions against the exact model: a load is exact, a store
// rounds to nearest with ties away from zero and flushes below 2^-128, and a
// stored value loads and stores back to the same bytes.
#include <optional>

#include "fuzz_support.h"
#include "response_table.h"
#include "support/exact_reference.h"

namespace {

mpq_class value_of(Extended x) {
    return exact::value_of(exact::ExtendedBits{extended_sign_exponent(x), extended_significand(x)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_as_the_program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);

    const Real48 stored = input.take<Real48>();
    const Extended loaded = real48_to_extended(stored);
    FUZZ_CHECK(value_of(loaded) == exact::value_of(bytes_of(stored)));
    const Real48 again = extended_to_real48(loaded);
    if (stored.bytes[0] != 0) {
        FUZZ_CHECK(std::memcmp(again.bytes, stored.bytes, 6) == 0);
    } else {
        FUZZ_CHECK(bytes_of(again) == exact::Real48Bytes{});
    }

    // Any finite, normal or denormal extended value the arithmetic can make
    // (unnormals and pseudo-denormals it never makes); one too large for
    // Real48 ends the run, which is not followed here.
    const auto sign_exponent = input.take<std::uint16_t>();
    const auto significand = input.take<std::uint64_t>();
    const int biased = sign_exponent & 0x7FFF;
    const bool integer_bit = significand >> 63;
    if (biased == 0x7FFF || (biased != 0 && !integer_bit) || (biased == 0 && integer_bit)) return 0;
    const Extended value = extended_from_bits(sign_exponent, significand);
    const std::optional<exact::Real48Bytes> expected = exact::real48_of(value_of(value));
    if (!expected) return 0;
    FUZZ_CHECK(bytes_of(extended_to_real48(value)) == *expected);
    return 0;
}
