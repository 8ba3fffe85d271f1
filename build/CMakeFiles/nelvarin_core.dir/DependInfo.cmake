
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/app/nelvarin_dlg.cpp" "CMakeFiles/nelvarin_core.dir/app/nelvarin_dlg.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/app/nelvarin_dlg.cpp.o.d"
  "/work/main/app/startup.cpp" "CMakeFiles/nelvarin_core.dir/app/startup.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/app/startup.cpp.o.d"
  "/work/main/platform/codepage_posix.cpp" "CMakeFiles/nelvarin_core.dir/platform/codepage_posix.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/platform/codepage_posix.cpp.o.d"
  "/work/main/platform/file_posix.cpp" "CMakeFiles/nelvarin_core.dir/platform/file_posix.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/platform/file_posix.cpp.o.d"
  "/work/main/platform/instance_lock_posix.cpp" "CMakeFiles/nelvarin_core.dir/platform/instance_lock_posix.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/platform/instance_lock_posix.cpp.o.d"
  "/work/main/platform/path_posix.cpp" "CMakeFiles/nelvarin_core.dir/platform/path_posix.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/platform/path_posix.cpp.o.d"
  "/work/main/platform/utf.cpp" "CMakeFiles/nelvarin_core.dir/platform/utf.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/platform/utf.cpp.o.d"
  "/work/main/process/do_process.cpp" "CMakeFiles/nelvarin_core.dir/process/do_process.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/process/do_process.cpp.o.d"
  "/work/main/process/on_drop_files.cpp" "CMakeFiles/nelvarin_core.dir/process/on_drop_files.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/process/on_drop_files.cpp.o.d"
  "/work/main/report/narrow_path.cpp" "CMakeFiles/nelvarin_core.dir/report/narrow_path.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/report/narrow_path.cpp.o.d"
  "/work/main/report/text_convert.cpp" "CMakeFiles/nelvarin_core.dir/report/text_convert.cpp.o" "gcc" "CMakeFiles/nelvarin_core.dir/report/text_convert.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
