# Manual pages generated at build time from each program's own --help and --version, with
# help2man (Debian package help2man; scripts/deps installs it), so that they cannot drift from
# the programs. Without help2man the build goes on without them and says so once.
#
# vqtcli_man_page(TARGET target NAME "one-line description" INCLUDE file.h2m
#                 [SUBCOMMANDS sub...] [OUT_VAR var])
#   Builds <program>.1 in the target's binary folder (part of `all`) and sets OUT_VAR to its
#   path, or to "" when no page is built. INCLUDE adds hand-written sections (help2man's
#   include format); SUBCOMMANDS adds a COMMANDS section with each one's --help. In a cross
#   build the program runs under CMAKE_CROSSCOMPILING_EMULATOR.
find_program(VQTCLI_HELP2MAN help2man)
if(NOT VQTCLI_HELP2MAN)
  message(WARNING "help2man not found: the manual pages are not built (scripts/deps installs it)")
endif()

function(vqtcli_man_page)
  cmake_parse_arguments(M "" "TARGET;NAME;INCLUDE;OUT_VAR" "SUBCOMMANDS" ${ARGN})
  set(${M_OUT_VAR} "" PARENT_SCOPE)
  if(NOT VQTCLI_HELP2MAN)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "No emulator to run ${M_TARGET} with: its manual page is not built")
    return()
  endif()
  get_target_property(_name ${M_TARGET} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${M_TARGET})
  endif()
  set(_program "$<TARGET_FILE:${M_TARGET}>")
  if(CMAKE_CROSSCOMPILING)
    # help2man names the page after the file it runs: a launcher of the same name.
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" _emulator)
    set(_program "${CMAKE_CURRENT_BINARY_DIR}/man-launcher/${_name}")
    file(GENERATE OUTPUT ${_program}
         CONTENT "#!/bin/sh\nexec \"${_emulator}\" \"$<TARGET_FILE:${M_TARGET}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  endif()
  set(_page ${CMAKE_CURRENT_BINARY_DIR}/${_name}.1)
  list(JOIN M_SUBCOMMANDS "," _subcommands)
  add_custom_command(OUTPUT ${_page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VQTCLI_HELP2MAN} -DPROGRAM=${_program}
            "-DNAME_TEXT=${M_NAME}" -DINCLUDE=${M_INCLUDE} -DSUBCOMMANDS=${_subcommands}
            -DOUTPUT=${_page} -P ${PROJECT_SOURCE_DIR}/cmake/HelpToMan.cmake
    DEPENDS ${M_TARGET} ${M_INCLUDE} ${PROJECT_SOURCE_DIR}/cmake/HelpToMan.cmake
    COMMENT "Generating the manual page ${_name}.1"
    VERBATIM)
  add_custom_target(${M_TARGET}-man ALL DEPENDS ${_page})
  set(${M_OUT_VAR} ${_page} PARENT_SCOPE)
endfunction()
