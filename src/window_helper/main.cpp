// crlocus-window: the desktop window through SDL2, in a process of its own.
// The program starts it only when a window is wanted, so that runs in a
// terminal never load SDL and the libraries it pulls in; and whatever ends
// this process (an X error, a lost server, Xlib's own exit) leaves the
// program and its terminal untouched. The channel is described in
// window_channel.h.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/deadline.h"
#include "platform/displays/window_channel.h"
#include "platform/utf8.h"
#include "platform/write_all.h"

namespace {

constexpr int MAX_WIDTH = WINDOW_PICTURE_WIDTH;
constexpr int MAX_HEIGHT = WINDOW_PICTURE_HEIGHT;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int connection_fd = -1;
int picture_width = 0;
int picture_height = 0;
const std::uint8_t* picture = nullptr;
// The picture pixel under the pointer as last told; x is -1 when it is
// not over the picture.
WindowPointer told_pointer = {-1, -1};
std::uint32_t colours[16];
std::uint32_t frame[MAX_HEIGHT * MAX_WIDTH];

// The descriptor the display server's events arrive on.
int server_fd() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
    if (info.subsystem != SDL_SYSWM_WAYLAND) return -1;
    // Asked of the library SDL has already loaded, so that the helper links
    // against no Wayland library itself.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return -1;
    int (*get_fd)(wl_display*) = nullptr;
    void* symbol = dlsym(library, "wl_display_get_fd");
    std::memcpy(&get_fd, &symbol, sizeof get_fd);
    int fd = get_fd ? get_fd(info.info.wl.display) : -1;
    dlclose(library);
    return fd;
}

