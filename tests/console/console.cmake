# console tests: the input lexer, key decoder, UTF-8 and line editor as pure
# logic, and the whole program on a pseudo-terminal whose screen libvterm
# models.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_library(crl_pty_session STATIC support/pty_session.cpp)
target_include_directories(crl_pty_session PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(crl_pty_session PUBLIC PkgConfig::VTERM util PRIVATE crl_program_command crl_pure)

add_executable(test_console_pty_session console/test_console_pty_session.cpp)
target_link_libraries(test_console_pty_session PRIVATE crl_pty_session GTest::gtest_main)
gtest_discover_tests(test_console_pty_session TEST_PREFIX "console.")

foreach(name test_console_input_lexer test_console_key_decoder test_console_line_editor
             test_console_utf8)
  add_executable(${name} console/${name}.cpp)
  target_link_libraries(${name} PRIVATE crl_pure GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "console.")
endforeach()

# The program itself on a pseudo-terminal.
add_executable(test_console_program console/test_console_program.cpp)
target_include_directories(test_console_program PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(test_console_program PRIVATE crl_pty_session crl_program_command
  GTest::gtest_main)
target_compile_definitions(test_console_program PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
if(CRLOCUS_SANITIZE)
  target_compile_definitions(test_console_program PRIVATE CRLOCUS_SANITIZED)
endif()
add_dependencies(test_console_program crlocus)
gtest_discover_tests(test_console_program TEST_PREFIX "console.")

# Abnormal ends of a process that took the terminal, and the whole program
# under signals and job control.
add_executable(abnormal_end_child console/abnormal_end_child.cpp)
target_link_libraries(abnormal_end_child PRIVATE crl_console)
add_executable(test_console_signals console/test_console_signals.cpp)
target_include_directories(test_console_signals PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(test_console_signals PRIVATE crl_pty_session crl_program_command GTest::gtest_main)
target_compile_definitions(test_console_signals PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>"
  ABNORMAL_END_CHILD="$<TARGET_FILE:abnormal_end_child>")
add_dependencies(test_console_signals crlocus abnormal_end_child)
gtest_discover_tests(test_console_signals TEST_PREFIX "console.")

# Many whole runs per class of what can happen to a run: a tool, not a test
# (it takes minutes), run by make pty-runs.
add_executable(pty_runs EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/pty_runs.cpp)
target_include_directories(pty_runs PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pty_runs PRIVATE crl_pty_session)
target_compile_definitions(pty_runs PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
add_dependencies(pty_runs crlocus)
