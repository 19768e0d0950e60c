// The gigabit module's statistics: the controller's read-to-clear
// counters added into the module's 64-bit block, and the block copied out.
#include "adapters/gigabit/corla_counters.h"

#include <string.h>

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"

namespace {

// Folds the controller's counter registers into module->statistics and hands the whole block to
// the caller as bytes. A table says which register feeds which entry and on which MAC ids;
// _ZylCorlaGetStatistics walks it, adds what it reads, then copies the block out. Reading a
// register takes its count away, so the block is where the running totals live, and
// _ZylCorlaClearStatistics has to reset both sides.
constexpr uint32_t kStatisticsBytes = kZylCorlaStatisticsCount * 8;
// As a lastMac this sets no upper limit for ids up to 255; a larger id would fit no row.
constexpr uint64_t kAnyMac = 0xFF;

// One counter of the block: the register (and, for a 64-bit pair, the
// register of the high half) and the MAC ids that have it.
struct Counter {
  // Entry in module->statistics, which also fixes its place in the caller's buffer: entry 30
  // starts at byte 240.
  uint8_t index;
  // high stays 0 for a plain 32-bit register; that is how the reader knows there is no second half
  // to fetch.
  uint32_t low, high;
  // Both ends are inclusive: 3 to 59 takes in ids 3 and 59.
  uint8_t firstMac, lastMac;
  bool skipFlashless;  // MAC ids 68 and 69 lack it
};

// A register can serve different entries on different controllers: 0x403C feeds entry 13 for MAC
// ids 3 to 59 and entry 64 from id 60 up. Entries without a row, such as 42 and 43, are not
// touched by the loop that walks this table.
constexpr Counter kCounters[] = {
    {2, 0x4008, 0, 0, kAnyMac, false},      {3, 0x400C, 0, 3, kAnyMac, false},
    {4, 0x4010, 0, 0, kAnyMac, false},      {5, 0x4014, 0, 0, kAnyMac, false},
    {6, 0x4018, 0, 0, kAnyMac, false},      {7, 0x401C, 0, 0, kAnyMac, false},
    {8, 0x4020, 0, 0, kAnyMac, false},      {9, 0x4028, 0, 0, kAnyMac, false},
    {10, 0x4030, 0, 0, kAnyMac, false},     {11, 0x4034, 0, 3, kAnyMac, true},
    {12, 0x4038, 0, 0, kAnyMac, false},     {13, 0x403C, 0, 3, 59, false},
    {14, 0x4040, 0, 0, kAnyMac, false},     {15, 0x4048, 0, 0, kAnyMac, false},
    {16, 0x404C, 0, 0, kAnyMac, false},     {17, 0x4050, 0, 0, kAnyMac, false},
    {18, 0x4054, 0, 0, kAnyMac, false},     {19, 0x4058, 0, 0, kAnyMac, false},
    {20, 0x405C, 0, 0, kAnyMac, false},     {21, 0x4060, 0, 0, kAnyMac, false},
    {22, 0x4064, 0, 0, kAnyMac, false},     {23, 0x4068, 0, 0, kAnyMac, false},
    {24, 0x406C, 0, 0, kAnyMac, false},     {25, 0x4070, 0, 0, kAnyMac, false},
    {26, 0x4074, 0, 0, kAnyMac, false},     {27, 0x4078, 0, 0, kAnyMac, false},
    {28, 0x407C, 0, 0, kAnyMac, false},     {29, 0x4080, 0, 0, kAnyMac, false},
    {30, 0x4088, 0x408C, 0, kAnyMac, false}, {31, 0x4090, 0x4094, 0, kAnyMac, false},
    {32, 0x40A0, 0, 0, kAnyMac, false},     {33, 0x40A4, 0, 0, kAnyMac, false},
    {34, 0x40A8, 0, 0, kAnyMac, false},     {35, 0x40AC, 0, 0, kAnyMac, false},
    {36, 0x40B0, 0, 0, kAnyMac, false},     {37, 0x40B4, 0, 7, kAnyMac, false},
    {38, 0x40B8, 0, 7, kAnyMac, false},     {39, 0x40BC, 0, 7, kAnyMac, false},
    {40, 0x40C0, 0x40C4, 0, kAnyMac, false}, {41, 0x40C8, 0x40CC, 0, kAnyMac, false},
    {44, 0x40D8, 0, 0, kAnyMac, false},     {45, 0x40DC, 0, 0, kAnyMac, false},
    {46, 0x40E0, 0, 0, kAnyMac, false},     {47, 0x40E4, 0, 0, kAnyMac, false},
    {48, 0x40E8, 0, 0, kAnyMac, false},     {49, 0x40EC, 0, 0, kAnyMac, false},
    {50, 0x40F0, 0, 0, kAnyMac, false},     {51, 0x40F4, 0, 0, kAnyMac, false},
    {52, 0x40F8, 0, 3, kAnyMac, false},     {53, 0x40FC, 0, 3, kAnyMac, false},
    {63, 0x402C, 0, 60, kAnyMac, false},    {64, 0x403C, 0, 60, kAnyMac, false},
    {65, 0x4044, 0, 60, kAnyMac, false},    {66, 0x40FC, 0, 60, kAnyMac, false},
    {67, 0x4104, 0, 60, kAnyMac, false},    {68, 0x4108, 0, 60, kAnyMac, false},
    {69, 0x410C, 0, 60, kAnyMac, false},    {70, 0x4110, 0, 60, kAnyMac, false},
    {71, 0x411C, 0, 60, kAnyMac, false},    {72, 0x4118, 0, 60, kAnyMac, false},
    {73, 0x4124, 0, 60, kAnyMac, false},    {74, 0x4128, 0x412C, 60, kAnyMac, false},
    {75, 0x4130, 0x4134, 60, kAnyMac, false}, {76, 0x4138, 0, 60, kAnyMac, false},
};

bool Applies(const Counter &c, uint64_t id) {
  if (id < c.firstMac || id > c.lastMac) return false;
  return !(c.skipFlashless && (id == kZylCorlaMacSabroA || id == kZylCorlaMacSabroB));
}

}  // namespace

