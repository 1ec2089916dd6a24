# Installation and packages of the Linux desktop player.
#
#   <prefix>/lib/pelnor/          pelnor, tavlin-dialog, tavlin-tool, resources/, web-extensions/
#                                 (the programs find everything relative to themselves)
#   <prefix>/bin/                 pelnor, tavlin-tool: relative links into lib/pelnor/
#   <prefix>/share/applications/  the app-menu entry and the hidden scheme-handler entry
#   <prefix>/share/icons/hicolor/ the icon in the theme's sizes
#   <prefix>/share/metainfo/      AppStream metainfo
#
# `cpack` builds a .deb (prefix /usr, dependencies from the linked shared libraries) and a
# per-user .tar.gz of the same tree (unpacked into ~/.local, no root needed), both named by
# tenant and version.

# The build values that name and describe the program, read from the tenant profile.
file(READ "${PELNOR_TENANT}" pelnor_profile_json)
foreach(member product_name scheme_name scheme_display_name version company_name)
  string(JSON value GET "${pelnor_profile_json}" "${member}")
  string(TOUPPER "${member}" upper)
  set(PELNOR_${upper} "${value}")
endforeach()
set(PELNOR_SCHEME "${PELNOR_SCHEME_NAME}")

get_filename_component(tenant_stem "${PELNOR_TENANT}" NAME_WE)
string(TOLOWER "${tenant_stem}" tenant_stem)
string(REGEX REPLACE "[^a-z0-9]+" "-" tenant_stem "${tenant_stem}")
set(PELNOR_TENANT_ID "${tenant_stem}" CACHE STRING
    "Short tenant name in package and file names (lower-case letters, digits, -)")
set(PELNOR_PACKAGE_NAME "tavlin-${PELNOR_TENANT_ID}")
set(PELNOR_PACKAGE_MAINTAINER "Nortwise Support <support@nortwise.net>" CACHE STRING
    "Maintainer field of the Debian package")
# Desktop file, icon and AppStream id of the app-menu entry.
set(PELNOR_APP_ID "net.nortwise.tavlin.${PELNOR_SCHEME}")
# The hidden scheme-handler entry has the same file name as the one the program writes per
# user at start, so a user's own registration replaces the system's instead of doubling it.
set(PELNOR_SCHEME_ENTRY "tavlin-${PELNOR_SCHEME}.desktop")
# Release date of the metainfo: the source date when the build sets one (reproducible builds).
string(TIMESTAMP PELNOR_RELEASE_DATE "%Y-%m-%d" UTC)

set(packaging_dir "${CMAKE_BINARY_DIR}/packaging")
configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/launcher.desktop.in"
               "${packaging_dir}/${PELNOR_APP_ID}.desktop" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/scheme-handler.desktop.in"
               "${packaging_dir}/${PELNOR_SCHEME_ENTRY}" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/metainfo.xml.in"
               "${packaging_dir}/${PELNOR_APP_ID}.metainfo.xml" @ONLY)

install(FILES "${packaging_dir}/${PELNOR_APP_ID}.desktop" "${packaging_dir}/${PELNOR_SCHEME_ENTRY}"
        DESTINATION share/applications)
install(FILES "${packaging_dir}/${PELNOR_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

# The icon in the hicolor sizes, scaled from the 256-pixel original.
set(icon_source "${CMAKE_SOURCE_DIR}/resources/icon.png")
find_program(PELNOR_CONVERT convert)
set(icon_sizes 16 24 32 48 64 128)
set(icon_files "")
if(PELNOR_CONVERT)
  foreach(size IN LISTS icon_sizes)
    set(out "${packaging_dir}/icons/${size}x${size}/${PELNOR_APP_ID}.png")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${packaging_dir}/icons/${size}x${size}"
      COMMAND "${PELNOR_CONVERT}" "${icon_source}" -resize ${size}x${size} -strip "PNG32:${out}"
      DEPENDS "${icon_source}")
    list(APPEND icon_files "${out}")
    install(FILES "${out}" DESTINATION "share/icons/hicolor/${size}x${size}/apps")
  endforeach()
endif()
add_custom_target(pelnor_icons ALL DEPENDS ${icon_files})
install(FILES "${icon_source}" DESTINATION share/icons/hicolor/256x256/apps
        RENAME "${PELNOR_APP_ID}.png")

# Commands on the PATH: relative links, so the tree stays relocatable.
set(PELNOR_LINKED_COMMANDS pelnor tavlin-tool)
install(CODE "
  set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin_dir}\")
  foreach(command ${PELNOR_LINKED_COMMANDS})
    file(REMOVE \"\${bin_dir}/\${command}\")
    file(CREATE_LINK \"../${PELNOR_INSTALL_APP_DIR}/\${command}\" \"\${bin_dir}/\${command}\" SYMBOLIC)
  endforeach()")

# The updater (tavlin-updater, src/update/updater_program.cmake) goes into
# ${PELNOR_INSTALL_APP_DIR} beside the player and replaces that folder in place; the per-user
# archive below is exactly that layout.

# Package documentation: copyright and a compressed changelog, as Debian expects them.
set(doc_dir "share/doc/${PELNOR_PACKAGE_NAME}")
file(WRITE "${packaging_dir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PELNOR_PACKAGE_NAME}\n\n"
  "Files: *\n"
  "Copyright: 2026 ${PELNOR_COMPANY_NAME}\n"
  "License: proprietary\n"
  " All rights reserved by ${PELNOR_COMPANY_NAME}.\n")
file(WRITE "${packaging_dir}/changelog"
  "${PELNOR_PACKAGE_NAME} (${PELNOR_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PELNOR_VERSION}.\n\n"
  " -- ${PELNOR_PACKAGE_MAINTAINER}  Thu, 01 Jan 2026 00:00:00 +0000\n")
find_program(PELNOR_GZIP gzip REQUIRED)
execute_process(COMMAND "${PELNOR_GZIP}" -9nf -k "${packaging_dir}/changelog")
install(FILES "${packaging_dir}/copyright" DESTINATION "${doc_dir}")
install(FILES "${packaging_dir}/changelog.gz" DESTINATION "${doc_dir}")

# Packages.
set(CPACK_PACKAGE_NAME "${PELNOR_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PELNOR_VERSION}")
set(CPACK_PACKAGE_VENDOR "${PELNOR_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${PELNOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop course player of ${PELNOR_SCHEME_DISPLAY_NAME}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Signs in to the teaching portal and shows its courses: videos, PDF documents,\n"
    "lesson pages and meetings open from the portal's ${PELNOR_SCHEME}: links in a\n"
    "player window of their own.")
set(CPACK_PACKAGE_FILE_NAME "${PELNOR_PACKAGE_NAME}-${PELNOR_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")
set(CPACK_THREADS 2)
# Only the player: the demo service stays a development tool.
set(CPACK_COMPONENTS_ALL Unspecified)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELNOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts of the navigation bar's symbols; xdg-utils hands portal links to the scheme handler.
# libcups and poppler are loaded only when printing, so the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-dejavu-core, fonts-noto-color-emoji, xdg-utils, libcups2, libpoppler-glib8")
# Video: WebM plays with the base plugins, MP4 needs libav.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackagingGenerator.cmake")
include(CPack)
