/*
 * Builds the command that starts a program under test, as an argument list or as one quoted shell
 * line. When the build names an emulator, its words go in front if the program is built for the
 * same machine as the running test. The other two functions derive their answers from
 * program_command, so they follow the same decision.
 */
#include "support/program_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#ifdef CRLOCUS_TEST_EMULATOR
namespace {

// The machine an ELF file is built for (e_machine), or 0.
std::uint16_t elf_machine(const char* path) {
    unsigned char header[20] = {};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, header, sizeof header);
    close(fd);
    // The magic is written as two literals because the E would otherwise be read as another hex
    // digit of the escape.
    if (n != sizeof header || std::memcmp(header,
                                          "\x7f"
                                          "ELF",
                                          4) != 0)
        return 0;
    std::uint16_t machine;
    std::memcpy(&machine, header + 18, sizeof machine);
    return machine;
}

}  // namespace
#endif

std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& args) {
    std::vector<std::string> command;
#ifdef CRLOCUS_TEST_EMULATOR
    // The emulator reports the emulated program as /proc/self/exe.
    const std::uint16_t own = elf_machine("/proc/self/exe");
    // Without the check for 0, two unreadable files would count as the same machine.
    if (own != 0 && elf_machine(program.c_str()) == own) {
        std::istringstream words(CRLOCUS_TEST_EMULATOR);
        for (std::string word; words >> word;) command.push_back(word);
    }
#endif
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::string program_shell_command(const std::string& program) {
    std::string line;
    for (const std::string& word : program_command(program)) {
        if (!line.empty()) line += ' ';
        line += '\'';
        // A quote inside a word closes the quoting, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

bool starts_under_emulator(const std::string& program) {
    // Without arguments the command is the program alone, so anything longer has an emulator in
    // front.
    return program_command(program).size() > 1;
}
