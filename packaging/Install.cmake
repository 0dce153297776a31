# What `cmake --install` puts in place, and the packages CPack makes of it
# (`make package`): a .deb from the Linux build, a .zip and an installer from the Windows build.

# Debian keeps a package's documents under its own lower-case name.
if(NOT DEFINED CACHE{CMAKE_INSTALL_DOCDIR})
  set(CMAKE_INSTALL_DOCDIR share/doc/pinewick CACHE PATH "Documentation (DOCDIR)")
endif()
include(GNUInstallDirs)
set(PW_INSTALL_GAMESDIR games CACHE PATH "Where the Linux program is installed, below the prefix")

set(PW_PACKAGE_MAINTAINER "Pinewick developers <dev@pinewick.invalid>" CACHE STRING
    "Maintainer of the Debian package, \"Name <address>\"")
# Where the pictures of packaging/linux/screenshots are published, for the AppStream data.
set(PW_SCREENSHOT_URL "https://pinewick.invalid/screenshots" CACHE STRING
    "The web folder that holds packaging/linux/screenshots/*.png")

# NEWS holds each release's date and notes: the Debian changelog and the AppStream
# releases are made from it, the manual page takes the date, and a version of
# project() that NEWS does not describe stops the build here.
set(PW_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PW_PACKAGING_OUT})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS ${CMAKE_SOURCE_DIR}/tools/news.py)
execute_process(
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_SOURCE_DIR}/tools/news.py ${CMAKE_SOURCE_DIR}/NEWS
          --version ${PROJECT_VERSION} --maintainer ${PW_PACKAGE_MAINTAINER}
          --debian ${PW_PACKAGING_OUT}/changelog --metainfo ${PW_PACKAGING_OUT}/releases.xml
  OUTPUT_VARIABLE PW_RELEASE_DATE ERROR_VARIABLE pw_news_error
  RESULT_VARIABLE pw_news_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pw_news_result EQUAL 0)
  message(FATAL_ERROR "${pw_news_error}")
endif()
file(READ ${PW_PACKAGING_OUT}/releases.xml PW_RELEASES_XML)

set(PW_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME pinewick)
set(CPACK_PACKAGE_VENDOR "Pinewick developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Christmas tree to decorate on the desktop")

# The source package holds what `make dist` holds: the files git tracks, one tarball.
set(PW_DIST_TREE ${CMAKE_BINARY_DIR}/dist-tree)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME pinewick-${PROJECT_VERSION})
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "${PW_DIST_TREE};/")
set(CPACK_SOURCE_IGNORE_FILES "")
configure_file(${CMAKE_SOURCE_DIR}/packaging/CPackSource.cmake.in ${CMAKE_BINARY_DIR}/CPackSource.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSource.cmake)

if(WIN32)
  # The zip: one folder with the program and its two texts, named so that
  # Windows opens them with a double click.
  if(TARGET pinewick)
    install(TARGETS pinewick RUNTIME DESTINATION .)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME pinewick-${PROJECT_VERSION}-windows-x64)
  # Beside it the installer, pinewick-VERSION-windows-x64-setup.exe, made by NSIS from
  # the same files with our own script (packaging/windows/pinewick.nsi).
  find_program(PW_MAKENSIS makensis)
  if(PW_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_EXECUTABLE ${PW_MAKENSIS})
    set(CPACK_MODULE_PATH ${PW_PACKAGING}/windows)
    set(CPACK_PW_NSIS_SCRIPT ${PW_PACKAGING}/windows/pinewick.nsi)
    set(CPACK_PW_ICON ${CMAKE_BINARY_DIR}/platform/win32/pinewick.ico)
  else()
    message(WARNING "makensis is missing: make package makes no installer (make deps)")
  endif()
  include(CPack)
  return()
endif()

if(TARGET pinewick)
  # A game's program lives in games/ beside bin/ (/usr/games on Debian).
  install(TARGETS pinewick RUNTIME DESTINATION ${PW_INSTALL_GAMESDIR})
endif()
# The marker of an installed copy: the program beside it (in ../../bin) keeps its
# settings in the per-user folder only, never in its own folder. A build folder has none.
file(WRITE ${PW_PACKAGING_OUT}/installed
  "This Pinewick is installed: it keeps its settings in ~/.config/pinewick only.\n")
install(FILES ${PW_PACKAGING_OUT}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/pinewick)

