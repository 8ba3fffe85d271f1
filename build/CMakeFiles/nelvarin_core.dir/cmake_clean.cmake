file(REMOVE_RECURSE
  "CMakeFiles/nelvarin_core.dir/app/nelvarin_dlg.cpp.o"
  "CMakeFiles/nelvarin_core.dir/app/nelvarin_dlg.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/app/startup.cpp.o"
  "CMakeFiles/nelvarin_core.dir/app/startup.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/platform/codepage_posix.cpp.o"
  "CMakeFiles/nelvarin_core.dir/platform/codepage_posix.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/platform/file_posix.cpp.o"
  "CMakeFiles/nelvarin_core.dir/platform/file_posix.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/platform/instance_lock_posix.cpp.o"
  "CMakeFiles/nelvarin_core.dir/platform/instance_lock_posix.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/platform/path_posix.cpp.o"
  "CMakeFiles/nelvarin_core.dir/platform/path_posix.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/platform/utf.cpp.o"
  "CMakeFiles/nelvarin_core.dir/platform/utf.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/process/do_process.cpp.o"
  "CMakeFiles/nelvarin_core.dir/process/do_process.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/process/on_drop_files.cpp.o"
  "CMakeFiles/nelvarin_core.dir/process/on_drop_files.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/report/narrow_path.cpp.o"
  "CMakeFiles/nelvarin_core.dir/report/narrow_path.cpp.o.d"
  "CMakeFiles/nelvarin_core.dir/report/text_convert.cpp.o"
  "CMakeFiles/nelvarin_core.dir/report/text_convert.cpp.o.d"
  "libnelvarin_core.a"
  "libnelvarin_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/nelvarin_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
