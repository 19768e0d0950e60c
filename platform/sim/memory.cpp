// The physical address space and the I/O port space: device windows and
// plain RAM; what nothing answers reads as all ones. Also the reset control
// port 0xCF9.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

struct Window {
  uint64_t size;
  AccessHandler handler;
  std::shared_ptr<uint8_t> ram;
};

std::map<uint64_t, Window> &MemoryWindows() {
  static std::map<uint64_t, Window> windows;
  return windows;
}
std::map<uint64_t, Window> &IoWindows() {
  static std::map<uint64_t, Window> windows;
  return windows;
}

uint64_t AllOnes(int size) { return size >= 8 ? UINT64_MAX : (1ULL << (size * 8)) - 1; }

// The window found last, per space: most accesses go to the window the one
// before went to. Any change of the map forgets it.
struct LastWindow {
  const std::map<uint64_t, Window> *map = nullptr;
  uint64_t base = 0;
  Window *window = nullptr;
};
LastWindow gLast[2];

void Forget() { gLast[0] = gLast[1] = LastWindow{}; }

Window *Find(std::map<uint64_t, Window> &map, uint64_t address, uint64_t *offset) {
  LastWindow &last = gLast[&map == &MemoryWindows() ? 0 : 1];
  if (last.map == &map && address - last.base < last.window->size) {
    *offset = address - last.base;
    return last.window;
  }
  auto it = map.upper_bound(address);
  if (it == map.begin()) return nullptr;
  --it;
  if (address - it->first >= it->second.size) return nullptr;
  *offset = address - it->first;
  last = LastWindow{&map, it->first, &it->second};
  return &it->second;
}

void Add(std::map<uint64_t, Window> &map, const char *space, uint64_t base, uint64_t size, Window window) {
  uint64_t end = base + size;
  auto next = map.lower_bound(base);
  bool overlaps = size == 0 || end < base || (next != map.end() && next->first < end);
  if (!overlaps && next != map.begin()) {
    auto prev = std::prev(next);
    overlaps = prev->first + prev->second.size > base;
  }
  if (overlaps) {
    // Two devices decoding one address is a bug of the board's make-up.
    fprintf(stderr, "board: %s window 0x%llX+0x%llX overlaps another\n", space, (unsigned long long)base,
            (unsigned long long)size);
    abort();
  }
  window.size = size;
  map[base] = std::move(window);
  Forget();
}

uint64_t Read(std::map<uint64_t, Window> &map, uint64_t address, int size) {
  uint64_t offset;
  Window *w = Find(map, address, &offset);
  if (w != nullptr && offset + (uint64_t)size <= w->size) {
    if (w->ram) {
      // Plain RAM directly: scans of legacy memory read it byte by byte.
      uint64_t v = 0;
      memcpy(&v, w->ram.get() + offset, (size_t)size);
      return v;
    }
    return w->handler.read ? w->handler.read(offset, size) : AllOnes(size);
  }
  // Straddling windows (or partly unanswered): byte by byte, little-endian.
  if (size == 1) return 0xFF;
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= Read(map, address + (uint64_t)i, 1) << (8 * i);
  return value;
}

void Write(std::map<uint64_t, Window> &map, uint64_t address, int size, uint64_t value) {
  uint64_t offset;
  Window *w = Find(map, address, &offset);
  if (w != nullptr && offset + (uint64_t)size <= w->size) {
    if (w->ram)
      memcpy(w->ram.get() + offset, &value, (size_t)size);
    else if (w->handler.write)
      w->handler.write(offset, size, value & AllOnes(size));
    return;
  }
  if (size == 1) return;
  for (int i = 0; i < size; ++i) Write(map, address + (uint64_t)i, 1, value >> (8 * i));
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
  MemoryWindows().clear();
  IoWindows().clear();
  Forget();
  gResetControl = 0;
}

void MemoryPowerOn() {
  MapIo(kResetControlPort, 1,
        AccessHandler{[](uint64_t, int) -> uint64_t { return gResetControl; },
                      [](uint64_t, int, uint64_t value) { ResetControlWrite((uint8_t)value); }});
}

void MapMemory(uint64_t base, uint64_t size, AccessHandler handler) {
  Add(MemoryWindows(), "memory", base, size, Window{0, std::move(handler), nullptr});
}

void UnmapMemory(uint64_t base) {
  MemoryWindows().erase(base);
  Forget();
}

uint8_t *MapRam(uint64_t base, uint64_t size) {
  // calloc: large blocks come as untouched zero pages, so RAM that nothing
  // writes costs nothing at power-on.
  std::shared_ptr<uint8_t> ram(static_cast<uint8_t *>(calloc(1, (size_t)size)), free);
  if (!ram) {
    fprintf(stderr, "board: out of memory for RAM at 0x%llx\n", (unsigned long long)base);
    exit(1);
  }
  uint8_t *data = ram.get();
  AccessHandler handler{[data](uint64_t offset, int n) -> uint64_t {
                          uint64_t v = 0;
                          memcpy(&v, data + offset, (size_t)n);
                          return v;
                        },
                        [data](uint64_t offset, int n, uint64_t v) { memcpy(data + offset, &v, (size_t)n); }};
  Add(MemoryWindows(), "memory", base, size, Window{0, std::move(handler), ram});
  return data;
}

uint64_t MemoryRead(uint64_t address, int size) { return Read(MemoryWindows(), address, size); }

void MemoryWrite(uint64_t address, int size, uint64_t value) { Write(MemoryWindows(), address, size, value); }

void MapIo(uint32_t base, uint32_t count, AccessHandler handler) {
  Add(IoWindows(), "I/O", base, count, Window{0, std::move(handler), nullptr});
}

uint64_t IoRead(uint32_t port, int size) { return Read(IoWindows(), port, size); }

void IoWrite(uint32_t port, int size, uint64_t value) { Write(IoWindows(), port, size, value); }

}  // namespace sim
