# What `cmake --install` puts under the prefix: the library with its SONAME links, the public
# headers (the generated version.h included, no private header), the CMake package
# (find_package(VqtCli) with VqtCli::vqtcli), the pkg-config file vqtcli.pc, and the programs
# with their manual pages and the tool's bash completion.
include(CMakePackageConfigHelpers)

set(VQTCLI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VqtCli)
set(VQTCLI_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS vqtcli EXPORT VqtCliTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# include/vqtcli holds the public headers and nothing else; private ones live beside the sources.
file(GLOB VQTCLI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vqtcli/*.h)
install(FILES ${VQTCLI_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/include/vqtcli/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vqtcli)

install(EXPORT VqtCliTargets NAMESPACE VqtCli:: DESTINATION ${VQTCLI_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VqtCliConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VqtCliConfig.cmake INSTALL_DESTINATION ${VQTCLI_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VqtCliConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VqtCliConfig.cmake ${PROJECT_BINARY_DIR}/VqtCliConfigVersion.cmake
  DESTINATION ${VQTCLI_CMAKE_DIR})

# The pkg-config file finds its prefix from its own place, so `cmake --install --prefix DIR`
# gives a working file wherever DIR is.
file(RELATIVE_PATH VQTCLI_PC_TO_PREFIX /prefix/${VQTCLI_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" VQTCLI_PC_TO_PREFIX "${VQTCLI_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vqtcli.pc.in ${PROJECT_BINARY_DIR}/vqtcli.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vqtcli.pc DESTINATION ${VQTCLI_PKGCONFIG_DIR})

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