# The icons, made from the icon art at build time (tools/make_icons.py says how).
set(PW_ICON_SIZES 16 24 32 48 64 128 256)
set(PW_ICON_FILES)
foreach(size ${PW_ICON_SIZES})
  list(APPEND PW_ICON_FILES ${PW_PACKAGING_OUT}/icons/${size}x${size}/apps/pinewick.png)
  install(FILES ${PW_PACKAGING_OUT}/icons/${size}x${size}/apps/pinewick.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${PW_ICON_FILES}
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_SOURCE_DIR}/tools/make_icons.py
          ${CMAKE_SOURCE_DIR}/pictures/icon.bmp ${PW_PACKAGING_OUT}/icons
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icons.py ${CMAKE_SOURCE_DIR}/tools/png.py
          ${CMAKE_SOURCE_DIR}/tools/rgngen.py ${CMAKE_SOURCE_DIR}/pictures/icon.bmp
  COMMENT "Icons from pictures/icon.bmp" VERBATIM)

# The manual page and the Debian changelog carry the version; both are
# installed compressed, without a time stamp, as Debian wants them.
set(PW_METAINFO ${PW_PACKAGING_OUT}/org.pinewick.pinewick.metainfo.xml)
configure_file(${PW_PACKAGING}/linux/org.pinewick.pinewick.metainfo.xml.in ${PW_METAINFO} @ONLY)
configure_file(${PW_PACKAGING}/linux/pinewick.6.in ${PW_PACKAGING_OUT}/pinewick.6 @ONLY)
foreach(file pinewick.6 changelog)
  add_custom_command(OUTPUT ${PW_PACKAGING_OUT}/${file}.gz
    COMMAND gzip -9nkf ${PW_PACKAGING_OUT}/${file}
    DEPENDS ${PW_PACKAGING_OUT}/${file} VERBATIM)
endforeach()
add_custom_target(pw_desktop_files ALL
  DEPENDS ${PW_ICON_FILES} ${PW_PACKAGING_OUT}/pinewick.6.gz ${PW_PACKAGING_OUT}/changelog.gz)

# The desktop entry names the program by its full path (KDE matches it so), made when
# installing: a package is installed to another prefix than the build's.
set(pw_program_dir "\${CMAKE_INSTALL_PREFIX}/${PW_INSTALL_GAMESDIR}")
if(IS_ABSOLUTE "${PW_INSTALL_GAMESDIR}")
  set(pw_program_dir "${PW_INSTALL_GAMESDIR}")
endif()
install(CODE "set(PW_PROGRAM \"${pw_program_dir}/pinewick\")
configure_file(\"${PW_PACKAGING}/linux/pinewick.desktop.in\" \"${PW_PACKAGING_OUT}/pinewick.desktop\" @ONLY)")
install(FILES ${PW_PACKAGING_OUT}/pinewick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PW_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PW_PACKAGING_OUT}/pinewick.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${PW_PACKAGING}/linux/debian/copyright ${PW_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The .deb: the libraries' packages found by dpkg-shlibdeps, Xft, fontconfig and Xinerama (opened
# at run time, which dpkg-shlibdeps cannot see), and faces for the menus
# and the question that the X11 backend looks for: IPA or Noto for Japanese, DejaVu or
# Noto for Latin and Cyrillic, WenQuanYi or Noto CJK for Chinese and Korean.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PW_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxft2 (>> 2.1.1), libfontconfig1 (>= 2.13), libxinerama1 (>= 2:1.1.4), fonts-ipafont-gothic | fonts-noto-cjk | fonts-japanese-gothic, fonts-dejavu-core | fonts-noto-core")
# Han (simplified and traditional) and Hangul, for the Chinese and Korean menus; libdbus,
# which the notification-area icon opens when it is asked for, and the Wayland backend's
# libwayland-client, xkbcommon and FreeType, opened when it is chosen (shlibdeps sees none).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, libdbus-1-3, libwayland-client0, libxkbcommon0, libfreetype6")
set(CPACK_STRIP_FILES ON)
# Below the summary line, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small seasonal desktop toy: a decorated Christmas tree, or a wreath,
stands on the desktop as a shaped, borderless window above the others.
Drag ornaments from a toolbox onto it; the lights blink, and from 10 to
25 December snow falls. The decoration is kept for the next start.")
include(CPack)
