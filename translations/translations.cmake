# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# Our own Russian texts for the few strings of Qt's file dialogs that Qt's
# Russian translation leaves in English. Compiled by lrelease and built into
# the shell as the resource :/translations/symmatrix_ru.qm, so nothing is
# installed for them.
qt_add_translations(symmatrix_shell
  TS_FILES ${PROJECT_SOURCE_DIR}/translations/symmatrix_ru.ts
  RESOURCE_PREFIX /translations
  LRELEASE_OPTIONS -silent)
