#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine in a quiet, prepared prefix kept at PREFIX
# (the build folder's "wine"). The prefix is made once: wineboot without any
# dialog, the font replacements that make Japanese text show, and the X11 driver
# told not to hand windows to a window manager. A persistent wineserver keeps
# the following runs quick.
#   wine-run.sh PREFIX --prepare       only make the prefix (and start its server)
#   wine-run.sh PREFIX --copy TARGET   make it, then copy it to TARGET (a fresh copy
#                                      for a test that needs its own wineserver)
set -euo pipefail
prefix=$1
shift
# Wine takes only an absolute prefix: a relative one ran nothing (and printed it on stderr alone).
case $prefix in
    /*) ;;
    *) prefix=$PWD/$prefix ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
version=3  # bump when the settings below change: prepared prefixes are remade

export WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer; a crash exits with status 5 instead of a dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winedbg.exe=d}

# Debian's "wine" script nags about a missing wine32 on every run; wine64 is enough.
if [ -z "${WINE:-}" ]; then
    WINE=$(command -v wine64 || true)
    [ -n "$WINE" ] || { [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64; } || WINE=wine
fi
export WINE

prepare() {
    [ -f "$prefix/.pinewick-prefix" ] && [ "$(cat "$prefix/.pinewick-prefix")" = "$version" ] && return 0
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.pinewick-prefix" ] || [ "$(cat "$prefix/.pinewick-prefix")" != "$version" ]; then
        wineserver -k 2>/dev/null 9>&- || true
        rm -rf "$prefix"
        # Without a display wineboot shows nothing; it takes some 15 s once.
        env -u DISPLAY "$WINE" wineboot --init </dev/null >/dev/null 2>&1 9>&-
        # reg wants UTF-16 for the Japanese face names; the source is kept as UTF-8.
        iconv -f UTF-8 -t UTF-16 "$here/wine-prefix.reg" >"$prefix/drive_c/pinewick.reg"
        env -u DISPLAY "$WINE" reg import 'C:\pinewick.reg' </dev/null >/dev/null 2>&1 9>&-
        wineserver -w 9>&-
        echo "$version" >"$prefix/.pinewick-prefix"
    fi
    flock -u 9
    exec 9>&-
}

prepare
case "${1:-}" in
    --prepare)
        exit 0 ;;
    --copy)
        target=$2
        rm -rf "$target"
        mkdir -p "$(dirname "$target")"
        # Copy under the lock so that no half-made prefix is taken.
        ( flock 9; cp -a "$prefix" "$target" ) 9>"$prefix.lock"
        exit 0 ;;
esac
# Keep the server (and Wine's own processes) up between runs: without it every
# run waits for Wine to start and stop again. It ends a minute after the last run.
# Both are started away from the caller's output, which ctest waits on to close.
(
    flock 9
    # The server outlives this shell: it must not inherit the lock (fd 9).
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$prefix.lock"
exec "$WINE" "$@"
