# Structure-of-arrays container, job classes and the thread pool.
list(APPEND CORELIB_TEST_SOURCES SOAContainerTest.cpp)
