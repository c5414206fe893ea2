# What the page and node load: build/web/ holds the page, the program
# (crlocus.js and crlocus.wasm), xterm.js, and crlocus-table.js.
set(CRLOCUS_WEB_OUTPUT "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page is put together")
set_target_properties(crlocus crlocus-table PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CRLOCUS_WEB_OUTPUT}")

# The run-time error report names the place in the code, which the engine's
# stack trace tells as an offset in the module. The waits suspend the program and give
# the page its turn (Asyncify). The run's end gives its exit code to the page.
# The stack is smaller than the engine lets calls nest, so that the stack
# check, not the engine, ends a run that runs out of it.
set(web_common_options
  "--js-library=${CMAKE_SOURCE_DIR}/src/platform/web/code_place.js"
  -sTOTAL_STACK=1048576
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1)
target_link_options(crlocus PRIVATE ${web_common_options}
  -sENVIRONMENT=web
  -sMODULARIZE=1
  -sEXPORT_NAME=createCrlocus
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_IMPORTS=web_terminal_wait
  -sEXPORTED_RUNTIME_METHODS=ENV
  -sINCOMING_MODULE_JS_API=terminal,picture,preRun,onExit,onAbort,instantiateWasm,locateFile,print,printErr,arguments,noInitialRun)
# Node: one file that reads nothing else, and writes its bytes as they are.
set(web_node_options -sENVIRONMENT=node -sSINGLE_FILE=1 -sNODERAWFS=1)
target_link_options(crlocus-table PRIVATE ${web_common_options} ${web_node_options})

# The stack check in node, for the tests.
add_executable(web_stack_check web/test/stack_check.cpp)
target_link_libraries(web_stack_check PRIVATE crl_runtime)
target_link_options(web_stack_check PRIVATE ${web_common_options} ${web_node_options})

# The page around the program, with xterm.js from web/node_modules (npm ci).
set(web_sources "${CMAKE_SOURCE_DIR}/web")
set(web_page_files
  "${web_sources}/index.html"
  "${web_sources}/page.js"
  "${web_sources}/sw.js"
  "${web_sources}/manifest.webmanifest"
  "${web_sources}/icon.svg"
  "${web_sources}/node_modules/@xterm/xterm/lib/xterm.js"
  "${web_sources}/node_modules/@xterm/xterm/css/xterm.css")
set(web_page_copies)
foreach(file IN LISTS web_page_files)
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "${CRLOCUS_WEB_OUTPUT}/${name}"
    COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${CRLOCUS_WEB_OUTPUT}/${name}"
    DEPENDS "${file}")
  list(APPEND web_page_copies "${CRLOCUS_WEB_OUTPUT}/${name}")
endforeach()
add_custom_target(web_page ALL DEPENDS ${web_page_copies})
