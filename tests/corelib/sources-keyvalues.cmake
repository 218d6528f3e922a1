# Key-value trees, their text format and conditions, and the utility module's key-value system.
list(APPEND CORELIB_TEST_SOURCES KeyValuesTest.cpp KeyValuesTextTest.cpp
     ConditionEvaluatorTest.cpp KeyValuesSystemTest.cpp)
