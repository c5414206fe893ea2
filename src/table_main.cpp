// crlocus-table F_LOW F_HIGH: the response table as text, for scripts and for
// people who want the numbers rather than the picture; with --png or --svg,
// the picture as a file.
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command_line.h"
#include "platform/displays/all_displays.h"
#include "platform/extended.h"
#include "platform/graph.h"
#include "platform/number_reader.h"
#include "platform/runtime_error.h"
#include "platform/write_all.h"
#include "plot_frame.h"
#include "point_plot.h"
#include "response_table.h"

namespace {

void print_decimal(Real48 value) {
    std::printf("%.15Lg", static_cast<long double>(real48_to_extended(value)));
}

void print_bytes(Real48 value) {
    for (int i = 0; i < 6; ++i) std::printf(i == 0 ? "%02X" : " %02X", value.bytes[i]);
}

// The errno of the first write to standard output that failed, 0 while
// every one went through.
int output_error = 0;

void note_output_failure() {
    if (output_error == 0 && std::ferror(stdout)) output_error = errno != 0 ? errno : EIO;
}

// Each line as soon as its entry is stored: a range that fails part-way
// still shows every entry before the failure. A table that cannot be
// written ends at once.
void print_entry(std::int16_t k) {
    const ResponsePoint& point = response_table[k - 1];
    const Real48 values[] = {sample_frequency(k), point.re, point.im};
    std::printf("%d", k);
    for (const Real48& value : values) {
        std::putchar('\t');
        print_decimal(value);
    }
    for (const Real48& value : values) {
        std::putchar('\t');
        print_bytes(value);
    }
    std::putchar('\n');
    note_output_failure();
    if (output_error != 0) halt(EX_IOERR);
}

// Standard output is this program's console. The report of a failure and the
// end of the run go straight to the descriptor through _exit, so what was
// printed must be out first. Output that did not all go out is a failure of
// its own, whatever else ended the run: its cause is reported on standard
// error and the exit code says so.
bool close_output() {
    std::fflush(stdout);
    note_output_failure();
    if (output_error != 0) {
        std::fprintf(stderr, "crlocus-table: write error: %s\n", std::strerror(output_error));
        _exit(EX_IOERR);
    }
    return false;
}

// Nothing else goes to standard output, so the file goes past stdio's
// buffer.
void write_to_output(const std::string& file) {
    if (output_error == 0) output_error = write_all(STDOUT_FILENO, file.data(), file.size());
}

// The picture the program draws for the range, drawn the same way, which
// the screen holds when the run ends: all of it, or as far as a run that
// fails got.
[[noreturn]] void write_picture(PictureFormat format) {
    const std::unique_ptr<Display> file = make_picture_file_display(format, write_to_output);
    graph_use_display(file.get());
    init_plot_frame();
    compute_response();
    plot_response();
    halt(0);
}

const char USAGE[] = "usage: crlocus-table [--png | --svg] F_LOW F_HIGH\n";
const char HELP[] =
    "usage: crlocus-table [--png | --svg] F_LOW F_HIGH\n"
    "Prints the 500 entries of the response table for the range F_LOW to F_HIGH\n"
    "hertz, tab-separated: k, frequency, re, im and the six bytes of each of\n"
    "the three as stored. With --png or --svg it writes the program's picture\n"
    "of the range instead, as a PNG or an SVG file. See crlocus-table(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answered_help_or_version(argc, argv, "crlocus-table", HELP)) {
        close_output();
        return 0;
    }
    const bool png = argc > 1 && std::strcmp(argv[1], "--png") == 0;
    const bool svg = argc > 1 && std::strcmp(argv[1], "--svg") == 0;
    if (png || svg) {
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Standard output is the picture: every report goes apart.
    if (png || svg) set_report_descriptor(STDERR_FILENO);
    setup_floating_point();
    init_stack_limit();
    set_close_console_hook(close_output);

    // Read as if typed on one line, so the numbers mean what they mean at the
    // program's prompt; each is stored before the next is read.
    const std::string line = std::string(argv[1]) + ' ' + argv[2] + "\r\n";
    TextSource source(line);
    int pending_error = 0;
    f_low = extended_to_real48(read_number(source, pending_error));
    f_high = extended_to_real48(read_number(source, pending_error));
    if (pending_error != 0) run_error(pending_error);

    if (png || svg) write_picture(png ? PictureFormat::PNG : PictureFormat::SVG);
    std::fputs("k\tfrequency\tre\tim\tfrequency_bytes\tre_bytes\tim_bytes\n", stdout);
    response_entry_stored = print_entry;
    compute_response();
    halt(0);
}
