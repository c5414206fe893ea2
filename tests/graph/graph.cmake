# graph tests: the graphics interface over a display in memory, the plot on
# it pixel by pixel, the text cells, and the whole program on a
# pseudo-terminal.
foreach(name test_graph_interface test_graph_plot_frame test_graph_plot_points)
  add_executable(${name} graph/${name}.cpp)
  target_link_libraries(${name} PRIVATE crl_plot crl_runtime_test_support GTest::gtest_main)
endforeach()
gtest_discover_tests(test_graph_interface TEST_PREFIX "graph.")
crl_extended_suite(test_graph_plot_frame "graph.")
crl_extended_suite(test_graph_plot_points "graph.")
crl_built_as_the_program(test_graph_plot_points)

add_executable(test_graph_cell_encoder graph/test_graph_cell_encoder.cpp)
target_link_libraries(test_graph_cell_encoder PRIVATE crl_pure GTest::gtest_main)
target_include_directories(test_graph_cell_encoder PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
gtest_discover_tests(test_graph_cell_encoder TEST_PREFIX "graph.")

add_executable(test_graph_terminal graph/test_graph_terminal.cpp)
target_link_libraries(test_graph_terminal PRIVATE crl_pure crl_pictures crl_pty_session
                      GTest::gtest_main)
target_compile_definitions(test_graph_terminal PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
add_dependencies(test_graph_terminal crlocus)
gtest_discover_tests(test_graph_terminal TEST_PREFIX "graph.")

add_executable(test_graph_run_place graph/test_graph_run_place.cpp)
target_link_libraries(test_graph_run_place PRIVATE crl_console GTest::gtest_main)
gtest_discover_tests(test_graph_run_place TEST_PREFIX "graph.")
