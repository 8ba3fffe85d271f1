# Fails when a folder of the core includes a folder above it.
#   cmake -DSOURCE_DIR=<tree> -P scripts/check_layers.cmake
#
# The layers, lowest first; a folder may include its own headers and those of
# the folders listed for it:
#   platform  the operating system, code page conversion
#   report    shared text types, path and text edits, the record and its parser
#   spectrum  spectrum headers and search            (report, platform)
#   output    CSV files and the log                  (report, platform)
#   process   one report, a batch, the converter     (spectrum, output, report, platform)
#   app       settings record, folders, the dialog's logic    (everything below)
#   cli, qt   front ends                             (app and everything below)
# Tests and their helpers beside the code (*_test.cpp, *_fixture.h,
# *_test_support.h, *_runner.h) may also use test/, and the driver's tests
# drive it through the dialog (app/).

set(allowed_platform platform)
set(allowed_report report platform)
set(allowed_spectrum spectrum report platform)
set(allowed_output output report platform)
set(allowed_process process spectrum output report platform)
set(allowed_app app process spectrum output report platform)
set(allowed_cli cli app process spectrum output report platform)
set(allowed_qt qt app process spectrum output report platform)
set(known platform report spectrum output process app cli qt test converter tools bench fuzz)

set(failures "")
foreach(folder platform report spectrum output process app cli qt)
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(path ${files})
    get_filename_component(name "${path}" NAME)
    set(allowed ${allowed_${folder}})
    if(name MATCHES "_test\\.cpp$|_fixture\\.h$|_test_support\\.h$|_runner\\.h$|_test_main\\.cpp$")
      list(APPEND allowed test app)
    endif()
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      list(FIND known "${target}" is_known)
      list(FIND allowed "${target}" is_allowed)
      if(is_known GREATER -1 AND is_allowed EQUAL -1)
        string(APPEND failures "  ${folder}/${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that reach a higher layer:\n${failures}")
endif()
message(STATUS "Layers hold: no folder includes one above it.")
