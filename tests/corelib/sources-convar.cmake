# Console variables and their registration with the process-wide system.
list(APPEND CORELIB_TEST_SOURCES ConVarTest.cpp)
