// Statistics as 64-bit sums of the controller's clear-on-read counters, the
// part number, the LEDs and the interrupt mask.
#include <string.h>

#include "adapters/tengig/shared/zorb_board.h"
#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kBlockBytes = kZylZorbStatisticsCount * sizeof(uint64_t);
static_assert(kBlockBytes == 1600, "the statistics block as handed out");

// A run of sums (one, or one per class or queue): the register of its first
// sum and the step to the next, the register for the high dword of a pair
// (0: none), and where the first generation reads something else.
struct Counter {
  uint16_t sum;
  uint16_t count;
  uint32_t reg;
  uint32_t stride;
  uint32_t high;
  uint32_t gorsiReg;   // 0: the same register
  uint32_t gorsiHigh;  // high register of the first generation (0: none)
};

constexpr Counter One(uint16_t sum, uint32_t reg, uint32_t high = 0, uint32_t gorsiReg = 0, uint32_t gorsiHigh = 0) {
  return {sum, 1, reg, 0, high, gorsiReg, gorsiHigh};
}
constexpr Counter Run(uint16_t sum, uint16_t count, uint32_t reg, uint32_t stride, uint32_t gorsiReg = 0) {
  return {sum, count, reg, stride, 0, gorsiReg, 0};
}

// The sums in table order; the missed-frame sums (5 + n), the good-frame
// sums (58 to 60) and the per-queue sent bytes are read by their own code
// at their places in that order.
constexpr Counter kCounters[] = {
    One(1, ZORB_ILLERRC),
    One(2, ZORB_ERRBC),
    One(3, ZORB_MSPDC),
    One(13, ZORB_MLFC),
    One(14, ZORB_MRFC),
    One(15, ZORB_RLEC),
    One(16, ZORB_LXONTXC),
    One(17, ZORB_LXONRXCNT, 0, ZORB_LXONRXC_GORSI),
    One(18, ZORB_LXOFFTXC),
    One(19, ZORB_LXOFFRXCNT, 0, ZORB_LXOFFRXC_GORSI),
    Run(20, 8, ZORB_PXONTXC(0), 4),
    Run(28, 8, ZORB_PXONRXCNT(0), 4, ZORB_PXONRXC_GORSI(0)),
    Run(36, 8, ZORB_PXOFFTXC(0), 4),
    Run(44, 8, ZORB_PXOFFRXCNT(0), 4, ZORB_PXOFFRXC_GORSI(0)),
    Run(52, 6, ZORB_PRC64, 4),
    One(61, ZORB_GPTC),
    One(62, ZORB_GORCL, ZORB_GORCH, ZORB_GORCH),
    One(63, ZORB_GOTCL, ZORB_GOTCH, ZORB_GOTCH),
    Run(64, 8, ZORB_RNBC_GORSI(0), 4),
    Run(72, 6, ZORB_RUC, 4),
    One(78, ZORB_MNGPTC),
    One(79, ZORB_TORL, ZORB_TORH, ZORB_TORH),
    Run(82, ZORB_PTC_COUNTERS, ZORB_PTC64, 4),
    One(90, ZORB_XEC),
    Run(91, ZORB_STAT_QUEUES, ZORB_QPRC(0), ZORB_QPRC(1) - ZORB_QPRC(0)),
    Run(107, ZORB_STAT_QUEUES, ZORB_QPTC(0), ZORB_QPTC(1) - ZORB_QPTC(0)),
    Run(123, ZORB_STAT_QUEUES, ZORB_QBRC_L(0), ZORB_QBRC_L(1) - ZORB_QBRC_L(0)),
};
constexpr uint32_t kMissedFirst = 5;
constexpr uint32_t kMissedTotal = 4;
constexpr uint32_t kTrafficClasses = 8;
constexpr uint32_t kQueueSentBytesFirst = 139;
constexpr uint32_t kSum58 = 58;
constexpr uint32_t kSum59 = 59;
constexpr uint32_t kSum60 = 60;
constexpr uint32_t kPhySum194 = 194, kPhySum195 = 195;

constexpr uint32_t kLedIndex = 2;
constexpr uint32_t kLedBlinkMode = ZORB_LEDCTL_IVRT | ZORB_LEDCTL_MODE_ON;
constexpr uint16_t kDevice154A = 0x154A;
constexpr int32_t kPbaTooSmall = -25;
constexpr uint32_t kPbaStringLength = 11;

uint32_t Reg(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }

