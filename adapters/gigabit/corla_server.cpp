// The gigabit module's slots for the server-class controllers: the link
// mode of the MAC/PHY interface, the receive pools and receive-side
// scaling, the tuple filters, the time-stamping clock and the wake-up
// filters.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/zyl.h"

namespace {

// Each 32-bit register holds four one-byte entries, hence 32 words for 128 entries.
constexpr uint32_t kRetaWords = 32, kRetaEntries = 128;
constexpr uint32_t kPoolSecond = 128;

// The sample key of the published verification suite of the RSS hash.
constexpr uint8_t kRssSampleKey[40] = {0x6d, 0x5a, 0x56, 0xda, 0x25, 0x5b, 0x0e, 0xc2, 0x41, 0x67,
                                       0x25, 0x3d, 0x43, 0xa3, 0x8f, 0xb0, 0xd0, 0xca, 0x2b, 0xcb,
                                       0xae, 0x7b, 0x30, 0xb4, 0x77, 0xcb, 0x2d, 0xa3, 0x80, 0x30,
                                       0xf2, 0x0c, 0x6a, 0x42, 0xb7, 0x3b, 0xbe, 0xac, 0x01, 0xfa};

struct LinkModeName {
  uint32_t code;
  const char *text;
};
constexpr LinkModeName kLinkModeNames[] = {{kZylCorlaLinkUnknown, "Unknown"},
                                           {kZylCorlaLinkCopper, "Copper"},
                                           {kZylCorlaLinkSgmii, "SGMII"},
                                           {kZylCorlaLinkSerdes, "SerDes"},
                                           {kZylCorlaLinkKx, "1000BASE-KX"}};

// Registers the display text of a link mode and returns the code unchanged, so it can wrap a
// return value. A code outside the table passes through without a text.
uint32_t Named(uint32_t code) {
  for (const LinkModeName &n : kLinkModeNames)
    if (n.code == code) ZylRegisterCustomStatusText(code, n.text);
  return code;
}

bool ServerClass(const ZYL_ADAPTER *adapter) { return ZylCorlaHas(adapter->MacType, kZylCorlaServerLinkModes); }

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
ZYL_STATUS Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return ZylWriteMacRegister32(adapter, offset, value);
}

}  // namespace

ZYL_STATUS _ZylCorlaNotSupported() {
  return ZylStatus(kZylWordNotSupported);
}

// ------------------------------------------------------------ link modes
uint32_t _ZylCorlaGetLinkMode(ZYL_ADAPTER *adapter) {
  // Registered up front because the early return below hands out this code without going through
  // Named.
  Named(kZylCorlaLinkUnknown);
  if (!ZYL_VALID(adapter) || !ServerClass(adapter)) return kZylCorlaLinkUnknown;
  // Copper is the zero value of the field. KX is found by exclusion, as whatever is neither zero,
  // SGMII nor SerDes.
  switch (Read(adapter, QUON_CTRL_EXT) & QUON_CTRL_EXT_LINK_MODE_MASK) {
    case 0: return Named(kZylCorlaLinkCopper);
    case QUON_CTRL_EXT_LINK_MODE_SGMII: return Named(kZylCorlaLinkSgmii);
    case QUON_CTRL_EXT_LINK_MODE_SERDES: return Named(kZylCorlaLinkSerdes);
    default: return Named(kZylCorlaLinkKx);
  }
}

