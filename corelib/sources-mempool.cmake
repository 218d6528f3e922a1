# Fixed-size block pools and the memory stack.
list(APPEND CORELIB_SOURCES src/mempool.cpp src/memstack.cpp)
