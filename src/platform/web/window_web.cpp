// A page's window is its canvas (Module.picture, web/page.js): the picture
// is painted there straight from the framebuffer, and the line over it
// names the sample under the pointer, as a desktop window's title does.
// The keys come from the page's terminal, as the dialogue's do.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/displays/all_displays.h"
#include "platform/displays/palette.h"
#include "platform/text_screen.h"

EM_JS(int, web_picture_present, (), { return Module.picture ? 1 : 0; });

// The title names the picture's range.
EM_JS(void, web_picture_open, (const char* title), { Module.picture.open(UTF8ToString(title)); });

// The picture in RGBA, and how many samples it shows.
EM_JS(void, web_picture_paint, (const std::uint8_t* rgba, int width, int height, int shown), {
    Module.picture.paint(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, shown);
});

// 1 when the pointer moved since asked, with its pixel in xy (x < 0 when it
// left the picture).
EM_JS(int, web_picture_pointer, (int* xy), {
    const pointer = Module.picture.takePointer();
    if (!pointer) return 0;
    HEAP32[xy >> 2] = pointer.x;
    HEAP32[(xy >> 2) + 1] = pointer.y;
    return 1;
});

EM_JS(void, web_picture_readout, (const char* text),
      { Module.picture.readout(UTF8ToString(text)); });

EM_JS(void, web_picture_close, (), { Module.picture.close(); });

namespace {

class CanvasWindow final : public Display {
  public:
    void set_title(const char* title) override {
        std::snprintf(title_, sizeof title_, "%s", title);
    }

    void set_samples(const SampleMarks* samples) override { samples_ = samples; }

    bool open() override {
        if (web_picture_present() == 0) return false;
        web_picture_open(title_);
        return true;
    }

    void show(const Framebuffer& fb) override {
        rgba_.resize(std::size_t(fb.width) * fb.height * 4);
        row_.resize(std::size_t(fb.width));
        std::uint8_t* out = rgba_.data();
        for (int y = 0; y < fb.height; ++y) {
            fb.copy_row(y, row_.data());
            for (const std::uint8_t colour : row_) {
                const Rgb& c = DEFAULT_PALETTE[colour & 0x0F];
                *out++ = c.r;
                *out++ = c.g;
                *out++ = c.b;
                *out++ = 255;
            }
        }
        web_picture_paint(rgba_.data(), fb.width, fb.height, shown_samples());
    }

    bool pump(const Framebuffer&) override {
        int xy[2];
        if (web_picture_pointer(xy) == 0) return false;
        std::string text;
        if (xy[0] >= 0 && samples_ && !samples_->empty()) {
            const int sample = samples_->nearest(xy[0], xy[1], READOUT_REACH);
            if (sample >= 0) text = samples_->label(sample);
        }
        if (text != shown_readout_) web_picture_readout(text.c_str());
        shown_readout_ = text;
        return false;
    }

    // The canvas stays as it is when the run ends.
    void leave(const Framebuffer&) override {}

    // The canvas is the graphics screen; the text screen that comes back is
    // the terminal's, blank as after leaving graphics mode.
    void close() override {
        web_picture_close();
        clear_text_screen();
    }

  private:
    int shown_samples() const { return samples_ ? samples_->count() : 0; }

    char title_[128] = "crlocus";
    const SampleMarks* samples_ = nullptr;
    std::string shown_readout_;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<Display> make_window_display() {
    return std::make_unique<CanvasWindow>();
}
