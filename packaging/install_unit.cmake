# Installs the watch's systemd user unit, run by `cmake --install` (and by
# CPack): its ExecStart names the installed nelvarin-cli by its full path,
# whatever the prefix, and it goes where systemd looks for user units. For
# /usr and /usr/local that is PREFIX/lib/systemd/user; for another prefix
# (/opt/nelvarin) it is /etc/systemd/user when that can be written, else the
# unit stays under the prefix and the command that links it is printed.
#   UNIT_SOURCE  the unit's template
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(CLI "${prefix}/bin/nelvarin-cli")
set(DOCDIR "${prefix}/share/doc/nelvarin")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(dir "${prefix}/lib/systemd/user")
else()
  set(dir "/etc/systemd/user")
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "$ENV{DESTDIR}${dir}" RESULT_VARIABLE made ERROR_QUIET)
  if(NOT made EQUAL 0 OR NOT IS_DIRECTORY "$ENV{DESTDIR}${dir}")
    set(dir "${prefix}/lib/systemd/user")
    set(link_hint TRUE)
  endif()
endif()
configure_file("${UNIT_SOURCE}" "$ENV{DESTDIR}${dir}/nelvarin-watch.service" @ONLY)
message(STATUS "Installing: $ENV{DESTDIR}${dir}/nelvarin-watch.service")
if(link_hint)
  message(STATUS "systemd does not look in ${dir}; to use the watch: systemctl --user link ${dir}/nelvarin-watch.service")
endif()
