// The controller's side of the host memory cache: the object limits and
// sizes it reports, the segment descriptors it latches, and the walk it
// makes through segment and page descriptors to reach an object in host
// memory.
#include <stdint.h>

#include <algorithm>
#include <string>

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
  if (!seg.valid) return;
  // A valid descriptor puts the segment in use: its page of page
  // descriptors and the pages they name, or the first page of its block.
  std::string n = std::to_string(value & kSdCmdIndexMask);
  if (seg.direct) {
    f.CheckDmaTarget(("direct backing block of segment " + n).c_str(), seg.address, kHmcPageSize);
    return;
  }
  if (!f.CheckDmaTarget(("page descriptor table of segment " + n).c_str(), seg.address, kHmcPageSize)) return;
  for (uint32_t slot = 0; slot <= kHmcPdSlotMask; ++slot) {
    uint64_t word = 0;
    if (f.DmaGet(seg.address + 8ull * slot, &word) && (word & kPdValid))
      f.CheckDmaTarget(("backing page " + std::to_string(slot) + " of segment " + n).c_str(),
                       word & ~(kHmcPageSize - 1), kHmcPageSize);
  }
}

// The LAN and FCoE objects: where each begins (512-byte units), how many
// there are and their size (a power of two), per PF.
struct ObjectRow {
  uint32_t base, count, size;
};
constexpr ObjectRow kObjectRows[] = {
    {kLanTxBase, kLanTxCount, kLanTxSize},
    {kLanRxBase, kLanRxCount, kLanRxSize},
    {kFcoeContextBase, kFcoeContextCount, kFcoeContextSize},
    {kFcoeFilterBase, kFcoeFilterCount, kFcoeFilterSize},
};

uint32_t Fn(Function &f) { return f.pci() != nullptr ? f.pci()->function : 0; }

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

void HmcDmaUses(Function &f, std::vector<DmaUse> &uses) {
  for (const auto &[index, seg] : f.State<State>().segments) {
    if (!seg.valid) continue;
    std::string n = std::to_string(index);
    if (seg.direct) {
      // The block is as large as the objects the function placed in it:
      // what the hardware reaches is their span inside the segment. The
      // objects are the LAN and FCoE rows the registers place and the
      // engine's rows its last commit laid out.
      uint64_t segStart = (uint64_t)index << kHmcSdShift, low = kHmcSdSize, high = 0;
      auto span = [&](uint64_t start, uint64_t end) {
        if (end <= segStart || start >= segStart + kHmcSdSize || end == start) return;
        low = std::min(low, start > segStart ? start - segStart : 0);
        high = std::max(high, std::min(end - segStart, kHmcSdSize));
      };
      for (const ObjectRow &row : kObjectRows) {
        uint64_t size = 1ull << (f.Peek(row.size) & 63);
        uint64_t start = (uint64_t)f.Peek(row.base + 4 * Fn(f)) * kObjectBaseUnit;
        span(start, start + (uint64_t)f.Peek(row.count + 4 * Fn(f)) * size);
      }
      const RdmaEngine &e = f.State<State>().rdma;
      for (size_t type = 0; type < e.bases.size() && type < e.lengths.size(); ++type)
        span(e.bases[type], e.bases[type] + e.lengths[type]);
      if (high > low) uses.push_back({seg.address + low, high - low, "direct backing block of segment " + n});
      continue;
    }
    uses.push_back({seg.address, kHmcPageSize, "page descriptor table of segment " + n});
    for (uint32_t slot = 0; slot <= kHmcPdSlotMask; ++slot) {
      uint64_t word = 0;
      if (!f.DmaGet(seg.address + 8ull * slot, &word)) break;
      if (word & kPdValid)
        uses.push_back({word & ~(kHmcPageSize - 1), kHmcPageSize,
                        "backing page " + std::to_string(slot) + " of segment " + n});
    }
  }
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

bool ObjectRanges(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index,
                  std::vector<std::pair<uint64_t, uint64_t>> *out) {
  uint64_t size = 1ull << (f.Peek(size_register) & 63);
  uint64_t offset = (uint64_t)f.Peek(base_register) * kObjectBaseUnit + index * size;
  out->clear();
  // An object may straddle pages: found page by page.
  for (uint64_t done = 0; done < size;) {
    uint64_t physical = 0;
    if (!ObjectAddress(f, offset + done, &physical)) return false;
    uint64_t chunk = kHmcPageSize - ((offset + done) & (kHmcPageSize - 1));
    if (chunk > size - done) chunk = size - done;
    out->push_back({physical, chunk});
    done += chunk;
  }
  return true;
}

bool ReadObject(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index, std::vector<uint8_t> *out) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  if (!ObjectRanges(f, base_register, size_register, index, &ranges)) return false;
  out->clear();
  for (const auto &[physical, bytes] : ranges) {
    size_t at = out->size();
    out->resize(at + bytes);
    if (!f.DmaRead(physical, out->data() + at, bytes)) return false;
  }
  return true;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
