#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

struct StoredDeflate {
    std::vector<Bytef> input;
    std::vector<Bytef> output;  // the whole stream, made at the finish
    std::size_t sent = 0;
    bool finished = false;
};

namespace {

constexpr std::size_t MAX_STORED_BLOCK = 65535;

std::uint32_t adler32(const std::vector<Bytef>& bytes) {
    constexpr std::uint32_t MOD = 65521;
    std::uint32_t a = 1, b = 0;
    for (const Bytef byte : bytes) {
        a = (a + byte) % MOD;
        b = (b + a) % MOD;
    }
    return b << 16 | a;
}

// Header (deflate, a 32 KiB window, no dictionary, check bits), stored
// blocks with their lengths little-endian, the Adler-32 of the data big-endian.
std::vector<Bytef> stored_stream(const std::vector<Bytef>& data) {
    std::vector<Bytef> out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(MAX_STORED_BLOCK, data.size() - at);
        const bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(Bytef(length));
        out.push_back(Bytef(length >> 8));
        out.push_back(Bytef(~length));
        out.push_back(Bytef(~length >> 8));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < data.size());
    const std::uint32_t check = adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(Bytef(check >> shift));
    return out;
}

}  // namespace

int deflateInit2(z_stream* stream, int, int method, int, int, int) {
    if (method != Z_DEFLATED) return Z_STREAM_ERROR;
    stream->state = new (std::nothrow) StoredDeflate;
    stream->total_in = stream->total_out = 0;
    return stream->state ? Z_OK : Z_MEM_ERROR;
}

int deflate(z_stream* stream, int flush) {
    StoredDeflate* state = stream->state;
    if (state == nullptr) return Z_STREAM_ERROR;
    if (!state->finished) {
        state->input.insert(state->input.end(), stream->next_in,
                            stream->next_in + stream->avail_in);
        stream->next_in += stream->avail_in;
        stream->total_in += stream->avail_in;
        stream->avail_in = 0;
        if (flush != Z_FINISH) return Z_OK;
        state->output = stored_stream(state->input);
        state->finished = true;
    }
    const std::size_t count =
        std::min<std::size_t>(stream->avail_out, state->output.size() - state->sent);
    std::copy_n(state->output.begin() + std::ptrdiff_t(state->sent), count, stream->next_out);
    state->sent += count;
    stream->next_out += count;
    stream->avail_out -= uInt(count);
    stream->total_out += count;
    return state->sent == state->output.size() ? Z_STREAM_END : Z_OK;
}

int deflateEnd(z_stream* stream) {
    delete stream->state;
    stream->state = nullptr;
    return Z_OK;
}

uLong crc32(uLong crc, const Bytef* bytes, uInt size) {
    std::uint32_t c = ~std::uint32_t(crc);
    for (uInt i = 0; i < size; ++i) {
        c ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}
