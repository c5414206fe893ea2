#include "platform/displays/framebuffer.h"

#include <sys/mman.h>

// Kept out of the program's image, where every page written would be copied
// on first write, and off the heap, which would hand back used pages to be
// cleared: a fresh mapping is zero, the blank screen.
MappedFramebuffer map_blank_framebuffer() {
    void* memory = mmap(nullptr, sizeof(Framebuffer), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // A Framebuffer is plain numbers, trivially copied and destroyed: the
    // zero bytes are a blank screen but for its size.
    auto* fb = static_cast<Framebuffer*>(memory);
    fb->width = Framebuffer::MAX_WIDTH;
    fb->height = Framebuffer::MAX_HEIGHT;
    return MappedFramebuffer(fb);
}

void UnmapFramebuffer::operator()(Framebuffer* fb) const {
    munmap(fb, sizeof(Framebuffer));
}
