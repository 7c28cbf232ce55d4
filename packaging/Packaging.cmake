# Installation and the Debian package, included from the top-level CMakeLists.txt (CPack wants the
# top-level scope: `cpack -G DEB` is run in the build folder).
#
# Installed under the prefix: the three programs in bin/; the language files and the help folder
# under share/kelvane/; the desktop entry, its icon and the AppStream metadata; the manual pages,
# gzip-compressed, generated from packaging/man/*.1.txt; and, for Debian, the copyright file, the
# changelog and the lintian overrides. packaging/check-package.sh checks the built package.
include(GNUInstallDirs)

set(KELVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The changelog's newest entry names the package version and the release date: the version must be
# the project's, so that a release is never packaged under a stale entry.
file(STRINGS ${KELVANE_PACKAGING_DIR}/changelog kelvaneChangelogHead LIMIT_COUNT 1)
if(NOT kelvaneChangelogHead MATCHES "^kelvane \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not 'kelvane (VERSION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
endif()
file(STRINGS ${KELVANE_PACKAGING_DIR}/changelog kelvaneChangelogTrailer REGEX "^ -- " LIMIT_COUNT 1)
set(kelvaneMonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT kelvaneChangelogTrailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry's trailer has no date")
endif()
list(FIND kelvaneMonths ${CMAKE_MATCH_2} kelvaneMonth)
math(EXPR kelvaneMonth "${kelvaneMonth} + 1")
math(EXPR kelvaneDay "${CMAKE_MATCH_1}")
string(LENGTH "${kelvaneMonth}" length)
if(length EQUAL 1)
  set(kelvaneMonth "0${kelvaneMonth}")
endif()
string(LENGTH "${kelvaneDay}" length)
if(length EQUAL 1)
  set(kelvaneDay "0${kelvaneDay}")
endif()
set(KELVANE_RELEASE_DATE "${CMAKE_MATCH_3}-${kelvaneMonth}-${kelvaneDay}")

# Manual pages and the changelog, compressed at build time (gzip -9n: the same text gives the same bytes).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(kelvaneGenerated "")
foreach(page kelvane kelvane-cli kelvane-sim)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${KELVANE_PACKAGING_DIR}/man/${page}.1.txt -DOUTPUT=${out}
            -DVERSION=${PROJECT_VERSION} -DDATE=${KELVANE_RELEASE_DATE} -P ${KELVANE_PACKAGING_DIR}/man/ManPage.cmake
    DEPENDS ${KELVANE_PACKAGING_DIR}/man/${page}.1.txt ${KELVANE_PACKAGING_DIR}/man/ManPage.cmake
            ${KELVANE_PACKAGING_DIR}/changelog
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND kelvaneGenerated ${out})
endforeach()
set(kelvaneChangelogGz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${kelvaneChangelogGz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${GZIP_PROGRAM} ${KELVANE_PACKAGING_DIR}/changelog
          ${kelvaneChangelogGz}
  DEPENDS ${KELVANE_PACKAGING_DIR}/changelog
  COMMENT "Compressed changelog"
  VERBATIM)
list(APPEND kelvaneGenerated ${kelvaneChangelogGz})
add_custom_target(kelvane_packaging_files ALL DEPENDS ${kelvaneGenerated})

install(DIRECTORY lang/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane/lang FILES_MATCHING PATTERN "*.txt")
install(DIRECTORY sch/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane/sch)
install(FILES packaging/kelvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/kelvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/io.github.kelvane.Kelvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian looks for them under the package's name (GNUInstallDirs would say doc/Kelvane).
install(FILES packaging/copyright ${kelvaneChangelogGz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvane)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvane)
install(TARGETS kelvane kelvane-cli kelvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The log viewer's plots, loaded by the program when the first plot is made.
install(TARGETS kelvane_logcharts LIBRARY DESTINATION ${KELVANE_PLUGIN_INSTALL_DIR})

# A Debian package: `cpack -G DEB` in the build folder gives kelvane_<version>_amd64.deb, installed
# under /usr, its library dependencies found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_CONTACT "Kelvane maintainers <maintainers@kelvane.invalid>")
# The synopsis stays under 80 characters and the description's lines under 80 (Debian policy 3.4).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and diagnose sequential LPG/CNG gas-injection controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane finds the gas-injection controller on a serial port, reads its
configuration, shows the engine live, changes every setting, tunes the fuel
maps, reads and clears faults, saves and loads parameter files, records drives
and writes a workshop report.

kelvane-cli does the same from a terminal; kelvane-sim simulates a controller.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin (xcb, wayland), which Qt's libraries only recommend; the car
# records need Qt SQL's SQLite driver, a plugin no library links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_STRIP_FILES ON)
include(CPack)
