list(APPEND CORELIB_SOURCES src/memoverride.cpp)