// Switches the interface by preparing the PCS, ILVR and control registers first and writing the
// mode field of QUON_CTRL_EXT last. The old register values are read before any write, and each
// case changes just its own bits in them.
ZYL_STATUS _ZylCorlaSetLinkMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ServerClass(adapter)) return _ZylCorlaNotSupported();
  uint64_t id = adapter->MacType;
  bool early = ZylCorlaHas(id, kZylCorlaSdp2LinkWorkaround), late = ZylCorlaHas(id, kZylCorlaLateLinkModes);
  // The mode field starts out cleared, so a case has only to OR its value in; copper, being zero,
  // adds nothing.
  uint32_t ext = Read(adapter, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_LINK_MODE_MASK;
  uint32_t ilvr = Read(adapter, QUON_ILVR_CTRL), pcs = Read(adapter, QUON_PCS_LCTL), ctrl = Read(adapter, QUON_CTRL);
  bool noEecd8 = early && (Read(adapter, QUON_EECD) & QUON_EECD_PRES) == 0;
  switch (mode) {
    case kZylCorlaLinkCopper:
      if (noEecd8) ext &= ~QUON_CTRL_EXT_SDP2_DIR;
      break;
    case kZylCorlaLinkSgmii:
      ext |= QUON_CTRL_EXT_LINK_MODE_SGMII;
      // Two writes in order: the first makes SDP2 an output with its data bit as it was, the final
      // write of ext then clears the data bit. Merging them would lose that sequence.
      if (noEecd8) {
        ext |= QUON_CTRL_EXT_SDP2_DIR;
        Write(adapter, QUON_CTRL_EXT, ext);
        ext &= ~QUON_CTRL_EXT_SDP2_DATA;
      }
      if (late) {
        Write(adapter, QUON_ILVR_CTRL, ilvr & ~QUON_ILVR_CTRL_SERDES_YAMSI_C);
        Write(adapter, QUON_PCS_LCTL, (pcs | QUON_PCS_LCTL_AN_ENABLE) & ~QUON_PCS_LCTL_AN_TIMEOUT);
      }
      break;
    case kZylCorlaLinkSerdes:
      if (late) {
        ext |= QUON_CTRL_EXT_LINK_MODE_SERDES;
        Write(adapter, QUON_CTRL, ctrl | QUON_CTRL_ILOS);
        Write(adapter, QUON_ILVR_CTRL, ilvr | QUON_ILVR_CTRL_SERDES_YAMSI_C);
        Write(adapter, QUON_PCS_LCTL, pcs | QUON_PCS_LCTL_AN_ENABLE | QUON_PCS_LCTL_AN_TIMEOUT);
      }
      break;
    case kZylCorlaLinkKx:
      // Refused before anything has been written, so the device keeps its present mode.
      if (!late) return 1;
      ext |= QUON_CTRL_EXT_LINK_MODE_KX;
      // KX runs at a forced 1000 speed, and the PCS autonegotiation bits are switched off to
      // match.
      Write(adapter, QUON_CTRL, ctrl | QUON_CTRL_SLU | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD);
      Write(adapter, QUON_ILVR_CTRL, ilvr & ~QUON_ILVR_CTRL_SERDES_YAMSI_C);
      Write(adapter, QUON_PCS_LCTL, pcs & ~(QUON_PCS_LCTL_AN_ENABLE | QUON_PCS_LCTL_AN_TIMEOUT));
      break;
    default: break;
  }
  return Write(adapter, QUON_CTRL_EXT, ext);
}

// Lists the modes this controller can take and registers their texts on the way. The caller must
// supply room for four codes: count is written but never read as a capacity.
ZYL_STATUS _ZylCorlaGetSupportedLinkModes(ZYL_ADAPTER *adapter, uint32_t *codes, uint32_t *count) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ServerClass(adapter)) return _ZylCorlaNotSupported();
  if (codes == nullptr || count == nullptr) return 1;
  uint32_t n = 0;
  codes[n++] = Named(kZylCorlaLinkCopper);
  codes[n++] = Named(kZylCorlaLinkSgmii);
  codes[n++] = Named(kZylCorlaLinkSerdes);
  if (ZylCorlaHas(adapter->MacType, kZylCorlaLateLinkModes)) codes[n++] = Named(kZylCorlaLinkKx);
  *count = n;
  return 0;
}

// ------------------------------------------------------------ pools and RSS
ZYL_STATUS _ZylCorlaGetPoolConfiguration(ZYL_ADAPTER *adapter, uint32_t *pools, uint32_t *second) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (pools == nullptr || second == nullptr) return 1;
  *pools = 0;
  // With OptionByte set there are no pools: the call succeeds with zero pools and leaves second
  // untouched.
  if (adapter->OptionByte != 0) return 0;
  *pools = ZylCorlaMacRowOf(adapter->MacType).poolConfiguration;
  *second = kPoolSecond;
  return 0;
}

