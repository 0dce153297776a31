#!/usr/bin/env bash
# Whole-process cost of the X11 program: CPU (% of one core) and peak memory of
# build/linux/pinewick over a stretch of time, beside the X server's own CPU, with
# the toolbox closed, 12 lights on the tree and 20 flakes (24 December).
#   bench/x11_measure.sh [seconds=60] [build=build/linux]
set -euo pipefail
seconds=${1:-60}
build=${2:-build/linux}
exe="$build/pinewick"
[ -x "$exe" ] || { echo "no $exe: build it first (make build)"; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing: make deps"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
pw_pid=""
cleanup() {
  [ -n "$pw_pid" ] && kill "$pw_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb writes the number it picked to fd 3.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
display=":$(head -n1 "$work/display")"

# The twelve lights of slots 20..31 on the tree, in three rows (offsets in twips).
cp "$exe" "$work/pinewick"
{
  printf '[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n'
  for i in $(seq 0 11); do
    printf '[Item%d]\r\nINBOX=False\r\nX=%d\r\nY=%d\r\n' $((20 + i)) $(((8 + (i % 4) * 7) * 15)) $(((28 + (i / 4) * 11) * 15))
  done
} > "$work/pinewick.ini"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

DISPLAY=$display "$work/pinewick" 1224 2> "${PW_MEASURE_LOG:-/dev/null}" &
pw_pid=$!
sleep 3  # start-up done, flakes falling
kill -0 "$pw_pid" 2>/dev/null || { echo "pinewick ended at start-up (on $display)"; exit 1; }
flakes=$(DISPLAY=$display xwininfo -root -children 2>/dev/null | grep -c '"frmSNOW"' || true)

pw0=$(ticks "$pw_pid"); x0=$(ticks "$xvfb_pid"); t0=$(date +%s.%N)
sleep "$seconds"
pw1=$(ticks "$pw_pid"); x1=$(ticks "$xvfb_pid"); t1=$(date +%s.%N)
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pw_pid/status")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pw_pid/status")

awk -v a="$pw0" -v b="$pw1" -v c="$x0" -v d="$x1" -v s="$t0" -v e="$t1" -v hz="$hz" \
    -v hwm="$hwm" -v rss="$rss" -v flakes="$flakes" 'BEGIN {
  t = e - s
  printf "over %.1f s, %d flake windows, 12 lights on the tree, toolbox closed\n", t, flakes
  printf "pinewick: %.2f %% of a core, peak RSS %.1f MB (now %.1f MB)\n", (b - a) / hz / t * 100, hwm / 1024, rss / 1024
  printf "Xvfb:     %.2f %% of a core\n", (d - c) / hz / t * 100
}'
