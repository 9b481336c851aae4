# Run by CPack after it has built the packages (CPACK_PACKAGE_FILES): adds what its DEB
# generator cannot write.
#  - The Multi-Arch field: `same` for the library and development packages, so that those of
#    several architectures install side by side (armhf beside amd64 on a workstation that
#    cross-builds), `foreign` for the tools, which serve hosts of any architecture.
#  - No maintainer scripts: the generator's postinst and postrm only call ldconfig, which the
#    library package's ldconfig trigger has dpkg do once for all packages.
cmake_minimum_required(VERSION 3.25)

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  set(_tree ${_deb}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${_deb} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${_tree}/DEBIAN/postinst ${_tree}/DEBIAN/postrm)

  file(STRINGS ${_tree}/DEBIAN/control _name REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" _name "${_name}")
  if(_name STREQUAL CPACK_VQTCLI_TOOLS_PACKAGE)
    set(_multiarch foreign)
  else()
    set(_multiarch same)
  endif()
  file(READ ${_tree}/DEBIAN/control _control)
  string(STRIP "${_control}" _control)  # the generator ends it with an empty line
  file(WRITE ${_tree}/DEBIAN/control "${_control}\nMulti-Arch: ${_multiarch}\n")

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${_tree} ${_deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_tree})
endforeach()
