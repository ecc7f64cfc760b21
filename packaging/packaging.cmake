# Installation and the Debian packages (cpack -G DEB, or scripts/package.sh,
# which also runs lintian on them):
#
#   orbita        the station, orbita-admin, orbita-passwd, orbita-import (with
#                 its helper orbita-import-full in libexec/orbita), the help
#                 page, the menu entry and its icon, the lab-wide settings
#                 folder /etc/xdg/orbita with an empty launch file, the kiosk
#                 session (orbita-kiosk, its session entries, its X settings)
#   orbita-tools  orbita-sim and orbita-demo, which can write into a real
#                 system database and so are not installed on every station
#
# Each package carries its manual pages (made by help2man from --help), the
# copyright in Debian's machine-readable format and the changelog.
include(GNUInstallDirs)

# Whoever builds packages to hand out names himself here
# (-DORBITA_MAINTAINER="Name <address>", or MAINTAINER=... for
# scripts/package.sh); the default is a placeholder of the reserved
# example.org domain.
set(ORBITA_MAINTAINER "Orbita developers <orbita@example.org>" CACHE STRING
    "The packages' maintainer, \"Name <address>\"")
set(ORBITA_SOURCE_URL "" CACHE STRING "Where the packages' source can be had (the copyright file's Source field)")
# The settings go to /etc/xdg/orbita, where the station looks for them, whatever the prefix.
set(ORBITA_SETTINGS_DIR /etc/xdg/orbita CACHE PATH "Where cmake --install puts the lab-wide settings")
set(ORBITA_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orbita)

set(_station_programs orbita orbita-passwd orbita-import)
# orbita-admin comes with the room's upkeep; packaged once it is built.
if(TARGET orbita-admin)
  list(APPEND _station_programs orbita-admin)
endif()
set(_tool_programs orbita-sim orbita-demo)

