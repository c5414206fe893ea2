// The README's pictures, made as the end-to-end tests see the program: the
// braille display and the sixel picture in xterm on a virtual X server, the
// desktop window on one of its own, each for a range typed as a user would;
// the braille display again with the pointer on a point and its readout
// under the picture; and crlocus-table's SVG of the range.
//   readme_pictures OUTPUT_DIR
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/displays/cell_encoder.h"
#include "support/pictures.h"
#include "support/program_environment.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char RANGE[] = "0 1000";

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row
};

bool write_png(const std::string& path, const Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.rgb[std::size_t(y) * picture.width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool wait_until(const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A program run on the display, in this process's environment.
ProgramRun on(const std::string& display) {
    return {.settings = {"DISPLAY=" + display}};
}

bool greenish(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return g > 100 && r < 100 && b < 100;
}

int green_pixels(const WindowImage& shot) {
    int n = 0;
    for (const std::uint32_t p : shot.pixels) n += greenish(p >> 16, p >> 8 & 0xFF, p & 0xFF);
    return n;
}

// Where the pointer goes once the picture is drawn: a screen pixel; none
// when x is negative.
struct Pointer {
    int x = -1;
    int y = -1;
};

// xterm's window at the top left of the screen, as wide and high as its
// cells and border make it.
Picture xterm_picture(const char* what, const std::vector<std::string>& options,
                      const std::string& environment, int width, int height, Pointer pointer = {}) {
    VirtualXServer screen;
    if (!screen.started()) {
        std::fprintf(stderr, "%s: Xvfb did not start\n", what);
        return {};
    }
    // Without a window manager the keyboard follows the pointer: it is moved
    // into the terminal before typing.
    std::vector<std::string> args = {"xterm", "-geometry", "+0+0",         "-b",  "0",    "-bw",
                                     "0",     "-bg",       "rgb:30/30/30", "-fg", "white"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {"-e", "sh", "-c", environment + " exec '" CRLOCUS_BINARY "'; sleep 60"});
    pid_t xterm = spawn_program(args, on(screen.name()));
    Picture picture;
    WindowImage shot;
    auto white_text = [&] {
        int n = 0;
        for (const std::uint32_t p : screen.capture_screen(width, 20).pixels)
            n += (p >> 16) > 200 && (p >> 8 & 0xFF) > 200;
        return n > 100;
    };
    if (!wait_until(white_text, 10000)) {
        std::fprintf(stderr, "%s: no prompt\n", what);
    } else if (run_program({"xdotool", "mousemove", "300", "300"}, on(screen.name())) != 0 ||
               run_program({"xdotool", "type", "--delay", "30", RANGE}, on(screen.name())) != 0 ||
               run_program({"xdotool", "key", "Return"}, on(screen.name())) != 0) {
        std::fprintf(stderr, "%s: xdotool failed\n", what);
    } else {
        // Done when the locus is there and the screen stays as it is.
        int last = -1;
        const bool drawn = wait_until(
            [&] {
                shot = screen.capture_screen(width, height);
                const int now = green_pixels(shot);
                const bool still = now > 200 && now == last;
                last = now;
                return still;
            },
            10000);
        // Then, with the pointer moved, until the screen stays as it is again.
        const auto moved = [&] {
            if (pointer.x < 0) return true;
            const std::vector<std::uint32_t> before = shot.pixels;
            if (run_program(
                    {"xdotool", "mousemove", std::to_string(pointer.x), std::to_string(pointer.y)},
                    on(screen.name())) != 0)
                return false;
            std::vector<std::uint32_t> last_pixels;
            return wait_until(
                [&] {
                    shot = screen.capture_screen(width, height);
                    const bool still = shot.pixels != before && shot.pixels == last_pixels;
                    last_pixels = shot.pixels;
                    return still;
                },
                10000);
        };
        if (!drawn) {
            std::fprintf(stderr, "%s: the locus did not appear\n", what);
        } else if (!moved()) {
            std::fprintf(stderr, "%s: the readout did not appear\n", what);
        } else {
            picture.width = width;
            picture.height = height;
            for (const std::uint32_t p : shot.pixels)
                picture.rgb.insert(picture.rgb.end(),
                                   {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    }
    end_program(xterm);
    return picture;
}

Picture window_picture() {
    VirtualXServer server;
    if (!server.started()) {
        std::fprintf(stderr, "window: Xvfb did not start\n");
        return {};
    }
    PtyOptions options;
    options.env = program_environment();
    set_in(options.env, "DISPLAY=" + server.name());
    set_in(options.env, "CRLOCUS_DISPLAY=window");
    PtySession session(CRLOCUS_BINARY, {}, options);
    Picture picture;
    if (!session.wait_for_text("vykreslit :", 5000)) {
        std::fprintf(stderr, "window: no prompt\n");
        return picture;
    }
    session.type(std::string(RANGE) + "\r");
    const unsigned long window = server.find_window(std::string("crlocus ") + "0..1000 Hz", 5000);
    if (window == 0) {
        std::fprintf(stderr, "window: no window\n");
        return picture;
    }
    WindowImage image;
    int last = -1;
    wait_until(
        [&] {
            image = server.capture(window);
            int now = 0;
            for (std::uint32_t p : image.pixels) now += greenish(p >> 16, p >> 8 & 0xFF, p & 0xFF);
            const bool still = now > 200 && now == last;
            last = now;
            return still;
        },
        5000);
    picture.width = image.width;
    picture.height = image.height;
    for (std::uint32_t p : image.pixels)
        picture.rgb.insert(picture.rgb.end(),
                           {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    session.type("q");
    session.wait_exit(5000);
    return picture;
}

// The braille cells of a 100x40 xterm with cells of 6x13, the pointer on the
// cell that shows the last sample of the range, at 1000 Hz.
Pointer on_the_last_sample() {
    const auto [x, y] = sample_pixel(1000);
    const CellLayout layout = lay_out_cells(100, 40);
    const int column = layout.left + x * layout.dot_width / 640 / 2;
    const int row = layout.top + y * layout.dot_height / 480 / 4;
    return {column * 6 + 3, row * 13 + 6};
}

bool write_table_svg(const std::string& path) {
    const std::string command =
        "'" CRLOCUS_TABLE_BINARY "' --svg " + std::string(RANGE) + " > '" + path + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: readme_pictures OUTPUT_DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    // Cells of 6x13: 120x45 of them hold the whole 640x480 sixel picture.
    const std::string cell_font =
        "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";
    struct Shot {
        const char* file;
        std::function<Picture()> take;
    };
    const Shot shots[] = {
        {"braille.png",
         [&] {
             return xterm_picture("braille", {"-u8", "-fn", cell_font, "-geometry", "100x40"},
                                  "LC_ALL=C.UTF-8 CRLOCUS_DISPLAY=text", 600, 520);
         }},
        {"sixel.png",
         [&] {
             return xterm_picture("sixel",
                                  {"-ti", "vt340", "-fn", cell_font, "-geometry", "120x45"},
                                  "CRLOCUS_DISPLAY=sixel", 720, 585);
         }},
        {"window.png", window_picture},
        {"readout.png",
         [&] {
             return xterm_picture("readout", {"-u8", "-fn", cell_font, "-geometry", "100x40"},
                                  "LC_ALL=C.UTF-8 CRLOCUS_DISPLAY=text", 600, 520,
                                  on_the_last_sample());
         }},
    };
    int failed = 0;
    for (const Shot& shot : shots) {
        const Picture picture = shot.take();
        const std::string path = dir + "/" + shot.file;
        if (picture.width == 0 || !write_png(path, picture)) {
            std::fprintf(stderr, "%s: not written\n", path.c_str());
            ++failed;
            continue;
        }
        std::printf("%s: %dx%d\n", path.c_str(), picture.width, picture.height);
        std::fflush(stdout);
    }
    const std::string svg = dir + "/crlocus-table.svg";
    if (write_table_svg(svg)) {
        std::printf("%s\n", svg.c_str());
    } else {
        std::fprintf(stderr, "%s: not written\n", svg.c_str());
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}
