
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/platform/codepage_test.cpp" "test/CMakeFiles/nelvarin_tests.dir/__/platform/codepage_test.cpp.o" "gcc" "test/CMakeFiles/nelvarin_tests.dir/__/platform/codepage_test.cpp.o.d"
  "/work/main/platform/path_test.cpp" "test/CMakeFiles/nelvarin_tests.dir/__/platform/path_test.cpp.o" "gcc" "test/CMakeFiles/nelvarin_tests.dir/__/platform/path_test.cpp.o.d"
  "/work/main/report/narrow_path_test.cpp" "test/CMakeFiles/nelvarin_tests.dir/__/report/narrow_path_test.cpp.o" "gcc" "test/CMakeFiles/nelvarin_tests.dir/__/report/narrow_path_test.cpp.o.d"
  "/work/main/report/text_convert_test.cpp" "test/CMakeFiles/nelvarin_tests.dir/__/report/text_convert_test.cpp.o" "gcc" "test/CMakeFiles/nelvarin_tests.dir/__/report/text_convert_test.cpp.o.d"
  "/work/main/test/test_main.cpp" "test/CMakeFiles/nelvarin_tests.dir/test_main.cpp.o" "gcc" "test/CMakeFiles/nelvarin_tests.dir/test_main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/nelvarin_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
