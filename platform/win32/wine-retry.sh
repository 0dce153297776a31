#!/usr/bin/env bash
# wine-retry.sh COMMAND [ARGUMENTS...]
# Runs COMMAND (wine-run.sh PREFIX PROGRAM ...: the tests' emulator) and gives its
# output and exit status, with two exceptions, each a failure of Wine rather than of
# the program:
# - Now and then, on a loaded machine, glibc's loader asserts while Wine exits,
#   after the Windows program has done all its work and printed all its output:
#     Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `...' failed!
#   and the exit status is 127, whatever the program's own was.
# - Rarely, Wine ends at once with a failure and not a byte on either output (its
#   own errors are silenced by WINEDEBUG=-all): the program never ran, since every
#   test program prints a line first thing.
# Such a run is made once more and the second run's output and status are the
# answer, whatever it is. Any other outcome, a crash or failure included, is passed
# on as it is.
#
# gtest's test discovery reads the output; it must see one copy, so the first
# run's standard output is held back until its status is known when the
# arguments ask for the test list. Other runs show theirs as they go (a test
# that hangs still shows how far it came), and a retried one shows both.
set -u

hold_back=0
for a in "$@"; do
    [ "$a" = --gtest_list_tests ] && hold_back=1
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-retry.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out err=$work/err
mkfifo "$work/fifo"

# The standard error goes through as it comes and is kept, to read its last line.
tee "$err" <"$work/fifo" >&2 &
tee_pid=$!
if [ "$hold_back" = 1 ]; then
    "$@" >"$out" 2>"$work/fifo"
else
    # Shown as it comes, and kept to tell a run that printed nothing.
    mkfifo "$work/outfifo"
    tee "$out" <"$work/outfifo" &
    out_pid=$!
    "$@" >"$work/outfifo" 2>"$work/fifo"
fi
status=$?
wait "$tee_pid"  # until it has written the last line
[ "$hold_back" = 1 ] || wait "$out_pid"

if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "wine-retry: Wine ended with status $status before the program printed anything; running it once more" >&2
    rm -rf "$work"
    trap - EXIT
    exec "$@"
fi

loader_assert='^Inconsistency detected by ld\.so: dl-fini\.c: [0-9]+: _dl_fini: Assertion .* failed!$'
last=$(grep -v '^[[:space:]]*$' "$err" | tail -n 1)
if [ "$status" -ne 127 ] || ! grep -Eq "$loader_assert" <<<"$last"; then
    [ "$hold_back" = 1 ] && cat "$out"
    exit "$status"
fi

echo "wine-retry: Wine's loader asserted as the program exited (status 127); running it once more" >&2
rm -rf "$work"
trap - EXIT
exec "$@"
