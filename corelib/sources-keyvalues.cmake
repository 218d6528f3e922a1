# Key-value trees, their text format and conditions.
list(APPEND CORELIB_SOURCES src/keyvalues.cpp src/kvnumbers.cpp src/kvcondition.cpp
     src/keyvaluestext.cpp src/keyvaluesstream.cpp)
