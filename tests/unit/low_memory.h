// Adapter memory the software reaches below a limit, where no device's BAR
// is: what a window that was never mapped, or an offset added to an
// address of 0, would be reached at.
#pragma once

#include <stdint.h>

#include <vector>

#include "src/efi/zylos.h"

namespace lowmemory {

inline std::vector<uint64_t> gReached;
inline ZylAdapterAccessSet gPlain;
inline uint64_t gLimit = 0;

inline void Note(uint64_t address) {
  if (address < gLimit) gReached.push_back(address);
}
inline uint8_t Read8(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead8(a, address); }
inline uint16_t Read16(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead16(a, address); }
inline uint32_t Read32(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead32(a, address); }
inline bool Write8(ZYL_ADAPTER *a, uint64_t address, uint8_t v) {
  return Note(address), gPlain.MemoryWrite8(a, address, v);
}
inline bool Write16(ZYL_ADAPTER *a, uint64_t address, uint16_t v) {
  return Note(address), gPlain.MemoryWrite16(a, address, v);
}
inline bool Write32(ZYL_ADAPTER *a, uint64_t address, uint32_t v) {
  return Note(address), gPlain.MemoryWrite32(a, address, v);
}

// While one lives, every adapter memory access below the limit is noted,
// in order, and goes on as before; what it noted stays in Reached() until
// the next recorder starts. Install it after the open, which installs the
// access functions itself.
class Recorder {
 public:
  explicit Recorder(uint64_t limit) {
    gPlain = ZylAdapterAccessFunctions;
    gLimit = limit;
    gReached.clear();
    ZylAdapterAccessFunctions.MemoryRead8 = Read8;
    ZylAdapterAccessFunctions.MemoryRead16 = Read16;
    ZylAdapterAccessFunctions.MemoryRead32 = Read32;
    ZylAdapterAccessFunctions.MemoryWrite8 = Write8;
    ZylAdapterAccessFunctions.MemoryWrite16 = Write16;
    ZylAdapterAccessFunctions.MemoryWrite32 = Write32;
  }
  ~Recorder() { ZylAdapterAccessFunctions = gPlain; }
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;
};

inline const std::vector<uint64_t> &Reached() { return gReached; }

}  // namespace lowmemory
