#!/usr/bin/env bash
# Simulated accesses per CPU-second (bench/sim_access.cpp), beside the
# instruction count of a no-op write of the whole 16 MiB flash on the default
# board (an image identical to the flash: a pre-read and a verify), counted
# by callgrind, which gives the same figure whatever the machine's load.
# Usage: bench/sim_access.sh [build directory] [accesses per case]
set -euo pipefail
build=$(realpath "${1:-build}")
count=${2:-20000000}
"$build/bench/sim_access" "$count"
if ! command -v valgrind >/dev/null; then
  echo "no-op 16 MiB write: valgrind is not installed, no instruction count"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/board"
cd "$dir"
export VEXA_BOARD="$dir/board"
"$build/vexa" -VER >/dev/null || true   # creates the default board
cp board/flash.bin image.bin
cp "$build/fparts.txt" .   # the parts list, found in the current directory
valgrind --tool=callgrind --callgrind-out-file="$dir/cg.out" "$build/vexa" -F image.bin -Y >/dev/null 2>"$dir/cg.log"
refs=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/cg.log")
printf "%-44s %12s instructions\n" "no-op 16 MiB write (vexa -F, callgrind)" "$refs"
