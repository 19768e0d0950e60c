#!/usr/bin/env bash
# CPU cost of the start-up on the simulated board: parse, platform layer,
# platform identification and firmware status, up to the first command.
# -JOVALTDISABLE 1 parses and passes all of that, then has no command to run.
# Usage: bench/startup.sh [path/to/vexa] [runs]
set -euo pipefail
vexa=${1:-build/vexa}
runs=${2:-200}
vexa=$(realpath "$vexa")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/board"
cd "$dir"
export VEXA_BOARD="$dir/board"
"$vexa" -JOVALTDISABLE 1 >/dev/null || true   # create the board
TIMEFORMAT='%3U %3S'
t=$( { time (for ((i = 0; i < runs; i++)); do "$vexa" -JOVALTDISABLE 1 >/dev/null || true; done) ; } 2>&1 )
read -r user sys <<<"$t"
awk -v u="$user" -v s="$sys" -v n="$runs" 'BEGIN { printf "start-up: %.2f ms CPU per run (user+sys, %d runs)\n", (u + s) * 1000 / n, n }'
# Instruction count, repeatable whatever the machine's load.
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$vexa" -JOVALTDISABLE 1 2>&1 >/dev/null |
    awk '/Collected/ { printf "start-up: %s instructions\n", $NF }'
fi
