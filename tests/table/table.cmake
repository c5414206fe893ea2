# table tests: the crlocus-table command, its table against the exact model,
# its pictures and its failures.
add_executable(test_table_command table/test_table_command.cpp)
target_link_libraries(test_table_command PRIVATE
  crl_numeric crl_exact_reference crl_runtime_test_support crl_program_command GTest::gtest_main)
target_compile_definitions(test_table_command PRIVATE
  CRLOCUS_TABLE_BINARY="$<TARGET_FILE:crlocus-table>" CRLOCUS_VERSION="${PROJECT_VERSION}")
add_dependencies(test_table_command crlocus-table)
crl_extended_suite(test_table_command "table.")
