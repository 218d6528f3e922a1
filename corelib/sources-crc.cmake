list(APPEND CORELIB_SOURCES src/crc32.cpp src/endianswap.cpp)
