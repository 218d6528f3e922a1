# Calendar dates and the vector normalise.
list(APPEND CORELIB_TEST_SOURCES CalendarTimeTest.cpp)
