#!/usr/bin/env bash
# The host's Windows-only Qt code (the process preparation, the title bar's message filter, main) is built
# only by a Windows build with Qt for Windows, which this machine has not. This compiles it for syntax and
# warnings with the MinGW-w64 compiler against this machine's Qt headers, so that a mistake in it shows here.
# Usage: check_qt_glue.sh <MinGW-w64 C++ compiler> <source root>
set -euo pipefail

compiler="$1"
root="$2"
qt="$(qtpaths6 --query QT_INSTALL_HEADERS)"

flags=(
  -std=c++20 -fsyntax-only -Wall -Wextra -Wnon-virtual-dtor -Werror
  # Qt's Linux headers declare their exports differently from a Windows Qt; nothing to do with our code.
  -Wno-attributes
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_NO_URL_CAST_FROM_STRING
  -DQT_NO_NARROWING_CONVERSIONS_IN_CONNECT -DQT_NO_FOREACH -DQT_USE_QSTRINGBUILDER
  -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtQml" -I"$qt/QtWebEngineQuick"
  -I"$root/src/host" -I"$root/src/host/win32" -I"$root/src/app"
)
for source in main.cpp process_preparation_win32.cpp title_bar_theme_filter.cpp; do
  echo "checking src/host/$source"
  "$compiler" "${flags[@]}" "$root/src/host/$source"
done
