# Byte buffer, heap string, escape conversions and the fixed-size format string.
list(APPEND CORELIB_SOURCES src/utlbytestream.cpp src/utlcharconversion.cpp src/utlheapstring.cpp)
