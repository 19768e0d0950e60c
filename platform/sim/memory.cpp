// The physical address space and the I/O port space: device windows and
// plain RAM; what nothing answers reads as all ones. Also the reset control
// port 0xCF9.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

struct Window {
  uint64_t base, size;
  uint8_t *data;          // plain RAM: answered without the handler
  const uint32_t *words;  // a register file's plain registers, by dword
  std::vector<uint8_t> plain;
  AccessHandler handler;
  std::shared_ptr<uint8_t> ram;
  std::string placer;  // what placed it, for a collision's message
};

// A space's windows, sorted by base. Windows are held by pointer so that a
// handler that maps another window while it runs keeps its own. Most
// accesses hit the window of the access before (a device polled in a loop,
// a buffer copied), so that one is tried first.
struct Space {
  const char *name;
  std::vector<std::unique_ptr<Window>> windows;
  Window *last = nullptr;
  // RAM of windows refused at power-on: its device still writes it.
  std::vector<std::shared_ptr<uint8_t>> refused;

  __attribute__((always_inline)) Window *Find(uint64_t address) {
    if (last != nullptr && address - last->base < last->size) return last;
    return Search(address);
  }

  __attribute__((noinline)) Window *Search(uint64_t address) {
    size_t lo = 0, hi = windows.size();  // first window whose base > address
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (windows[mid]->base <= address)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0) return nullptr;
    Window *w = windows[lo - 1].get();
    if (address - w->base >= w->size) return nullptr;
    last = w;
    return w;
  }
};

Space gMemory{"memory", {}, nullptr, {}};
Space gIo{"I/O", {}, nullptr, {}};

uint64_t AllOnes(int size) { return size >= 8 ? UINT64_MAX : (1ULL << (size * 8)) - 1; }

// Where a window at base goes in the sorted array.
std::vector<std::unique_ptr<Window>>::iterator Place(Space &space, uint64_t base) {
  return std::lower_bound(space.windows.begin(), space.windows.end(), base,
                          [](const std::unique_ptr<Window> &w, uint64_t at) { return w->base < at; });
}

// The window that [base, base + size) overlaps, for a range that neither
// wraps nor is empty.
const Window *Overlap(Space &space, uint64_t base, uint64_t size) {
  uint64_t end = base + size;
  auto next = Place(space, base);
  if (next != space.windows.end() && (*next)->base < end) return next->get();
  if (next != space.windows.begin() && (*std::prev(next))->base + (*std::prev(next))->size > base)
    return std::prev(next)->get();
  return nullptr;
}

bool Overlaps(Space &space, uint64_t base, uint64_t size) {
  return size == 0 || base + size < base || Overlap(space, base, size) != nullptr;
}

std::string Describe(const Space &space, uint64_t base, uint64_t size) {
  char text[96];
  snprintf(text, sizeof text, "the %s window 0x%llX+0x%llX", space.name, (unsigned long long)base,
           (unsigned long long)size);
  return text;
}

void Add(Space &space, uint64_t base, uint64_t size, AccessHandler handler, std::shared_ptr<uint8_t> ram) {
  auto &windows = space.windows;
  bool noRoom = size == 0 || base + size < base;
  const Window *other = noRoom ? nullptr : Overlap(space, base, size);
  if (noRoom || other != nullptr) {
    std::string what = Describe(space, base, size);
    if (other != nullptr ? RefusePlacement(Placer(), what, other->placer, Describe(space, other->base, other->size))
                         : RefusePlacement(Placer(), what, std::string("the ") + space.name + " space", "no room for it")) {
      if (ram) space.refused.push_back(std::move(ram));
      return;
    }
    // Two devices decoding one address after power-on is a bug of the board.
    fprintf(stderr, "board: %s overlaps another\n", what.c_str());
    abort();
  }
  auto w = std::make_unique<Window>();
  w->base = base;
  w->size = size;
  w->data = ram.get();
  w->words = handler.words;
  if (handler.words != nullptr && handler.plainReads != nullptr) {
    w->plain.resize(handler.plainCount);
    for (uint32_t i = 0; i < handler.plainCount; ++i) w->plain[i] = (uint8_t)(handler.plainReads[i / 64] >> (i % 64) & 1);
  }
  w->handler = std::move(handler);
  w->ram = std::move(ram);
  w->placer = Placer();
  windows.insert(Place(space, base), std::move(w));
  space.last = nullptr;
}

void Remove(Space &space, uint64_t base) {
  auto &windows = space.windows;
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if ((*it)->base == base) {
      windows.erase(it);
      break;
    }
  space.last = nullptr;
}

void Clear(Space &space) {
  space.windows.clear();
  space.refused.clear();
  space.last = nullptr;
}

uint64_t ReadSlow(Space &space, uint64_t address, int size);

__attribute__((always_inline)) inline uint64_t Read(Space &space, uint64_t address, int size) {
  Window *w = space.Find(address);
  if (w != nullptr && address - w->base + (uint64_t)size <= w->size) {
    uint64_t offset = address - w->base;
    if (w->data != nullptr) {
      uint64_t v = 0;
      memcpy(&v, w->data + offset, (size_t)size);
      return v;
    }
    if (size == 4 && (offset & 3) == 0 && offset / 4 < w->plain.size() && w->plain[offset / 4] != 0)
      return w->words[offset / 4];
    return w->handler.read ? w->handler.read(offset, size) : AllOnes(size);
  }
  return ReadSlow(space, address, size);
}

