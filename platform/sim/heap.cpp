// The tool's heap: host blocks, counted against the firmware pool's size
// (see heap.h). Blocks outlive a power-on, as the tool's own globals do in a
// process that powers the board on more than once.
#include "platform/sim/heap.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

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

}  // namespace

extern "C" void *SimHeapMalloc(size_t size) {
  if (!sim::PoolTake(size)) return nullptr;
  void *block = malloc(size);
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
  if (moved != nullptr) {
    // Counted already: only the place changes.
    Forget(moved);
    Blocks()[moved] = size;
  }
  return moved;
}

extern "C" void SimHeapFree(void *block) {
  if (block == nullptr) return;
  Forget(block);
  free(block);
}

extern "C" void SimHeapSetLimit(size_t bytes) { sim::PoolSetSize(bytes); }