// Spreads the 128 table entries round-robin over the pools, entry i going to pool i % pools.
void _ZylCorlaFillRedirectionTable(ZYL_ADAPTER *adapter) {
  uint32_t pools = 0, second = 0;
  // Asks through the general call, so a missing slot shows up as an error and is treated as no
  // pools. Zero must not reach the modulo below.
  if (ZylGetPoolConfiguration(adapter, &pools, &second) != 0) pools = 0;
  // Without pools (queue mode, or no pool slot) every entry goes to queue 0.
  if (pools == 0) pools = 1;
  for (uint32_t w = 0; w < kRetaWords; ++w) {
    uint32_t word = 0;
    // The first entry takes the lowest byte. With 8 pools, word 0 is 0x03020100, word 1 is
    // 0x07060504, and word 2 starts over with 0x03020100.
    for (uint32_t k = 0; k < 4; ++k) word |= ((4 * w + k) % pools) << (8 * k);
    Write(adapter, QUON_RETA + 4 * w, word);
  }
}

// Turns receive-side scaling on or off. Enabling ORs its bit into QUON_MRQC, while disabling
// clears that whole register; the redirection table and the key stay as they are when it is turned
// off.
ZYL_STATUS _ZylCorlaSetRss(ZYL_ADAPTER *adapter, bool enable) {
  if (!enable) {
    Write(adapter, QUON_MRQC, 0);
    Write(adapter, QUON_RXCSUM, Read(adapter, QUON_RXCSUM) & ~QUON_RXCSUM_PCSD);
    return 0;
  }
  // The table is filled before the RSS bit is set, so that hashing does not start on stale
  // entries.
  _ZylCorlaFillRedirectionTable(adapter);
  ZylDelayMilliseconds(100);
  Write(adapter, QUON_MRQC, Read(adapter, QUON_MRQC) | QUON_MRQC_RSS);
  // Ten key words, built byte by byte so that the result does not depend on host byte order. The
  // first one is 0xda565a6d.
  for (uint32_t i = 0; i < sizeof(kRssSampleKey) / 4; ++i) {
    const uint8_t *b = &kRssSampleKey[4 * i];
    Write(adapter, QUON_RSSRK + 4 * i,
          (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
  }
  Write(adapter, QUON_RXCSUM, Read(adapter, QUON_RXCSUM) | QUON_RXCSUM_PCSD);
  return 0;
}

uint32_t _ZylCorlaGetRedirectionTableEntry(ZYL_ADAPTER *adapter, uint32_t index) {
  if (!ZYL_VALID(adapter)) return 0;
  // Indexes wrap instead of failing: 130 reads entry 2. Entry 5 is in the second register, shifted
  // down by 8 bits. A result of 0 may mean queue 0 or an invalid adapter.
  index &= kRetaEntries - 1;
  return (Read(adapter, QUON_RETA + 4 * (index >> 2)) >> (8 * (index & 3))) & QUON_RETA_ENTRY_MASK;
}

// ------------------------------------------------------------ tuple filters
void _ZylCorlaClearTupleFilter(ZYL_ADAPTER *adapter, uint32_t n) {
  // Filter n has one register in each of three arrays, spaced four bytes apart. The first is
  // zeroed whole; the other two hold bits that do not belong to the filter and are preserved.
  Write(adapter, QUON_FTQF0 + 4 * n, 0);
  Write(adapter, QUON_IMIR0 + 4 * n, Read(adapter, QUON_IMIR0 + 4 * n) & QUON_IMIR_KEPT_ON_CLEAR);
  Write(adapter, QUON_IMIREXT0 + 4 * n, Read(adapter, QUON_IMIREXT0 + 4 * n) & ~QUON_IMIREXT_FIELDS);
}

// Programs or clears the hardware filters from the list in PortPairBlock. With enable 0 they are
// cleared and the list is not needed; with 1 the list must hold one item per hardware filter,
// since n items are read. Other values fail.
ZYL_STATUS _ZylCorlaSetupTupleFilters(ZYL_ADAPTER *adapter, uint32_t enable) {
  ZylMaskedDebugPrint(kZylDebugEntry, "In function _ZylCorlaSetupTupleFilters\n");
  uint32_t n = ZylGetFilterCount(adapter, 1);
  auto *items = (const ZylCorlaTupleItem *)adapter->PortPairBlock.Entries;
  if (enable == 0) {
    for (uint32_t i = 0; i < n; ++i) _ZylCorlaClearTupleFilter(adapter, i);
    return 0;
  }
  if (enable != 1 || items == nullptr) return ZylStatus(kZylWordInitializationFailed);
  // The flag's offset counts from the start of the block, and Rest begins behind the leading
  // pointer, hence the subtraction. Clearing first matters because the loop below ORs fields into
  // the old register contents, where leftovers would mix with the new values.
  if (adapter->PortPairBlock.Rest[kZylCorlaClearAllAt - sizeof(void *)] == 1)
    for (uint32_t i = 0; i < n; ++i) _ZylCorlaClearTupleFilter(adapter, i);
  static constexpr uint32_t kProtocols[] = {6, 17, 132};
  constexpr uint8_t kItemFlagged = 0x10, kItemPortBypass = 0x08;
  for (uint32_t i = 0; i < n; ++i) {
    const ZylCorlaTupleItem &item = items[i];
    // State 1 clears the filter and state 0 programs it. Any other state, or a zero port, leaves
    // the hardware filter untouched, so a zeroed item has no effect.
    if (item.State == 1) {
      _ZylCorlaClearTupleFilter(adapter, i);
      continue;
    }
    if (item.State != 0 || item.DestinationPort == 0) continue;
    uint32_t control = Read(adapter, QUON_FTQF0 + 4 * i) & ~QUON_FTQF_FLAGGED;
    // Protocol is an index: 0, 1 and 2 select 6, 17 and 132. A larger value adds no protocol bits.
    if (item.Protocol < 3) control |= kProtocols[item.Protocol];
    if (item.Flags & kItemFlagged) control |= QUON_FTQF_FLAGGED;
    if (item.ControlBit8 == 1) control |= QUON_FTQF_SELECT;
    control |= (uint32_t)item.Priority << QUON_FTQF_PRIORITY_SHIFT;
    Write(adapter, QUON_FTQF0 + 4 * i, control);
    uint16_t port = item.DestinationPort;
    // The port goes into the low half with its bytes swapped: 443 is 0x01BB and is written as
    // 0xBB01. Bits outside the kept mask are rebuilt from the item, so an old port does not
    // survive.
    uint32_t portWord = (Read(adapter, QUON_IMIR0 + 4 * i) & QUON_IMIR_KEPT_ON_SET) | __builtin_bswap16(port) |
                        (uint32_t)item.PortBit29 << QUON_IMIR_BIT29_SHIFT |
                        ((item.Flags & kItemPortBypass) ? QUON_IMIR_PORT_BP : 0);
    Write(adapter, QUON_IMIR0 + 4 * i, portWord);
    Write(adapter, QUON_IMIREXT0 + 4 * i, Read(adapter, QUON_IMIREXT0 + 4 * i) | QUON_IMIREXT_ENABLES);
  }
  return 0;
}

// Builds a list with one active item and hands it over as a filter block. A device without filters
// counts as success.
ZYL_STATUS _ZylCorlaSetDefaultTupleFilters(ZYL_ADAPTER *adapter) {
  uint32_t n = ZylGetFilterCount(adapter, 1);
  if (n == 0) return 0;
  // Sized for the full filter count although one item is used, because _ZylCorlaSetupTupleFilters
  // walks as many items as there are hardware filters.
  auto *items = (ZylCorlaTupleItem *)ZylAllocateMemory(n * sizeof(ZylCorlaTupleItem), "..\\adapters\\module0\\corla_i",
                                                        __LINE__);
  if (items == nullptr) return ZylStatusAllocationFailed();
  // The zeroed items have state 0 and port 0, which the setup loop passes over.
  memset(items, 0, n * sizeof(ZylCorlaTupleItem));
  items[0] = ZylCorlaTupleItem{20, 21, 20, 21, 0, 1, 0, 1, 1, 1};
  uint8_t block[kZylCorlaFilterBlockBytes] = {};
  // Copies the pointer itself, not the items: the block begins with the address of the list. The
  // clear-all flag set next removes filters left from earlier use.
  memcpy(block, &items, sizeof(items));
  block[kZylCorlaClearAllAt] = 1;
  ZYL_STATUS status = ZylBuildFilterPortPairs(adapter, block, 1);
  ZylFreeMemory(items, "..\\adapters\\module0\\corla_i", __LINE__);
  return status == 0 ? 0 : status;
}

// ------------------------------------------------------------ time stamping clock
namespace {
// Largest adjustment made as a single step; beyond it the clock is rewritten.
constexpr uint64_t kStepLimit = 999999900ull;

// Reads the low half first. The separate statement fixes that order, which C++ would not guarantee
// for two reads within one expression.
uint64_t Pair(ZYL_ADAPTER *adapter, uint32_t low, uint32_t high) {
  uint64_t l = Read(adapter, low);
  return (uint64_t)Read(adapter, high) << 32 | l;
}

// Fetches a captured time stamp. Bit 0 of the control register tells whether one is present;
// without it the time is 0 and the status says so. The Clear functions pass a null time: they make
// the same reads and drop the value, so the pair must be read even when nobody wants the result.
ZYL_STATUS Latched(ZYL_ADAPTER *adapter, uint32_t control, uint32_t low, uint32_t high, uint64_t *time) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS result = ZylStatus(kZylWordNoTimestamp);
  uint64_t value = 0;
  if (Read(adapter, control) & 1) {
    value = Pair(adapter, low, high);
    result = 0;
  }
  if (time != nullptr) *time = value;
  return result;
}
}  // namespace

ZYL_STATUS _ZylCorlaGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *time) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (time == nullptr) return 1;
  // Read for its effect on the device, not its value, and therefore before the two halves are
  // fetched.
  if (ZylCorlaHas(adapter->MacType, kZylCorlaSystemTimeLatch)) (void)Read(adapter, QUON_SYSTIM_LATCH);
  *time = Pair(adapter, QUON_SYSTIML, QUON_SYSTIMH);
  return 0;
}

