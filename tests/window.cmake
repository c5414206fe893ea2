# The desktop window: the module, the display that loads it and the whole
# program, on a virtual X server.
if(SDL2_FOUND)
  set(WINDOW_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window.lsan.supp")

  add_executable(test_window_module test_window_module.cpp)
  target_include_directories(test_window_module PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(test_window_module PRIVATE crl_x_server GTest::gtest_main ${CMAKE_DL_LIBS})
  target_compile_definitions(test_window_module PRIVATE
    CRLOCUS_WINDOW_MODULE_PATH="$<TARGET_FILE:crlocus-window>")
  add_dependencies(test_window_module crlocus-window)
  gtest_discover_tests(test_window_module TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")

  add_executable(test_window_probe test_window_probe.cpp)
  target_link_libraries(test_window_probe PRIVATE crl_graph)

  # The display finds the module beside its program, so the program is built
  # where the module is.
  add_executable(test_window_display test_window_display.cpp)
  set_target_properties(test_window_display PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:crlocus-window>)
  target_link_libraries(test_window_display PRIVATE crl_graph crl_x_server GTest::gtest_main)
  target_compile_definitions(test_window_display PRIVATE
    CRLOCUS_WINDOW_MODULE_PATH="$<TARGET_FILE:crlocus-window>"
    CRLOCUS_WINDOW_PROBE="$<TARGET_FILE:test_window_probe>")
  add_dependencies(test_window_display crlocus-window test_window_probe)
  gtest_discover_tests(test_window_display TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")

  add_executable(test_window_program test_window_program.cpp)
  target_link_libraries(test_window_program PRIVATE crl_pty_session crl_x_server crl_pictures
                        GTest::gtest_main)
  target_compile_definitions(test_window_program PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
  add_dependencies(test_window_program crlocus)
  gtest_discover_tests(test_window_program TEST_PREFIX "window." PROPERTIES ENVIRONMENT "${WINDOW_TEST_ENVIRONMENT}")
endif()
