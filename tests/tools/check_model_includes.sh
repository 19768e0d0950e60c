#!/bin/sh
# The board's models are written from the hardware's description, never from
# the code they test: no file under platform/sim/ may include one under
# adapters/, src/ or tool/. Usage: check_model_includes.sh SOURCE_DIR
# First makes sure the check itself still catches such an include (in a
# throw-away tree), then checks the real tree; prints every offending line.
set -u

offenders() {
  # Quoted or angled, with or without leading ../ steps.
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(adapters|src|tool)/' "$1/platform/sim" 2>/dev/null
}

root=${1:?usage: check_model_includes.sh SOURCE_DIR}
[ -d "$root/platform/sim" ] || { echo "no platform/sim under $root" >&2; exit 2; }

probe=$(mktemp -d) || exit 2
trap 'rm -rf "$probe"' EXIT
mkdir -p "$probe/platform/sim/nic/x"
printf '#include <stdint.h>\n  #  include "../../adapters/x/regs.h"\n' >"$probe/platform/sim/nic/x/registers.h"
if ! offenders "$probe" >/dev/null; then
  echo "the include check no longer sees an include of adapters/" >&2
  exit 2
fi

found=$(offenders "$root")
if [ -n "$found" ]; then
  echo "models include product code (write the model's own definitions instead):" >&2
  echo "$found" >&2
  exit 1
fi
exit 0
