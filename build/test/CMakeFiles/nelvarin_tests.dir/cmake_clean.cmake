file(REMOVE_RECURSE
  "../tests/nelvarin_tests"
  "../tests/nelvarin_tests.pdb"
  "CMakeFiles/nelvarin_tests.dir/__/platform/codepage_test.cpp.o"
  "CMakeFiles/nelvarin_tests.dir/__/platform/codepage_test.cpp.o.d"
  "CMakeFiles/nelvarin_tests.dir/__/platform/path_test.cpp.o"
  "CMakeFiles/nelvarin_tests.dir/__/platform/path_test.cpp.o.d"
  "CMakeFiles/nelvarin_tests.dir/__/report/narrow_path_test.cpp.o"
  "CMakeFiles/nelvarin_tests.dir/__/report/narrow_path_test.cpp.o.d"
  "CMakeFiles/nelvarin_tests.dir/__/report/text_convert_test.cpp.o"
  "CMakeFiles/nelvarin_tests.dir/__/report/text_convert_test.cpp.o.d"
  "CMakeFiles/nelvarin_tests.dir/test_main.cpp.o"
  "CMakeFiles/nelvarin_tests.dir/test_main.cpp.o.d"
  "nelvarin_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/nelvarin_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