ZYL_STATUS _ZylCorlaGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *time) {
  return Latched(adapter, QUON_TSYNCTXCTL, QUON_TXSTMPL, QUON_TXSTMPH, time);
}
ZYL_STATUS _ZylCorlaGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *time) {
  return Latched(adapter, QUON_TSYNCRXCTL, QUON_RXSTMPL, QUON_RXSTMPH, time);
}
ZYL_STATUS _ZylCorlaClearTransmitTimestamp(ZYL_ADAPTER *adapter) {
  // Clearing when no stamp is present returns the no-timestamp status, not success.
  return Latched(adapter, QUON_TSYNCTXCTL, QUON_TXSTMPL, QUON_TXSTMPH, nullptr);
}
ZYL_STATUS _ZylCorlaClearReceiveTimestamp(ZYL_ADAPTER *adapter) {
  return Latched(adapter, QUON_TSYNCRXCTL, QUON_RXSTMPL, QUON_RXSTMPH, nullptr);
}

ZYL_STATUS _ZylCorlaGetTimestampUpperHalf(ZYL_ADAPTER *adapter, uint16_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  *value = (uint16_t)(Read(adapter, QUON_RXSATRH) >> 16);
  return 0;
}

// Sets the clock with QUON_TSAUXC_HOLD on while the two halves are written. The earlier register
// value is put back afterwards, so a hold that was already set stays set. The handle is not
// checked here; callers do that.
ZYL_STATUS _ZylCorlaSetSystemTime(ZYL_ADAPTER *adapter, uint64_t time) {
  uint32_t aux = Read(adapter, QUON_TSAUXC);
  Write(adapter, QUON_TSAUXC, aux | QUON_TSAUXC_HOLD);
  Write(adapter, QUON_SYSTIML, (uint32_t)time);
  Write(adapter, QUON_SYSTIMH, (uint32_t)(time >> 32));
  Write(adapter, QUON_TSAUXC, aux);
  return 0;
}

