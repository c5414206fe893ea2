// The picture as a file on standard output instead of on a screen: what the
// screen holds when the run ends, whether it ended normally or failed part
// of the way.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/kitty_encoder.h"
#include "platform/displays/svg_encoder.h"

namespace {

void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing more can be said where it went
        done += std::size_t(n);
    }
}

class PictureFileDisplay final : public Display {
  public:
    explicit PictureFileDisplay(PictureFormat format) : format_(format) {}

    bool open() override { return true; }
    void show(const Framebuffer&) override {}
    bool pump(const Framebuffer&) override { return false; }

    // The window's picture at scale 1, in the window's colours.
    void leave(const Framebuffer& fb) override {
        write_all(format_ == PictureFormat::PNG
                      ? encode_png(fb, DEFAULT_PALETTE, fb.width, fb.height)
                      : encode_svg(fb, DEFAULT_PALETTE));
    }

    void close() override {}

  private:
    PictureFormat format_;
};

}  // namespace

std::unique_ptr<Display> make_picture_file_display(PictureFormat format) {
    return std::make_unique<PictureFileDisplay>(format);
}
