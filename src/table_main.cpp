// crlocus-table F_LOW F_HIGH: the response table as text, for scripts and for
// people who want the numbers rather than the picture.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/extended.h"
#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "response_table.h"

namespace {

void print_decimal(Real48 value) {
    std::printf("%.15Lg", static_cast<long double>(real48_to_extended(value)));
}

void print_bytes(Real48 value) {
    for (int i = 0; i < 6; ++i) std::printf(i == 0 ? "%02X" : " %02X", value.bytes[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: crlocus-table F_LOW F_HIGH\n", stderr);
        return 2;
    }
    setup_floating_point();
    init_stack_limit();

    // Read as if typed on one line, so the numbers mean what they mean at the
    // program's prompt; each is stored before the next is read.
    const std::string line = std::string(argv[1]) + ' ' + argv[2] + "\r\n";
    TextSource source(line);
    int pending_error = 0;
    f_low = extended_to_real48(read_number(source, pending_error));
    f_high = extended_to_real48(read_number(source, pending_error));
    if (pending_error != 0) run_error(pending_error);

    // The report of a failure in the computation comes straight to the
    // descriptor: what was printed before it must be out first.
    std::fputs("k\tfrequency\tre\tim\tfrequency_bytes\tre_bytes\tim_bytes\n", stdout);
    std::fflush(stdout);
    compute_response();

    for (std::int16_t k = 1; k <= POINT_COUNT; ++k) {
        const Real48 frequency = sample_frequency(k);
        const ResponsePoint& point = response_table[k - 1];
        std::printf("%d\t", k);
        print_decimal(frequency);
        std::putchar('\t');
        print_decimal(point.re);
        std::putchar('\t');
        print_decimal(point.im);
        std::putchar('\t');
        print_bytes(frequency);
        std::putchar('\t');
        print_bytes(point.re);
        std::putchar('\t');
        print_bytes(point.im);
        std::putchar('\n');
    }
    // The end of the run leaves through _exit, which flushes nothing.
    std::fflush(stdout);
    halt(0);
}
