// The crlocus-table command, run as a program of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "response_table.h"
#include "support/exact_reference.h"
#include "support/program_command.h"
#include "support/real48_bytes.h"
#include "support/runtime_child.h"

namespace {

struct TableRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Where the command's standard output goes: a pipe the test reads, or one of
// the places a write fails.
enum class Output { READ, FULL_DISK, CLOSED, READER_GONE };

TableRun run_table(const std::vector<std::string>& arguments, Output output = Output::READ) {
    std::vector<std::string> command = program_command(CRLOCUS_TABLE_BINARY, arguments);
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
    // Closed before the child starts, so that no write can find a reader.
    if (output != Output::READ) close(out_pipe[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        if (output == Output::FULL_DISK) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0) _exit(126);
            dup2(full, STDOUT_FILENO);
            close(full);
        } else if (output == Output::CLOSED) {
            close(STDOUT_FILENO);
        } else {
            dup2(out_pipe[1], STDOUT_FILENO);
        }
        // Inherited through exec: the write that finds no reader fails
        // instead of ending the process.
        if (output == Output::READER_GONE) signal(SIGPIPE, SIG_IGN);
        dup2(err_pipe[1], STDERR_FILENO);
        if (output == Output::READ) close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        std::vector<char*> argv;
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    TableRun run;
    pollfd fds[2] = {{output == Output::READ ? out_pipe[0] : -1, POLLIN, 0},
                     {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_count = output == Output::READ ? 2 : 1;
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

const std::string HEADER = "k\tfrequency\tre\tim\tfrequency_bytes\tre_bytes\tim_bytes";

TEST(TableCommand, PrintsTheHeaderAndOneLinePerEntry) {
    const TableRun run = run_table({"0", "500"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(lines[0], HEADER);
    EXPECT_EQ(lines[1],
              "1\t1\t3.94768591203687e-05\t0.00628293726675366\t81 00 00 00 00 00\t"
              "72 61 68 F4 93 25\t79 B1 0A 19 E1 4D");
    EXPECT_EQ(lines[159],
              "159\t159\t0.499512994977977\t0.499999762826064\t88 00 00 00 00 1F\t"
              "7F B7 D2 2A C0 7F\t7F B1 0A F8 FF 7F");
    EXPECT_EQ(lines[500],
              "500\t500\t0.908000331649419\t0.289025482222314\t89 00 00 00 00 7A\t"
              "80 31 B1 B5 72 68\t7F B6 E3 25 FB 13");
    for (int k = 1; k <= 500; ++k) {
        const std::vector<std::string> fields = fields_of(lines[k]);
        ASSERT_EQ(fields.size(), 7u) << lines[k];
        EXPECT_EQ(fields[0], std::to_string(k));
        EXPECT_EQ(fields[1], std::to_string(k));
    }
}

struct EntryCase {
    std::vector<std::string> arguments;
    int k;
    const char* line;  // the fields that the decimals fill: k to im
};

TEST(TableCommand, EqualReversedAndEmptyRanges) {
    const EntryCase cases[] = {
        {{"100", "100"}, 1, "1\t100\t0.283043199674921\t0.450477243368368"},
        {{"100", "100"}, 500, "500\t100\t0.283043199674921\t0.450477243368368"},
        {{"-500", "0"}, 1, "1\t-499\t0.907665307283423\t-0.289497836326518"},
        {{"-500", "0"}, 500, "500\t0\t0\t0"},
        {{"1e30", "1"}, 500, "500\t0\t0\t0"},
        // Both numbers come from one typed line: a third is discarded.
        {{"0", "500 20"}, 500, "500\t500\t0.908000331649419\t0.289025482222314"},
    };
    for (const EntryCase& c : cases) {
        const TableRun run = run_table(c.arguments);
        ASSERT_EQ(run.exit_code, 0) << c.arguments[0] << " " << c.arguments[1];
        const std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 501u);
        EXPECT_EQ(lines[static_cast<std::size_t>(c.k)].rfind(std::string(c.line) + "\t", 0), 0u)
            << lines[static_cast<std::size_t>(c.k)];
    }
}

// The decimal of a Real48 from its bytes alone: the value is a 40-bit
// integer scaled by a power of two, which a long double holds exactly.
std::string decimal(const exact::Real48Bytes& r) {
    if (r[0] == 0) return "0";
    std::uint64_t significand = std::uint64_t{1} << 39 | (std::uint64_t{r[5]} & 0x7F) << 32;
    for (int i = 4; i >= 1; --i) significand |= std::uint64_t{r[i]} << (8 * (i - 1));
    long double value = std::ldexp(static_cast<long double>(significand), r[0] - 129 - 39);
    if (r[5] & 0x80) value = -value;
    char text[40];
    std::snprintf(text, sizeof text, "%.15Lg", value);
    return text;
}

// The lines the command should print for a range, entry by entry, from the
// exact model alone; they stop before the first entry that cannot be stored.
std::vector<std::string> expected_lines(const std::string& low, const std::string& high) {
    exact::Real48Bytes bounds[2];
    const std::string* tokens[2] = {&low, &high};
    for (int i = 0; i < 2; ++i) {
        const std::optional<exact::ExtendedBits> bits = exact::number_value(*tokens[i]);
        if (!bits) ADD_FAILURE() << *tokens[i];
        const std::optional<exact::Real48Bytes> stored = exact::real48_of(exact::value_of(*bits));
        if (!stored) ADD_FAILURE() << *tokens[i];
        bounds[i] = *stored;
    }
    std::vector<std::string> lines;
    int k = 0;
    for (const exact::Entry& e : exact::response_entries(bounds[0], bounds[1])) {
        if (e.too_large) break;
        lines.push_back(std::to_string(++k) + "\t" + decimal(e.frequency) + "\t" + decimal(e.re) +
                        "\t" + decimal(e.im) + "\t" + hex(e.frequency.data()) + "\t" +
                        hex(e.re.data()) + "\t" + hex(e.im.data()));
    }
    return lines;
}

// Every line of ranges that reach the edges of the format: tiny, huge and
// reversed, one failing at entry 136.
TEST(TableCommand, PrintsTheExactTable) {
    const std::vector<std::string> ranges[] = {
        {"-1.5e-20", "3.25e7"}, {"2.5e37", "-2.0e37"}, {"1e-37", "1e-36"}, {"0", "1e38"}};
    for (const std::vector<std::string>& range : ranges) {
        const std::string name = range[0] + " " + range[1];
        const TableRun run = run_table(range);
        const std::vector<std::string> expected = expected_lines(range[0], range[1]);
        const std::vector<std::string> lines = lines_of(run.out);
        ASSERT_GE(lines.size(), expected.size() + 1) << name;
        EXPECT_EQ(lines[0], HEADER);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(lines[i + 1], expected[i]) << name;
        }
        if (expected.size() == POINT_COUNT) {
            EXPECT_EQ(run.exit_code, 0) << name;
            EXPECT_EQ(lines.size(), expected.size() + 1) << name;
        } else {
            EXPECT_EQ(run.exit_code, 205) << name;
            ASSERT_EQ(lines.size(), expected.size() + 2) << name;
            EXPECT_TRUE(is_report(lines.back() + "\n", 205)) << lines.back();
        }
    }
}

TEST(TableCommand, HelpAndVersionGoToStandardOutput) {
    const TableRun help = run_table({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: crlocus-table [--png | --svg] F_LOW F_HIGH\n", 0), 0u)
        << help.out;
    const TableRun version = run_table({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "crlocus-table " CRLOCUS_VERSION "\n");
}

TEST(TableCommand, AnyOtherNumberOfArgumentsIsAUsageError) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"1"},
                                                      {"1", "2", "3"},
                                                      {"--help", "--version", "1"},
                                                      {"--svg", "1", "2", "3"},
                                                      {"--png", "--svg", "1", "2"},
                                                      {"--png", "0"},
                                                      {"--svg", "1e4000"},
                                                      {"--jpeg", "1", "2"}}) {
        const TableRun run = run_table(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "usage: crlocus-table [--png | --svg] F_LOW F_HIGH\n");
    }
}

struct FailureCase {
    std::vector<std::string> arguments;
    int error;
    int lines;  // printed before the failure: the header, then the entries
};

TEST(TableCommand, ErrorsEndItAsTheyEndTheProgram) {
    const FailureCase cases[] = {
        {{"abc", "1"}, 106, 0},        {{"10", "12x"}, 106, 0},
        {{"10,5", "20"}, 106, 0},      {{"10", "1e"}, 106, 0},
        {{"10", "1e4940"}, 106, 0},    {{"10", "1e-4999"}, 106, 0},
        {{"10", ""}, 106, 0},          {{"1.8e38", "10"}, 205, 0},
        {{"10", "1.8e38"}, 205, 0},    {{"10", "1e4000"}, 205, 0},
        {{"0", "1e38"}, 205, 1 + 135}, {{"2.7078810371228416e37", "2.7078810371228416e37"}, 205, 1},
    };
    for (const FailureCase& c : cases) {
        const std::string name = c.arguments[0] + " " + c.arguments[1];
        const TableRun first = run_table(c.arguments);
        EXPECT_EQ(first.exit_code, c.error) << name;
        EXPECT_EQ(first.err, "") << name;
        std::size_t report_start = 0;
        for (int line = 0; line < c.lines; ++line) {
            report_start = first.out.find('\n', report_start);
            ASSERT_NE(report_start, std::string::npos) << name << ": " << first.out;
            ++report_start;
        }
        if (c.lines > 0) {
            EXPECT_EQ(first.out.rfind(HEADER + "\n", 0), 0u) << name;
        }
        const std::string report = first.out.substr(report_start);
        EXPECT_TRUE(is_report(report, c.error)) << name << ": " << first.out;
        EXPECT_EQ(run_table(c.arguments).out, first.out) << name << ": the same place on every run";
    }
}

TEST(TableCommand, EachCheckNamesItsOwnPlace) {
    const std::string malformed_first = run_table({"abc", "1"}).out;
    const std::string malformed_second = run_table({"10", "12x"}).out;
    const std::string too_large_first = run_table({"1.8e38", "10"}).out;
    const std::string too_large_second = run_table({"10", "1.8e38"}).out;
    EXPECT_EQ(malformed_first, malformed_second) << "one status check for both numbers";
    EXPECT_NE(too_large_first, too_large_second) << "each number is stored on its own";
    EXPECT_NE(malformed_first.substr(17), too_large_first.substr(17));
}

// With standard output the picture, the reports go to standard error,
// whenever they come: before the picture (a number that cannot be read or
// stored, nothing written) or after it.
TEST(TableCommand, ThePictureKeepsEveryReportApart) {
    for (const char* format : {"--png", "--svg"}) {
        for (const FailureCase& c :
             {FailureCase{{"0", "1e4000"}, 205, 0}, FailureCase{{"x", "1"}, 106, 0},
              FailureCase{{"NaN", "1"}, 106, 0}, FailureCase{{"", "1"}, 106, 0},
              FailureCase{{"2e$G", "1"}, 106, 0}, FailureCase{{"1", "x"}, 106, 0},
              FailureCase{{"0", "1e38"}, 205, 1}}) {
            const std::string name =
                std::string(format) + " " + c.arguments[0] + " " + c.arguments[1];
            const TableRun run = run_table({format, c.arguments[0], c.arguments[1]});
            EXPECT_EQ(run.exit_code, c.error) << name;
            EXPECT_TRUE(is_report(run.err, c.error)) << name << ": " << run.err;
            // A picture only for the range whose numbers were stored.
            EXPECT_EQ(run.out.empty(), c.lines == 0) << name;
            const std::string table_report = run_table(c.arguments).out;
            EXPECT_EQ(run.err, table_report.substr(table_report.rfind("Runtime error"))) << name;
        }
    }
}

// Output that does not all go out is never a success: the cause on standard
// error and an exit code of its own, whatever else the run would have ended
// with.
TEST(TableCommand, AFailedWriteIsReportedWithItsCause) {
    struct WriteCase {
        std::vector<std::string> arguments;
        Output output;
        int error;
    };
    const WriteCase cases[] = {
        {{"0", "500"}, Output::FULL_DISK, ENOSPC},
        {{"0", "500"}, Output::CLOSED, EBADF},
        {{"0", "500"}, Output::READER_GONE, EPIPE},
        {{"0", "1e38"}, Output::FULL_DISK, ENOSPC},
        {{"--png", "0", "500"}, Output::FULL_DISK, ENOSPC},
        {{"--svg", "0", "500"}, Output::READER_GONE, EPIPE},
        {{"--png", "0", "1e38"}, Output::CLOSED, EBADF},
        {{"--help"}, Output::FULL_DISK, ENOSPC},
    };
    for (const WriteCase& c : cases) {
        std::string name;
        for (const std::string& a : c.arguments) name += a + " ";
        name += std::to_string(static_cast<int>(c.output));
        // An emulator needs descriptors of its own, and may take the closed one.
        if (c.output == Output::CLOSED && starts_under_emulator(CRLOCUS_TABLE_BINARY)) continue;
        const TableRun run = run_table(c.arguments, c.output);
        EXPECT_EQ(run.exit_code, 74) << name;
        EXPECT_EQ(run.err,
                  std::string("crlocus-table: write error: ") + std::strerror(c.error) + "\n")
            << name;
    }
}

TEST(TableCommand, TheSampleJustBelowTheThresholdCompletes) {
    const TableRun run = run_table({"2.707881037118973e37", "2.707881037118973e37"});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(fields_of(lines[500])[4], "FD 4D 6E 83 F9 22");
}

}  // namespace
