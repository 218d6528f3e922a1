# String, wide-string and path functions (K_) with the line-breaking tables.
list(APPEND CORELIB_SOURCES src/strtools.cpp src/strtools_path.cpp src/strtools_wide.cpp)
