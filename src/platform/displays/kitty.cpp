// TEMPORARY until its owner writes this display: it never opens.
#include "platform/displays/all_displays.h"

namespace {
class Unavailable final : public Display {
public:
    const char* name() const override { return "kitty"; }
    bool open() override { return false; }
    void show(const Framebuffer&) override {}
    bool pump(const Framebuffer&) override { return false; }
    void leave(const Framebuffer&) override {}
    void close() override {}
};
}  // namespace

std::unique_ptr<Display> make_kitty_display() { return std::make_unique<Unavailable>(); }
