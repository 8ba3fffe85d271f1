# Writes CTEST_FILE: one test per suite that TEST_EXECUTABLE lists, each
# running that suite alone. Called after each build by nelvarin_add_test_suites.

execute_process(
  COMMAND ${TEST_EMULATOR} ${TEST_EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends with a dot, a comment
  # on the type of a typed suite after it; its tests' lines are indented.
  if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests")
endif()

set(emulator "")
foreach(part IN LISTS TEST_EMULATOR)
  string(APPEND emulator "[==[${part}]==] ")
endforeach()
set(content "")
foreach(suite IN LISTS suites)
  string(APPEND content
    "add_test([==[${suite}]==] ${emulator}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
