list(APPEND CORELIB_TEST_SOURCES
    UtlGrowMemoryTest.cpp
    UtlGrowArrayTest.cpp
    UtlRBTreeTest.cpp
    UtlStringDictionaryTest.cpp
    UtlLinkedListTest.cpp
    UtlSerialHandleTableTest.cpp)
