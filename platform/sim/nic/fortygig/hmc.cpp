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
  if ((value & kYolvSdCmdWrite) == 0) return;
  State &s = f.State<State>();
  Segment &seg = s.segments[value & kYolvSdCmdIndexMask];
  uint32_t data = f.Peek(low);
  seg.valid = (data & kYolvSdDataValid) != 0;
  seg.direct = (data & kYolvSdDataDirect) != 0;
  seg.address = (uint64_t)f.Peek(high) << 32 | (data & kYolvSdDataAddressMask);
  s.sdWrites++;
}

}  // namespace

std::vector<Register> HmcRegisters(const State &s) {
  std::vector<Register> rows = {
      // Object limits and sizes (2 to the power of the value) the hardware reports.
      {.offset = kYolvLanTxMax, .name = "GLHMC_LANQMAX", .reset = s.queueMax, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvLanTxSize, .name = "GLHMC_LANTXOBJSZ", .reset = 7, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvLanRxSize, .name = "GLHMC_LANRXOBJSZ", .reset = 5, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvFcoeContextMax, .name = "GLHMC_FCOEMAX", .reset = 0x1000, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvFcoeContextSize, .name = "GLHMC_FCOEDDPOBJSZ", .reset = 7, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvFcoeFilterSize, .name = "GLHMC_FCOEFOBJSZ", .reset = 5, .readOnly = 0xFFFFFFFFu},
      {.offset = kYolvPfSdDataLow, .name = "PFHMC_SDDATALOW"},
      {.offset = kYolvPfSdDataHigh, .name = "PFHMC_SDDATAHIGH"},
      // The command register acts on the data registers and keeps nothing.
      {.offset = kYolvPfSdCmd, .name = "PFHMC_SDCMD", .selfClearing = 0xFFFFFFFFu,
       .onWrite = [](Function &f, const Access &a) { SdCommand(f, kYolvPfSdDataLow, kYolvPfSdDataHigh, a.value); }},
      {.offset = kYolvPfPdInvalidate, .name = "PFHMC_PDINV", .selfClearing = 0xFFFFFFFFu,
       .onWrite = [](Function &f, const Access &) { f.State<State>().pdInvalidations++; }},
  };
  return rows;
}

bool ObjectAddress(Function &f, uint64_t offset, uint64_t *physical) {
  State &s = f.State<State>();
  auto it = s.segments.find((uint32_t)(offset >> kYolvHmcSdShift));
  if (it == s.segments.end() || !it->second.valid) return false;
  if (it->second.direct) {
    *physical = it->second.address + (offset & (kYolvHmcSdSize - 1));
    return true;
  }
  uint64_t word = 0;
  uint32_t slot = (uint32_t)(offset >> kYolvHmcPageShift) & kYolvHmcPdSlotMask;
  if (!f.DmaGet(it->second.address + 8ull * slot, &word) || (word & kYolvPdValid) == 0) return false;
  *physical = (word & ~(kYolvHmcPageSize - 1)) + (offset & (kYolvHmcPageSize - 1));
  return true;
}

bool ReadObject(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index, std::vector<uint8_t> *out) {
  uint64_t size = 1ull << (f.Peek(size_register) & 63);
  uint64_t offset = (uint64_t)f.Peek(base_register) * kYolvObjectBaseUnit + index * size;
  out->assign(size, 0);
  // An object may straddle pages: read it page by page.
  for (uint64_t done = 0; done < size;) {
    uint64_t physical = 0;
    if (!ObjectAddress(f, offset + done, &physical)) return false;
    uint64_t chunk = kYolvHmcPageSize - ((offset + done) & (kYolvHmcPageSize - 1));
    if (chunk > size - done) chunk = size - done;
    if (!f.DmaRead(physical, out->data() + done, chunk)) return false;
    done += chunk;
  }
  return true;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
