list(APPEND CORELIB_TEST_SOURCES UtlByteStreamTest.cpp UtlHeapStringTest.cpp
     UtlCharConversionTest.cpp FmtStrTest.cpp)
