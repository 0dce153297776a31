#!/usr/bin/env bash
# Starts Pinewick on $DISPLAY.
set -euo pipefail
build=${1:-build/linux}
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
exec "$build/pinewick" "${@:2}"
