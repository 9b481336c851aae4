# Cross builds (included by the ARM toolchain file after project()): the header-only packages
# that the simulator and the tests use, nlohmann-json and CLI11, are installed for the build
# machine, outside the target's library root. Their package files point at /usr/include, which
# would put the build machine's C library headers ahead of the target's. So the packages are
# found on the build machine here, only their own header folders are linked into the build tree,
# and their targets point there; later find_package() calls reuse these targets.
set(_vqtcli_stage ${PROJECT_BINARY_DIR}/header-only-packages)
file(MAKE_DIRECTORY ${_vqtcli_stage})
foreach(_vqtcli_package IN ITEMS "nlohmann_json:nlohmann" "CLI11:CLI")
  string(REPLACE ":" ";" _vqtcli_package ${_vqtcli_package})
  list(GET _vqtcli_package 0 _vqtcli_name)
  list(GET _vqtcli_package 1 _vqtcli_folder)
  find_package(${_vqtcli_name} CONFIG QUIET NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TARGET ${_vqtcli_name}::${_vqtcli_name})
    continue()  # not installed: whoever needs it says so
  endif()
  get_target_property(_vqtcli_dirs ${_vqtcli_name}::${_vqtcli_name}
                      INTERFACE_INCLUDE_DIRECTORIES)
  foreach(_vqtcli_dir IN LISTS _vqtcli_dirs)
    if(IS_DIRECTORY ${_vqtcli_dir}/${_vqtcli_folder})
      file(CREATE_LINK ${_vqtcli_dir}/${_vqtcli_folder} ${_vqtcli_stage}/${_vqtcli_folder}
           SYMBOLIC)
      break()
    endif()
  endforeach()
  set_target_properties(${_vqtcli_name}::${_vqtcli_name} PROPERTIES
    IMPORTED_GLOBAL TRUE
    INTERFACE_INCLUDE_DIRECTORIES ${_vqtcli_stage})
endforeach()
