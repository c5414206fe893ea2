# numeric tests: Real48, compute_response, the number reader and the
# crlocus-table command, checked against an exact model built on GMP.
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)

add_library(crl_exact_reference STATIC support/exact_reference.cpp)
target_include_directories(crl_exact_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(crl_exact_reference PUBLIC PkgConfig::GMPXX)
crl_built_as_the_program(crl_exact_reference)

foreach(area real48 compute_response number_reader)
  add_executable(test_numeric_${area} test_${area}.cpp)
  target_link_libraries(test_numeric_${area} PRIVATE
    crl_response_table crl_pure crl_exact_reference crl_runtime_test_support GTest::gtest_main)
  crl_extended_suite(test_numeric_${area} "numeric.")
  crl_built_as_the_program(test_numeric_${area})
endforeach()

add_executable(test_table_command test_table_command.cpp)
target_link_libraries(test_table_command PRIVATE
  crl_numeric crl_exact_reference crl_runtime_test_support crl_program_command GTest::gtest_main)
target_compile_definitions(test_table_command PRIVATE
  CRLOCUS_TABLE_BINARY="$<TARGET_FILE:crlocus-table>" CRLOCUS_VERSION="${PROJECT_VERSION}")
add_dependencies(test_table_command crlocus-table)
crl_extended_suite(test_table_command "table.")

# The software extended format against the x87 unit, where there is one.
if(CRLOCUS_HAS_X87)
  add_executable(test_soft_extended test_soft_extended.cpp)
  target_link_libraries(test_soft_extended PRIVATE crl_runtime GTest::gtest_main)
  crl_built_as_the_program(test_soft_extended)
  crl_extended_suite(test_soft_extended "numeric.")
endif()
