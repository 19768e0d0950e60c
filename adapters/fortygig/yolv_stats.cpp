// Port statistics of the 40-gigabit module: every counter is the register
// reading less the reading taken at the last clear, so clearing writes
// nothing to the hardware.
#include "adapters/fortygig/yolv_stats.h"

#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Copies port counters from registers into ai->statistics, each less its base in
// ai->statistics_base. The run tables tie counter numbers to registers; Refresh walks a table and
// Reading fetches one raw value for the port that Port returns. ZylYolvUpdateStatistics refreshes
// either or both of two groups, and ZylYolvGetStatistics adds the remaining counters and copies
// the whole array out. ZylYolvClearStatistics relies on that same fetch to obtain the new base.
constexpr uint32_t kNoPort = 0xFFFFFFFFu;
constexpr uint32_t kStatisticsBytes = kZylYolvStatisticsCount * 8;
constexpr uint32_t kCounter15 = 15;

// A run of counters: first counter, first register, register stride,
// number of counters, and whether each is a low/high register pair.
struct Run {
  uint8_t counter;
  uint32_t reg;
  uint32_t stride;
  uint8_t count;
  bool wide;
};

constexpr uint32_t kRun = kYolvStatRunStride;
// The first row fills counters 1, 2 and 3 from registers zero, one and two strides past
// kYolvStatCounter1, each with a high half. Rows with a count of 1 can carry stride 0 because it
// is only multiplied by 0.
constexpr Run kSecondGroup[] = {{1, kYolvStatCounter1, kRun, 3, true},
                                {4, kYolvStatCounter4, 0, 1, false},
                                {65, kYolvStatCounter65, kRun, 6, true}};
constexpr Run kFirstGroup[] = {{8, kYolvStatCounter8, 0, 1, true},
                               {9, kYolvStatCounter9, kRun, 3, true},
                               {12, kYolvStatCounter12, 0, 1, false},
                               {75, kYolvStatCounter75, kRun, 6, true}};
// Only a full fetch refreshes this table, and its counters are all single 32-bit registers. None
// of the three tables names counters 0, 5 to 7, 13 or 14, so Refresh leaves those slots as they
// are.
constexpr Run kSingles[] = {{39, kYolvStatCounter39, 0, 1, false},    {40, kYolvStatCounter40, 0, 1, false},
                            {15, kYolvStatCounter15, 0, 1, false},    {16, kYolvStatCounter16, 0, 1, false},
                            {17, kYolvStatCounter17, 0, 1, false},    {81, kYolvStatCounter81, 0, 1, false},
                            {18, kYolvStatCounter18, 0, 1, false},    {19, kYolvStatCounter19, 0, 1, false},
                            {20, kYolvStatCounter20, 0, 1, false},    {71, kYolvStatCounter71, 0, 1, false},
                            {72, kYolvStatCounter72, 0, 1, false},    {73, kYolvStatCounter73, 0, 1, false},
                            {74, kYolvStatCounter74, 0, 1, false},    {21, kYolvStatCounter21, 0, 1, false},
                            {22, kYolvStatCounter22, 0, 1, false},    {57, kYolvStatCounter57, kRun, 8, false},
                            {41, kYolvStatCounter41, kRun, 8, false}, {49, kYolvStatCounter49, kRun, 8, false},
                            {23, kYolvStatCounter23, kRun, 8, false}, {31, kYolvStatCounter31, kRun, 8, false}};

// A negative PF number gives kNoPort without a register read, and Reading then answers 0.
uint32_t Port(yolv_hw *hw) {
  if (_ZylYolvGetPfNumber(hw->adapter) < 0) return kNoPort;
  return yolv_rd32(hw, kYolvPortNumber);
}

uint64_t Reading(yolv_hw *hw, uint32_t port, uint32_t reg, bool wide) {
  // Without a port there is no counter to read.
  if (port == kNoPort || port > 0xFFFF) return 0;
  // Each port has its own copy of the counter block, one kYolvStatPortStride apart. In a wide
  // counter the high half is shifted up by 32 bits: high 1 and low 5 give 0x100000005.
  uint32_t at = reg + kYolvStatPortStride * port;
  uint64_t low = yolv_rd32(hw, at);
  return wide ? ((uint64_t)yolv_rd32(hw, at + kYolvStatHighHalf) << 32 | low) : low;
}

// Each pass replaces the stored value and does not add to it: a reading of 130 over a base of 100
// is stored as 30, however often it is refreshed.
void Refresh(ZylYolvAdapterInterface *ai, uint32_t port, const Run *runs, size_t n) {
  for (size_t r = 0; r < n; ++r)
    for (uint32_t i = 0; i < runs[r].count; ++i) {
      uint32_t k = runs[r].counter + i;
      uint64_t value = Reading(&ai->hw, port, runs[r].reg + runs[r].stride * i, runs[r].wide);
      // A reading below its base has wrapped: the module reports it plus the base.
      ai->statistics[k] = value >= ai->statistics_base[k] ? value - ai->statistics_base[k] : value + ai->statistics_base[k];
    }
}

}  // namespace

// A group is refreshed only when its argument is exactly 1; with other values its counters keep
// what the last refresh stored.
ZYL_STATUS ZylYolvUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  uint32_t port = Port(&ai->hw);
  if (first == 1) Refresh(ai, port, kFirstGroup, sizeof kFirstGroup / sizeof kFirstGroup[0]);
  if (second == 1) Refresh(ai, port, kSecondGroup, sizeof kSecondGroup / sizeof kSecondGroup[0]);
  return 0;
}

ZYL_STATUS ZylYolvGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  // Size is checked before the pointer, and the pointer before the handle, so a short buffer is
  // reported first even when it is null. A larger buffer is filled only up to kStatisticsBytes.
  if (size < kStatisticsBytes) return ZylStatus(kZylWordNotEnoughSpace);
  if (buffer == nullptr) return 1;
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZylYolvUpdateStatistics(adapter, 1, 1);
  Refresh(ai, Port(&ai->hw), kSingles, sizeof kSingles / sizeof kSingles[0]);
  memcpy(buffer, ai->statistics, kStatisticsBytes);
  return 0;
}

ZYL_STATUS ZylYolvClearStatistics(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  memset(ai->statistics, 0, sizeof ai->statistics);
  // The base has to be zero before the fetch, so that the readings come back raw. With a register
  // at 500 the base becomes 500, and a later reading of 530 is reported as 30.
  memset(ai->statistics_base, 0, sizeof ai->statistics_base);
  uint64_t readings[kZylYolvStatisticsCount];
  ZylYolvGetStatistics(adapter, readings, sizeof readings);
  memcpy(ai->statistics_base, readings, sizeof readings);
  // The fetch has just stored the raw readings here, so the array is zeroed a second time.
  memset(ai->statistics, 0, sizeof ai->statistics);
  return 0;
}

uint32_t ZylYolvReadStatisticsCounters(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // Adds the raw register value to the stored counter without using the base; the next full fetch
  // overwrites the sum. The caller gets its low 32 bits.
  ai->statistics[kCounter15] += Reading(&ai->hw, Port(&ai->hw), kYolvStatCounter15, false);
  return (uint32_t)ai->statistics[kCounter15];
}
