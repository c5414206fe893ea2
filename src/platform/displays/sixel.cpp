// The picture as a sixel image in the terminal the dialogue ran in.
#include <string>

#include "platform/displays/all_displays.h"
#include "platform/displays/pixel_terminal.h"
#include "platform/displays/sixel_encoder.h"

namespace {

class SixelDisplay final : public PixelTerminalDisplay {
  public:
    void show(const Framebuffer& fb) override {
        std::string image = encode_sixel(*ScaledPicture(fb, layout_.step), DEFAULT_PALETTE);
        image_shown_ = true;
        send_at_home({}, image);
    }

  private:
    // Clearing the text takes the sixels with it.
    std::string erase_image() const override { return {}; }
};

}  // namespace

std::unique_ptr<Display> make_sixel_display() {
    return std::make_unique<SixelDisplay>();
}
