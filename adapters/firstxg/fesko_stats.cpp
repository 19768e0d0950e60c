// The first 10-gigabit module's statistics: clear-on-read registers totalled
// per register and per counter (register pairs joined), and the packet
// buffer memory read 4 KB page by page.
#include <string.h>

#include "adapters/firstxg/fesko_i.h"

using namespace wimba;

namespace {

// Where a register's value goes in the per-counter totals.
struct Counter {
  uint32_t statistic;  // entry of ZylFeskoStatistics
  bool high;           // the high half of a pair
  bool pair;
};

bool InPairs(uint32_t offset) {
  return (offset >= kStatPairsAFirst && offset <= kStatPairsALast) ||
         (offset >= kStatPairsBFirst && offset <= kStatPairsBLast);
}

// The entry of a register in both tables.
Counter CounterOf(uint32_t index) {
  // Counts the counters that close before this register. With a table of low, high, lone, the
  // indexes 0 and 1 both give entry 0, and index 2 gives entry 1, because only the high half moved
  // the count on.
  uint32_t statistic = 0;
  for (uint32_t i = 0; i < index; ++i) {
    uint32_t offset = wimba_statistics_registers[i];
    // A pair's high register closes its counter; a lone register is one.
    if (!InPairs(offset) || (offset & kStatPairHigh) != 0) ++statistic;
  }
  uint32_t offset = wimba_statistics_registers[index];
  return Counter{statistic, InPairs(offset) && (offset & kStatPairHigh) != 0, InPairs(offset)};
}

uint32_t IndexOf(uint32_t offset) {
  for (uint32_t i = 0; i < wimba_statistics_count; ++i)
    if (wimba_statistics_registers[i] == offset) return i;
  // The count, one past the last index, means not found. Accumulate does not test for it, so the
  // offsets looked up for it must be in the table.
  return wimba_statistics_count;
}

uint32_t ReadRegister(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

// Adds one register, or the pair that starts at it.
void Accumulate(ZYL_ADAPTER *adapter, ZylFeskoAdapterInterface *fesko, uint32_t index) {
  // For a pair, index must be that of the low register, with the high one next in the table;
  // starting at the high half would join it to the wrong neighbour.
  Counter c = CounterOf(index);
  uint32_t low = ReadRegister(adapter, wimba_statistics_registers[index]);
  fesko->register_counters.total[index] += low;
  if (!c.pair) {
    fesko->statistics.total[c.statistic] += low;
    return;
  }
  uint32_t high = ReadRegister(adapter, wimba_statistics_registers[index + 1]);
  fesko->register_counters.total[index + 1] += high;
  // The cast widens high before the shift, which 32 bits could not hold. A low of 0x10 and a high
  // of 1 add 0x100000010 here, while the register totals grow by 0x10 and 1 separately.
  fesko->statistics.total[c.statistic] += (uint64_t)high << 32 | low;
}

}  // namespace

ZYL_STATUS ZylFeskoUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second) {
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  // Each flag picks one pair and must be exactly 1; other values leave that pair unread. The first
  // flag goes with the B range and the second with the A range.
  if (first == 1) Accumulate(adapter, fesko, IndexOf(kStatPairsBFirst));
  if (second == 1) Accumulate(adapter, fesko, IndexOf(kStatPairsAFirst));
  return kZylSuccess;
}

uint32_t ZylFeskoReadStatisticsCounters(ZYL_ADAPTER *adapter) {
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  uint32_t index = IndexOf(kStatReadCounter);
  Accumulate(adapter, fesko, index);
  // Returns the low 32 bits of the running total, not just the amount read now, since the read has
  // cleared the register.
  return (uint32_t)fesko->statistics.total[CounterOf(index).statistic];
}

ZYL_STATUS ZylFeskoGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  ZylFeskoUpdateStatistics(adapter, 1, 1);
  ZylFeskoReadStatisticsCounters(adapter);
  // These counters were added by the two calls above, so the loop passes over them and reads each
  // register once per call.
  uint32_t skip[] = {IndexOf(kStatPairsAFirst), IndexOf(kStatPairsBFirst), IndexOf(kStatReadCounter)};
  for (uint32_t i = 0; i < wimba_statistics_count; ++i) {
    if (i == skip[0] || i == skip[1] || i == skip[2]) {
      if (i != skip[2]) ++i;  // the pair's high register was read with it
      continue;
    }
    Accumulate(adapter, fesko, i);
    // Together with the loop's own step this moves past both halves: a pair at index 4 continues
    // at 6.
    if (CounterOf(i).pair) ++i;
  }
  // Tested only after the reading, so a call without a buffer still moves the hardware counts into
  // the totals.
  if (buffer == nullptr) return kZylInvalidParameter;
  // The size alone chooses which totals are copied, so it must match exactly and the two
  // structures must differ in size.
  if (size == sizeof(ZylFeskoStatistics)) {
    memcpy(buffer, &fesko->statistics, size);
  } else if (size == sizeof(ZylFeskoRegisterCounters)) {
    memcpy(buffer, &fesko->register_counters, size);
  } else {
    return ZylStatus(kZylWordNotEnoughSpace);
  }
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoClearStatistics(ZYL_ADAPTER *adapter) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  // The hardware goes first: counts still in its registers would otherwise be added to the zeroed
  // totals at the next update.
  wimba_clear_hw_cntrs(&fesko->hw);
  memset(&fesko->register_counters, 0, sizeof(fesko->register_counters));
  memset(&fesko->statistics, 0, sizeof(fesko->statistics));
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoReadPacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (!FESKO_VALID(adapter) || value == nullptr || index >= kPacketBufferSize / 4) return kZylInvalidParameter;
  uint32_t offset = index * 4;
  uint32_t page = kPacketBufferPageLow, window = kPacketBufferWindowLow;
  // The buffer has two halves with their own page register and window; offsets in the upper half
  // are counted from the split, so its first word is at page 0, offset 0.
  if (offset >= kPacketBufferSplit) {
    page = kPacketBufferPageHigh;
    window = kPacketBufferWindowHigh;
    offset -= kPacketBufferSplit;
  }
  // The page must be selected before the window is read. With 4 KB pages, index 0x500 in the lower
  // half is byte 0x1400: page 0x1000 is written and the window is read at 0x400.
  ZylWriteMacRegister32(adapter, page, offset / kPacketBufferPage * kPacketBufferPage);
  return ZylReadMacRegister32(adapter, window + offset % kPacketBufferPage, value) == kZylSuccess
             ? kZylSuccess
             : kZylInvalidParameter;
}

ZYL_STATUS ZylFeskoGetPacketBufferLayout(ZYL_ADAPTER *, uint32_t type, uint32_t *start, uint32_t *end) {
  // Type 0 gives the lower area and any other type the upper one, which starts at the value where
  // the lower ends.
  if (start == nullptr || end == nullptr) return kZylInvalidParameter;
  *start = type == 0 ? 0 : kPacketBufferLayoutLowEnd;
  *end = type == 0 ? kPacketBufferLayoutLowEnd : kPacketBufferLayoutHighEnd;
  return kZylSuccess;
}
