// The controller's side of the host memory cache: the object limits and
// sizes it reports, the segment descriptors it latches, and the walk it
// makes through segment and page descriptors to reach an object in host
// memory.
#include <stdint.h>

#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

// Latches a segment descriptor from the data registers when the command
// register is written with its write bit; PF form or one VF's form.
void SdCommand(Function &f, uint32_t low, uint32_t high, uint32_t value) {
  if ((value & kSdCmdWrite) == 0) return;
  State &s = f.State<State>();
  Segment &seg = s.segments[value & kSdCmdIndexMask];
  uint32_t data = f.Peek(low);
  seg.valid = (data & kSdDataValid) != 0;
  seg.direct = (data & kSdDataDirect) != 0;
  seg.address = (uint64_t)f.Peek(high) << 32 | (data & kSdDataAddressMask);
  s.sdWrites++;
}

}  // namespace

std::vector<Register> HmcRegisters(const State &s) {
  std::vector<Register> rows = {
      // Object limits and sizes (2 to the power of the value) the hardware reports.
      {.offset = kLanTxMax, .name = "GLHMC_LANQMAX", .reset = s.queueMax, .readOnly = 0xFFFFFFFFu},
      {.offset = kLanTxSize, .name = "GLHMC_LANTXOBJSZ", .reset = 7, .readOnly = 0xFFFFFFFFu},
      {.offset = kLanRxSize, .name = "GLHMC_LANRXOBJSZ", .reset = 5, .readOnly = 0xFFFFFFFFu},
      {.offset = kFcoeContextMax, .name = "GLHMC_FCOEMAX", .reset = 0x1000, .readOnly = 0xFFFFFFFFu},
      {.offset = kFcoeContextSize, .name = "GLHMC_FCOEDDPOBJSZ", .reset = 7, .readOnly = 0xFFFFFFFFu},
      {.offset = kFcoeFilterSize, .name = "GLHMC_FCOEFOBJSZ", .reset = 5, .readOnly = 0xFFFFFFFFu},
      {.offset = kPfSdDataLow, .name = "PFHMC_SDDATALOW"},
      {.offset = kPfSdDataHigh, .name = "PFHMC_SDDATAHIGH"},
      // The command register acts on the data registers and keeps nothing.
      {.offset = kPfSdCmd, .name = "PFHMC_SDCMD", .selfClearing = 0xFFFFFFFFu,
       .onWrite = [](Function &f, const Access &a) { SdCommand(f, kPfSdDataLow, kPfSdDataHigh, a.value); }},
      {.offset = kPfPdInvalidate, .name = "PFHMC_PDINV", .selfClearing = 0xFFFFFFFFu,
       .onWrite = [](Function &f, const Access &) { f.State<State>().pdInvalidations++; }},
  };
  return rows;
}

bool ObjectAddress(Function &f, uint64_t offset, uint64_t *physical) {
  State &s = f.State<State>();
  auto it = s.segments.find((uint32_t)(offset >> kHmcSdShift));
  if (it == s.segments.end() || !it->second.valid) return false;
  if (it->second.direct) {
    *physical = it->second.address + (offset & (kHmcSdSize - 1));
    return true;
  }
  uint64_t word = 0;
  uint32_t slot = (uint32_t)(offset >> kHmcPageShift) & kHmcPdSlotMask;
  if (!f.DmaGet(it->second.address + 8ull * slot, &word) || (word & kPdValid) == 0) return false;
  *physical = (word & ~(kHmcPageSize - 1)) + (offset & (kHmcPageSize - 1));
  return true;
}

bool ReadObject(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index, std::vector<uint8_t> *out) {
  uint64_t size = 1ull << (f.Peek(size_register) & 63);
  uint64_t offset = (uint64_t)f.Peek(base_register) * kObjectBaseUnit + index * size;
  out->assign(size, 0);
  // An object may straddle pages: read it page by page.
  for (uint64_t done = 0; done < size;) {
    uint64_t physical = 0;
    if (!ObjectAddress(f, offset + done, &physical)) return false;
    uint64_t chunk = kHmcPageSize - ((offset + done) & (kHmcPageSize - 1));
    if (chunk > size - done) chunk = size - done;
    if (!f.DmaRead(physical, out->data() + done, chunk)) return false;
    done += chunk;
  }
  return true;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
