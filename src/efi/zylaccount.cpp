// Counts of what the layer handed out, and the reset hooks of module-wide
// state.
#include "src/efi/zylos.h"

namespace {

ZylResourceCounts Counts;
ZylResetHook ResetHooks[kZylResetHooks];

}  // namespace

void ZylGetResourceCounts(ZylResourceCounts *counts) {
  if (counts != nullptr) *counts = Counts;
}

void _ZylCountResource(int64_t ZylResourceCounts::*which, int64_t change) { Counts.*which += change; }

bool ZylRegisterResetHook(ZylResetHook hook) {
  if (hook == nullptr) return false;
  for (ZylResetHook &cell : ResetHooks) {
    if (cell == hook) return true;
    if (cell == nullptr) {
      cell = hook;
      return true;
    }
  }
  return false;
}

void ZylRunResetHooks(void) {
  for (ZylResetHook hook : ResetHooks)
    if (hook != nullptr) hook();
}
