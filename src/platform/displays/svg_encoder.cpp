#include "platform/displays/svg_encoder.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    int x;
    int width;
    std::uint8_t colour;
    int top;  // the first row it is in
};

// Colour 0 is the background and ends a run like any other change.
std::vector<Run> runs_of_row(const Framebuffer& picture, int y, std::vector<std::uint8_t>& row) {
    picture.copy_row(y, row.data());
    std::vector<Run> runs;
    for (int x = 0; x < picture.width;) {
        const std::uint8_t colour = row[std::size_t(x)];
        int end = x + 1;
        while (end < picture.width && row[std::size_t(end)] == colour) ++end;
        if (colour != 0) runs.push_back({x, end - x, colour, y});
        x = end;
    }
    return runs;
}

void append_rect(std::string& out, const Run& run, int bottom, const Rgb palette[16]) {
    const Rgb& c = palette[run.colour & 15];
    char rect[128];
    std::snprintf(rect, sizeof rect,
                  "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  run.x, run.top, run.width, bottom - run.top, c.r, c.g, c.b);
    out += rect;
}

}  // namespace

std::string encode_svg(const Framebuffer& picture, const Rgb palette[16]) {
    const int width = picture.width;
    const int height = picture.height;
    char head[320];
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  width, height, width, height, width, height, palette[0].r, palette[0].g,
                  palette[0].b);
    std::string out = head;

    // The runs still open: each goes on while the next row has it too.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    std::vector<Run> open;
    for (int y = 0; y <= height; ++y) {
        std::vector<Run> current = y < height ? runs_of_row(picture, y, row) : std::vector<Run>{};
        std::size_t j = 0;
        for (const Run& run : open) {
            while (j < current.size() && current[j].x < run.x) ++j;
            if (j < current.size() && current[j].x == run.x && current[j].width == run.width &&
                current[j].colour == run.colour) {
                current[j].top = run.top;
            } else {
                append_rect(out, run, y, palette);
            }
        }
        open = std::move(current);
    }
    out += "</svg>\n";
    return out;
}
