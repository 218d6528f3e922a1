list(APPEND WIN32_SOURCES bmpreader.cpp)
# Fuzz builds instrument the bitmap reader for coverage (the BMP fuzzer reaches it).
if(KELM_FUZZ)
    set_source_files_properties(bmpreader.cpp PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
endif()
