# Whether the build runs under a sanitizer. Tests that replace malloc or measure the process's
# resident memory cannot run under one (the sanitizer's allocator owns both), so they are left
# out of such a build. Set VQTCLI_SANITIZED by hand, or let it follow from the flags: any
# -fsanitize= in the compile or link flags, for any build type, turns it on.
option(VQTCLI_SANITIZED "The build is instrumented by a sanitizer (on by itself when the flags hold -fsanitize=)" OFF)
string(TOUPPER "${CMAKE_BUILD_TYPE}" _vqtcli_build_type)
set(_vqtcli_all_flags
  "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS_${_vqtcli_build_type}}"
  "${CMAKE_CXX_FLAGS_${_vqtcli_build_type}} ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
if(NOT VQTCLI_SANITIZED AND _vqtcli_all_flags MATCHES "-fsanitize=")
  message(STATUS "Sanitizer flags found: building as VQTCLI_SANITIZED")
  set(VQTCLI_SANITIZED ON)
endif()
unset(_vqtcli_all_flags)
unset(_vqtcli_build_type)
