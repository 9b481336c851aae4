# Cross builds: test programs that start other programs of the build (a tool under test, a
# stand-in service in its own process) get the path to such a program compiled in, as a
# definition NAME="$<TARGET_FILE:target>". Under the emulator, the test's execve() reaches the
# build machine's kernel, which cannot run an ARM program. This points each such definition at
# a launcher instead: a shell script of the same file name that runs the program under the
# emulator, with the same arguments and argv[0].
#
# vqtcli_emulate_started_programs(DIRECTORY dir): rewrites the definitions of every target in
# dir and below. Does nothing unless CMAKE_CROSSCOMPILING_EMULATOR is set.
function(vqtcli_emulate_started_programs)
  cmake_parse_arguments(E "" "DIRECTORY" "" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" _emulator)
  set(_dirs ${E_DIRECTORY})
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subdirs})
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_defs ${_target} COMPILE_DEFINITIONS)
      if(NOT _defs)
        continue()
      endif()
      set(_new_defs "")
      set(_changed FALSE)
      foreach(_def IN LISTS _defs)
        if(_def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"\\$<TARGET_FILE:([^>]+)>\"$")
          set(_name ${CMAKE_MATCH_1})
          set(_program ${CMAKE_MATCH_2})
          get_target_property(_type ${_program} TYPE)
          if(_type STREQUAL "EXECUTABLE")
            set(_launcher
                "${PROJECT_BINARY_DIR}/emulated/${_program}/$<TARGET_FILE_NAME:${_program}>")
            # One launcher per program, however many tests start it.
            get_property(_done GLOBAL PROPERTY VQTCLI_EMULATED_${_program})
            if(NOT _done)
              set_property(GLOBAL PROPERTY VQTCLI_EMULATED_${_program} TRUE)
              file(GENERATE OUTPUT ${_launcher}
                   CONTENT "#!/bin/sh\n# Runs the ARM program under the emulator.\nexec \"${_emulator}\" -0 \"$0\" \"$<TARGET_FILE:${_program}>\" \"$@\"\n"
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
            endif()
            set(_def "${_name}=\"${_launcher}\"")
            set(_changed TRUE)
          endif()
        endif()
        list(APPEND _new_defs "${_def}")
      endforeach()
      if(_changed)
        set_property(TARGET ${_target} PROPERTY COMPILE_DEFINITIONS "${_new_defs}")
      endif()
    endforeach()
  endwhile()
endfunction()
