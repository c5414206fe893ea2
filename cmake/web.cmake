# The web build (Emscripten): the program for a web page and crlocus-table
# for node. Only the operating system's glue has twins of its own: the stack
# bounds, the terminal, the window, starting programs. The page gives
# the terminal and shows the picture (web/).
if(NOT CRLOCUS_EXTENDED STREQUAL "soft")
  message(FATAL_ERROR "The web build takes the software extended type: -DCRLOCUS_EXTENDED=soft")
endif()
set(CRLOCUS_STACK_GLUE src/platform/web/stack_bounds_web.cpp)
# tmux is asked through a program it starts, which a page cannot.
set(CRLOCUS_TERMINAL_GLUE src/platform/web/terminal_web.cpp src/platform/web/spawn_web.cpp)
set(CRLOCUS_WINDOW_GLUE src/platform/web/window_web.cpp)
# No window in a page: the host's SDL2 must not be found.
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig TRUE)

# The PNG encoder's deflate, in stored blocks.
add_library(crl_web_zlib STATIC src/platform/web/zlib_stored.cpp)
target_include_directories(crl_web_zlib PUBLIC src/platform/web/zlib)
add_library(ZLIB::ZLIB ALIAS crl_web_zlib)
