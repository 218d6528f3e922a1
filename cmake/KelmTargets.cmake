# Helpers shared by every folder's CMakeLists.txt.

set(KELM_INTERFACES_DIR ${CMAKE_SOURCE_DIR}/interfaces)

# kelm_add_folders(folder ...): adds each listed sub-folder of the current source folder. A
# listed folder without a CMakeLists.txt stops the configure step.
macro(kelm_add_folders)
    foreach(kelm_folder ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${kelm_folder}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${kelm_folder}: no CMakeLists.txt")
        endif()
        add_subdirectory(${kelm_folder})
    endforeach()
endmacro()

# kelm_add_module(name SOURCES ... [LIBS ...] [LOADED]): a shared library in game/bin. LOADED
# marks a module loaded by name (no "lib" prefix, as trovash.so or tesk2.so).
function(kelm_add_module name)
    cmake_parse_arguments(ARG "LOADED" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${KELM_INTERFACES_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    # Sanitizer run times are linked into executables only, so shared objects of a sanitizer
    # build keep undefined references to them.
    if(NOT KELM_SANITIZE AND NOT KELM_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    if(ARG_LOADED)
        set_target_properties(${name} PROPERTIES PREFIX "")
    endif()
endfunction()

# kelm_add_test(name SOURCES ... [LIBS ...]): one GoogleTest executable in tests/, run by CTest.
# Test executables live in game/bin too, so that they find the modules beside them.
function(kelm_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${KELM_INTERFACES_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             BUILD_RPATH "${KELM_BIN_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "KELM_TEST_BIN_DIR=${KELM_BIN_DIR}")
endfunction()

# kelm_add_fuzzer(name SOURCES ... [LIBS ...]): a libFuzzer target (KELM_FUZZ builds only).
function(kelm_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${KELM_INTERFACES_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                                             BUILD_RPATH "${KELM_BIN_DIR}")
    set_property(GLOBAL APPEND PROPERTY KELM_FUZZERS ${name})
endfunction()

# kelm_add_bench(name SOURCES ... [LIBS ...]): a Google Benchmark executable in bench/.
function(kelm_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${KELM_INTERFACES_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                                             BUILD_RPATH "${KELM_BIN_DIR}")
endfunction()
