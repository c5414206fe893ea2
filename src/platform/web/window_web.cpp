// A page has no desktop window: its picture is the page's own (the sixel
// picture that the page's terminal paints on its canvas).
#include "platform/displays/all_displays.h"

namespace {

class NoWindow final : public Display {
  public:
    bool open() override { return false; }
    void show(const Framebuffer&) override {}
    bool pump(const Framebuffer&) override { return false; }
    void leave(const Framebuffer&) override {}
    void close() override {}
};

}  // namespace

std::unique_ptr<Display> make_window_display() {
    return std::make_unique<NoWindow>();
}
