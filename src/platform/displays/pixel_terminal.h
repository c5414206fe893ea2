// What the displays that put the picture as an image into the terminal's
// own text area share: taking the screen, following its size, and leaving
// the cursor under the picture.
#pragma once

#include <string>
#include <string_view>

#include "platform/displays/picture_layout.h"
#include "platform/displays/terminal_picture.h"

class PixelTerminalDisplay : public TerminalPicture {
  public:
    bool open() override;
    bool pump(const Framebuffer& fb) override;
    void leave(const Framebuffer& fb) override;
    void close() override;

  protected:
    // What takes the image off the screen where clearing the text does not.
    virtual std::string erase_image() const = 0;

    // Commands for the terminal itself: inside tmux, through its passthrough.
    static std::string wrapped(std::string_view commands);
    // Sends the image's commands with the cursor at the picture's top left,
    // after before (commands that are already wrapped).
    void send_at_home(std::string before, std::string_view image) const;

    PictureLayout layout_;
    bool image_shown_ = false;  // an image of ours is on the screen

  private:
    std::string erase_passed_through() const;

    void lay_out(int width, int height);
    bool cell_pixels(const Framebuffer& fb, int column, int row, CellPixels& cell) const;
};
