/*
 * Runs objdump and nm on the test's own executable and turns their listings into offsets from
 * image_start(), the same base that reported places use. offset_after_call and instruction_at both
 * search the list that disassemble builds afresh on each call. follows_call_of needs no tool: it
 * decodes the machine code in memory just before a place.
 */
#include "support/runtime_disassembly.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "support/runtime_child.h"

namespace {

// offset + length is where the next instruction starts, which for a call is its return address.
struct Instruction {
    long long offset;  // from the image start
    long long length;  // in bytes
    std::string text;
};

// Gives an empty list when the link cannot be read, the pipe cannot be opened or the function is
// not listed. -C makes objdump print demangled names, so function must be spelled that way.
std::vector<Instruction> disassemble(const char* function, const void* function_address) {
    char self[4096] = {};
    // readlink adds no terminating null; the zeroed array and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return {};
    const std::string command =
        std::string(CRLOCUS_OBJDUMP " -d -C -w --disassemble=") + function + " '" + self + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};

    // The listing shows link-time addresses, while the image may be loaded elsewhere, so only
    // distances within the function are taken from it. With function_offset 0x1200 and the
    // function listed at 0x401200, an instruction listed at 0x401234 gets 0x1234.
    const long long function_offset =
        static_cast<long long>(reinterpret_cast<std::uintptr_t>(function_address) - image_start());
    const std::string header = std::string(" <") + function + ">:";
    long long function_listed = -1;
    std::vector<Instruction> instructions;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // The header must end the line; its leading address is the base for the lines that follow.
        const std::size_t at_header = text.find(header);
        if (at_header != std::string::npos && at_header + header.size() == text.size()) {
            function_listed = std::stoll(text.substr(0, at_header), nullptr, 16);
            continue;
        }
        // "   1234:\te8 00 00 00 00 \tcall   ..." : address, bytes, instruction.
        const std::size_t colon = text.find(":\t");
        // Without a colon, npos + 2 wraps round to 1, a harmless start for the search; the next
        // test drops the line.
        const std::size_t bytes_end = text.find('\t', colon + 2);
        if (function_listed < 0 || colon == std::string::npos || bytes_end == std::string::npos) {
            continue;
        }
        const long long listed = std::stoll(text.substr(0, colon), nullptr, 16);
        // Bytes one by one (x86-64) or whole instruction words (aarch64).
        std::istringstream groups(text.substr(colon + 2, bytes_end - colon - 2));
        long long length = 0;
        // Two hex digits make a byte: "e8 00 00 00 00" gives 5, the single word "94000000" gives
        // 4.
        for (std::string group; groups >> group;)
            length += static_cast<long long>(group.size() / 2);
        instructions.push_back(
            {function_offset + (listed - function_listed), length, text.substr(bytes_end + 1)});
    }
    return instructions;
}

}  // namespace

// Takes the first matching call in listing order. The target is compared without its closing '>',
// so a parameter list or a suffix such as "@plt" may follow callee, and so may the rest of a
// longer name. Returns -1 when nothing matches.
long long offset_after_call(const char* function, const void* function_address,
                            const char* callee) {
    const std::vector<Instruction> code = disassemble(function, function_address);
    const std::string target = std::string("<") + callee;
    for (const Instruction& instruction : code) {
        // x86-64 calls with call, aarch64 with bl.
        const bool call = instruction.text.rfind("call", 0) == 0 ||
                          instruction.text.rfind("bl\t", 0) == 0 ||
                          instruction.text.rfind("bl ", 0) == 0;
        if (call && instruction.text.find(target) != std::string::npos) {
            return instruction.offset + instruction.length;
        }
    }
    return -1;
}

// An offset inside an instruction matches none; the result is then empty, as it is when the
// disassembly fails.
std::string instruction_at(const char* function, const void* function_address, long long offset) {
    for (const Instruction& instruction : disassemble(function, function_address)) {
        if (instruction.offset == offset) return instruction.text;
    }
    return {};
}

// No demangling is asked of nm here, so symbol is the linker's name. Symbols listed without a size
// have only three fields and are passed over.
long long symbol_size(const char* symbol) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return -1;
    const std::string command = std::string(CRLOCUS_NM " -S --defined-only '") + self + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return -1;
    // "0000000000001234 0000000000000056 T name"
    char address[32], size[32], type[8], name[512];
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        if (std::sscanf(line, "%31s %31s %7s %511s", address, size, type, name) == 4 &&
            std::string(name) == symbol) {
            return std::stoll(size, nullptr, 16);
        }
    }
    return -1;
}

// offset is the place just after the call, so the bytes before it must belong to the image. callee
// is compared with the direct target: a call that goes through a linkage stub does not match.
bool follows_call_of(long long offset, const void* callee) {
    const auto* place = reinterpret_cast<const unsigned char*>(image_start() + offset);
#if defined(__aarch64__)
    // bl: 100101 and a word offset of 26 bits, signed.
    std::uint32_t word;
    std::memcpy(&word, place - 4, sizeof word);
    // The left shift drops the opcode and the arithmetic right shift brings the sign down:
    // 0x97FFFFFF gives -1, a target 4 bytes before the bl.
    const std::int32_t words = static_cast<std::int32_t>(word << 6) >> 6;
    return (word & 0xFC000000) == 0x94000000 && place - 4 + std::int64_t{words} * 4 == callee;
#else
    // E8 is followed by a 32-bit displacement counted from the next instruction, which is place
    // itself. memcpy is used because those bytes need not be aligned.
    std::int32_t displacement;
    std::memcpy(&displacement, place - 4, sizeof displacement);
    return place[-5] == 0xE8 && place + displacement == callee;
#endif
}
