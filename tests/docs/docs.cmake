# docs tests: the manual pages against the README, the build and the program;
# the installed tree.
add_executable(test_docs_manuals docs/test_docs_manuals.cpp)
target_link_libraries(test_docs_manuals PRIVATE GTest::gtest_main)
target_include_directories(test_docs_manuals PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(test_docs_manuals PRIVATE
  CRLOCUS_SOURCE_DIR="${PROJECT_SOURCE_DIR}" CRLOCUS_VERSION="${PROJECT_VERSION}"
  CRLOCUS_BINARY="$<TARGET_FILE:crlocus>")
add_dependencies(test_docs_manuals crlocus)
gtest_discover_tests(test_docs_manuals TEST_PREFIX "docs.")

# make install into a staging directory, and the programs run from there.
if(TARGET crlocus-window)
  set(with_window 1)
else()
  set(with_window 0)
endif()
add_test(NAME install.TheTreeHoldsTheProgramsTheWindowAndTheManuals
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_install.sh ${PROJECT_BINARY_DIR} ${with_window})

# The README's pictures, taken by the end-to-end harness: make pictures.
if(TARGET crlocus-window)
  add_executable(readme_pictures docs/readme_pictures.cpp)
  target_include_directories(readme_pictures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(readme_pictures PRIVATE crl_pure crl_pictures crl_pty_session
                        crl_x_server PkgConfig::LIBPNG)
  target_compile_definitions(readme_pictures PRIVATE CRLOCUS_BINARY="$<TARGET_FILE:crlocus>"
                             CRLOCUS_TABLE_BINARY="$<TARGET_FILE:crlocus-table>")
  add_dependencies(readme_pictures crlocus crlocus-window crlocus-table)
endif()