// Adds the sums of kCounters from index first up to (not including) end.
void AddCounters(ZYL_ADAPTER *adapter, uint64_t *sums, bool gorsi, uint32_t first, uint32_t end) {
  for (const Counter &c : kCounters) {
    if (c.sum < first || c.sum >= end) continue;
    const uint32_t reg = gorsi && c.gorsiReg != 0 ? c.gorsiReg : c.reg;
    const uint32_t high = gorsi ? c.gorsiHigh : c.high;
    for (uint32_t i = 0; i < c.count; ++i) {
      // A pair on the later generations; the first reads the high register alone.
      uint64_t value = Reg(adapter, reg + c.stride * i);
      if (high != 0) value |= (uint64_t)Reg(adapter, high) << 32;
      sums[c.sum + i] += value;
    }
  }
}

// The first generation (gorsi) keeps some counters elsewhere and counts
// missed frames in the good-frame counts. It reads the missed frames and
// the good-frame counts first, the rest in table order.
ZYL_STATUS GetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size, bool gorsi) {
  if (size < kBlockBytes || buffer == nullptr) return ZylStatusNotEnoughSpace();
  (void)ZylUpdateStatistics(adapter, 1, 1);
  (void)ZylReadStatisticsCounters(adapter);
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  uint64_t missed = 0;
  auto addMissed = [&] {
    for (uint32_t n = 0; n < kTrafficClasses; ++n) {
      uint32_t value = Reg(adapter, ZORB_MPC(n));
      sums[kMissedFirst + n] += value;
      missed += value;
    }
    if (gorsi) sums[kMissedTotal] += missed;
  };
  // Received and sent broadcast-less counts: the first generation counts
  // missed and flow-control frames in them as well, taken out again.
  auto addGood = [&] {
    uint32_t v58 = Reg(adapter, ZORB_GPRC), v59 = Reg(adapter, ZORB_BPRC), v60 = Reg(adapter, ZORB_MPRC);
    sums[kSum58] += v58;
    sums[kSum59] += v59;
    sums[kSum60] += v60;
    if (gorsi) {
      if (sums[kSum58] >= missed) sums[kSum58] -= missed;
      if (sums[kSum60] >= v59) sums[kSum60] -= v59;
    }
  };
  if (gorsi) {
    addMissed();
    addGood();
  }
  AddCounters(adapter, sums, gorsi, 0, kMissedFirst);
  if (!gorsi) addMissed();
  AddCounters(adapter, sums, gorsi, kMissedFirst + kTrafficClasses, kSum58);
  if (!gorsi) addGood();
  AddCounters(adapter, sums, gorsi, kSum60 + 1, kQueueSentBytesFirst);
  for (uint32_t q = 0; q < ZORB_STAT_QUEUES; ++q)
    sums[kQueueSentBytesFirst + q] +=
        Reg(adapter, adapter->MacType == kZylZorbMacGorsi ? ZORB_QBTC_GORSI(q) : ZORB_QBTC_L(q));
  zorb_hw *hw = ZylZorbHw(adapter);
  if (adapter->MacType == kZylZorbMacBolsk && !hw->mac.no_phy) {
    uint16_t low = 0, high = 0;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER2_LOW, &low);
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER2_HIGH, &high);
    sums[kPhySum194] += low | (uint32_t)high << 16;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER1_LOW, &low);
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_BOLSK_COUNTER1_HIGH, &high);
    sums[kPhySum195] += low | (uint32_t)(high & ZORB_MDIO_BOLSK_COUNTER1_HIGH_MASK) << 16;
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
  if (zorb_read_pba_num(ZylZorbHw(adapter), number) != 0) return ZylStatus(kZylWordEepromReadFailed);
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
  return ZylStatus(kZylWordEepromReadFailed);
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
    (void)ZylWriteMacRegister32(adapter, ZORB_EIMS, ZORB_EIMS_ALL);
    return 0;
  }
  (void)ZylWriteMacRegister32(adapter, ZORB_EIAC, 0);
  ZylDelayMicroseconds(1);
  (void)ZylWriteMacRegister32(adapter, ZORB_EIMC, ZORB_EIMS_ALL);
  ZylDelayMicroseconds(1);
  (void)Reg(adapter, ZORB_EICR);
  ZylDelayMicroseconds(1);
  (void)ZylWriteMacRegister32(adapter, ZORB_GPIE, ZORB_GPIE_INTERRUPTS_OFF);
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
