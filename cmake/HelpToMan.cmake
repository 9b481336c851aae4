# Runs help2man for one program (cmake -P; see ManPages.cmake). Arguments: HELP2MAN, PROGRAM,
# NAME_TEXT, INCLUDE, SUBCOMMANDS (comma-separated, may be empty), OUTPUT.
file(READ ${INCLUDE} _sections)
set(_commands "")
if(SUBCOMMANDS)
  string(REPLACE "," ";" _subcommands "${SUBCOMMANDS}")
  set(_commands "[COMMANDS]\nEach command's own --help:\n")
  foreach(_sub IN LISTS _subcommands)
    execute_process(COMMAND ${PROGRAM} ${_sub} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${_sub} --help exited ${_rc}")
    endif()
    # Text for roff: backslashes escaped, no line taken for a request.
    string(REPLACE "\\" "\\e" _help "${_help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
    string(APPEND _commands ".SS \"${_sub}\"\n.nf\n${_help}.fi\n")
  endforeach()
endif()
get_filename_component(_folder ${OUTPUT} DIRECTORY)
set(_include ${OUTPUT}.h2m)
file(WRITE ${_include} "${_commands}${_sections}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${NAME_TEXT} --include=${_include}
          --output=${OUTPUT}.tmp ${PROGRAM}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
