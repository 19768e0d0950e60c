# Shared by scripts/fuzz-all and scripts/fuzz-long (sourced, not run).
# Runs from the source tree's top directory.

# The build that holds the fuzz targets: configured and built with the ci
# preset unless the directory given already has them. VEXA_FUZZ_NO_BUILD=1
# takes the targets as they are (a campaign on copies, while the build moves on).
fuzz_build() {
  local build=$1 jobs=$2
  [ "${VEXA_FUZZ_NO_BUILD:-0}" = 1 ] && return 0
  if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" = build-ci ]; then
      cmake --preset ci >/dev/null
    else
      cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
        -DVEXA_FUZZ=ON -DVEXA_EFI=OFF >/dev/null
    fi
  fi
  cmake --build "$build" --target vexa_fuzz_all -j "$jobs"
}

# Every target's name, one a line.
fuzz_targets() {
  local source
  for source in tests/fuzz/fuzz_*.cpp; do
    [ -e "$source" ] && basename "$source" .cpp
  done
}

# fuzz_target BUILD NAME SECONDS CORPUS ARTIFACTS [libFuzzer options...]
# Runs one target for SECONDS; new inputs go to CORPUS, the checked-in seeds
# are read but never written; its output goes to ARTIFACTS/NAME.log and a
# finding to ARTIFACTS/NAME-*. Fails when the target found something.
fuzz_target() {
  local build=$1 name=$2 seconds=$3 corpus=$4 artifacts=$5
  shift 5
  local corpora=("$corpus") options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [ -d "tests/fuzz/corpus/$name" ] && corpora+=("tests/fuzz/corpus/$name")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  mkdir -p "$corpus"
  "$build/tests/fuzz/$name" "${options[@]}" "$@" "${corpora[@]}" >"$artifacts/$name.log" 2>&1
}

# One line per target from its log: executions and their rate.
fuzz_summary() {
  local artifacts=$1 name=$2
  awk -v name="$name" '
    /^stat::number_of_executed_(runs|units)/ { runs = $2 }
    /^stat::average_exec_per_sec/ { rate = $2 }
    END { printf "%-24s %10d runs  %8d/s\n", name, runs, rate }' "$artifacts/$name.log"
}
