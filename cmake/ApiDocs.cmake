# The API reference (docs/api/Doxyfile.in): HTML made by doxygen (Debian package doxygen;
# scripts/deps installs it) from the public headers, with warnings as errors, so that a public
# name without a comment fails the build. Installed into DOCDIR/html (component api-docs).
#   -DVQTCLI_BUILD_API_DOCS=ON   builds it as part of `all` (target api-docs)
option(VQTCLI_BUILD_API_DOCS "Build the API reference with doxygen" OFF)
if(NOT VQTCLI_BUILD_API_DOCS)
  return()
endif()
find_program(VQTCLI_DOXYGEN doxygen REQUIRED)

set(VQTCLI_API_DOCS_DIR ${PROJECT_BINARY_DIR}/api)
configure_file(${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
file(GLOB _vqtcli_api_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vqtcli/*.h)
# A fresh folder each time: doxygen leaves the pages of names that are gone.
add_custom_command(OUTPUT ${VQTCLI_API_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VQTCLI_API_DOCS_DIR}
  COMMAND ${VQTCLI_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
  DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${_vqtcli_api_headers}
          ${PROJECT_BINARY_DIR}/include/vqtcli/version.h ${PROJECT_SOURCE_DIR}/docs/api/mainpage.md
  COMMENT "Generating the API reference with doxygen (warnings are errors)"
  VERBATIM)
add_custom_target(api-docs ALL DEPENDS ${VQTCLI_API_DOCS_DIR}/html/index.html)
install(DIRECTORY ${VQTCLI_API_DOCS_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT api-docs)
