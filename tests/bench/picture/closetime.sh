#!/usr/bin/env bash
# How long a splash takes to close with its fade-out, seen from outside, on the display in DISPLAY:
#
#   closetime.sh RUNS PICTURE SPLASH
#
# RUNS times each, alternately, SPLASH with its built-in picture and with --picture PICTURE runs a
# command that ends once the splash has long been up; from the command's end (the close's start)
# to the splash's exit is one figure. Prints "case=builtin|picture close_ms=N", one line a run.
set -euo pipefail
RUNS=$1 PICTURE=$2 SPLASH=$3
STAMP=$(mktemp)
trap 'rm -f "$STAMP"' EXIT

# The milliseconds from the command's end to the splash's; the rest are the splash's options.
close_ms() {
  : >"$STAMP"
  # 8 s: the large picture's decoding, first frame and fade-in are over by then even on a loaded
  # machine (a close that starts during the fade-in waits for its end).
  "$SPLASH" "$@" -- sh -c 'sleep 8; date +%s%N >"$1"' sh "$STAMP"
  local end
  end=$(date +%s%N)
  [ -s "$STAMP" ] || { echo "closetime.sh: the command did not run" >&2; exit 1; }
  echo $(((end - $(cat "$STAMP")) / 1000000))
}

for _ in $(seq "$RUNS"); do
  echo "case=builtin close_ms=$(close_ms)"
  echo "case=picture close_ms=$(close_ms --picture "$PICTURE")"
done
