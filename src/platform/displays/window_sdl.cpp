// The desktop window through SDL2. Built as a module of its own and loaded
// only when a window is wanted, so that runs in a terminal never load SDL and
// the libraries it pulls in.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/displays/window_module.h"

namespace {

constexpr int MAX_WIDTH = 640;
constexpr int MAX_HEIGHT = 480;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int connection_fd = -1;
int picture_width = 0;
int picture_height = 0;
std::uint32_t colours[16];
std::uint32_t frame[MAX_HEIGHT * MAX_WIDTH];

// Losing the X server (it stopped, or the network to it broke) is fatal to
// Xlib: its handler would end the process on the spot, past the program's
// own ending, and leave the terminal raw. Every entry point that may talk to
// the server arms a way back instead; from then on the window counts as
// closed and nothing touches the connection again.
std::jmp_buf way_back;
bool server_lost = false;
XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler) = nullptr;
XIOErrorHandler previous_io_error_handler = nullptr;

[[noreturn]] int connection_lost(::Display*) {
    server_lost = true;
    std::longjmp(way_back, 1);
}

// Asked of the libraries that SDL has already loaded, so that the module
// links against none of them itself.
void* loaded_symbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    return symbol;
}

void forget() {
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    connection_fd = -1;
}

void give_back() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    forget();
    SDL_Quit();
    if (set_io_error_handler) set_io_error_handler(previous_io_error_handler);
    set_io_error_handler = nullptr;
}

// The descriptor the display server's events arrive on.
int server_fd() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
    if (info.subsystem != SDL_SYSWM_WAYLAND) return -1;
    int (*get_fd)(wl_display*) = nullptr;
    void* symbol = loaded_symbol("libwayland-client.so.0", "wl_display_get_fd");
    std::memcpy(&get_fd, &symbol, sizeof get_fd);
    return get_fd ? get_fd(info.info.wl.display) : -1;
}

void present() {
    SDL_UpdateTexture(texture, nullptr, frame, picture_width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// Brings the frame up to date with the picture; true when anything changed.
bool convert(const WindowPicture* picture) {
    int width = picture->width < picture_width ? picture->width : picture_width;
    int height = picture->height < picture_height ? picture->height : picture_height;
    bool changed = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture->pixels + y * picture->stride;
        std::uint32_t* out = frame + y * picture_width;
        for (int x = 0; x < width; ++x) {
            // Only 16 colours exist; the mask keeps a stray index inside the
            // table.
            std::uint32_t colour = colours[row[x] & 15];
            changed |= out[x] != colour;
            out[x] = colour;
        }
    }
    return changed;
}

// A key that makes a keystroke: modifiers and lock keys alone do not, as on
// the terminal (and Alt pressed to switch windows must not end the run).
bool is_keystroke(SDL_Keycode key) {
    switch (key) {
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return false;
        default:
            return true;
    }
}

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

bool window_open(const char* title, const std::uint32_t* palette, int width, int height) {
    if (window || server_lost || width < 1 || height < 1 || width > MAX_WIDTH ||
        height > MAX_HEIGHT) {
        return false;
    }
    // SDL would turn SIGINT and SIGTERM into quit events, taking them away
    // from the terminal's break handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A picture waiting for a key is no reason to hold off the screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Only a display server named in the environment will do. SDL would
    // fall back to drawing offscreen or taking over the console's frame
    // buffer, and its Wayland client complains on the terminal when it finds
    // no server.
    bool x11 = named("DISPLAY");
    bool wayland = named("WAYLAND_DISPLAY");
    if (!x11 && !wayland) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        give_back();
        return false;
    }
    // One small still picture: drawing it on the CPU and handing it to the X
    // server directly starts in a third of the time and a seventh of the
    // memory that bringing up an OpenGL driver takes. SDL has no such path
    // for Wayland, which keeps SDL's own choice.
    if (driver[0] == 'x') {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        void* symbol = loaded_symbol("libX11.so.6", "XSetIOErrorHandler");
        std::memcpy(&set_io_error_handler, &symbol, sizeof set_io_error_handler);
        if (!set_io_error_handler) {
            give_back();
            return false;
        }
        previous_io_error_handler = set_io_error_handler(connection_lost);
        if (setjmp(way_back) != 0) {
            forget();
            return false;
        }
    }
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
    }
    if (texture) connection_fd = server_fd();
    if (connection_fd < 0) {
        give_back();
        return false;
    }
    // Whole multiples only, each pixel a sharp square, the rest of the window
    // black; never smaller than the picture itself.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderSetLogicalSize(renderer, width, height);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_SetWindowMinimumSize(window, width, height);
    // Keys are all that is read; no input method is needed for them.
    SDL_StopTextInput();

    picture_width = width;
    picture_height = height;
    for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | palette[i];
    for (std::uint32_t& pixel : frame) pixel = 0xFF000000u;
    present();
    return true;
}

void window_show(const WindowPicture* picture) {
    if (server_lost || !window) return;
    if (setjmp(way_back) != 0) return;
    // An unchanged picture is not sent again: talking to the server here,
    // outside pump, could read events into Xlib's queue where a wait on the
    // connection would not see them.
    if (convert(picture)) present();
}

int window_event_fd() {
    return connection_fd;
}

bool window_pump(const WindowPicture* picture) {
    if (server_lost || !window) return true;
    if (setjmp(way_back) != 0) return true;
    bool ended = false;
    bool repaint = convert(picture);
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    ended = true;
                    break;
                case SDL_KEYDOWN:
                    if (is_keystroke(event.key.keysym.sym)) ended = true;
                    break;
                case SDL_WINDOWEVENT:
                    switch (event.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            ended = true;
                            break;
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_EXPOSED:
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_RESTORED:
                            repaint = true;
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    repaint = true;
                    break;
                default:
                    break;
            }
        }
        if (!repaint) return ended;
        // Painting talks to the server, and what it reads back may hold new
        // events: look again before the caller sleeps on the connection.
        present();
        repaint = false;
    }
}

void window_close() {
    if (!window) return;
    if (server_lost) {
        forget();
        return;
    }
    if (setjmp(way_back) != 0) {
        forget();
        return;
    }
    give_back();
}

const WindowModule MODULE = {WINDOW_MODULE_VERSION, window_open, window_show,
                             window_event_fd,       window_pump, window_close};

}  // namespace

extern "C" const WindowModule* crlocus_window_module() {
    return &MODULE;
}
