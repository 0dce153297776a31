#!/usr/bin/env bash
# The side-by-side cost of the X11 program and two raw Xlib programs doing the same
# visible work, two copies of each, each copy on an Xvfb of its own (1920x1080), all at
# the same time, in two rounds:
#   pinewick 1224 with 12 lights on the tree and 20 flakes, toolbox closed;
#   lowerbound all (wakes only for a change; the floor);
#   shapebench reshape+flakes (the naive work: reshape and repaint every 20 ms).
# Per program: own CPU and X server CPU (% of a core), wake-ups/s (voluntary context
# switches), peak RSS; then the ratios to lowerbound, and pinewick's start-up time
# (exec to the tree mapped with its shape). PW_SCALES (default "1 2 3") are the scales
# pinewick runs at (Xft.dpi 96 k; the others stay at k = 1); "pinewick-nowatch" is
# pinewick without the root-window watch that keeps the scene on top, and
# "pinewick-nofences" with a watch that hears our own moves, to see what each costs.
#   bench/side_by_side.sh [seconds=30] [build=build/linux]
set -euo pipefail
seconds=${1:-30}
build=${2:-build/linux}
here=$(cd "$(dirname "$0")" && pwd)
shared=${PW_SHARED_BENCH:-$here/../../shared/bench}
exe="$build/pinewick"
[ -x "$exe" ] || { echo "no $exe: build it first (make build)"; exit 1; }
for tool in Xvfb cc xrdb; do command -v $tool >/dev/null || { echo "$tool is missing: make deps"; exit 1; }; done
[ -f "$shared/lowerbound.c" ] && [ -f "$shared/shapebench.c" ] || { echo "no lowerbound.c/shapebench.c in $shared"; exit 1; }

# The reference programs are built here, from where they are kept, at every run.
tools="$build/bench-tools"
mkdir -p "$tools"
cc -O2 -o "$tools/lowerbound" "$shared/lowerbound.c" -lX11 -lXext
cc -O2 -o "$tools/shapebench" "$shared/shapebench.c" -lX11 -lXext
cc -O2 -o "$tools/startup_probe" "$here/startup_probe.c" -lX11 -lXext

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb on a display it picks itself; sets display and xvfb.
start_xvfb() {
  : > "$work/display"
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
  display=":$(head -n1 "$work/display")"
}

# The twelve lights of slots 20..31 on the tree, in three rows (offsets in twips).
cp "$exe" "$work/pinewick"
write_settings() {
  printf '[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n'
  for i in $(seq 0 11); do
    printf '[Item%d]\r\nINBOX=False\r\nX=%d\r\nY=%d\r\n' $((20 + i)) $(((8 + (i % 4) * 7) * 15)) $(((28 + (i / 4) * 11) * 15))
  done
}

# The programs' settings stay in the work folder: no per-user file of the one who runs
# this is read or written.
export HOME="$work" XDG_CONFIG_HOME="$work/config"

# CPU time in nanoseconds (the scheduler's own count, finer than the clock ticks of
# /proc/PID/stat, which come in steps of 0.033 % over 30 s).
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }
scales=${PW_SCALES:-1 2 3}

# The programs of a round run at the same time, each on an Xvfb of its own, so that
# whatever else loads the machine loads them all alike and the ratios hold.
# launch NAME SCALE COMMAND...: starts one (a pinewick runs from a folder of its own,
# beside its own settings file).
launch() {
  local name=$1 k=$2; shift 2
  start_xvfb
  [ "$k" != 1 ] && echo "Xft.dpi: $((96 * k))" | DISPLAY=$display xrdb -merge
  local cmd=("$@")
  local dir="$work/run-${#procs[@]}-$name"  # each copy its own (a second copy beside the first would end)
  mkdir -p "$dir"
  if [ "$1" = pinewick ]; then
    cp "$exe" "$dir/pinewick"
    write_settings > "$dir/pinewick.ini"
    cmd=("$dir/pinewick" "${@:2}")
  fi
  HOME="$dir" XDG_CONFIG_HOME="$dir/config" DISPLAY=$display "${cmd[@]}" 2>/dev/null &
  names+=("$name"); procs+=("$!"); servers+=("$xvfb")
  pids+=("$!")
}

# Samples every program of the round: "own x wakes" CPU time (ns) and switches.
sample() { for i in "${!procs[@]}"; do echo "$(cpu_ns ${procs[$i]}) $(cpu_ns ${servers[$i]}) $(switches ${procs[$i]})"; done; }

