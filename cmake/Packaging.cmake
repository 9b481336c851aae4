# Debian packages of the build, for the architecture it builds for (the build machine's, or the
# device's in the ARM cross build), made by CPack's DEB generator:
#   libvqtcli1     the library under its SONAME, with shlibs and symbols control files
#   libvqtcli-dev  the headers, the unversioned link, the CMake package and vqtcli.pc
#   vqtcli-tools   the `programs` component: the programs and all that is installed with them
# each with its copyright file and changelog. Build them with
#   cpack --config <build>/CPackConfig.cmake        (they land in <build>/packages)
# The packages put the library in Debian's multiarch folder, /usr/lib/<triplet>. Their copy of
# the library's install rules is left out of a plain `cmake --install` (EXCLUDE_FROM_ALL), which
# keeps its own layout.
find_program(VQTCLI_DPKG_ARCHITECTURE dpkg-architecture)
if(NOT VQTCLI_DPKG_ARCHITECTURE)
  message(STATUS "Debian packages: off (no dpkg-architecture)")
  return()
endif()

# The Debian architecture and multiarch triplet of what the compiler builds for.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
  OUTPUT_VARIABLE _vqtcli_gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(_query DEB_HOST_ARCH DEB_HOST_MULTIARCH)
  # ERROR_QUIET: in a cross build it warns that CC is not a compiler for that type.
  execute_process(COMMAND ${VQTCLI_DPKG_ARCHITECTURE} -t${_vqtcli_gnu_type} -q${_query}
    OUTPUT_VARIABLE VQTCLI_${_query} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
message(STATUS "Debian packages: ${VQTCLI_DEB_HOST_ARCH}, library in lib/${VQTCLI_DEB_HOST_MULTIARCH}")

vqtcli_install_library(deb lib/${VQTCLI_DEB_HOST_MULTIARCH} deb_runtime deb_development EXCLUDE_FROM_ALL)

set(VQTCLI_PACKAGE_MAINTAINER "vqtcli developers <vqtcli@example.org>"
  CACHE STRING "The Maintainer field of the Debian packages")

# Every package holds /usr/share/doc/<package>/copyright and changelog (cmake/deb/prebuild.cmake
# compresses the changelog, and the manual pages, as Debian's tools do).
set(_vqtcli_lib_package libvqtcli${PROJECT_VERSION_MAJOR})
set(_vqtcli_packages lib:${_vqtcli_lib_package}:deb_runtime dev:libvqtcli-dev:deb_development)
# The plain install's `runtime` and `development` are left out: the deb_ ones replace them.
set(CPACK_COMPONENTS_ALL deb_runtime deb_development headers)
if(VQTCLI_BUILD_PROGRAMS)
  list(APPEND _vqtcli_packages tools:vqtcli-tools:deb_programs)
  list(APPEND CPACK_COMPONENTS_ALL programs deb_programs)
endif()
foreach(_pair IN LISTS _vqtcli_packages)
  string(REPLACE ":" ";" _pair ${_pair})
  list(GET _pair 0 _group)
  list(GET _pair 1 _package)
  list(GET _pair 2 _component)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${PROJECT_SOURCE_DIR}/cmake/deb/changelog
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package} COMPONENT ${_component} EXCLUDE_FROM_ALL)
  string(TOUPPER ${_group} _group)
  set(CPACK_DEBIAN_${_group}_PACKAGE_NAME ${_package})
endforeach()

set(CPACK_GENERATOR DEB)
# Each package's description below begins with its own summary line. CPack puts a project-wide
# summary before it unless that summary is CPack's default text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_NAME vqtcli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_DEB_RUNTIME_GROUP lib)
set(CPACK_COMPONENT_DEB_DEVELOPMENT_GROUP dev)
set(CPACK_COMPONENT_HEADERS_GROUP dev)
set(CPACK_COMPONENT_PROGRAMS_GROUP tools)
set(CPACK_COMPONENT_DEB_PROGRAMS_GROUP tools)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VQTCLI_DEB_HOST_ARCH})
set(CPACK_DEBIAN_PACKAGE_SOURCE vqtcli)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VQTCLI_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the library package holds a shared library: its shlibs file asks for this version or newer.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The programs link the library of this build, which no installed package holds yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
if(CMAKE_CROSSCOMPILING)
  # The target's run-time libraries are the cross toolchain's; the dependencies on them are
  # named as on the target (cmake/deb/cross-shlibdeps.in).
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  find_program(VQTCLI_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/cross-shlibdeps.in ${PROJECT_BINARY_DIR}/deb/cross-shlibdeps
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  # CPack's DEB generator runs the dpkg-shlibdeps that SHLIBDEPS_EXECUTABLE names.
  file(WRITE ${PROJECT_BINARY_DIR}/deb/cpack-project-config.cmake
    "set(SHLIBDEPS_EXECUTABLE ${PROJECT_BINARY_DIR}/deb/cross-shlibdeps CACHE FILEPATH \"\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/deb/cpack-project-config.cmake)
endif()

set(_vqtcli_same_version "${_vqtcli_lib_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(VQTCLI_DEB_SYMBOLS_FILE ${PROJECT_BINARY_DIR}/deb/symbols)
# The trigger has the linker cache brought up to date once, after all packages are unpacked.
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${VQTCLI_DEB_SYMBOLS_FILE}
  ${PROJECT_SOURCE_DIR}/cmake/deb/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "access to the modular router's CLI service
vqtcli gives host programs on the modular router object-level access to the
device's own command-line interface: reading digital inputs, switching
outputs, sending e-mail and SMS, rebooting the device and passing raw CLI
commands, over the CLI service's local UNIX socket.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${_vqtcli_same_version})
set(CPACK_DEBIAN_DEV_DESCRIPTION "access to the modular router's CLI service - development files
vqtcli gives host programs on the modular router object-level access to the
device's own command-line interface over the CLI service's local UNIX socket.
.
This package holds what building a host program needs: the C++ and C headers,
the CMake package (find_package(VqtCli), target VqtCli::vqtcli) and the
pkg-config file vqtcli.pc.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ${_vqtcli_same_version})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tool and simulator for the modular router's CLI service
vqtcli reads inputs, switches outputs, sends e-mail and SMS, reboots the
device and passes raw CLI commands from the shell, through the vqtcli
library. vqt-cli-sim is a stand-in for the device's CLI service, so that
host programs can be developed and tested off the device.")

# What cmake/deb/prebuild.cmake and postbuild.cmake need: this build's nm and version, and where to write the
# symbols file.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb/prebuild.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb/postbuild.cmake)
set(CPACK_VQTCLI_TOOLS_PACKAGE vqtcli-tools)
set(CPACK_VQTCLI_NM ${CMAKE_NM})
set(CPACK_VQTCLI_VERSION ${PROJECT_VERSION})
set(CPACK_VQTCLI_LIB_PACKAGE ${_vqtcli_lib_package})
set(CPACK_VQTCLI_SONAME libvqtcli.so.${PROJECT_VERSION_MAJOR})
set(CPACK_VQTCLI_DEV_PACKAGE libvqtcli-dev)
set(CPACK_VQTCLI_SYMBOLS_FILE ${VQTCLI_DEB_SYMBOLS_FILE})
set(CPACK_VQTCLI_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/deb/changelog)

include(CPack)
