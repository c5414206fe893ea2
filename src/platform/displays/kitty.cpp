// The picture as an image of the kitty graphics protocol in the terminal the
// dialogue ran in.
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/kitty_encoder.h"
#include "platform/displays/pixel_terminal.h"
#include "platform/displays/png_encoder.h"

namespace {

// Distinct enough not to replace another program's image left on the screen.
constexpr int IMAGE_ID = 0x43524c;

class KittyDisplay final : public PixelTerminalDisplay {
  public:
    // The image is padded to whole cells, so that the cells it is placed
    // over take it at its own size.
    void show(const Framebuffer& fb) override {
        std::string png =
            encode_png(*ScaledPicture(fb, layout_.step), DEFAULT_PALETTE,
                       layout_.columns * layout_.cell_width, layout_.rows * layout_.cell_height);
        send_at_home(image_shown_ ? wrapped(kitty_delete(IMAGE_ID)) : std::string(),
                     kitty_show(png, IMAGE_ID, layout_.columns, layout_.rows));
        image_shown_ = true;
    }

  private:
    std::string erase_image() const override { return wrapped(kitty_delete(IMAGE_ID)); }
};

}  // namespace

std::unique_ptr<Display> make_kitty_display() {
    return std::make_unique<KittyDisplay>();
}
