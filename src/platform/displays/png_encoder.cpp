// The picture as a palette PNG, which the kitty display sends and the
// picture file writes.
#include "platform/displays/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>

namespace {

void append_be32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void append_chunk(std::string& out, const char type[4], std::string_view data) {
    append_be32(out, std::uint32_t(data.size()));
    std::string body(type, 4);
    body.append(data);
    out += body;
    append_be32(out, std::uint32_t(
                         crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string encode_png(const Framebuffer& picture, const Rgb palette[16], int width, int height) {
    // Four bits an index, two pixels a byte, and every row with filter type
    // 0 (none): the picture is mostly runs of one index, which deflate's run
    // strategy codes nearly as small as its best effort, at a tenth of the
    // time. The rows go in one at a time, so that no copy of the whole image
    // is made. Runs reach back one byte only, so a small window and small
    // tables lose nothing: zlib's defaults, sized for text, take 256 KiB to
    // set up and fill blocks that come out larger.
    constexpr int WINDOW_BITS = 12;
    constexpr int MEMORY_LEVEL = 4;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL, Z_RLE) != Z_OK)
        throw std::bad_alloc();
    std::string packed(4096, '\0');
    std::string row(1 + (std::size_t(width) + 1) / 2, '\0');
    int status = Z_OK;
    for (int y = 0; y < height && status == Z_OK; ++y) {
        std::fill(row.begin(), row.end(), '\0');
        char* out = row.data() + 1;
        picture.for_each_lit_in_rows(y, y + 1, [&](int x, int, std::uint8_t colour) {
            out[x / 2] = char(out[x / 2] | (x % 2 ? colour & 15 : (colour & 15) << 4));
        });
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            if (stream.total_out == packed.size()) packed.resize(2 * packed.size());
            stream.next_out = reinterpret_cast<Bytef*>(packed.data() + stream.total_out);
            stream.avail_out = uInt(packed.size() - stream.total_out);
            status = deflate(&stream, flush);
        } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::bad_alloc();  // memory is all it can lack

    std::string header;
    append_be32(header, std::uint32_t(width));
    append_be32(header, std::uint32_t(height));
    header += char(4);       // bits per index
    header += char(3);       // indexed colour
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    std::string colours;
    for (int c = 0; c < 16; ++c) {
        colours += char(palette[c].r);
        colours += char(palette[c].g);
        colours += char(palette[c].b);
    }

    std::string png = "\x89PNG\r\n\x1a\n";
    append_chunk(png, "IHDR", header);
    append_chunk(png, "PLTE", colours);
    append_chunk(png, "IDAT", packed);
    append_chunk(png, "IEND", {});
    return png;
}
