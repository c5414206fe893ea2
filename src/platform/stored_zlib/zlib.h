// The part of zlib's interface that the PNG encoder uses, for hosts without
// a zlib of their own (the web build). The streams it makes are zlib
// streams of stored blocks: valid for any reader, not compressed.
#pragma once

#include <cstdint>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;

inline constexpr int Z_OK = 0;
inline constexpr int Z_STREAM_END = 1;
inline constexpr int Z_STREAM_ERROR = -2;
inline constexpr int Z_MEM_ERROR = -4;
inline constexpr int Z_NO_FLUSH = 0;
inline constexpr int Z_FINISH = 4;
inline constexpr int Z_BEST_SPEED = 1;
inline constexpr int Z_DEFLATED = 8;
inline constexpr int Z_RLE = 3;

struct StoredDeflate;

struct z_stream {
    const Bytef* next_in = nullptr;
    uInt avail_in = 0;
    uLong total_in = 0;
    Bytef* next_out = nullptr;
    uInt avail_out = 0;
    uLong total_out = 0;
    StoredDeflate* state = nullptr;
};

// Level, method, window, memory level and strategy shape only how small a
// real deflate gets: stored blocks have none of that.
int deflateInit2(z_stream* stream, int level, int method, int window_bits, int memory_level,
                 int strategy);
int deflate(z_stream* stream, int flush);
int deflateEnd(z_stream* stream);
uLong crc32(uLong crc, const Bytef* bytes, uInt size);
