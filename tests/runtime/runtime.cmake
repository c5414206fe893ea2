# runtime tests: each run ends in a child process of its own, whose exit code
# and standard output the tests read.
add_library(crl_runtime_test_support STATIC
  support/runtime_child.cpp
  support/runtime_disassembly.cpp)
target_include_directories(crl_runtime_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The target's own binary tools read the test programs' code.
target_compile_definitions(crl_runtime_test_support PRIVATE
  CRLOCUS_OBJDUMP="${CMAKE_OBJDUMP}" CRLOCUS_NM="${CMAKE_NM}")
crl_built_as_the_program(crl_runtime_test_support)

set(runtime_tests test_runtime_error test_runtime_extended)
if(CRLOCUS_EXTENDED STREQUAL "x87")
  list(APPEND runtime_tests test_runtime_x87)
endif()
foreach(name ${runtime_tests})
  add_executable(${name} runtime/${name}.cpp)
  target_link_libraries(${name} PRIVATE crl_runtime crl_runtime_test_support GTest::gtest_main)
  crl_extended_suite(${name} "runtime.")
  crl_built_as_the_program(${name})
endforeach()

# Writing all of a buffer, which the report and every other writer share.
add_executable(test_runtime_write_all runtime/test_runtime_write_all.cpp)
target_link_libraries(test_runtime_write_all PRIVATE crl_runtime GTest::gtest_main)
gtest_discover_tests(test_runtime_write_all TEST_PREFIX "runtime.")
