# Fails when a folder includes one above it, or product code includes test code.
#   cmake -DSOURCE_DIR=<tree> -P scripts/check_layers.cmake
#
# The layers, lowest first; a folder may include its own headers and those of
# the folders listed for it (docs/architecture.md):
#   platform  the operating system, code page conversion
#   text      fixed texts, code page 932 rules, path and text edits  (platform)
#   report    the measurement record and its parser  (text, platform)
#   spectrum  spectrum headers and search            (report, text, platform)
#   output    CSV files, the log, the month page     (report, text, platform)
#   process   one report, a batch, the converter     (spectrum, output, report, text, platform)
#   app       start-up, settings, folders, the dialog's logic  (everything below)
#   cli, qt, win   front ends                        (app and everything below)
#                  win also cli: the Windows station is the command line's
#                  watch in a window of its own, with its options and texts
#   converter the PDF-to-text program                (platform)
#   tools     the example generators                 (the core below app)
# Tests (*_test.cpp, *_test_main.cpp) may also use test/ and app/, the
# benchmarks and fuzz targets test/ too; test/ itself may use everything.
# No other file includes test/: fixtures live there, never among the product.

set(core platform text report spectrum output process app)
set(allowed_platform platform)
set(allowed_text text platform)
set(allowed_report report text platform)
set(allowed_spectrum spectrum report text platform)
set(allowed_output output report text platform)
set(allowed_process process spectrum output report text platform)
set(allowed_app ${core})
set(allowed_cli cli ${core})
set(allowed_qt qt ${core})
set(allowed_win win cli ${core})
set(allowed_converter converter platform)
set(allowed_tools tools platform text report spectrum output process)
set(allowed_bench bench converter test ${core})
set(allowed_fuzz fuzz cli converter test ${core})
set(folders platform text report spectrum output process app cli qt win converter tools bench fuzz test)
set(allowed_test ${folders})
set(known ${folders})

set(failures "")
foreach(folder ${folders})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(path ${files})
    get_filename_component(name "${path}" NAME)
    set(allowed ${allowed_${folder}})
    if(name MATCHES "_test\\.cpp$|_test_main\\.cpp$")
      list(APPEND allowed test app)
    elseif(path MATCHES "/bench/")
      list(APPEND allowed test)  # a benchmark beside its program (converter/bench)
    endif()
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      list(FIND known "${target}" is_known)
      list(FIND allowed "${target}" is_allowed)
      if(is_known GREATER -1 AND is_allowed EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${path}")
        string(APPEND failures "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that reach a higher layer or test code:\n${failures}")
endif()
message(STATUS "Layers hold: no folder includes one above it, no product file includes test code.")