// Shifts the clock by a signed 64-bit delta, passed through an untyped pointer. The hardware takes
// magnitude and direction apart: -5 becomes 5 in the low register and the subtract flag in the
// high one.
ZYL_STATUS _ZylCorlaAdjustSystemTime(ZYL_ADAPTER *adapter, void *delta) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (delta == nullptr) return 1;
  int64_t d = *(const int64_t *)delta;
  // Negating in unsigned arithmetic keeps the smallest int64_t value from overflowing.
  uint64_t magnitude = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  Write(adapter, QUON_TIMADJL, (uint32_t)magnitude);
  uint32_t high = (uint32_t)(magnitude >> 32) & ~QUON_TIMADJH_SUBTRACT;
  Write(adapter, QUON_TIMADJH, d < 0 ? high | QUON_TIMADJH_SUBTRACT : high);
  return 0;
}

// Variant for controllers that take the magnitude and the subtract flag together in one register.
// Its range is limited, so larger deltas go through reading and rewriting the clock.
ZYL_STATUS _ZylCorlaAdjustSystemTimeStepped(ZYL_ADAPTER *adapter, void *delta) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (delta == nullptr) return 1;
  int64_t d = *(const int64_t *)delta;
  uint64_t magnitude = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  if (magnitude > kStepLimit) {
    uint64_t now = 0;
    _ZylCorlaGetSystemTime(adapter, &now);
    // Unsigned wraparound makes the addition work for negative deltas too: 5000000000 with a delta
    // of -2000000000 gives 3000000000.
    return _ZylCorlaSetSystemTime(adapter, now + (uint64_t)d);
  }
  uint32_t word = (uint32_t)(magnitude & QUON_TIMADJ_MAGNITUDE_MASK) | (d < 0 ? QUON_TIMADJH_SUBTRACT : 0);
  // A zero delta writes nothing.
  if (word != 0) Write(adapter, QUON_TIMADJL, word);
  return 0;
}