ZYL_STATUS _ZylCorlaGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr) return 1;
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  // The packet totals and the receive errors are kept by the transmit and
  // receive code, through their own slots.
  (void)ZylCallSlot<kZylSlotUpdateStatistics>(adapter, (uint8_t)1, (uint8_t)1);
  (void)ZylCallSlot<kZylSlotReadStatisticsCounters>(adapter);
  quon_hw *hw = &module->hw;
  for (const Counter &c : kCounters) {
    if (!Applies(c, adapter->MacType)) continue;
    uint64_t value = quon_read_reg(hw, c.low);
    // The cast has to come before the shift, since a 32-bit value cannot be shifted by 32. Low 5
    // and high 1 give 0x100000005.
    if (c.high != 0) value += (uint64_t)quon_read_reg(hw, c.high) << 32;
    module->statistics[c.index] += value;
  }
  // Checked only after the registers are folded in, so a short buffer gets nothing but the counts
  // stay in the block for the next call.
  if (size < kStatisticsBytes) return ZylStatusNotEnoughSpace();
  auto *out = (uint8_t *)buffer;
  // Written byte by byte, lowest first, so neither the host's byte order nor the buffer's
  // alignment matters: 0x0102 in entry 2 gives out[16] = 0x02 and out[17] = 0x01.
  for (uint32_t i = 0; i < kZylCorlaStatisticsCount; ++i)
    for (uint32_t b = 0; b < 8; ++b) out[8 * i + b] = (uint8_t)(module->statistics[i] >> (8 * b));
  return 0;
}

ZYL_STATUS _ZylCorlaClearStatistics(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  // Zeroing the block alone would not do: counts still waiting in the registers would be added by
  // the next _ZylCorlaGetStatistics.
  quon_clear_hw_cntrs(&module->hw);
  memset(module->statistics, 0, sizeof(module->statistics));
  return 0;
}
