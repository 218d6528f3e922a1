list(APPEND CORELIB_TEST_SOURCES Crc32Test.cpp CEndianSwapperTest.cpp)
