list(APPEND WIN32_SOURCES bmpreader.cpp)
