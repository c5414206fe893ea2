# The platform: run-time errors and extended arithmetic first, the rest builds on them.
add_library(crl_runtime STATIC
  src/platform/runtime_error.cpp
  src/platform/soft_extended.cpp
  src/platform/extended_${CRLOCUS_EXTENDED}.cpp)
target_include_directories(crl_runtime PUBLIC src)
if(CRLOCUS_EXTENDED STREQUAL "soft")
  target_compile_definitions(crl_runtime PUBLIC CRLOCUS_EXTENDED_SOFT=1)
endif()

add_library(crl_numeric STATIC
  src/platform/number_reader.cpp
  src/response_table.cpp)
target_link_libraries(crl_numeric PUBLIC crl_runtime)

add_library(crl_console STATIC
  src/platform/terminal.cpp
  src/platform/terminal_probe.cpp
  src/platform/probe_replies.cpp
  src/platform/key_decoder.cpp
  src/platform/line_editor.cpp
  src/platform/console.cpp)
target_link_libraries(crl_console PUBLIC crl_numeric)

add_library(crl_graph STATIC
  src/platform/graph.cpp
  src/platform/displays/cell_encoder.cpp
  src/platform/displays/text_cells.cpp
  src/platform/displays/pixel_terminal.cpp
  src/platform/displays/sixel.cpp
  src/platform/displays/sixel_encoder.cpp
  src/platform/displays/kitty.cpp
  src/platform/displays/kitty_encoder.cpp
  src/platform/displays/window.cpp)
target_link_libraries(crl_graph PUBLIC crl_console ${CMAKE_DL_LIBS})
# The kitty display sends its picture as a deflated PNG.
find_package(ZLIB REQUIRED)
target_link_libraries(crl_graph PRIVATE ZLIB::ZLIB)
target_compile_definitions(crl_graph PRIVATE CRLOCUS_WINDOW_MODULE="crlocus-window.so")

add_library(crl_plot STATIC
  src/plot_frame.cpp
  src/point_plot.cpp)
target_link_libraries(crl_plot PUBLIC crl_graph)

add_executable(crlocus src/driver.cpp)
target_link_libraries(crlocus PRIVATE crl_plot)

add_executable(crlocus-table src/table_main.cpp)
target_link_libraries(crlocus-table PRIVATE crl_numeric)

# The desktop window lives in a module of its own, loaded only when a window
# is wanted, so that terminal runs never load SDL's libraries.
if(SDL2_FOUND)
  add_library(crlocus-window MODULE src/platform/displays/window_sdl.cpp)
  set_target_properties(crlocus-window PROPERTIES PREFIX "")
  target_include_directories(crlocus-window PRIVATE src)
  target_link_libraries(crlocus-window PRIVATE PkgConfig::SDL2)
  add_dependencies(crlocus crlocus-window)
endif()

install(TARGETS crlocus crlocus-table RUNTIME DESTINATION bin)
if(SDL2_FOUND)
  install(TARGETS crlocus-window LIBRARY DESTINATION lib/crlocus)
endif()
