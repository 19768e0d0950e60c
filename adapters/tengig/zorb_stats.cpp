// Statistics as 64-bit sums of the controller's clear-on-read counters, the
// part number, the LEDs and the interrupt mask.
#include <string.h>

#include "adapters/tengig/shared/zorb_board.h"
#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kBlockBytes = kZylZorbStatisticsCount * sizeof(uint64_t);
static_assert(kBlockBytes == 1600, "the statistics block as handed out");

// One sum: the register added to it, the register for the high dword of a
// pair (0: none), and where the first generation reads something else.
struct Counter {
  uint16_t sum;
  uint32_t reg;
  uint32_t high;
  uint32_t gorsiReg;   // 0: the same register
  uint32_t gorsiHigh;  // high register of the first generation (0: none)
  bool gorsiOnly;      // the first generation alone fills it
  bool laterOnly;      // the first generation leaves it
};

// A row per sum in table order; runs of per-class and per-queue registers
// are built by Range below.
constexpr Counter kSingles[] = {
    {1, 0x4004, 0, 0, 0, false, false},    {2, 0x4008, 0, 0, 0, false, false},
    {3, 0x4010, 0, 0, 0, false, false},    {13, 0x4034, 0, 0, 0, false, false},
    {14, 0x4038, 0, 0, 0, false, false},   {15, 0x4040, 0, 0, 0, false, false},
    {16, 0x3F60, 0, 0, 0, false, false},   {17, 0x41A4, 0, 0xCF60, 0, false, false},
    {18, 0x3F68, 0, 0, 0, false, false},   {19, 0x41A8, 0, 0xCF68, 0, false, false},
    {52, 0x405C, 0, 0, 0, false, false},   {53, 0x4060, 0, 0, 0, false, false},
    {54, 0x4064, 0, 0, 0, false, false},   {55, 0x4068, 0, 0, 0, false, false},
    {56, 0x406C, 0, 0, 0, false, false},   {57, 0x4070, 0, 0, 0, false, false},
    {61, 0x4080, 0, 0, 0, false, false},   {62, 0x4088, 0x408C, 0x408C, 0, false, false},
    {63, 0x4090, 0x4094, 0x4094, 0, false, false}, {72, 0x40A4, 0, 0, 0, false, false},
    {73, 0x40A8, 0, 0, 0, false, false},   {74, 0x40AC, 0, 0, 0, false, false},
    {75, 0x40B0, 0, 0, 0, false, false},   {76, 0x40B4, 0, 0, 0, false, false},
    {77, 0x40B8, 0, 0, 0, false, false},   {78, 0xCF90, 0, 0, 0, false, false},
    {79, 0x40C0, 0x40C4, 0x40C4, 0, false, false}, {90, 0x4120, 0, 0, 0, false, false},
};

struct Range {
  uint16_t first;
  uint16_t count;
  uint32_t reg;
  uint32_t stride;
  uint32_t gorsiReg;  // 0: the same registers
};
constexpr Range kRanges[] = {
    {20, 8, 0x3F00, 4, 0},      {28, 8, 0x4140, 4, 0xCF00}, {36, 8, 0x3F20, 4, 0},
    {44, 8, 0x4160, 4, 0xCF20}, {64, 8, 0x3FC0, 4, 0},      {82, 8, 0x40D8, 4, 0},
    {91, 16, 0x1030, 64, 0},    {107, 16, 0x6030, 64, 0},   {123, 16, 0x1034, 64, 0},
};
constexpr uint32_t kMissedFirst = 5;
constexpr uint32_t kMissedTotal = 4;
constexpr uint32_t kTrafficClasses = 8;
constexpr uint32_t kQueueDropFirst = 139;
constexpr uint32_t kQueues = 16;
constexpr uint32_t kSum58 = 58;
constexpr uint32_t kSum59 = 59;
constexpr uint32_t kSum60 = 60;
constexpr uint32_t kPhySum194 = 194, kPhySum195 = 195;

