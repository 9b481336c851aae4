# What `cmake --install` puts under the prefix: the library with its SONAME links, the public
# headers (the generated version.h included, no private header), the CMake package
# (find_package(VqtCli) with VqtCli::vqtcli), the pkg-config file vqtcli.pc, and the programs
# with their manual pages and the tool's bash completion.
#
# Install components: `runtime` (the library under its SONAME), `development` (the unversioned
# link, the CMake package, vqtcli.pc), `headers`, and `programs`, the default one, which every
# install rule without a COMPONENT joins (the programs and what belongs to them: manual pages,
# shell completion). cmake/Packaging.cmake adds a second, Debian-layout copy of the library's
# rules that only the packages install.
include(CMakePackageConfigHelpers)

# include/vqtcli holds the public headers and nothing else; private ones live beside the sources.
# They are the same in every layout.
file(GLOB VQTCLI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vqtcli/*.h)
install(FILES ${VQTCLI_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/include/vqtcli/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vqtcli COMPONENT headers)

# Installs the library below LIBDIR, with its CMake package and pkg-config file beside it.
#   vqtcli_install_library(LAYOUT LIBDIR RUNTIME_COMPONENT DEVELOPMENT_COMPONENT [EXCLUDE_FROM_ALL])
# LAYOUT names the layout (and keeps its generated files apart in the build tree);
# EXCLUDE_FROM_ALL leaves the rules out of a plain install, for a component install only.
function(vqtcli_install_library layout libdir runtime development)
  set(exclude ${ARGN})
  set(cmake_dir ${libdir}/cmake/VqtCli)
  set(pkgconfig_dir ${libdir}/pkgconfig)
  set(generated ${PROJECT_BINARY_DIR}/install-${layout})

  install(TARGETS vqtcli EXPORT VqtCliTargets-${layout}
    LIBRARY DESTINATION ${libdir} COMPONENT ${runtime} NAMELINK_COMPONENT ${development} ${exclude}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  install(EXPORT VqtCliTargets-${layout} FILE VqtCliTargets.cmake NAMESPACE VqtCli::
    DESTINATION ${cmake_dir} COMPONENT ${development} ${exclude})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VqtCliConfig.cmake.in
    ${generated}/VqtCliConfig.cmake INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${generated}/VqtCliConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/VqtCliConfig.cmake ${generated}/VqtCliConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT ${development} ${exclude})

  # The pkg-config file finds its prefix from its own place, so `cmake --install --prefix DIR`
  # gives a working file wherever DIR is.
  file(RELATIVE_PATH VQTCLI_PC_TO_PREFIX /prefix/${pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" VQTCLI_PC_TO_PREFIX "${VQTCLI_PC_TO_PREFIX}")
  set(VQTCLI_PC_LIBDIR ${libdir})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vqtcli.pc.in ${generated}/vqtcli.pc @ONLY)
  install(FILES ${generated}/vqtcli.pc DESTINATION ${pkgconfig_dir} COMPONENT ${development} ${exclude})
endfunction()

vqtcli_install_library(plain ${CMAKE_INSTALL_LIBDIR} runtime development)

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