install(TARGETS ${_station_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
install(TARGETS orbita-import-full RUNTIME DESTINATION ${ORBITA_HELPER_DIR} COMPONENT station)
install(TARGETS ${_tool_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES src/review/orb_otvet.html DESTINATION ${CMAKE_INSTALL_DATADIR}/orbita COMPONENT station)
install(FILES packaging/orbita.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT station)
install(FILES src/common/pictures/emblem.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME orbita.png COMPONENT station)
install(FILES packaging/orbita.inf DESTINATION ${ORBITA_SETTINGS_DIR} COMPONENT station)
# The kiosk session of an examination room: its script and manual page, its
# X and Wayland session entries, and the settings of the X server it starts.
set(ORBITA_XORG_CONFIG_DIR /etc/X11 CACHE PATH "Where cmake --install puts the kiosk's X server settings")
install(PROGRAMS packaging/orbita-kiosk DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
install(FILES packaging/orbita-kiosk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions COMPONENT station)
install(FILES packaging/orbita-kiosk-wayland.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/wayland-sessions
        RENAME orbita-kiosk.desktop COMPONENT station)
install(FILES packaging/orbita-kiosk.conf DESTINATION ${ORBITA_XORG_CONFIG_DIR} COMPONENT station)

# The copyright and the changelog (compressed as Debian wants it), per package.
set(MAINTAINER "${ORBITA_MAINTAINER}")
set(SOURCE "${ORBITA_SOURCE_URL}")
if(NOT SOURCE)
  set(SOURCE "the orbita source tree")
endif()
set(VERSION "${PROJECT_VERSION}")
set(_docs ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/copyright ${_docs}/copyright @ONLY)
configure_file(packaging/changelog ${_docs}/changelog @ONLY)
add_custom_command(OUTPUT ${_docs}/changelog.gz
                   COMMAND gzip -9nc ${_docs}/changelog > ${_docs}/changelog.gz
                   DEPENDS ${_docs}/changelog VERBATIM)
set(_doc_files ${_docs}/changelog.gz)

# Manual pages from each program's --help and --version.
find_program(HELP2MAN help2man)
set(_man_names
    "orbita=the examinee's station of the Orbita testing system"
    "orbita-passwd=make a password hash for the journal of the Orbita station"
    "orbita-import=copy an Access or SQLite database for the Orbita station"
    "orbita-admin=the room's upkeep of the Orbita station"
    "orbita-sim=run the Orbita station headless from a script of user actions"
    "orbita-demo=write the demo databases of the Orbita station")
set(_man_pages)
if(HELP2MAN)
  foreach(_entry IN LISTS _man_names)
    string(REGEX REPLACE "=.*" "" _program "${_entry}")
    string(REGEX REPLACE "^[^=]*=" "" _name "${_entry}")
    if(NOT TARGET ${_program})
      continue()
    endif()
    set(_page ${CMAKE_BINARY_DIR}/man/${_program}.1)
    # orbita-import hands --help to its helper, which must be built too.
    add_custom_command(OUTPUT ${_page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
                               ${HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --section=1 --name=${_name}
                               --output=${_page} $<TARGET_FILE:${_program}>
                       COMMAND gzip -9nf ${_page}
                       DEPENDS ${_program} orbita-import-full VERBATIM)
    list(APPEND _man_pages ${_page}.gz)
    if(_program IN_LIST _tool_programs)
      install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
    else()
      install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT station)
    endif()
  endforeach()
else()
  message(STATUS "help2man not found: no manual pages (Debian: apt-get install help2man)")
endif()
# The kiosk's page is written by hand: the script starts an X server.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/orbita-kiosk.1.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                   COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/orbita-kiosk.1 > ${CMAKE_BINARY_DIR}/man/orbita-kiosk.1.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/orbita-kiosk.1 VERBATIM)
list(APPEND _man_pages ${CMAKE_BINARY_DIR}/man/orbita-kiosk.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/orbita-kiosk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT station)
add_custom_target(orbita_package_docs ALL DEPENDS ${_doc_files} ${_man_pages})

foreach(_component station tools)
  set(_package orbita)
  if(_component STREQUAL tools)
    set(_package orbita-tools)
  endif()
  install(FILES ${_docs}/copyright ${_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package}
          COMPONENT ${_component})
endforeach()

# cpack -G DEB: one package per component, the libraries' packages as
# dependencies (dpkg-shlibdeps) and the Qt plugins and fonts the station loads
# at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbita)
set(CPACK_PACKAGE_VENDOR "Orbita")
set(CPACK_PACKAGE_CONTACT "${ORBITA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORBITA_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orbita)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL station tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_STATION_PACKAGE_NAME orbita)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME orbita-tools)
set(CPACK_DEBIAN_STATION_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# The kiosk session: cage (which starts only with Xwayland) for Wayland, xinit
# for a server of its own, xsetroot and xset.
set(CPACK_DEBIAN_STATION_PACKAGE_SUGGESTS "cage, xwayland, xinit, x11-xserver-utils")
set(CPACK_DEBIAN_STATION_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(_admin_words "")
if(TARGET orbita-admin)
  set(_admin_words "\norbita-admin keeps the room: in-testing markers, kept runs, the day's results.")
endif()
set(CPACK_DEBIAN_STATION_DESCRIPTION
    "examinee's station of a computer-based testing system
Orbita is a computer-based testing system whose tests may choose their items
adaptively. This is its examinee's station: an examinee picks a test of the
day's schedule, identifies himself, takes it full-screen, sees his result,
has it registered and reviews his wrong answers. Tests and examinees come
from SQLite, Microsoft Access or PostgreSQL databases.

orbita-passwd makes password hashes for the journal; orbita-import copies
Access and SQLite databases into SQLite or PostgreSQL.${_admin_words}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "tools for authors and developers of the Orbita testing station
orbita-sim runs the Orbita station headless from a script of user actions
and prints the run as JSON: a dry run of a test's scoring for bank authors,
and the driver of the station's tests and benchmarks. orbita-demo writes the
demo databases of the station.

Both can write into a real system database, so they are kept out of the
station's own package.")
include(CPack)
