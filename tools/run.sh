#!/usr/bin/env bash
# run.sh [BUILD [ARGS...]]: starts Pinewick on $DISPLAY with its settings in the
# per-user folder, $XDG_CONFIG_HOME/pinewick (by default ~/.config/pinewick), where
# the installed program keeps them too, so that `make clean` keeps the decoration.
set -euo pipefail
build=${1:-build/run}
if [ ! -x "$build/pinewick" ]; then
  echo "No $build/pinewick yet: the X11 program is not built on this machine."
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "Pinewick is a desktop program and needs an X display, but DISPLAY is not set."
  echo "On a desktop, run 'make run' from a terminal of that desktop. Without one, start a"
  echo "virtual display first:  Xvfb :5 -screen 0 1280x800x24 &  then  DISPLAY=:5 make run"
  exit 1
fi
config=${XDG_CONFIG_HOME:-}
[[ $config == /* ]] || config=$HOME/.config
folder=$config/pinewick
[ -d "$folder" ] || mkdir -p -m 700 "$folder"
# The program keeps pinewick.ini beside itself whenever it may write there, and
# root may write anywhere; so the copy that runs lives in the per-user folder.
# (A new file renamed over the old, so a copy still running is not disturbed.)
install -s -m 755 "$build/pinewick" "$folder/.pinewick.new"
mv -f "$folder/.pinewick.new" "$folder/pinewick"
exec "$folder/pinewick" "${@:2}"
