list(APPEND CORELIB_TEST_SOURCES MemOverrideTest.cpp)
