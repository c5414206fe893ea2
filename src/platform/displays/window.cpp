// The desktop window. SDL2, the fifty-odd libraries it pulls in and the
// connection to the display server live in a helper process, crlocus-window,
// started only when the window is tried: a run that shows its picture in the
// terminal loads none of them, and nothing that befalls the helper (an X
// error, a lost server, Xlib ending its process) can end this one. Where the
// window is sure to be tried, the helper is started while the user types:
// it connects and creates the window unmapped, and opening only shows it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/deadline.h"
#include "platform/displays/all_displays.h"
#include "platform/displays/palette.h"
#include "platform/displays/window_channel.h"
#include "platform/environment.h"
#include "platform/text_screen.h"
#include "platform/typed_input.h"
#include "platform/utf8.h"
#include "platform/write_all.h"

extern char** environ;

namespace {

static_assert(Framebuffer::MAX_WIDTH == WINDOW_PICTURE_WIDTH &&
              Framebuffer::MAX_HEIGHT == WINDOW_PICTURE_HEIGHT);

// Beside the program in the build tree, in lib/crlocus beside its bin when
// installed.
const char* const HELPER_PLACES[] = {"", CRLOCUS_INSTALLED_WINDOW_PLACE};

// Opening over a slow forwarded connection takes a while; a server that
// never answers must not hold the run for ever.
constexpr std::chrono::milliseconds OPEN_TIMEOUT{10000};
// Closing the window is a few requests; after that the helper is ended.
constexpr std::chrono::milliseconds CLOSE_TIMEOUT{2000};
constexpr char READOUT_GAP[] = "   ";

// The descriptor moved above the three standard ones and the two the helper
// is given, so that the helper's own placing of them cannot collide.
int moved_up(int fd) {
    if (fd < 0) return -1;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Whether the descriptor is readable before the time passed (the break and
// resize handlers do not end the wait).
bool readable(int fd, Clock::time_point until) {
    pollfd p{fd, POLLIN, 0};
    return poll_until(&p, 1, until) > 0;
}

// Starts the helper from the first place it is found: its standard streams
// on /dev/null, in a session of its own (so that it has no controlling
// terminal to open and no terminal signal reaches it), with the channel and
// the picture as its only other descriptors.
pid_t spawn_helper(int channel, int picture) {
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return -1;
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (!slash) return -1;
    slash[1] = '\0';

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, channel, WINDOW_CHANNEL_FD);
    posix_spawn_file_actions_adddup2(&actions, picture, WINDOW_PICTURE_FD);
    posix_spawn_file_actions_addclosefrom_np(&actions, WINDOW_PICTURE_FD + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program's own dispositions and mask (the break handling) are no
    // business of the helper's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    for (const char* place : HELPER_PLACES) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s%scrlocus-window", program, place);
        if (n < 0 || n >= int(sizeof path)) continue;
        char* argv[] = {path, nullptr};
        if (posix_spawn(&pid, path, &actions, &attributes, argv, environ) == 0) break;
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The key's UTF-8 as the terminal's character set has it: in an 8-bit set
// the Latin-1 characters are single bytes, and the others cannot be typed.
std::string in_terminal_charset(std::string_view utf8) {
    if (environment().charset == Charset::UTF8) return std::string(utf8);
    std::string bytes;
    for (const char32_t character : utf8_decoded(utf8)) {
        if (character > 0xFF) return {};
        bytes += static_cast<char>(character);
    }
    return bytes;
}

// One message to the helper, whole. A helper that ended is no signal to
// this process.
bool send_message(int fd, const void* message, std::size_t size) {
    return write_all(fd, message, size, {.socket = true}) == 0;
}

class WindowDisplay final : public Display {
  public:
    ~WindowDisplay() override { stop(); }

    void set_title(const char* title) override {
        std::snprintf(title_, sizeof title_, "%s", title);
    }

    void set_samples(const SampleMarks* samples) override { samples_ = samples; }

    // The helper starts and is asked for the window; nothing shows yet.
    void prepare() override {
        if (prepared_) return;
        prepared_ = true;
        int channels[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channels) != 0) return;
        channel_ = moved_up(channels[0]);
        int helper_end = moved_up(channels[1]);
        int picture = moved_up(memfd_create("crlocus-picture", MFD_CLOEXEC));
        if (picture >= 0 && ftruncate(picture, WINDOW_PICTURE_BYTES) == 0) {
            void* mapped =
                mmap(nullptr, WINDOW_PICTURE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, picture, 0);
            if (mapped != MAP_FAILED) shown_ = static_cast<std::uint8_t*>(mapped);
        }
        if (channel_ >= 0 && helper_end >= 0 && shown_) pid_ = spawn_helper(helper_end, picture);
        if (helper_end >= 0) ::close(helper_end);
        if (picture >= 0) ::close(picture);
        if (pid_ < 0 || !request_window()) stop();
    }

    bool open() override {
        prepare();
        if (pid_ < 0 || !show_window()) {
            stop();
            return false;
        }
        return true;
    }

    void show(const Framebuffer& fb) override {
        for (int y = 0; y < fb.height; ++y)
            fb.copy_row(y, shown_ + std::size_t(y) * WINDOW_PICTURE_WIDTH);
        send_message(channel_, &WINDOW_PICTURE_CHANGED, 1);
    }

    int event_fd() const override { return channel_; }

    // The helper ending, whatever ended it, is the window going away. Of
    // the pointer's moves only the last counts.
    bool pump(const Framebuffer&) override {
        for (;;) {
            char messages[64];
            ssize_t n = recv(channel_, messages, sizeof messages, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return true;
            from_helper_.append(messages, std::size_t(n));
            if (take_messages()) return true;
        }
        if (pointer_moved_) show_readout();
        return false;
    }

    // The window goes when the process ends and with it the channel; the
    // terminal below the dialogue is already free.
    void leave(const Framebuffer&) override {}

    // The window is the graphics screen; the text screen that comes back is
    // the terminal's, blank as after leaving graphics mode.
    void close() override {
        stop();
        clear_text_screen();
    }

  private:
    // Takes the whole messages at the start of what came; true when the
    // window ended. The key that ended it is typed input like a key on the
    // terminal, left for the shell.
    bool take_messages() {
        std::size_t at = 0;
        bool ended = false;
        while (at < from_helper_.size() && !ended) {
            const char message = from_helper_[at];
            if (message == WINDOW_POINTER) {
                if (from_helper_.size() - at < 1 + sizeof(WindowPointer)) break;
                WindowPointer pointer;
                std::memcpy(&pointer, from_helper_.data() + at + 1, sizeof pointer);
                pointer_ = pointer;
                pointer_moved_ = true;
                at += 1 + sizeof pointer;
                continue;
            }
            if (message == WINDOW_KEY) {
                if (from_helper_.size() - at < 2) break;
                const std::size_t length = static_cast<unsigned char>(from_helper_[at + 1]);
                if (from_helper_.size() - at < 2 + length) break;
                type_in(in_terminal_charset(std::string_view(from_helper_).substr(at + 2, length)));
                at += 2 + length;
                continue;
            }
            if (message == WINDOW_POINTER_GONE) {
                pointer_.reset();
                pointer_moved_ = true;
            }
            ended = message == WINDOW_ENDED;
            ++at;
        }
        from_helper_.erase(0, at);
        return ended;
    }

    // The title names the sample under the pointer, when there is one;
    // otherwise it is the picture's own.
    void show_readout() {
        pointer_moved_ = false;
        std::string title = title_;
        if (pointer_ && samples_ && !samples_->empty()) {
            const int sample = samples_->nearest(pointer_->x, pointer_->y, READOUT_REACH);
            if (sample >= 0) title += READOUT_GAP + samples_->label(sample);
        }
        if (title == shown_title_) return;
        shown_title_ = title;
        WindowTitle message{};
        std::snprintf(message.text, sizeof message.text, "%s", title.c_str());
        char bytes[1 + sizeof message];
        bytes[0] = WINDOW_TITLE;
        std::memcpy(bytes + 1, &message, sizeof message);
        send_message(channel_, bytes, sizeof bytes);
    }

    bool request_window() {
        WindowRequest request{};
        request.version = WINDOW_CHANNEL_VERSION;
        request.width = std::uint32_t(width());
        request.height = std::uint32_t(height());
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = DEFAULT_PALETTE[i];
            request.palette[i] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
        }
        return send_message(channel_, &request, sizeof request);
    }

    // Asks for the window to be shown and waits until it is: false when the
    // helper ended (or took too long) instead.
    bool show_window() {
        WindowShow show{};
        std::snprintf(show.title, sizeof show.title, "%s", title_);
        shown_title_ = show.title;
        if (!send_message(channel_, &show, sizeof show)) return false;
        char reply = 0;
        if (!readable(channel_, Clock::now() + OPEN_TIMEOUT)) return false;
        ssize_t n;
        do {
            n = recv(channel_, &reply, 1, 0);
        } while (n < 0 && errno == EINTR);
        return n == 1 && reply == WINDOW_OPENED;
    }

    // Closing the channel asks the helper to close the window and end; it is
    // waited for, so that the window is gone when the run is, and ended when
    // it does not.
    void stop() {
        if (pid_ > 0) {
            shutdown(channel_, SHUT_WR);
            bool ended = false;
            const Clock::time_point until = Clock::now() + CLOSE_TIMEOUT;
            while (!ended && readable(channel_, until)) {
                char messages[64];
                ssize_t n = recv(channel_, messages, sizeof messages, 0);
                ended = n == 0 || (n < 0 && errno != EINTR);
            }
            if (!ended) kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        if (channel_ >= 0) ::close(channel_);
        channel_ = -1;
        if (shown_) munmap(shown_, WINDOW_PICTURE_BYTES);
        shown_ = nullptr;
    }

    bool prepared_ = false;
    char title_[128] = "crlocus";
    std::string shown_title_;
    const SampleMarks* samples_ = nullptr;
    std::string from_helper_;               // the start of a message not yet complete
    std::optional<WindowPointer> pointer_;  // over the picture
    bool pointer_moved_ = false;
    int channel_ = -1;
    pid_t pid_ = -1;
    std::uint8_t* shown_ = nullptr;  // the picture as the helper sees it
};

}  // namespace

std::unique_ptr<Display> make_window_display() {
    return std::make_unique<WindowDisplay>();
}
