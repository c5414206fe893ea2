# pixels tests: the sixel and kitty encoders decoded back, the picture's
# layout, the probe and the displays on a scripted pseudo-terminal, and the
# whole program in a real sixel terminal.

add_executable(test_pixels_encoders pixels/test_pixels_encoders.cpp)
target_link_libraries(test_pixels_encoders PRIVATE crl_pure crl_pictures GTest::gtest_main)
gtest_discover_tests(test_pixels_encoders TEST_PREFIX "pixels.")

add_executable(test_pixels_layout pixels/test_pixels_layout.cpp)
target_link_libraries(test_pixels_layout PRIVATE crl_pure GTest::gtest_main)
gtest_discover_tests(test_pixels_layout TEST_PREFIX "pixels.")

add_executable(test_pixels_probe pixels/test_pixels_probe.cpp)
target_link_libraries(test_pixels_probe PRIVATE crl_scripted_terminal GTest::gtest_main)
gtest_discover_tests(test_pixels_probe TEST_PREFIX "pixels.")

add_executable(test_pixels_displays pixels/test_pixels_displays.cpp)
target_link_libraries(test_pixels_displays PRIVATE crl_pictures crl_scripted_terminal crl_graph
                      GTest::gtest_main)
gtest_discover_tests(test_pixels_displays TEST_PREFIX "pixels.")

# The whole program in xterm as a VT340 (sixel) on a virtual X server.
add_executable(test_pixels_xterm pixels/test_pixels_xterm.cpp)
target_link_libraries(test_pixels_xterm PRIVATE crl_pictures crl_x_server GTest::gtest_main)
target_compile_definitions(test_pixels_xterm PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
add_dependencies(test_pixels_xterm crlocus)
gtest_discover_tests(test_pixels_xterm TEST_PREFIX "pixels.")
