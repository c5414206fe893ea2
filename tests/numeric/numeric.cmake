# numeric tests: Real48, compute_response, the number reader and the
# software extended format, checked against an exact model built on GMP and
# against the x87 unit.
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)

add_library(crl_exact_reference STATIC support/exact_reference.cpp)
target_include_directories(crl_exact_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(crl_exact_reference PUBLIC PkgConfig::GMPXX)
crl_built_as_the_program(crl_exact_reference)

foreach(area real48 compute_response number_reader)
  add_executable(test_numeric_${area} numeric/test_numeric_${area}.cpp)
  target_link_libraries(test_numeric_${area} PRIVATE
    crl_response_table crl_pure crl_exact_reference crl_runtime_test_support GTest::gtest_main)
  crl_extended_suite(test_numeric_${area} "numeric.")
  crl_built_as_the_program(test_numeric_${area})
endforeach()

# The software extended format against the x87 unit, where there is one.
if(CRLOCUS_HAS_X87)
  add_executable(test_numeric_soft_extended numeric/test_numeric_soft_extended.cpp)
  target_link_libraries(test_numeric_soft_extended PRIVATE crl_runtime GTest::gtest_main)
  crl_built_as_the_program(test_numeric_soft_extended)
  crl_extended_suite(test_numeric_soft_extended "numeric.")
endif()
