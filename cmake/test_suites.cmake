# One CTest entry per GoogleTest suite of a test program, found after each
# build by asking the program for its tests (as gtest_discover_tests does for
# single tests). A test program started once a suite rather than once a test
# spends its time on the tests: most tests take a few milliseconds, about what
# a start costs. Run one test by itself with the program's --gtest_filter.
#
#   nelvarin_add_test_suites(TARGET [TIMEOUT seconds])

set(NELVARIN_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake)

function(nelvarin_add_test_suites target)
  cmake_parse_arguments(arg "" "TIMEOUT" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -D "TEST_TIMEOUT=${arg_TIMEOUT}"
      -D "CTEST_FILE=${ctest_file}"
      -P ${NELVARIN_TEST_SUITES_SCRIPT}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
