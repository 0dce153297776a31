#!/usr/bin/env bash
# `make install` and `make uninstall` for those who build from source.
#   tools/install.sh install   BUILD_DIR PREFIX    (DESTDIR from the environment)
#   tools/install.sh uninstall BUILD_DIR           removes what the last install put in place
# The install's list of files is kept in BUILD_DIR/install_manifest.txt (CMake writes it,
# without DESTDIR: give uninstall the same DESTDIR); uninstall removes exactly those
# files and the program's own folders once they are empty, never a folder others share.
set -euo pipefail
action=${1:?install or uninstall}
build=${2:?the build folder}
manifest=$build/install_manifest.txt
case $action in
  install)
    prefix=${3:?the prefix}
    cmake -S "$(dirname "$0")/.." -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$build" --target install
    ;;
  uninstall)
    [ -f "$manifest" ] || { echo "uninstall: nothing was installed from $build (no $manifest)" >&2; exit 1; }
    while IFS= read -r file || [ -n "$file" ]; do
      [ -n "$file" ] || continue
      file=${DESTDIR:-}$file
      if [ -e "$file" ] || [ -L "$file" ]; then rm -f -- "$file" && echo "removed $file"; fi
    done < "$manifest"
    # The folders that hold only Pinewick's files.
    while IFS= read -r file || [ -n "$file" ]; do
      dir=$(dirname -- "${DESTDIR:-}$file")
      case $dir in */share/pinewick|*/share/doc/pinewick) rmdir -- "$dir" 2>/dev/null || true ;; esac
    done < "$manifest"
    rm -f -- "$manifest"
    ;;
  *) echo "install.sh: install or uninstall, not $action" >&2; exit 2 ;;
esac
