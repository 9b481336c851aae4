# What `cmake --install` puts under the prefix: the library with its SONAME links, the public
# headers (the generated version.h included, no private header), the CMake package
# (find_package(VqtCli) with VqtCli::vqtcli), the pkg-config file vqtcli.pc, and the programs
# with their manual pages and the tool's bash completion.
#
# Install components: `runtime` (the library under its SONAME), `development` (the unversioned
# link, the CMake package, vqtcli.pc), `headers`, and `programs`, the default one, which every
# install rule without a COMPONENT joins (the programs and what belongs to them: manual pages,
# shell completion). The Debian packages (debian/) are made from this install, with LIBDIR set
# to Debian's multiarch folder.
include(CMakePackageConfigHelpers)

# include/vqtcli holds the public headers and nothing else; private ones live beside the sources.
file(GLOB VQTCLI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vqtcli/*.h)
install(FILES ${VQTCLI_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/include/vqtcli/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vqtcli COMPONENT headers)

# The library below LIBDIR, with its CMake package and pkg-config file beside it.
set(_vqtcli_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VqtCli)
set(_vqtcli_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(_vqtcli_generated ${PROJECT_BINARY_DIR}/install)

install(TARGETS vqtcli EXPORT VqtCliTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT VqtCliTargets FILE VqtCliTargets.cmake NAMESPACE VqtCli::
  DESTINATION ${_vqtcli_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VqtCliConfig.cmake.in
  ${_vqtcli_generated}/VqtCliConfig.cmake INSTALL_DESTINATION ${_vqtcli_cmake_dir})
write_basic_package_version_file(${_vqtcli_generated}/VqtCliConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${_vqtcli_generated}/VqtCliConfig.cmake ${_vqtcli_generated}/VqtCliConfigVersion.cmake
  DESTINATION ${_vqtcli_cmake_dir} COMPONENT development)

# The pkg-config file finds its prefix from its own place, so `cmake --install --prefix DIR`
# gives a working file wherever DIR is.
file(RELATIVE_PATH VQTCLI_PC_TO_PREFIX /prefix/${_vqtcli_pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" VQTCLI_PC_TO_PREFIX "${VQTCLI_PC_TO_PREFIX}")
set(VQTCLI_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/vqtcli.pc.in ${_vqtcli_generated}/vqtcli.pc @ONLY)
install(FILES ${_vqtcli_generated}/vqtcli.pc DESTINATION ${_vqtcli_pkgconfig_dir}
  COMPONENT development)

# The tool finds the library in the prefix it was installed to. (sim/ installs vqt-cli-sim.)
if(TARGET vqtcli-tool)
  set_target_properties(vqtcli-tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vqtcli-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  get_property(VQTCLI_TOOL_MAN_PAGE GLOBAL PROPERTY VQTCLI_TOOL_MAN_PAGE)
  if(VQTCLI_TOOL_MAN_PAGE)
    install(FILES ${VQTCLI_TOOL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  # Where bash-completion looks for a command's completion: completions/<command>.
  get_property(VQTCLI_TOOL_COMPLETION GLOBAL PROPERTY VQTCLI_TOOL_COMPLETION)
  install(FILES ${VQTCLI_TOOL_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vqtcli)
endif()
