#!/usr/bin/env bash
# Prepares the Wine prefix on which every test of the Windows build lays an overlay of its own.
source "$(dirname "$0")/common.sh"

build_prefix() {
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
  export HOME=$PWD USER=dev LANG=C.UTF-8
  unset DISPLAY
  wineboot -i
  winecfg -v win10
  wineserver -w
  find "$prefix/drive_c/users" -type l -delete # They lead into the real home folder.
  echo disable >"$prefix/.update-timestamp"
}

cached wine-prefix "$(declare -f build_prefix) $(installed_version wine64)" build_prefix
