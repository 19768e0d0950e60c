// The tool's heap: host blocks, counted against the firmware pool's size
// (see heap.h). Blocks outlive a power-on, as the tool's own globals do in a
// process that powers the board on more than once.
#include "platform/sim/heap.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define SIM_HEAP_POISON 1
#endif
#endif

#include "platform/sim/internal.h"

namespace {

// Never destroyed: the tool may free a block from its exit handlers.
std::unordered_map<void *, size_t> &Blocks() {
  static auto *blocks = new std::unordered_map<void *, size_t>();
  return *blocks;
}

// A block the heap did not hand out (one a host library made) is the host's.
size_t Forget(void *block) {
  auto it = Blocks().find(block);
  if (it == Blocks().end()) return 0;
  size_t size = it->second;
  Blocks().erase(it);
  sim::PoolGive(size);
  return size;
}

void Remember(void *block, size_t size) {
  Forget(block);
  Blocks()[block] = size;
}

struct Kept {
  void *block;
  size_t capacity;
};
size_t gKeepMinimum = 0;
constexpr size_t kKeepCount = 4;
// A kept block is made a little larger than its first request, so that the
// requests of one size class share it; past the request it stays poisoned.
constexpr size_t kKeepGranule = 0x10000;
std::vector<Kept> &KeptBlocks() {
  static auto *kept = new std::vector<Kept>();
  return *kept;
}
// The capacity of every block handed out under the keeping.
std::unordered_map<void *, size_t> &Capacities() {
  static auto *capacities = new std::unordered_map<void *, size_t>();
  return *capacities;
}

void Poison(void *block, size_t size, bool poison) {
#ifdef SIM_HEAP_POISON
  if (poison)
    ASAN_POISON_MEMORY_REGION(block, size);
  else
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block, (void)size, (void)poison;
#endif
}

// A block for a request the keeping serves: a kept one that holds it, else
// a new one. Only the bytes asked for are reachable.
void *TakeKept(size_t size) {
  auto &kept = KeptBlocks();
  void *block = nullptr;
  size_t capacity = 0;
  for (size_t i = 0; i < kept.size() && block == nullptr; ++i)
    if (kept[i].capacity >= size) {
      block = kept[i].block;
      capacity = kept[i].capacity;
      kept.erase(kept.begin() + (long)i);
    }
  if (block == nullptr) {
    capacity = (size + kKeepGranule - 1) / kKeepGranule * kKeepGranule;
    block = malloc(capacity);
    if (block == nullptr) return nullptr;
  }
  Poison(block, capacity, true);
  Poison(block, size, false);
  Capacities()[block] = capacity;
  return block;
}

// Keeps a block the keeping handed out; false for any other.
bool Keep(void *block) {
  auto it = Capacities().find(block);
  if (it == Capacities().end()) return false;
  size_t capacity = it->second;
  Capacities().erase(it);
  auto &kept = KeptBlocks();
  if (kept.size() == kKeepCount) {
    Poison(kept.front().block, kept.front().capacity, false);
    free(kept.front().block);
    kept.erase(kept.begin());
  }
  Poison(block, capacity, true);
  kept.push_back(Kept{block, capacity});
  return true;
}

}  // namespace

extern "C" void *SimHeapMalloc(size_t size) {
  if (!sim::PoolTake(size)) return nullptr;
  void *block = gKeepMinimum != 0 && size >= gKeepMinimum ? TakeKept(size) : malloc(size);
  if (block == nullptr) {
    sim::PoolGive(size);
    return nullptr;
  }
  Remember(block, size);
  return block;
}

extern "C" void *SimHeapCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void *block = SimHeapMalloc(count * size);
  if (block != nullptr) memset(block, 0, count * size);
  return block;
}

extern "C" void *SimHeapRealloc(void *block, size_t size) {
  if (block == nullptr) return SimHeapMalloc(size);
  if (Capacities().count(block) != 0) {
    // A kept block moves through the heap's own calls.
    size_t old = Blocks().count(block) ? Blocks()[block] : 0;
    void *moved = SimHeapMalloc(size);
    if (moved == nullptr && size != 0) return nullptr;
    if (moved != nullptr) memcpy(moved, block, old < size ? old : size);
    SimHeapFree(block);
    return moved;
  }
  auto it = Blocks().find(block);
  size_t old = it != Blocks().end() ? it->second : 0;
  if (size > old && !sim::PoolTake(size - old)) return nullptr;
  void *moved = realloc(block, size);
  if (moved == nullptr && size != 0) {
    if (size > old) sim::PoolGive(size - old);
    return nullptr;
  }
  if (size < old) sim::PoolGive(old - size);
  if (it != Blocks().end()) Blocks().erase(it);
  // Counted already: only the place changes.
  if (moved != nullptr) Remember(moved, size);
  return moved;
}

extern "C" void SimHeapFree(void *block) {
  if (block == nullptr) return;
  Forget(block);
  if (!Keep(block)) free(block);
}

extern "C" void SimHeapKeepBlocks(size_t minimum) { gKeepMinimum = minimum; }

extern "C" void SimHeapSetLimit(size_t bytes) { sim::PoolSetSize(bytes); }
