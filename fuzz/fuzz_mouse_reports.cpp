// Mouse reports: any bytes give an answer; a whole report names a cell from
// 1 on, every byte of it before the last leaves it partial, and nothing is
// partial for longer than the longest report.
#include <string_view>

#include "fuzz_support.h"
#include "platform/mouse_reports.h"

namespace {

// CSI < and three numbers of five digits with their separators and final.
constexpr std::size_t LONGEST_REPORT = 3 + 3 * 5 + 2 + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MouseReport report;
    const MouseMatch match = match_mouse_report(bytes, report);
    if (match == MouseMatch::PARTIAL) FUZZ_CHECK(size < LONGEST_REPORT);
    if (match == MouseMatch::COMPLETE) {
        FUZZ_CHECK(report.column >= 1 && report.row >= 1);
        for (std::size_t n = 1; n < size; ++n) {
            MouseReport begun;
            FUZZ_CHECK(match_mouse_report(bytes.substr(0, n), begun) == MouseMatch::PARTIAL);
        }
    }
    return 0;
}
