# Libraries by layer, each using only the ones above it.

# The operating system's stack bounds, terminal (with the programs it asks,
# tmux) and desktop window; a web page has twins of its own.
if(NOT CRLOCUS_TERMINAL_GLUE)
  set(CRLOCUS_STACK_GLUE src/platform/stack_bounds.cpp)
  set(CRLOCUS_TERMINAL_GLUE src/platform/terminal.cpp src/platform/tmux_process.cpp)
  set(CRLOCUS_WINDOW_GLUE src/platform/displays/window.cpp)
endif()

# Writing, run-time errors and extended arithmetic, which everything builds
# on.
add_library(crl_runtime STATIC
  src/platform/write_all.cpp
  src/platform/runtime_error.cpp
  src/platform/soft_extended.cpp
  src/platform/floating_point_${CRLOCUS_EXTENDED}.cpp
  ${CRLOCUS_STACK_GLUE})
target_include_directories(crl_runtime PUBLIC src)
if(CRLOCUS_EXTENDED STREQUAL "soft")
  target_compile_definitions(crl_runtime PUBLIC CRLOCUS_EXTENDED_SOFT=1)
endif()

# Pure units: bytes, keys, numbers and pictures in, values out. Nothing here
# reads or writes the terminal, the environment or a display, so their tests
# run without one.
add_library(crl_pure STATIC
  src/platform/utf8.cpp
  src/platform/key_decoder.cpp
  src/platform/line_editor.cpp
  src/platform/number_reader.cpp
  src/platform/input_lexer.cpp
  src/platform/display_chooser.cpp
  src/platform/displays/framebuffer.cpp
  src/platform/displays/cell_encoder.cpp
  src/platform/displays/sixel_encoder.cpp
  src/platform/displays/png_encoder.cpp
  src/platform/displays/kitty_encoder.cpp
  src/platform/displays/svg_encoder.cpp
  src/platform/displays/sample_marks.cpp)
target_link_libraries(crl_pure PUBLIC crl_runtime)
# The PNG encoder deflates; statically linked programs take zlib
# in from its archive. A build directory configured the other way still
# names the other kind of library in its cache.
if(CRLOCUS_STATIC)
  set(ZLIB_USE_STATIC_LIBS ON)
  set(zlib_other_kind "\\.so$")
else()
  set(zlib_other_kind "\\.a$")
endif()
if(ZLIB_LIBRARY_RELEASE MATCHES "${zlib_other_kind}")
  unset(ZLIB_LIBRARY_RELEASE CACHE)
endif()
if(NOT TARGET ZLIB::ZLIB)
  find_package(ZLIB REQUIRED)
endif()
target_link_libraries(crl_pure PRIVATE ZLIB::ZLIB)

# The terminal and the environment, and the console on them.
add_library(crl_console STATIC
  src/platform/deadline.cpp
  src/platform/environment.cpp
  ${CRLOCUS_TERMINAL_GLUE}
  src/platform/typed_input.cpp
  src/platform/key_wait.cpp
  src/platform/terminal_probe.cpp
  src/platform/cell_size.cpp
  src/platform/tmux_pane.cpp
  src/platform/text_screen.cpp
  src/platform/console.cpp)
target_link_libraries(crl_console PUBLIC crl_pure)

# The graphics interface and the displays that show it.
add_library(crl_graph STATIC
  src/platform/graph.cpp
  src/platform/displays/text_cells.cpp
  src/platform/displays/pixel_terminal.cpp
  src/platform/displays/terminal_readout.cpp
  src/platform/displays/sixel.cpp
  src/platform/displays/kitty.cpp
  src/platform/displays/picture_file.cpp
  ${CRLOCUS_WINDOW_GLUE})
target_link_libraries(crl_graph PUBLIC crl_console)

# The program's own layer: the response table, which crlocus-table shares,
# and the plot.
add_library(crl_response_table STATIC src/response_table.cpp)
target_link_libraries(crl_response_table PUBLIC crl_runtime)

# The numeric core as the benchmarks take it.
add_library(crl_numeric INTERFACE)
target_link_libraries(crl_numeric INTERFACE crl_response_table crl_pure)

add_library(crl_plot STATIC
  src/plot_frame.cpp
  src/point_plot.cpp)
target_link_libraries(crl_plot PUBLIC crl_graph crl_response_table)

add_executable(crlocus src/driver.cpp)
target_link_libraries(crlocus PRIVATE crl_plot)

add_executable(crlocus-table src/table_main.cpp)
target_link_libraries(crlocus-table PRIVATE crl_plot)

# Nothing is loaded at run time: the programs link everything in, which
# spares the start of every run the loading and relocating of libstdc++.
# -static-pie alone takes libstdc++ and libgcc in: given -static-libstdc++ as
# well, gcc 12 links a program that crashes on start.
if(CRLOCUS_STATIC)
  target_link_options(crlocus PRIVATE -static-pie)
  target_link_options(crlocus-table PRIVATE -static-pie)
endif()

# The desktop window is a helper program of its own, started only when a
# window is wanted: terminal runs never load SDL's libraries, and nothing the
# window meets can end the program. The program looks for it beside itself,
# then in ../lib/crlocus/.
if(SDL2_FOUND)
  pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11 xext)
  # Of the platform it takes only what writes and waits, and headers.
  add_executable(crlocus-window src/window_helper/main.cpp src/platform/write_all.cpp
                 src/platform/deadline.cpp)
  target_include_directories(crlocus-window PRIVATE src)
  target_link_libraries(crlocus-window PRIVATE PkgConfig::SDL2 PkgConfig::XLIB ${CMAKE_DL_LIBS})
  add_dependencies(crlocus crlocus-window)
endif()
