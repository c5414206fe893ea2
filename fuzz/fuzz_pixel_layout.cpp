// The picture layout for any sizes a terminal can report: no overflow (the
// sanitizers watch), the smallest step that fits, a picture that fits the
// cells given to it and the text area above its bottom row, and padding
// bounded by the picture.
#include <memory>

#include "fuzz_support.h"
#include "platform/displays/picture_layout.h"

namespace {

std::int64_t shrunk(std::int64_t size, std::int64_t step) {
    return (size + step - 1) / step;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // Any sizes at all for the step alone.
    const auto w = input.take<std::int32_t>(), h = input.take<std::int32_t>();
    const auto aw = input.take<std::int32_t>(), ah = input.take<std::int32_t>();
    const int step = scale_step(w, h, aw, ah);
    FUZZ_CHECK(step >= 1);
    if (w > 0 && h > 0) {
        if (aw > 0) FUZZ_CHECK(shrunk(w, step) <= aw);
        if (ah > 0) FUZZ_CHECK(shrunk(h, step) <= ah);
        if (step > 1) {
            const bool smaller_fits =
                (aw <= 0 || shrunk(w, step - 1) <= aw) && (ah <= 0 || shrunk(h, step - 1) <= ah);
            FUZZ_CHECK(!smaller_fits);
        }
    }

    TerminalSize area;
    area.columns = input.take<std::int32_t>();
    area.rows = input.take<std::int32_t>();
    area.pixel_width = input.take<std::int32_t>();
    area.pixel_height = input.take<std::int32_t>();
    const int width = 1 + input.take<std::uint16_t>() % Framebuffer::MAX_WIDTH;
    const int height = 1 + input.take<std::uint16_t>() % Framebuffer::MAX_HEIGHT;
    const PictureLayout l = lay_out(width, height, area, choose_cell_size(area, {}));
    FUZZ_CHECK(l.step >= 1 && l.cell_width >= 1 && l.cell_height >= 1);
    FUZZ_CHECK(l.cell_width <= width && l.cell_height <= height);
    const std::int64_t pw = shrunk(width, l.step), ph = shrunk(height, l.step);
    FUZZ_CHECK(std::int64_t{l.columns} * l.cell_width >= pw);
    FUZZ_CHECK(std::int64_t{l.rows} * l.cell_height >= ph);
    FUZZ_CHECK(std::int64_t{l.columns} * l.cell_width < pw + l.cell_width);
    FUZZ_CHECK(std::int64_t{l.rows} * l.cell_height < ph + l.cell_height);
    FUZZ_CHECK(l.columns <= std::max(area.columns, 1));
    FUZZ_CHECK(l.rows <= std::max(area.rows, 2) - 1);

    // The shrunk picture keeps every lit pixel.
    if (l.step > 1 && input.rest_size() >= 4) {
        const MappedFramebuffer fb = map_blank_framebuffer();
        FUZZ_CHECK(fb != nullptr);
        fb->width = width;
        fb->height = height;
        const int x = input.take<std::uint16_t>() % width, y = input.take<std::uint16_t>() % height;
        fb->set(x, y, 2);
        const MappedFramebuffer p = scale_down(*fb, l.step);
        FUZZ_CHECK(p->width == pw && p->height == ph);
        FUZZ_CHECK(p->at(x / l.step, y / l.step) == 2);
    }
    return 0;
}