: > "$work/results"
for round in 1 2; do
  names=(); procs=(); servers=()
  # Two copies of each: one copy of a program varies by some 15 % from the other
  # in the same second on a shared machine; the ratios are of their means.
  for copy in 1 2; do
    for k in $scales; do
      name=pinewick; [ "$k" != 1 ] && name="pinewick-k$k"
      launch "$name" "$k" pinewick 1224
    done
    PINEWICK_X11_NO_WATCH=1 launch pinewick-nowatch 1 pinewick 1224
    PINEWICK_X11_NO_FENCES=1 launch pinewick-nofences 1 pinewick 1224
    launch lowerbound 1 "$tools/lowerbound" all
    launch shapebench 1 "$tools/shapebench" reshape+flakes
  done
  sleep 3  # start-up done, flakes falling
  for i in "${!procs[@]}"; do
    kill -0 "${procs[$i]}" 2>/dev/null || { echo "${names[$i]} ended at start-up"; exit 1; }
  done
  t0=$(date +%s.%N); sample > "$work/before"
  sleep "$seconds"
  t1=$(date +%s.%N); sample > "$work/after"
  for i in "${!procs[@]}"; do
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/${procs[$i]}/status")
    read -r a c w0 < <(sed -n "$((i + 1))p" "$work/before")
    read -r b d w1 < <(sed -n "$((i + 1))p" "$work/after")
    awk -v r="$round" -v n="${names[$i]}" -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v w0="$w0" -v w1="$w1" -v s="$t0" -v e="$t1" \
        -v hwm="$hwm" 'BEGIN {
      t = e - s
      printf "%s %s %.3f %.3f %.1f %.1f\n", r, n, (b - a) / 1e9 / t * 100, (d - c) / 1e9 / t * 100, (w1 - w0) / t, hwm / 1024
    }' >> "$work/results"
  done
  kill "${procs[@]}" "${servers[@]}" 2>/dev/null || true
  wait "${procs[@]}" "${servers[@]}" 2>/dev/null || true
done

startups=()
start_xvfb
for i in $(seq 5); do
  write_settings > "$work/pinewick.ini"
  startups+=("$(DISPLAY=$display "$tools/startup_probe" frmTree "$work/pinewick" 1224)")
done
kill "$xvfb" 2>/dev/null || true

echo "1920x1080 Xvfb each, ${seconds} s windows, two copies of each program, all of a round at the same time, two rounds; pinewick at k = ${scales// /, }"
# Each figure is the mean of the two copies (the copies' own CPU in brackets); the ratios
# are to the lowerbound of the same round: the programs of a round ran together.
awk '
  { key = $1 SUBSEP $2
    if (!(key in cnt)) { order[++n] = key; rd[n] = $1; name[n] = $2 }
    cnt[key]++; own[key] += $3; xs[key] += $4; wk[key] += $5; rss[key] = ($6 > rss[key] ? $6 : rss[key])
    copies[key] = copies[key] (cnt[key] > 1 ? " " : "") sprintf("%.3f", $3) }
  END {
    printf "%5s %-18s %9s %-13s %9s %11s %9s   %s\n", "round", "program", "own CPU%", "(copies)", "X CPU%", "wake-ups/s", "peak MB", "ratios to the lowerbound of the round (own, X, wake-ups)"
    for (i = 1; i <= n; i++) {
      k = order[i]; lo = rd[i] SUBSEP "lowerbound"; c = cnt[k]; lc = cnt[lo]
      lo_own = lc ? own[lo] / lc : 0; lo_x = lc ? xs[lo] / lc : 0; lo_wk = lc ? wk[lo] / lc : 0
      printf "%5s %-18s %9.3f %-13s %9.3f %11.1f %9.1f   %.2f %.2f %.2f\n", rd[i], name[i], own[k] / c, "(" copies[k] ")", xs[k] / c, wk[k] / c, rss[k],
             (lo_own > 0 ? own[k] / c / lo_own : 0), (lo_x > 0 ? xs[k] / c / lo_x : 0), (lo_wk > 0 ? wk[k] / c / lo_wk : 0)
    }
  }' "$work/results"
printf 'pinewick start-up (exec to the tree mapped with its shape), ms: %s\n' "${startups[*]}"
