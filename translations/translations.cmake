# Our own Russian texts for the few strings of Qt's file dialogs that Qt's
# Russian translation leaves in English. Compiled by lrelease and built into
# the shell as a resource, so nothing is installed for them.
find_program(SYMMATRIX_LRELEASE NAMES lrelease-qt6 lrelease
  HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} REQUIRED)
set(symmatrix_ts ${PROJECT_SOURCE_DIR}/translations/symmatrix_ru.ts)
set(symmatrix_qm ${CMAKE_CURRENT_BINARY_DIR}/translations/symmatrix_ru.qm)
add_custom_command(OUTPUT ${symmatrix_qm}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/translations
  COMMAND ${SYMMATRIX_LRELEASE} -silent ${symmatrix_ts} -qm ${symmatrix_qm}
  DEPENDS ${symmatrix_ts}
  VERBATIM)
# A resource file of its own, initialised by Application (the resource lives
# in a static library).
set(symmatrix_qrc ${CMAKE_CURRENT_BINARY_DIR}/translations/symmatrix_translations.qrc)
file(WRITE ${symmatrix_qrc}.in
  "<RCC><qresource prefix=\"/translations\"><file>symmatrix_ru.qm</file></qresource></RCC>\n")
configure_file(${symmatrix_qrc}.in ${symmatrix_qrc} COPYONLY)
qt_add_resources(symmatrix_translation_sources ${symmatrix_qrc})
target_sources(symmatrix_shell PRIVATE ${symmatrix_translation_sources})
