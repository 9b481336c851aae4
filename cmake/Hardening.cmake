# The hardening that Debian and router firmware give their libraries and programs, for every
# target of the project: a stack protector, fortified libc calls (_FORTIFY_SOURCE=2), full RELRO
# and immediate binding. scripts/check-hardening reads the built files for them.
#
# The flags go at the front of CMake's own flag variables, so that on every command line a host's
# own flags (CMAKE_<LANG>_FLAGS, LDFLAGS, their per-build-type forms) come after them and win
# where they differ: a host that builds with -fno-stack-protector or -Wl,-z,lazy gets what it
# asked for.
option(VQTCLI_HARDENING "Build with a stack protector, _FORTIFY_SOURCE=2, full RELRO and immediate binding" ON)
if(NOT VQTCLI_HARDENING)
  return()
endif()

foreach(_vqtcli_lang C CXX)
  set(CMAKE_${_vqtcli_lang}_FLAGS "-fstack-protector-strong ${CMAKE_${_vqtcli_lang}_FLAGS}")
endforeach()
# The GOT read-only once the program has started, every symbol resolved before then.
foreach(_vqtcli_kind EXE SHARED MODULE)
  set(CMAKE_${_vqtcli_kind}_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ${CMAKE_${_vqtcli_kind}_LINKER_FLAGS}")
endforeach()

# Fortification needs the optimiser (glibc warns without it, and the warning is an error here),
# so only the optimised build types get it. A sanitizer build goes without: the sanitizers
# intercept the plain libc calls, not their fortified forms, and would miss what those do. Where
# a host's flags define or undefine _FORTIFY_SOURCE (Debian's CPPFLAGS reach CMake's flags
# through debhelper), the host's choice stands alone: a second definition with another value
# would be a redefinition, an error with warnings as errors. -U first, for compilers that define
# it by themselves.
if(NOT VQTCLI_SANITIZED)
  foreach(_vqtcli_lang C CXX)
    foreach(_vqtcli_type RELEASE RELWITHDEBINFO MINSIZEREL)
      set(_vqtcli_flags "CMAKE_${_vqtcli_lang}_FLAGS_${_vqtcli_type}")
      if(NOT "${CMAKE_${_vqtcli_lang}_FLAGS} ${${_vqtcli_flags}}" MATCHES "_FORTIFY_SOURCE")
        set(${_vqtcli_flags} "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 ${${_vqtcli_flags}}")
      endif()
    endforeach()
  endforeach()
endif()
unset(_vqtcli_flags)
unset(_vqtcli_type)
unset(_vqtcli_kind)
unset(_vqtcli_lang)
