# Calendar dates and the fast vector normalise.
list(APPEND CORELIB_SOURCES src/calendartime.cpp)
