// A virtual X server for the end-to-end tests, and its screen read back.
// Xlib stays out of this header, and the program's headers out of its
// source: their names clash.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct ScreenPixel {
    std::uint8_t r, g, b;
};

class VirtualScreen {
  public:
    VirtualScreen();  // starts Xvfb on a free display number
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool up() const { return connection_ != nullptr; }
    const std::string& name() const { return name_; }  // ":N", for DISPLAY

    // The top left width x height pixels of the screen, row after row.
    std::vector<ScreenPixel> capture(int width, int height);

  private:
    pid_t server_ = -1;
    std::string name_;
    void* connection_ = nullptr;
};
