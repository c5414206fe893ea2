// The picture as a file instead of on a screen: what the screen holds when
// the run ends, whether it ended normally or failed part of the way.
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/png_encoder.h"
#include "platform/displays/svg_encoder.h"

namespace {

class PictureFileDisplay final : public Display {
  public:
    PictureFileDisplay(PictureFormat format, PictureSink sink) : format_(format), sink_(sink) {}

    bool open() override { return true; }
    void show(const Framebuffer&) override {}
    bool pump(const Framebuffer&) override { return false; }

    // The window's picture at scale 1, in the window's colours.
    void leave(const Framebuffer& fb) override {
        sink_(format_ == PictureFormat::PNG ? encode_png(fb, DEFAULT_PALETTE, fb.width, fb.height)
                                            : encode_svg(fb, DEFAULT_PALETTE));
    }

    void close() override {}

  private:
    PictureFormat format_;
    PictureSink sink_;
};

}  // namespace

std::unique_ptr<Display> make_picture_file_display(PictureFormat format, PictureSink sink) {
    return std::make_unique<PictureFileDisplay>(format, sink);
}
