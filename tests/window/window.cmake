# The desktop window: its helper and the display that starts it, and the
# whole program, on a virtual X server.
if(SDL2_FOUND)
  set(WINDOW_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window/window.lsan.supp")

  add_executable(window_probe window/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE crl_graph)

  # The display finds the helper beside its program, so the programs that
  # use the display are built where the helper is.
  add_executable(test_window_helper window/test_window_helper.cpp)
  set_target_properties(test_window_helper PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:crlocus-window>)
  target_link_libraries(test_window_helper PRIVATE crl_graph crl_x_server GTest::gtest_main)
  add_dependencies(test_window_helper crlocus-window)
  gtest_discover_tests(test_window_helper TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")

  add_executable(test_window_display window/test_window_display.cpp)
  set_target_properties(test_window_display PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:crlocus-window>)
  target_link_libraries(test_window_display PRIVATE crl_graph crl_x_server GTest::gtest_main)
  target_compile_definitions(test_window_display PRIVATE
    CRLOCUS_WINDOW_HELPER_PATH="$<TARGET_FILE:crlocus-window>"
    CRLOCUS_WINDOW_PROBE="$<TARGET_FILE:window_probe>")
  add_dependencies(test_window_display crlocus-window window_probe)
  gtest_discover_tests(test_window_display TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")

  add_executable(test_window_program window/test_window_program.cpp)
  target_link_libraries(test_window_program PRIVATE crl_pty_session crl_x_server crl_pictures
                        GTest::gtest_main)
  target_compile_definitions(test_window_program PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>"
                             CRLOCUS_TABLE_BINARY="$<TARGET_FILE:crlocus-table>")
  add_dependencies(test_window_program crlocus crlocus-table)
  gtest_discover_tests(test_window_program TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")
endif()