constexpr uint32_t kLedIndex = 2;
constexpr uint32_t kLedBlinkMode = 0x4E;
constexpr uint16_t kDevice154A = 0x154A;
constexpr uint32_t kAllCauses = 0xFFFFFFFF;
constexpr uint32_t kGpieMask = 0xFFFFF;
constexpr int32_t kPbaTooSmall = -25;
constexpr uint32_t kPbaStringLength = 11;

uint32_t Reg(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }

// The first generation (gorsi) keeps some counters elsewhere and counts
// missed frames in the good-frame counts.
ZYL_STATUS GetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size, bool gorsi) {
  if (size < kBlockBytes || buffer == nullptr) return ZylStatusNotEnoughSpace();
  (void)ZylUpdateStatistics(adapter, 1, 1);
  (void)ZylReadStatisticsCounters(adapter);
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  uint64_t missed = 0;
  for (uint32_t n = 0; n < kTrafficClasses; ++n) {
    uint32_t value = Reg(adapter, ZORB_MPC(n));
    sums[kMissedFirst + n] += value;
    missed += value;
  }
  if (gorsi) sums[kMissedTotal] += missed;
  for (const Counter &c : kSingles) {
    uint32_t reg = gorsi && c.gorsiReg != 0 ? c.gorsiReg : c.reg;
    uint32_t high = gorsi ? c.gorsiHigh : c.high;
    // A pair on the later generations; the first reads the high register alone.
    uint64_t value = Reg(adapter, reg);
    if (high != 0) value |= (uint64_t)Reg(adapter, high) << 32;
    sums[c.sum] += value;
  }
  for (const Range &r : kRanges)
    for (uint32_t i = 0; i < r.count; ++i)
      sums[r.first + i] += Reg(adapter, (gorsi && r.gorsiReg != 0 ? r.gorsiReg : r.reg) + r.stride * i);
  for (uint32_t q = 0; q < kQueues; ++q)
    sums[kQueueDropFirst + q] +=
        Reg(adapter, adapter->MacType == kZylZorbMacGorsi ? ZORB_QPRDC_GORSI(q) : ZORB_QPRDC(q));
  // Received and sent broadcast-less counts: the first generation counts
  // missed and flow-control frames in them as well, taken out again.
  uint32_t v58 = Reg(adapter, ZORB_GPRC), v59 = Reg(adapter, ZORB_BPRC), v60 = Reg(adapter, ZORB_MPRC);
  sums[kSum58] += v58;
  sums[kSum59] += v59;
  sums[kSum60] += v60;
  if (gorsi) {
    if (sums[kSum58] >= missed) sums[kSum58] -= missed;
    if (sums[kSum60] >= v59) sums[kSum60] -= v59;
  }
  zorb_hw *hw = ZylZorbHw(adapter);
  if (adapter->MacType == kZylZorbMacBolsk && !hw->mac.no_phy) {
    uint16_t low = 0, high = 0;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER2_LOW, &low);
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER2_HIGH, &high);
    sums[kPhySum194] += low | (uint32_t)high << 16;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER1_LOW, &low);
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER1_HIGH, &high);
    sums[kPhySum195] += low | (uint32_t)(high & 0x1F) << 16;
  }
  memcpy(buffer, sums, kBlockBytes);
  return 0;
}

ZYL_STATUS _ZylZorbGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  return GetStatistics(adapter, buffer, size, false);
}

ZYL_STATUS _ZylZorbGetStatisticsGorsi(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  return GetStatistics(adapter, buffer, size, true);
}

ZYL_STATUS _ZylZorbClearStatistics(ZYL_ADAPTER *adapter) {
  (void)zorb_clear_hw_cntrs(ZylZorbHw(adapter));
  memset(ZylZorbInterface(adapter)->Statistics, 0, kBlockBytes);
  return 0;
}

ZYL_STATUS _ZylZorbReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number) {
  if (number == nullptr) return 1;
  if (zorb_read_pba_num(ZylZorbHw(adapter), number) != 0) return ZylZorbStatus(kZylZorbCodeEepromRead);
  return 0;
}

