// The desktop window. SDL2 and the fifty-odd libraries it pulls in live in a
// module of their own, loaded only when the window is tried: a run that
// shows its picture in the terminal loads none of them.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/displays/all_displays.h"
#include "platform/displays/window_module.h"
#include "platform/extended.h"
#include "platform/text_screen.h"

namespace {

// Beside the program in the build tree, in lib/crlocus beside its bin when
// installed.
const char* const MODULE_PLACES[] = {"", CRLOCUS_INSTALLED_WINDOW_PLACE};

const WindowModule* load_module() {
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return nullptr;
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (!slash) return nullptr;
    slash[1] = '\0';
    for (const char* place : MODULE_PLACES) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s%s%s", program, place, CRLOCUS_WINDOW_MODULE);
        if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        WindowModuleEntry entry = nullptr;
        void* symbol = dlsym(handle, WINDOW_MODULE_ENTRY);
        std::memcpy(&entry, &symbol, sizeof entry);
        const WindowModule* module = entry ? entry() : nullptr;
        if (module && module->version == WINDOW_MODULE_VERSION) return module;
        dlclose(handle);
    }
    return nullptr;
}

WindowPicture picture_of(const Framebuffer& fb) {
    return {&fb.pixels[0][0], fb.width, fb.height, Framebuffer::MAX_WIDTH};
}

// Every call into the module runs with the floating-point traps held off:
// SDL and the X libraries compute in floating point where a NaN or a
// division by zero is routine (the aspect ratio of a window shrunk to
// nothing), and none of that is the program's error.
class WindowDisplay final : public Display {
  public:
    const char* name() const override { return "window"; }

    void set_title(const char* title) override {
        std::snprintf(title_, sizeof title_, "%s", title);
    }

    bool open() override {
        TrapsHeld held;
        const WindowModule* module = load_module();
        if (!module) return false;
        std::uint32_t palette[16];
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = DEFAULT_PALETTE[i];
            palette[i] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
        }
        if (!module->open(title_, palette, width(), height())) return false;
        module_ = module;
        fd_ = module_->event_fd();
        return true;
    }

    void show(const Framebuffer& fb) override {
        TrapsHeld held;
        WindowPicture picture = picture_of(fb);
        module_->show(&picture);
    }

    int event_fd() const override { return fd_; }

    bool pump(const Framebuffer& fb) override {
        TrapsHeld held;
        WindowPicture picture = picture_of(fb);
        return module_->pump(&picture);
    }

    // The window goes when the process ends; the terminal below the
    // dialogue is already free.
    void leave(const Framebuffer&) override {}

    // The window is the graphics screen; the text screen that comes back is
    // the terminal's, blank as after leaving graphics mode.
    void close() override {
        {
            TrapsHeld held;
            module_->close();
        }
        module_ = nullptr;
        fd_ = -1;
        clear_text_screen();
    }

  private:
    char title_[128] = "crlocus";
    const WindowModule* module_ = nullptr;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<Display> make_window_display() {
    return std::make_unique<WindowDisplay>();
}
