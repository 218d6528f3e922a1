# cmake -DCOMPILER=... -DHEADER=... -DLIMIT=... -DINCLUDE_DIRS=a;b -P CountPreprocessedLines.cmake
# Preprocesses a source file that includes only HEADER and fails when the result has LIMIT lines
# or more. Line markers are left out (-P): the count is the lines of code the compiler reads.
set(flags -std=c++17 -E -P -x c++)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND flags -I${dir})
endforeach()
string(MAKE_C_IDENTIFIER ${HEADER} stem)
set(source ${CMAKE_CURRENT_BINARY_DIR}/count_${stem}_${LIMIT}.cpp) # one per test: tests run at once
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} ${flags} ${source} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
file(REMOVE ${source})
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not preprocess")
endif()
string(REGEX MATCHALL "\n" newlines "${text}")
list(LENGTH newlines count)
message(STATUS "${HEADER}: ${count} lines")
if(count GREATER_EQUAL LIMIT)
    message(FATAL_ERROR "${HEADER} preprocesses to ${count} lines, the limit is ${LIMIT}")
endif()