ZYL_STATUS _ZylZorbReadPbaString(ZYL_ADAPTER *adapter, uint8_t *buffer, uint32_t *length) {
  if (length == nullptr) return 1;
  int32_t rc = zorb_read_pba_string(ZylZorbHw(adapter), buffer, *length);
  if (rc == 0) return 0;
  if (rc == ZORB_NOT_IMPLEMENTED) return ZylStatusNotImplemented();
  if (rc == kPbaTooSmall) {
    *length = kPbaStringLength;
    return ZylStatusNotEnoughSpace();
  }
  return ZylZorbStatus(kZylZorbCodeEepromRead);
}

ZYL_STATUS _ZylZorbSetLed(ZYL_ADAPTER *adapter, uint8_t on) {
  if (on != 0)
    (void)zorb_led_on(ZylZorbHw(adapter), kLedIndex);
  else
    (void)zorb_led_off(ZylZorbHw(adapter), kLedIndex);
  return 0;
}

ZYL_STATUS _ZylZorbBlinkLeds(ZYL_ADAPTER *adapter, uint32_t seconds, uint32_t interval) {
  uint32_t saved = Reg(adapter, ZORB_LEDCTL);
  if (adapter->MacType == kZylZorbMacBolsk)
    (void)ZylWriteMacRegister32(adapter, ZORB_LEDCTL, (saved & ~ZORB_LEDCTL_LED_MASK) | kLedBlinkMode);
  else if (adapter->MacType == kZylZorbMacHamli && adapter->DeviceId == kDevice154A)
    (void)ZylWriteMacRegister32(
        adapter, ZORB_LEDCTL,
        (saved & ~(ZORB_LEDCTL_LED_MASK << ZORB_LEDCTL_LED_SHIFT)) | kLedBlinkMode << ZORB_LEDCTL_LED_SHIFT);
  if (seconds != 0 && interval != 0) {
    uint8_t state = 0;
    const uint64_t total = (uint64_t)seconds * 1000;
    for (uint64_t elapsed = 0; elapsed < total; elapsed += interval) {
      state ^= 1;
      (void)ZylSetLed(adapter, state);
      ZylDelayMilliseconds(interval);
    }
  }
  ZYL_STATUS status = ZylSetLed(adapter, 0);
  (void)ZylWriteMacRegister32(adapter, ZORB_LEDCTL, saved);
  return status;
}

ZYL_STATUS _ZylZorbSetInterrupts(ZYL_ADAPTER *adapter, uint8_t on) {
  if (on == 1) {
    (void)ZylWriteMacRegister32(adapter, ZORB_EIMS, kAllCauses);
    return 0;
  }
  (void)ZylWriteMacRegister32(adapter, ZORB_EIAC, 0);
  ZylDelayMicroseconds(1);
  (void)ZylWriteMacRegister32(adapter, ZORB_EIMC, kAllCauses);
  ZylDelayMicroseconds(1);
  (void)Reg(adapter, ZORB_EICR);
  ZylDelayMicroseconds(1);
  (void)ZylWriteMacRegister32(adapter, ZORB_GPIE, kGpieMask);
  ZylDelayMicroseconds(1);
  return 0;
}

}  // namespace

void _ZylZorbSetStatisticsSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  // Gorsi of revision 0 counts like the later generations.
  t->GetStatistics = adapter->MacType == kZylZorbMacGorsi && adapter->RevisionId != 0 ? _ZylZorbGetStatisticsGorsi
                                                                                      : _ZylZorbGetStatistics;
  t->ClearStatistics = _ZylZorbClearStatistics;
  t->ReadPbaNumber = _ZylZorbReadPbaNumber;
  t->ReadPbaString = _ZylZorbReadPbaString;
  t->SetLed = _ZylZorbSetLed;
  t->BlinkLeds = _ZylZorbBlinkLeds;
  t->SetInterrupts = _ZylZorbSetInterrupts;
}
