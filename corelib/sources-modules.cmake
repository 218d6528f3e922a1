# Interface factory, global interface connection and module loading.
list(APPEND CORELIB_SOURCES src/interface.cpp src/modules.cpp)
