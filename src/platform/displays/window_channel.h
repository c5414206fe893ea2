// Between the window display and its helper process, crlocus-window. The
// helper holds SDL2 and the X or Wayland connection, so that whatever befalls
// them (an X error, a lost server, Xlib's exit) ends the helper and never the
// program that holds the terminal. Neither side sees the other's types: the
// helper's X11 headers have a Display of their own.
//
// The helper is started with the channel, a Unix stream socket, on
// descriptor 3 and the picture on descriptor 4: a memory file of
// WINDOW_PICTURE_HEIGHT rows of WINDOW_PICTURE_WIDTH palette indices, which
// the program writes and the helper maps read-only.
#pragma once

#include <cstdint>

inline constexpr int WINDOW_CHANNEL_FD = 3;
inline constexpr int WINDOW_PICTURE_FD = 4;
inline constexpr int WINDOW_PICTURE_WIDTH = 640;
inline constexpr int WINDOW_PICTURE_HEIGHT = 480;
inline constexpr std::uint32_t WINDOW_PICTURE_BYTES = WINDOW_PICTURE_WIDTH * WINDOW_PICTURE_HEIGHT;

// Raised whenever a message's meaning or layout changes, so that a helper
// left from another build refuses to run rather than misreads.
inline constexpr std::uint32_t WINDOW_CHANNEL_VERSION = 5;

// The program's first message: the window wanted, which the helper creates
// unmapped. The picture shown is width x height pixels of the memory file
// at scale 1; palette holds the 16 colours as 0xRRGGBB.
struct WindowRequest {
    std::uint32_t version;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t palette[16];
};

// The second: the window is shown, under this title. A program that closes
// its end before sending it never shows a window.
struct WindowShow {
    char title[128];  // ended by a zero byte
};

// Every later message is one byte, or one byte and the record it names.
// From the program:
inline constexpr char WINDOW_PICTURE_CHANGED = 'P';
inline constexpr char WINDOW_TITLE = 'T';  // followed by a WindowTitle
// (the program closing its end asks the helper to close the window and end).
//
// From the helper:
inline constexpr char WINDOW_OPENED = 'O';  // the window is shown, and black
inline constexpr char WINDOW_ENDED = 'E';   // a key was pressed in it, or it was closed
// The pointer is over picture pixel x, y (the window's scale taken out):
// followed by a WindowPointer. Sent when that pixel changes.
inline constexpr char WINDOW_POINTER = 'M';
inline constexpr char WINDOW_POINTER_GONE = 'L';  // it left the picture
// Before WINDOW_ENDED, in the same write, when the key that ended it types
// something: WINDOW_KEY, a byte with the count of the bytes that follow (at
// most WINDOW_KEY_LONGEST), and the bytes a terminal would send for the
// key, its characters in UTF-8.
inline constexpr char WINDOW_KEY = 'K';
inline constexpr int WINDOW_KEY_LONGEST = 16;
// (the helper ending before WINDOW_OPENED means no window can be opened).

struct WindowTitle {
    char text[128];  // ended by a zero byte
};

struct WindowPointer {
    std::int16_t x;
    std::int16_t y;
};
