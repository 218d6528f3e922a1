list(APPEND CORELIB_TEST_SOURCES StrToolsTest.cpp PathToolsTest.cpp WideTextTest.cpp)