// Keeps the next target time armed so that the pin toggles at multiples of SdpDelay. It arms one
// target per call at most, so it has to be called again for the output to go on.
ZYL_STATUS _ZylCorlaServiceTargetTime(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t period = adapter->TimeSync.SdpDelay;
  // Also keeps the divisions below from dividing by zero.
  if (period == 0) return 1;
  uint32_t aux = Read(adapter, QUON_TSAUXC);
  uint64_t now = 0;
  ZylGetSystemTime(adapter, &now);
  bool reset = true;
  if (aux & QUON_TSAUXC_EN_TT0) {
    uint64_t target = Pair(adapter, QUON_TRGTTIML0, QUON_TRGTTIMH0);
    ZylMaskedDebugPrint(kZylDebugFeature, "SystemTime   %08X'%08X\n", (unsigned)(now >> 32), (unsigned)now);
    ZylMaskedDebugPrint(kZylDebugFeature, "TargetTime   %08X'%08X\n", (unsigned)(target >> 32), (unsigned)target);
    // A target is stale if it has passed or lies more than one period ahead. With a period of 1000
    // and now at 5300, 5500 is kept while 5200 and 6400 are replaced. The first test also keeps
    // the subtraction from wrapping.
    reset = target < now || target - now > period;
  }
  if (!reset) return 0;
  ZylMaskedDebugPrint(kZylDebugFeature, "Reset\n");
  // The next multiple strictly after now: 5300 gives 6000, and 6000 itself gives 7000.
  uint64_t target = (now / period + 1) * period;
  // The parity of the period number fixes the level the pin should have before the toggle: for
  // 6000 it is even, so the pin must be low. If it does not match, nothing is armed and a later
  // call tries again with the next period.
  bool odd = ((target / period) & 1) != 0;
  bool high = (Read(adapter, QUON_CTRL) & QUON_CTRL_SWDPIN0) != 0;
  // The pin toggles on each target: only arm on the matching half-cycle.
  if (odd == high) {
    // Both halves are in place before the enable bit is set, so the device never compares against
    // a half-written target.
    Write(adapter, QUON_TRGTTIML0, (uint32_t)target);
    Write(adapter, QUON_TRGTTIMH0, (uint32_t)(target >> 32));
    Write(adapter, QUON_TSAUXC, Read(adapter, QUON_TSAUXC) | QUON_TSAUXC_EN_TT0);
  }
  return 0;
}