void present() {
    SDL_UpdateTexture(texture, nullptr, frame, picture_width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// Brings the frame up to date with the picture; true when anything changed.
bool convert() {
    bool changed = false;
    for (int y = 0; y < picture_height; ++y) {
        const std::uint8_t* row = picture + y * MAX_WIDTH;
        std::uint32_t* out = frame + y * picture_width;
        for (int x = 0; x < picture_width; ++x) {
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

// What a terminal sends for the key: its characters in UTF-8 (Ctrl and
// Shift applied), or the sequence of a cursor or editing key; empty for a
// key that types nothing. On X11 the server's own key map says which
// character the key makes; elsewhere only SDL's name of the key is known.
std::string typed_by(const SDL_Keysym& key, const XKeyEvent* x11_key) {
    switch (key.sym) {
        case SDLK_UP:
            return "\x1b[A";
        case SDLK_DOWN:
            return "\x1b[B";
        case SDLK_RIGHT:
            return "\x1b[C";
        case SDLK_LEFT:
            return "\x1b[D";
        case SDLK_HOME:
            return "\x1b[H";
        case SDLK_END:
            return "\x1b[F";
        case SDLK_DELETE:
            return "\x1b[3~";
        case SDLK_BACKSPACE:
            return "\x7f";
        default:
            break;
    }
    std::uint32_t code = 0;
    if (x11_key) {
        char latin1[8];
        KeySym symbol;
        XKeyEvent event = *x11_key;
        if (XLookupString(&event, latin1, sizeof latin1, &symbol, nullptr) != 1) return {};
        code = static_cast<unsigned char>(latin1[0]);
    } else if (key.sym >= 0x20 && key.sym < 0x7F) {
        code = static_cast<std::uint32_t>(key.sym);
        if ((key.mod & KMOD_SHIFT) && code >= 'a' && code <= 'z') code -= 'a' - 'A';
        if ((key.mod & KMOD_CTRL) && code >= '@' && code <= '~') code &= 0x1F;
    } else if (key.sym == SDLK_RETURN || key.sym == SDLK_TAB || key.sym == SDLK_ESCAPE) {
        code = static_cast<std::uint32_t>(key.sym);
    } else {
        return {};
    }
    return utf8_encoded(code);
}

bool on_x11 = false;

// The bytes of the key that ended the window, for the program to leave for
// the shell.
std::string ending_key;

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Connects and creates the window unmapped: all that takes long is done
// before the window is wanted on the screen.
bool create_window(int width, int height) {
    // SDL would turn SIGINT and SIGTERM into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A picture waiting for a key is no reason to hold off the screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Only a display server named in the environment will do. SDL would
    // fall back to drawing offscreen or taking over the console's frame
    // buffer.
    bool x11 = named("DISPLAY");
    bool wayland = named("WAYLAND_DISPLAY");
    if (!x11 && !wayland) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        return false;
    }
    // One small still picture: drawing it on the CPU and handing it to the X
    // server directly starts in a third of the time and a seventh of the
    // memory that bringing up an OpenGL driver takes. SDL has no such path
    // for Wayland, which keeps SDL's own choice.
    on_x11 = driver[0] == 'x';
    if (on_x11) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    window = SDL_CreateWindow("crlocus", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
    }
    if (texture) connection_fd = server_fd();
    if (connection_fd < 0) return false;
    // Whole multiples only, each pixel a sharp square, the rest of the window
    // black; never smaller than the picture itself.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderSetLogicalSize(renderer, width, height);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_SetWindowMinimumSize(window, width, height);
    // Keys are all that is read; no input method is needed for them. The
    // X server's key event tells the character a key types.
    SDL_StopTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    picture_width = width;
    picture_height = height;
    for (std::uint32_t& pixel : frame) pixel = 0xFF000000u;
    return true;
}

void show_window(const char* title) {
    SDL_SetWindowTitle(window, title);
    SDL_ShowWindow(window);
    present();
}

bool tell(std::string_view message) {
    return write_all(WINDOW_CHANNEL_FD, message.data(), message.size()) == 0;
}

bool tell_pointer(WindowPointer pointer) {
    if (pointer.x == told_pointer.x && pointer.y == told_pointer.y) return true;
    told_pointer = pointer;
    char message[1 + sizeof pointer];
    message[0] = pointer.x < 0 ? WINDOW_POINTER_GONE : WINDOW_POINTER;
    std::memcpy(message + 1, &pointer, sizeof pointer);
    return tell({message, pointer.x < 0 ? 1 : sizeof message});
}

// The picture pixel under the pointer: the window's scale and black border
// taken out, as the renderer lays the picture out.
WindowPointer pointer_on_picture() {
    int window_x = 0;
    int window_y = 0;
    SDL_GetMouseState(&window_x, &window_y);
    float x = 0;
    float y = 0;
    SDL_RenderWindowToLogical(renderer, window_x, window_y, &x, &y);
    const int px = int(std::floor(x));
    const int py = int(std::floor(y));
    if (px < 0 || py < 0 || px >= picture_width || py >= picture_height) return {-1, -1};
    return {std::int16_t(px), std::int16_t(py)};
}

// Handles every pending event, repainting when the picture changed or the
// window needs it; true when a key was pressed in the window or it was
// closed. Leaves no event queued inside the process, so that a wait on the
// connection does not sleep through one.
bool pump(bool repaint) {
    bool ended = false;
    // SDL hands the X server's event on before the key event it makes of it.
    XKeyEvent x11_key{};
    bool x11_key_seen = false;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    ended = true;
                    break;
                case SDL_SYSWMEVENT:
                    if (event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                        event.syswm.msg->msg.x11.event.type == KeyPress) {
                        x11_key = event.syswm.msg->msg.x11.event.xkey;
                        x11_key_seen = true;
                    }
                    break;
                case SDL_KEYDOWN:
                    // On X11 a key counts only when the server sent it: SDL
                    // also makes key events of the keys held down when the
                    // window gets the focus, such as the Enter that asked
                    // for it.
                    if (!ended && is_keystroke(event.key.keysym.sym) && (x11_key_seen || !on_x11)) {
                        ended = true;
                        ending_key = typed_by(event.key.keysym, x11_key_seen ? &x11_key : nullptr);
                    }
                    x11_key_seen = false;
                    break;
                case SDL_MOUSEMOTION:
                    tell_pointer(pointer_on_picture());
                    break;
                case SDL_WINDOWEVENT:
                    switch (event.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            ended = true;
                            break;
                        case SDL_WINDOWEVENT_LEAVE:
                            tell_pointer({-1, -1});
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
        // events: look again before sleeping on the connection.
        present();
        repaint = false;
    }
}

bool read_all(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// The end, after the key that made it.
bool tell_ended() {
    std::string message;
    if (!ending_key.empty() && ending_key.size() <= std::size_t(WINDOW_KEY_LONGEST)) {
        message += WINDOW_KEY;
        message += char(ending_key.size());
        message += ending_key;
    }
    message += WINDOW_ENDED;
    return tell(message);
}

// Takes the whole messages at the start of what came; true when the
// picture changed.
bool take_messages(std::string& pending) {
    bool changed = false;
    std::size_t at = 0;
    while (at < pending.size()) {
        if (pending[at] == WINDOW_TITLE) {
            WindowTitle title;
            if (pending.size() - at < 1 + sizeof title) break;
            std::memcpy(&title, pending.data() + at + 1, sizeof title);
            title.text[sizeof title.text - 1] = '\0';
            SDL_SetWindowTitle(window, title.text);
            at += 1 + sizeof title;
            continue;
        }
        if (pending[at] == WINDOW_PICTURE_CHANGED) changed = true;
        ++at;
    }
    pending.erase(0, at);
    return changed;
}

// Until the program closes its end of the channel (or the display server
// goes, which ends the process inside Xlib).
void serve() {
    std::string pending;
    for (;;) {
        pollfd waits[2] = {{WINDOW_CHANNEL_FD, POLLIN, 0}, {connection_fd, POLLIN, 0}};
        if (poll_until(waits, 2, NEVER) < 0) return;
        bool repaint = false;
        if (waits[0].revents) {
            char messages[64];
            ssize_t n = read(WINDOW_CHANNEL_FD, messages, sizeof messages);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            // However many changes came, the picture now is what counts.
            pending.append(messages, std::size_t(n));
            repaint = take_messages(pending) && convert();
        }
        if (pump(repaint) && !tell_ended()) return;
    }
}

}  // namespace

// Over a forwarded connection (ssh -X) the X server may offer shared memory
// and then refuse every use of it with BadRequest, an error SDL does not
// expect and Xlib answers by ending the process. SDL asks this function
// whether to use shared memory at all; the answer given here comes from
// trying it, so that such a server is drawn on with plain requests.
extern "C" Bool XShmQueryExtension(::Display* display) {
    static Bool (*offered)(::Display*) = nullptr;
    if (!offered) {
        void* symbol = dlsym(RTLD_NEXT, "XShmQueryExtension");
        std::memcpy(&offered, &symbol, sizeof offered);
    }
    if (!offered || !offered(display)) return False;
    static ::Display* tried = nullptr;
    static Bool usable = False;
    if (display == tried) return usable;

    XShmSegmentInfo segment{};
    segment.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (segment.shmid < 0) return False;
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) return False;
    static bool refused;
    refused = false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    XShmAttach(display, &segment);
    XSync(display, False);
    if (!refused) {
        XShmDetach(display, &segment);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    shmdt(segment.shmaddr);
    tried = display;
    usable = !refused;
    return usable;
}

int main() {
    // The program going away shows as the end of the channel.
    signal(SIGPIPE, SIG_IGN);
    // SDL asks the session bus for input methods and the screen saver, and
    // a window that waits for one key needs neither. Where no bus runs,
    // libdbus would launch one (dbus-launch --autolaunch) that outlives the
    // run; where one runs, a service started on demand could. An address of
    // no kind libdbus knows makes every connection fail at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    WindowRequest request;
    if (!read_all(WINDOW_CHANNEL_FD, &request, sizeof request)) return 2;
    if (request.version != WINDOW_CHANNEL_VERSION || request.width < 1 || request.height < 1 ||
        request.width > MAX_WIDTH || request.height > MAX_HEIGHT) {
        return 2;
    }
    void* mapped = mmap(nullptr, WINDOW_PICTURE_BYTES, PROT_READ, MAP_SHARED, WINDOW_PICTURE_FD, 0);
    if (mapped == MAP_FAILED) return 2;
    picture = static_cast<const std::uint8_t*>(mapped);
    for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | request.palette[i];

    if (!create_window(int(request.width), int(request.height))) return 1;
    WindowShow show;
    if (read_all(WINDOW_CHANNEL_FD, &show, sizeof show)) {
        show.title[sizeof show.title - 1] = '\0';
        show_window(show.title);
        if (tell(std::string_view(&WINDOW_OPENED, 1))) serve();
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
