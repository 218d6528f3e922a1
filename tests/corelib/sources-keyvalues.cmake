# Key-value trees, their text format and conditions.
list(APPEND CORELIB_TEST_SOURCES KeyValuesTest.cpp KeyValuesTextTest.cpp
     ConditionEvaluatorTest.cpp)
