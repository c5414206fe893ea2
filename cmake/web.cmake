# The web build (Emscripten): the program for a web page and crlocus-table
# for node. Only the operating system's glue has twins of its own: the stack
# bounds, the terminal, the window (the page's canvas), asking tmux. The
# page gives the terminal and the canvas (web/).
if(NOT CRLOCUS_EXTENDED STREQUAL "soft")
  message(FATAL_ERROR "The web build takes the software extended type: -DCRLOCUS_EXTENDED=soft")
endif()
set(CRLOCUS_STACK_GLUE src/platform/web/stack_bounds_web.cpp)
# tmux is asked through a program it starts, which a page cannot.
set(CRLOCUS_TERMINAL_GLUE src/platform/web/terminal_web.cpp src/platform/web/tmux_web.cpp)
set(CRLOCUS_WINDOW_GLUE src/platform/web/window_web.cpp)
# The page's window is its canvas: the host's SDL2 must not be found.
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig TRUE)

# The PNG encoder's deflate, in stored blocks: the host has no zlib.
add_library(crl_stored_zlib STATIC src/platform/stored_zlib/zlib_stored.cpp)
target_include_directories(crl_stored_zlib PUBLIC src/platform/stored_zlib)
add_library(ZLIB::ZLIB ALIAS crl_stored_zlib)
