# Memory pools and the memory stack.
list(APPEND CORELIB_TEST_SOURCES MemPoolTest.cpp MemoryStackTest.cpp)
