# Name tables, the shared name table and the string hashes.
list(APPEND CORELIB_TEST_SOURCES UtlNameTableTest.cpp)
