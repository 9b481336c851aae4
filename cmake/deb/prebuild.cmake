# Run by CPack after it has staged each package's files and before it builds the packages: does
# what Debian's packaging tools do to a package's files.
#  - The changelog's latest entry must be the version being packaged.
#  - Manual pages and changelogs are compressed with `gzip -9n` (no name, no time stamp, so
#    that the same file compresses the same in every architecture's package).
#  - The library package's symbols control file is written from the staged library: every
#    exported symbol with the first version that had it. A symbol's version node names that
#    version: VQTCLI_1.0 holds the symbols of 1.0.0, a VQTCLI_1.1 would hold those new in 1.1.0.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${CPACK_VQTCLI_CHANGELOG} _entry LIMIT_COUNT 1)
if(NOT _entry MATCHES "^vqtcli \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL CPACK_VQTCLI_VERSION)
  message(FATAL_ERROR "${CPACK_VQTCLI_CHANGELOG} begins with \"${_entry}\": its latest entry "
    "must be for version ${CPACK_VQTCLI_VERSION}, the project's version")
endif()

file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_file IN LISTS _staged)
  if(NOT _file MATCHES "/usr/share/man/.*[^z]$|/usr/share/doc/[^/]+/changelog$")
    continue()
  endif()
  if(IS_SYMLINK ${_file})
    # A manual page that is a link to another: the link now points at the compressed page.
    file(READ_SYMLINK ${_file} _target)
    file(REMOVE ${_file})
    file(CREATE_LINK ${_target}.gz ${_file}.gz SYMBOLIC)
  else()
    execute_process(COMMAND gzip -9nf ${_file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

set(_library "")
foreach(_file IN LISTS _staged)
  if(_file MATCHES "/usr/lib/[^/]+/${CPACK_VQTCLI_SONAME}\\.[0-9.]+$" AND NOT IS_SYMLINK ${_file})
    set(_library ${_file})
  endif()
endforeach()
if(NOT _library)
  message(FATAL_ERROR "no staged ${CPACK_VQTCLI_SONAME}.* below /usr/lib/<triplet>")
endif()
execute_process(COMMAND ${CPACK_VQTCLI_NM} -D --defined-only ${_library}
  OUTPUT_VARIABLE _table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _table "${_table}")
set(_symbols "")
foreach(_line IN LISTS _table)
  if(NOT _line MATCHES "^[0-9A-Fa-f]* *([A-Za-z]) (.+)$")
    continue()
  endif()
  set(_type ${CMAKE_MATCH_1})
  set(_name ${CMAKE_MATCH_2})
  if(_name MATCHES "^([^@]+)@@?(VQTCLI_([0-9]+)\\.([0-9]+))$")
    set(_symbol "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
    set(_since "${CMAKE_MATCH_3}.${CMAKE_MATCH_4}.0")
  elseif(_type STREQUAL "A" AND _name MATCHES "^VQTCLI_([0-9]+)\\.([0-9]+)$")
    set(_symbol "${_name}@${_name}")  # the version node itself
    set(_since "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.0")
  else()
    message(FATAL_ERROR "${_library} exports ${_name} outside the library's version nodes")
  endif()
  if(_since VERSION_GREATER CPACK_VQTCLI_VERSION)
    message(FATAL_ERROR "${_symbol}: its version node is newer than ${CPACK_VQTCLI_VERSION}")
  endif()
  list(APPEND _symbols " ${_symbol} ${_since}")
endforeach()
list(SORT _symbols)
list(JOIN _symbols "\n" _symbols)
file(WRITE ${CPACK_VQTCLI_SYMBOLS_FILE}
  "${CPACK_VQTCLI_SONAME} ${CPACK_VQTCLI_LIB_PACKAGE} #MINVER#\n"
  "* Build-Depends-Package: ${CPACK_VQTCLI_DEV_PACKAGE}\n"
  "${_symbols}\n")
