# Interface factory, interface connection and module loading, with the test modules they load.
list(APPEND CORELIB_TEST_SOURCES ModuleLoadingTest.cpp InterfaceConnectionTest.cpp)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/modules ${CMAKE_CURRENT_BINARY_DIR}/modules)
# The test executable is defined after the fragments: add the dependency once it exists.
cmake_language(EVAL CODE
    "cmake_language(DEFER CALL add_dependencies corelib_tests ${KELM_TEST_MODULES})")
