# Structure-of-arrays container and the job classes over the thread pool.
list(APPEND CORELIB_SOURCES src/jobs.cpp src/soacontainer.cpp)