ZYL_STATUS _ZylCorlaResetTargetTime(ZYL_ADAPTER *adapter, uint8_t flag) {
  Write(adapter, QUON_TARGET_PIN_SERVER, flag != 0 ? QUON_TARGET_PIN_SERVER_ON : 0);
  Write(adapter, QUON_TRGTTIML0, 0);
  Write(adapter, QUON_TRGTTIMH0, 0);
  Write(adapter, QUON_TSAUXC, Read(adapter, QUON_TSAUXC) & ~QUON_TSAUXC_HOLD);
  return 0;
}

// The mask replaces the whole register, so filters missing from it are switched off.
ZYL_STATUS _ZylCorlaSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t filters) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return Write(adapter, QUON_WUFC, filters);
}

// Clearing means writing QUON_WUS_ALL, not zero.
ZYL_STATUS _ZylCorlaClearWakeUpStatus(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return Write(adapter, QUON_WUS, QUON_WUS_ALL);
}

ZYL_STATUS _ZylCorlaGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (status == nullptr) return 1;
  *status = Read(adapter, QUON_WUS);
  return 0;
}

// ------------------------------------------------------------ slots
namespace {
bool HasClock(uint64_t id) { return ZylCorlaHas(id, kZylCorlaTimeSyncClock); }
}  // namespace

// Installs the functions the controller can serve, going by MacType, which must be set before.
// Slots of missing features are left as they were.
void _ZylCorlaFillServerSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  uint64_t id = adapter->MacType;
  // Set without a feature test because these functions check for the server class themselves and
  // answer with unknown or not supported.
  op.GetLinkMode = _ZylCorlaGetLinkMode;
  op.SetLinkMode = _ZylCorlaSetLinkMode;
  op.GetSupportedLinkModes = _ZylCorlaGetSupportedLinkModes;
  // These functions do not test the feature themselves, so this condition is what keeps them off
  // other controllers.
  if (ZylCorlaHas(id, kZylCorlaPoolsAndWakeUp)) {
    op.GetPoolConfiguration = _ZylCorlaGetPoolConfiguration;
    op.GetRedirectionTableEntry = _ZylCorlaGetRedirectionTableEntry;
    op.SetWakeUpFilters = _ZylCorlaSetWakeUpFilters;
    op.ClearWakeUpStatus = _ZylCorlaClearWakeUpStatus;
    op.GetWakeUpStatus = _ZylCorlaGetWakeUpStatus;
  }
  if (HasClock(id)) {
    op.GetSystemTime = _ZylCorlaGetSystemTime;
    op.GetTransmitTimestamp = _ZylCorlaGetTransmitTimestamp;
    op.GetReceiveTimestamp = _ZylCorlaGetReceiveTimestamp;
    op.ClearTransmitTimestamp = _ZylCorlaClearTransmitTimestamp;
    op.ClearReceiveTimestamp = _ZylCorlaClearReceiveTimestamp;
    // Controllers with the stepped adjustment do not get this slot.
    if (!ZylCorlaHas(id, kZylCorlaSteppedTimeAdjust)) op.ReadTimeSyncStatusWord = _ZylCorlaGetTimestampUpperHalf;
    // Despite the slot's name, this function does more than print: it can rearm the target time.
    op.PrintTimeSyncState = _ZylCorlaServiceTargetTime;
    op.AdjustSystemTime =
        ZylCorlaHas(id, kZylCorlaSteppedTimeAdjust) ? _ZylCorlaAdjustSystemTimeStepped : _ZylCorlaAdjustSystemTime;
  }
}
