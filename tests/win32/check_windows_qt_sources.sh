#!/usr/bin/env bash
# The Qt code that only a Windows build compiles (the host's Windows preparation and title-bar filter, main,
# and every application source with a Windows branch) needs Qt for Windows, which this machine has not. This
# compiles it for syntax and warnings with the MinGW-w64 compiler against this machine's Qt, QCoro and
# QtKeychain headers, so that a mistake in it shows here.
# Usage: check_windows_qt_sources.sh <MinGW-w64 C++ compiler> <source root>
set -euo pipefail

compiler="$1"
root="$2"
qt="$(qtpaths6 --query QT_INSTALL_HEADERS)"
# QtKeychain's headers lie among the system's C headers, which must not shadow MinGW's: reach them alone.
includes="$(mktemp -d)"
trap 'rm -rf "$includes"' EXIT
ln -s /usr/include/qt6keychain "$includes/qt6keychain"

flags=(
  -std=c++20 -fsyntax-only -Wall -Wextra -Wnon-virtual-dtor -Werror
  # Qt's Linux headers declare their exports differently from a Windows Qt; nothing to do with our code.
  -Wno-attributes
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_NO_URL_CAST_FROM_STRING
  -DQT_NO_NARROWING_CONVERSIONS_IN_CONNECT -DQT_NO_FOREACH -DQT_USE_QSTRINGBUILDER
  -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtNetwork" -I"$qt/QtQml" -I"$qt/QtQuick"
  -I"$qt/QtWebEngineQuick" -I"$qt/QtWebEngineCore"
  -I/usr/include/qcoro6/QCoro -I/usr/include/qcoro6/qcoro -I/usr/include/qcoro6 -I"$includes"
  -I"$root/src/host" -I"$root/src/host/win32" -I"$root/src/app"
)
sources=(src/host/main.cpp src/host/process_preparation_win32.cpp src/host/title_bar_theme_filter.cpp)
while IFS= read -r source; do
  sources+=("$source")
done < <(cd "$root" && grep -rl --include='*.cpp' -e 'Q_OS_WIN' src/app | sort)
for source in "${sources[@]}"; do
  echo "checking $source"
  "$compiler" "${flags[@]}" "$root/$source"
done
