list(APPEND CORELIB_SOURCES src/convar.cpp)
