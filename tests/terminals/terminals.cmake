# The whole program in the real terminals whose themes, character sets and
# multiplexers it must get right, and over a real ssh link, on a virtual X
# server.
add_executable(test_terminals terminals/test_terminals.cpp)
target_link_libraries(test_terminals PRIVATE crl_pure crl_pictures crl_pty_session crl_x_server
                      GTest::gtest_main)
target_compile_definitions(test_terminals PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
add_dependencies(test_terminals crlocus)
gtest_discover_tests(test_terminals TEST_PREFIX "terminals.")