// Host memory the firmware handed out (DMA buffers) is physical memory too,
// where no window answers: the identity map of real firmware.
bool InHost(Space &space, uint64_t address, int size) {
  return &space == &gMemory && HostMemoryReachable(address, (uint64_t)size);
}

// Straddling windows (or partly unanswered): byte by byte, little-endian.
// A device window that an access starts in and runs past is told so.
void TellOverrun(Space &space, uint64_t address, int size) {
  Window *w = space.Find(address);
  if (w != nullptr && w->data == nullptr && w->handler.overrun && address - w->base < w->size)
    w->handler.overrun(address - w->base, size);
}

__attribute__((noinline)) uint64_t ReadSlow(Space &space, uint64_t address, int size) {
  if (size > 1) TellOverrun(space, address, size);
  if (InHost(space, address, size)) {
    uint64_t v = 0;
    memcpy(&v, (const void *)(uintptr_t)address, (size_t)size);
    return v;
  }
  if (size == 1) return 0xFF;
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= Read(space, address + (uint64_t)i, 1) << (8 * i);
  return value;
}

void WriteSlow(Space &space, uint64_t address, int size, uint64_t value);

__attribute__((always_inline)) inline void Write(Space &space, uint64_t address, int size, uint64_t value) {
  Window *w = space.Find(address);
  if (w != nullptr && address - w->base + (uint64_t)size <= w->size) {
    uint64_t offset = address - w->base;
    if (w->data != nullptr) {
      memcpy(w->data + offset, &value, (size_t)size);
      return;
    }
    if (w->handler.write) w->handler.write(offset, size, value & AllOnes(size));
    return;
  }
  WriteSlow(space, address, size, value);
}

__attribute__((noinline)) void WriteSlow(Space &space, uint64_t address, int size, uint64_t value) {
  if (size > 1) TellOverrun(space, address, size);
  if (InHost(space, address, size)) {
    memcpy((void *)(uintptr_t)address, &value, (size_t)size);
    return;
  }
  if (size == 1) return;
  for (int i = 0; i < size; ++i) Write(space, address + (uint64_t)i, 1, value >> (8 * i));
}

// ------------------------------------------------------------ port 0xCF9
constexpr uint32_t kResetControlPort = 0xCF9;
constexpr uint8_t kResetCpu = 0x04;     // starts the reset
constexpr uint8_t kResetSystem = 0x02;  // hard rather than soft
constexpr uint8_t kResetFull = 0x08;    // power cycle

uint8_t gResetControl;

void ResetControlWrite(uint8_t value) {
  if ((value & kResetCpu) == 0) {
    gResetControl = value;
    return;
  }
  const char *kind = (value & kResetFull) ? "full" : (value & kResetSystem) ? "hard" : "soft";
  char what[48];
  snprintf(what, sizeof what, "cf9 %s (0x%02X)", kind, value);
  PlatformReset(what);
}

}  // namespace

void MemoryClear() {
  Clear(gMemory);
  Clear(gIo);
  gResetControl = 0;
}

void MemoryPowerOn() {
  MapIo(kResetControlPort, 1,
        AccessHandler{[](uint64_t, int) -> uint64_t { return gResetControl; },
                      [](uint64_t, int, uint64_t value) { ResetControlWrite((uint8_t)value); }});
}

void MapMemory(uint64_t base, uint64_t size, AccessHandler handler) {
  Add(gMemory, base, size, std::move(handler), nullptr);
}

bool TryMapMemory(uint64_t base, uint64_t size, AccessHandler handler) {
  if (Overlaps(gMemory, base, size)) return false;
  Add(gMemory, base, size, std::move(handler), nullptr);
  return true;
}

void UnmapMemory(uint64_t base) { Remove(gMemory, base); }

uint8_t *MapRam(uint64_t base, uint64_t size) {
  // calloc: large blocks come as untouched zero pages, so RAM that nothing
  // writes costs nothing at power-on.
  std::shared_ptr<uint8_t> ram(static_cast<uint8_t *>(calloc(1, (size_t)size)), free);
  if (!ram) {
    fprintf(stderr, "board: out of memory for RAM at 0x%llx\n", (unsigned long long)base);
    exit(1);
  }
  uint8_t *data = ram.get();
  Add(gMemory, base, size, AccessHandler{}, std::move(ram));
  return data;
}

uint64_t MemoryRead(uint64_t address, int size) { return Read(gMemory, address, size); }

void MemoryWrite(uint64_t address, int size, uint64_t value) { Write(gMemory, address, size, value); }

void MapIo(uint32_t base, uint32_t count, AccessHandler handler) {
  Add(gIo, base, count, std::move(handler), nullptr);
}

uint64_t IoRead(uint32_t port, int size) { return Read(gIo, port, size); }

void IoWrite(uint32_t port, int size, uint64_t value) { Write(gIo, port, size, value); }

}  // namespace sim

uint8_t PhysRead8(uint64_t address) { return (uint8_t)sim::Read(sim::gMemory, address, 1); }
uint16_t PhysRead16(uint64_t address) { return (uint16_t)sim::Read(sim::gMemory, address, 2); }
uint32_t PhysRead32(uint64_t address) { return (uint32_t)sim::Read(sim::gMemory, address, 4); }
void PhysWrite8(uint64_t address, uint8_t value) { sim::Write(sim::gMemory, address, 1, value); }
void PhysWrite16(uint64_t address, uint16_t value) { sim::Write(sim::gMemory, address, 2, value); }
void PhysWrite32(uint64_t address, uint32_t value) { sim::Write(sim::gMemory, address, 4, value); }
