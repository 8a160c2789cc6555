# Where `cmake --install` puts the program and what comes with it; the Debian
# package and the Windows zip both pack this tree.
#
# Linux (GNUInstallDirs, relative to the prefix):
#   lib/korvi/            korvi, font.ttf (a link to the system's DejaVu Sans), icon.ico, images/
#   bin/korvi             a link to lib/korvi/korvi
#   lib/udev/rules.d/     60-korvi-uinput.rules
#   lib/modules-load.d/   korvi.conf
#   share/applications/   korvi.desktop
#   share/icons/hicolor/  korvi.png at 16 to 256 pixels, korvi.svg under scalable/
#   share/man/man1/       korvi.1
# Windows:
#   bin/                  korvi.exe, font.ttf, icon.ico, images/
#   lib/                  tcl8.6, tk8.6 and tcl8 from the dependency prefix,
#                         where Tcl looks for them: <exe dir>/../lib
if(NOT TARGET korvi)
  return()
endif()
include(GNUInstallDirs)
set(korvi_packaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  install(TARGETS korvi RUNTIME DESTINATION bin)
  install(DIRECTORY ${KORVI_RESOURCES_STAGE}/ DESTINATION bin)
  foreach(lib tcl8.6 tk8.6 tcl8)
    install(DIRECTORY ${KORVI_WINDOWS_PREFIX}/lib/${lib} DESTINATION lib
            PATTERN demos EXCLUDE PATTERN images EXCLUDE PATTERN "*.a" EXCLUDE)
  endforeach()
  return()
endif()

# resource_path() reads the program's files beside it, so they share one folder.
set(KORVI_INSTALL_PKGLIBDIR lib/korvi CACHE STRING "The program and its resources, relative to the prefix")
set(KORVI_INSTALL_UDEVRULESDIR lib/udev/rules.d CACHE STRING "udev rules, relative to the prefix or absolute")
set(KORVI_INSTALL_MODULESLOADDIR lib/modules-load.d CACHE STRING "modules-load.d entries")
set(KORVI_SYSTEM_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "The installed font.ttf links to this file; empty installs a copy")

install(TARGETS korvi RUNTIME DESTINATION ${KORVI_INSTALL_PKGLIBDIR})
install(DIRECTORY ${KORVI_RESOURCES_STAGE}/ DESTINATION ${KORVI_INSTALL_PKGLIBDIR}
        PATTERN font.ttf EXCLUDE)
if(KORVI_SYSTEM_FONT)
  set(font_link_to ${KORVI_SYSTEM_FONT})
else()
  install(FILES ${KORVI_RESOURCES_STAGE}/font.ttf DESTINATION ${KORVI_INSTALL_PKGLIBDIR})
endif()

# The links are made relative where both ends lie below the same top folder
# (as Debian wants them), absolute otherwise; the prefix is the one the
# install runs with, which `cmake --install --prefix` may change.
install(CODE "
  function(korvi_link target name)
    set(link \"\$ENV{DESTDIR}\${name}\")
    get_filename_component(dir \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${dir}\")
    string(REGEX MATCH \"^/[^/]+\" target_top \"\${target}\")
    string(REGEX MATCH \"^/[^/]+\" name_top \"\${name}\")
    if(target_top STREQUAL name_top)
      get_filename_component(name_dir \"\${name}\" DIRECTORY)
      file(RELATIVE_PATH target \"\${name_dir}\" \"\${target}\")
    endif()
    message(STATUS \"Installing: \${link} -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
  endfunction()
  set(pkglib \"\${CMAKE_INSTALL_PREFIX}/${KORVI_INSTALL_PKGLIBDIR}\")
  korvi_link(\"\${pkglib}/korvi\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvi\")
  if(NOT \"${font_link_to}\" STREQUAL \"\")
    korvi_link(\"${font_link_to}\" \"\${pkglib}/font.ttf\")
  endif()
")

install(FILES ${korvi_packaging}/deb/60-korvi-uinput.rules DESTINATION ${KORVI_INSTALL_UDEVRULESDIR})
install(FILES ${korvi_packaging}/deb/modules-load.conf DESTINATION ${KORVI_INSTALL_MODULESLOADDIR}
        RENAME korvi.conf)
install(FILES ${korvi_packaging}/deb/korvi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${korvi_packaging}/korvi.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Menu icons: the drawing itself, and the sizes desktops ask for rendered from it.
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/icon.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME korvi.svg)
if(KORVI_RSVG_CONVERT)
  set(icons)
  foreach(side 16 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${side}x${side}/korvi.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${side}x${side}
      COMMAND ${KORVI_RSVG_CONVERT} -w ${side} -h ${side} ${icon_svg} -o ${png}
      DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps)
  endforeach()
  add_custom_target(korvi_menu_icons ALL DEPENDS ${icons})
endif()
