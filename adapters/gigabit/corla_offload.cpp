// The gigabit module's offload features: the capability mask, the switch
// that turns features on and off, link encryption (Vantrel), IPsec
// security associations, time synchronisation with its increment, BCN
// and the time-sync register test.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/zyl.h"

namespace {

// The offload bit of the server generations' set-up.
constexpr uint32_t kOffloadServer = 0x8000000;
// Used both as the category of the set-up messages and as the first argument of the mask scopes
// around the register programming.
constexpr uint32_t kDebugSetup = kZylDebugErrors | kZylDebugSetup;
constexpr uint16_t kDeviceJumboOff = 0xF0FC;  // the part whose Vantrel set-up turns jumbo frames off

// Vantrel registers.
constexpr uint32_t kVantrelKeyFill = 0x5A5A5A5A, kVantrelThreshold = 0xFFFFFF;

// IPsec registers.
constexpr uint32_t kIpsMaxEntries = 256;
// The receive table's busy bit is waited out 100 us at a time, at most 100 ms.
constexpr uint32_t kIpsBusyPolls = 1000, kIpsPollUs = 100;

// Time-sync registers.
constexpr uint32_t kToleratedLimit = 100;

// An overlay on bytes of the adapter's parameter block, so nothing allocates or frees it, and it
// must stay plain data that memset can clear. _ZylCorlaSetVantrelDefaults fills it and
// ProgramVantrel turns it into register writes.
struct VantrelSettings {
  // The first four bytes of the address, lowest byte first; the last two are in RxSciPortPart.
  uint32_t RxSciAddress;
  uint16_t RxSciPortPart;
  uint32_t TxKey[4];
  uint32_t RxKey[4];
  // Held in host order; ProgramVantrel swaps the bytes on the way to the registers.
  uint32_t TxPacketNumber[2];
  // Only the value 2 selects the second association; with other values ProgramVantrel clears that
  // bit.
  uint32_t TxAssociation;
  uint32_t RxValidation;
  uint32_t RxAssociation;
  uint32_t TxThreshold;
  uint16_t RxSciPort;
  uint32_t RxMode;
  uint32_t TxMode;
  uint8_t TxFlag;
  uint8_t RxFlag;
  uint8_t RxCheck;
  // Non-zero makes an enable leave the registers as they are. A reset clears it with the rest of
  // the block, so reset together with enable does program them.
  uint8_t Keep;
};
static_assert(kZylParameterBlockVantrelOffset + sizeof(VantrelSettings) <= sizeof(ZYL_ADAPTER::ParameterBlock),
              "kept in the parameter block, behind the per-packet offload parameters");


// The header's configuration bytes: entry count (two bytes), one unused,
// then the flags.
constexpr uint32_t kIpsTxEnable = 3, kIpsRxEnable = 4, kIpsExtra = 5, kIpsKeep = 6;

// One counter for the module rather than one per adapter. A register test that finds both valid
// bits and both stamps sets it back to 0.
uint32_t gToleratedTxEvents;  // missing transmit stamps tolerated in a row

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
// Hands on the status of the register write. Most callers here drop it;
// _ZylCorlaAdjustTimeIncrementEx returns it.
ZYL_STATUS Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return ZylWriteMacRegister32(adapter, offset, value);
}
// A read followed by a write: bits outside the mask go back with the value just read.
void Set(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }
void Clear(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  Write(adapter, offset, Read(adapter, offset) & ~bits);
}

// Reverses the byte order, so 1 becomes 0x01000000.
uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

VantrelSettings *Vantrel(ZYL_ADAPTER *adapter) {
  return (VantrelSettings *)(adapter->ParameterBlock + kZylParameterBlockVantrelOffset);
}

bool HasClock(uint64_t id) { return ZylCorlaHas(id, kZylCorlaTimeSyncClock); }

// Polls the receive table's busy bit; false when it never clears.
bool WaitIpsecIdle(ZYL_ADAPTER *adapter) {
  // The bit is tested before the first delay, so an idle table costs one register read and no
  // waiting.
  for (uint32_t i = 0; i < kIpsBusyPolls; ++i) {
    if ((Read(adapter, QUON_IPS_RX_CONTROL) & QUON_IPS_RX_CONTROL_BUSY) == 0) return true;
    ZylDelayMicroseconds(kIpsPollUs);
  }
  // One more look after the last delay, so that a bit which cleared during that delay still counts
  // as idle.
  return (Read(adapter, QUON_IPS_RX_CONTROL) & QUON_IPS_RX_CONTROL_BUSY) == 0;
}

ZYL_STATUS IpsecTimeout() { return ZylStatusResourceUnavailable(); }

// a x m / b without a wider type: the 128-bit product from 32-bit halves,
// then long division; a quotient that does not fit in 64 bits saturates.
uint64_t MulDiv(uint64_t a, uint64_t m, uint64_t b) {
  // With 32-bit halves each partial product is at most (2^32 - 1) squared, which fits in 64 bits.
  uint64_t aL = (uint32_t)a, aH = a >> 32, mL = (uint32_t)m, mH = m >> 32;
  uint64_t ll = aL * mL, lh = aL * mH, hl = aH * mL, hh = aH * mH;
  // The sum of three 32-bit values, which cannot overflow 64 bits. Its low half becomes the upper
  // half of lo, and what lies above it is carried into hi.
  uint64_t mid = (ll >> 32) + (uint32_t)lh + (uint32_t)hl;
  uint64_t lo = (uint32_t)ll | mid << 32, hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  // A high word of b or more means a quotient of 2^64 or more. The test also catches b == 0, since
  // hi >= 0 holds for every value, so a zero divisor saturates too.
  if (hi >= b) return UINT64_MAX;
  uint64_t quotient = 0, remainder = hi;
  // One quotient bit for each bit of lo, from the top, with the remainder below b at the start of
  // each round. For 6 x 7 / 4, lo is 42 and hi is 0, and the result is 10: the fraction is
  // dropped.
  for (int i = 63; i >= 0; --i) {
    // With b above 2^63 the shift can push out the remainder's top bit. The true value is then
    // larger than b, so the subtraction is due even when the truncated remainder looks smaller,
    // and its unsigned wrap gives the right result.
    bool carry = remainder >> 63;
    remainder = remainder << 1 | (lo >> i & 1);
    quotient <<= 1;
    if (carry || remainder >= b) {
      remainder -= b;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace

void _ZylCorlaResetOffloadState() { gToleratedTxEvents = 0; }

// The mask is built in a local and stored at the end, so an early return leaves the adapter's old
// mask untouched, and a success replaces it rather than adding to it.
ZYL_STATUS _ZylCorlaInitOffloadCapabilities(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t id = adapter->MacType;
  if (!ZylCorlaHas(id, kZylCorlaOffloadsKnown)) return ZylStatusNotImplemented();
  uint32_t mask = kZylCorlaOffloadBase;
  if (ZylCorlaHas(id, kZylCorlaVantrelOffload)) mask |= kZylCorlaOffloadVantrel;
  // IPsec and BCN hang on one feature bit, the same one that _ZylCorlaSetIpsec, _ZylCorlaSetBcn
  // and _ZylCorlaConfigureBcnQueueFilter test before they touch registers.
  if (ZylCorlaHas(id, kZylCorlaSecurityOffloads)) mask |= kZylCorlaOffloadIpsec | kZylCorlaOffloadBcn;
  if (HasClock(id)) mask |= kZylCorlaOffloadTimeSync;
  if (ZylCorlaHas(id, kZylCorlaServerOffloads)) mask |= kOffloadServer;
  if (ZylCorlaHas(id, kZylCorlaMultiQueueOffloads))
    mask |= kZylCorlaOffloadRss | kZylCorlaOffloadTupleFilters | kZylCorlaOffloadChecksumMode |
            kZylCorlaOffloadChecksumKind;
  if (ZylCorlaHas(id, kZylCorlaTupleFiltersA)) mask |= kZylCorlaOffloadTupleFiltersA;
  adapter->OffloadCapabilities = mask;
  return 0;
}

// The feature settings an open adapter starts from; release gives back the
// tables allocated here.
ZYL_STATUS _ZylCorlaApplyOffloadDefaults(ZYL_ADAPTER *adapter) {
  // Each default stands on its own: a failure is dropped, the ones after it are still tried, and
  // the function returns 0 in any case.
  if (ZylIsOffloadSupported(adapter, kZylCorlaOffloadSegmentation)) (void)_ZylSetDefaultParameterWord(adapter);
  if (ZylIsOffloadSupported(adapter, kZylCorlaOffloadVantrel)) (void)_ZylCorlaSetVantrelDefaults(adapter);
  if (ZylIsOffloadSupported(adapter, kZylCorlaOffloadIpsec)) (void)_ZylSetDefaultIpsecSaTable(adapter);
  if (ZylIsOffloadSupported(adapter, kZylCorlaOffloadTupleFilters)) (void)_ZylCorlaSetDefaultTupleFilters(adapter);
  if (ZylIsOffloadSupported(adapter, kZylCorlaOffloadTimeSync)) (void)_ZylCorlaSetDefaultTimeSyncParameters(adapter);
  return 0;
}

// Changes the settings in memory only. The Vantrel registers follow when _ZylCorlaSetVantrel runs
// with enable set.
ZYL_STATUS _ZylCorlaSetVantrelDefaults(ZYL_ADAPTER *adapter) {
  VantrelSettings *v = Vantrel(adapter);
  uint8_t mac[6] = {};
  memset(v, 0, sizeof(*v));
  ZylReadAdapterMacAddress(adapter, mac);
  // For the address 00:11:22:33:44:55 this gives 0x33221100, and the port part below gives 0x5544.
  v->RxSciAddress = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
  v->RxSciPortPart = (uint16_t)(mac[4] | mac[5] << 8);
  // Both directions get the same fill, so the transmit and receive keys agree word for word after
  // a reset.
  for (uint32_t i = 0; i < 4; ++i) v->TxKey[i] = v->RxKey[i] = kVantrelKeyFill;
  v->TxPacketNumber[0] = v->TxPacketNumber[1] = 1;
  v->TxAssociation = 1;
  v->RxValidation = 1;
  v->TxThreshold = kVantrelThreshold;
  v->RxMode = v->TxMode = 2;
  v->TxFlag = 1;
  v->RxCheck = 1;
  return 0;
}

namespace {

// Programs the Vantrel registers from the settings.
void ProgramVantrel(ZYL_ADAPTER *adapter, VantrelSettings *v) {
  uint64_t id = adapter->MacType;
  if (ZylCorlaHas(id, kZylCorlaJumboWorkaroundOff)) (void)_ZylCorlaSetJumboWorkaround(adapter, 0);
  if (adapter->DeviceId == kDeviceJumboOff) Clear(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_JUMBO);
  // The mask keeps a mode value that is too large from spilling into the other control bits. The
  // word is built from nothing, not from the register, so the write below clears the bits not
  // named here, unlike the receive control further down, which is read and modified.
  uint32_t control = (v->TxMode & QUON_VT_TX_CONTROL_MODE_MASK) | (v->TxFlag == 1 ? QUON_VT_TX_CONTROL_FLAG : 0) |
                     (ZylCorlaHas(id, kZylCorlaVtTxControlBit) ? QUON_VT_TX_CONTROL_PELK8_C : 0);
  if (ZylCorlaHas(id, kZylCorlaVtTxControlBit)) ZylMaskedDebugPrint(kZylDebugMacWrite, "Regvalue %x\n", control);
  v->TxThreshold >>= QUON_VT_TX_CONTROL_THRESHOLD_SHIFT;
  Write(adapter, QUON_VT_TX_CONTROL, control | v->TxThreshold << QUON_VT_TX_CONTROL_THRESHOLD_SHIFT);
  if (adapter->DeviceId == kDeviceJumboOff) {
    uint8_t fixed[6] = {0, 1, 2, 3, 4, 5};
    ZylSetReceiveAddressEntry(adapter, 0, fixed);
  }
  uint8_t mac[6] = {};
  ZylReadAdapterMacAddress(adapter, mac);
  // The transmit address is read from the adapter at this point, not taken from the settings, so
  // changing RxSciAddress or RxSciPortPart affects the receive side alone.
  Write(adapter, QUON_VT_TX_SCI_LOW,
        (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24);
  Write(adapter, QUON_VT_TX_SCI_HIGH, (uint32_t)mac[4] | (uint32_t)mac[5] << 8);
  uint32_t sa = Read(adapter, QUON_VT_TX_SA) | QUON_VT_TX_SA_FIELD_2;
  // The association bit is set or cleared explicitly, because the rest of the word comes from the
  // register and may still hold an earlier choice.
  sa = v->TxAssociation == 2 ? sa | QUON_VT_TX_SA_ASSOCIATION_2 : sa & ~QUON_VT_TX_SA_ASSOCIATION_2;
  Write(adapter, QUON_VT_TX_SA, sa);
  Write(adapter, QUON_VT_TX_PN0, Swap(v->TxPacketNumber[0]));
  Write(adapter, QUON_VT_TX_PN1, Swap(v->TxPacketNumber[1]));
  // Key words go out as they are stored, without the byte swap that the packet numbers above get.
  for (uint32_t i = 0; i < 4; ++i) Write(adapter, QUON_VT_TX_KEY + 4 * i, v->TxKey[i]);
  uint32_t rx =
      Read(adapter, QUON_VT_RX_CONTROL) | (v->RxFlag == 1 ? QUON_VT_RX_CONTROL_FLAGS_ALL : QUON_VT_RX_CONTROL_FLAGS);
  // The old mode is cleared before the new one goes in; otherwise the two would be ORed, and going
  // from mode 1 to mode 2 would leave 3.
  rx = (rx & ~QUON_VT_RX_CONTROL_MODE_MASK) | (v->RxMode & 3) << QUON_VT_RX_CONTROL_MODE_SHIFT;
  rx = v->RxCheck ? rx | QUON_VT_RX_CONTROL_CHECK : rx & ~QUON_VT_RX_CONTROL_CHECK;
  Write(adapter, QUON_VT_RX_CONTROL, rx);
  Write(adapter, QUON_VT_RX_SCI_LOW, v->RxSciAddress);
  // The port goes in the upper half and the last two address bytes in the lower: port 1 with
  // 0x5544 gives 0x00015544.
  Write(adapter, QUON_VT_RX_SCI_HIGH, (uint32_t)v->RxSciPort << 16 | v->RxSciPortPart);
  Write(adapter, QUON_VT_RX_SA,
        (v->RxAssociation & QUON_VT_RX_SA_ASSOCIATION_MASK) | (v->RxValidation == 1 ? QUON_VT_RX_SA_VALIDATE : 0));
  Write(adapter, QUON_VT_RX_SA2, 1);
  // The receive packet number starts from a constant, while the transmit ones come from the
  // settings.
  Write(adapter, QUON_VT_RX_PN, QUON_VT_RX_PN_FIRST);
  for (uint32_t i = 0; i < 4; ++i) Write(adapter, QUON_VT_RX_KEY + 4 * i, v->RxKey[i]);
}

}  // namespace

// Resets the settings if asked, then switches the feature on or off; each path returns 0. The
// reset comes first and also happens when the feature is being turned off.
ZYL_STATUS _ZylCorlaSetVantrel(ZYL_ADAPTER *adapter, bool reset, bool enable) {
  VantrelSettings *v = Vantrel(adapter);
  if (reset) _ZylCorlaSetVantrelDefaults(adapter);
  if (!enable) {
    // Turning off clears just the two mode fields. Keys, addresses and packet numbers stay in
    // their registers.
    Clear(adapter, QUON_VT_TX_CONTROL, QUON_VT_TX_CONTROL_MODE_MASK);
    Clear(adapter, QUON_VT_RX_CONTROL, QUON_VT_RX_CONTROL_MODE_MASK);
    return 0;
  }
  if (v->Keep) return 0;
  ZylMaskedDebugPrint(kDebugSetup, "Initializing Vantrel configuration settings:\n");
  {
    // The inner block ends the scope before the completion message, so it covers the register
    // programming and nothing else.
    ZylCorlaMaskScope scope(kDebugSetup, kZylDebugMacWrite);
    ProgramVantrel(adapter, v);
  }
  ZylMaskedDebugPrint(kDebugSetup, "Vantrel initialization complete.\n");
  return 0;
}

namespace {

// The receive entry that holds the SPI and address, or n when none of the
// n entries does; each read command loads an entry into the registers.
uint32_t FindIpsecRxEntry(ZYL_ADAPTER *adapter, uint32_t n, uint32_t spi, const uint32_t address[4]) {
  // Entries are tried in ascending order and the lowest match wins. With n of 0 the loop does not
  // run and 0 comes back, which equals n and so still reads as not found.
  for (uint32_t j = 0; j < n; ++j) {
    // The index replaces the last one: ORed in, it would skip entries.
    Write(adapter, QUON_IPS_RX_INDEX,
          (Read(adapter, QUON_IPS_RX_INDEX) & ~QUON_IPS_INDEX_MASK) | j | QUON_IPS_INDEX_READ);
    // The entry gets a fixed time to load, because the comparisons below read the registers that
    // the command fills.
    ZylDelayMicroseconds(kIpsPollUs);
    bool found = Read(adapter, QUON_IPS_RX_SPI) == spi;
    for (uint32_t k = 0; k < 4 && found; ++k) found = Read(adapter, QUON_IPS_RX_ADDRESS + 4 * k) == address[k];
    // Returning at once leaves the index register on the matching entry. The removal in
    // ProgramIpsec depends on that, as it does not select the entry again.
    if (found) return j;
  }
  return n;
}

// Writes an association into the receive table at the receive index,
// pointed first at the association's own entry when it is there already,
// else at the first free one, so that no other association is overwritten.
// With neither, the index stays where it pointed.
void AddIpsecRxEntry(ZYL_ADAPTER *adapter, const ZylIpSecSaEntry &e) {
  // A free entry is recognised by an SPI of 0 together with an address of four zero words.
  static constexpr uint32_t kNoAddress[4] = {};
  // Read before the searches, because they move the index. The fallback and the other bits of the
  // register both need the original value.
  uint32_t index = Read(adapter, QUON_IPS_RX_INDEX);
  uint32_t n = (Read(adapter, QUON_IPS_RX_CONTROL) & QUON_IPS_RX_CONTROL_SIZE_MASK) >> QUON_IPS_RX_CONTROL_SIZE_SHIFT;
  // For example, with 8 entries of which 0 and 1 hold other associations and the rest are free,
  // the first search returns 8 and the second returns 2.
  uint32_t j = FindIpsecRxEntry(adapter, n, e.Spi, e.Address);
  if (j == n) j = FindIpsecRxEntry(adapter, n, 0, kNoAddress);
  if (j == n) j = index & QUON_IPS_INDEX_MASK;
  // The read bit is cleared along with the old index, so that this write selects the entry without
  // being another read command.
  Write(adapter, QUON_IPS_RX_INDEX, (index & ~(QUON_IPS_INDEX_MASK | QUON_IPS_INDEX_READ)) | j);
  for (uint32_t k = 0; k < 4; ++k) Write(adapter, QUON_IPS_RX_ADDRESS + 4 * k, e.Address[k]);
  Write(adapter, QUON_IPS_RX_SPI, e.Spi);
  // Salt and key words are byte-swapped for the table; the address and the SPI are written as they
  // are.
  Write(adapter, QUON_IPS_RX_SALT, Swap(e.Salt));
  for (uint32_t k = 0; k < 4; ++k) Write(adapter, QUON_IPS_RX_KEY + 4 * k, Swap(e.Key[k]));
  // The IPv6 and mode bits are cleared first, so that an entry does not inherit them from the one
  // written before it.
  uint32_t rx = Read(adapter, QUON_IPS_RX_CONTROL) &
                ~(QUON_IPS_RX_CONTROL_IPV6 | QUON_IPS_RX_CONTROL_MODE_ON | QUON_IPS_RX_CONTROL_MODE_TWO);
  // Mode 0 sets neither mode bit, mode 2 sets both, and any other value sets just the first.
  rx |= (e.Ipv6 ? QUON_IPS_RX_CONTROL_IPV6 : 0) | (e.Mode != 0 ? QUON_IPS_RX_CONTROL_MODE_ON : 0) |
        (e.Mode == 2 ? QUON_IPS_RX_CONTROL_MODE_TWO : 0) | QUON_IPS_VALID;
  // Comes after the address, SPI, salt and key writes, so the control word with its valid bit
  // follows the contents it belongs to. The caller then waits for the busy bit.
  Write(adapter, QUON_IPS_RX_CONTROL, rx);
}

// Sets the control bits and writes the table's entries in order.
ZYL_STATUS ProgramIpsec(ZYL_ADAPTER *adapter, ZylIpsecSaHeader &table) {
  uint32_t control = Read(adapter, QUON_IPS_CONTROL) & ~(QUON_IPS_CONTROL_TX_ENABLE | QUON_IPS_CONTROL_RX_ENABLE);
  control |= (table.Configuration[kIpsTxEnable] ? QUON_IPS_CONTROL_TX_ENABLE : 0) |
             (table.Configuration[kIpsRxEnable] ? QUON_IPS_CONTROL_RX_ENABLE : 0);
  if (table.Configuration[kIpsExtra]) control |= QUON_IPS_CONTROL_EXTRA;
  Write(adapter, QUON_IPS_CONTROL, control);
  ZYL_STATUS result = 0;
  auto *entries = (ZylIpSecSaEntry *)table.Entries;
  uint32_t room = _ZylGetAdapterArrays(adapter)->IpsecEntries;
  if (room > kIpsMaxEntries) room = kIpsMaxEntries;
  // A null table writes no entries and still succeeds. The first error ends the loop, so the
  // entries after it are not written while those before it stay in the hardware.
  for (uint32_t i = 0; entries != nullptr && i < room && result == 0; ++i) {
    ZylIpSecSaEntry &e = entries[i];
    // An all-zero address marks the end of the list; entries behind it are not looked at.
    if ((e.Address[0] | e.Address[1] | e.Address[2] | e.Address[3]) == 0) break;
    // The position in the table is also the transmit index. The old index is masked out first,
    // since ORing would mix the two.
    Write(adapter, QUON_IPS_TX_INDEX, (Read(adapter, QUON_IPS_TX_INDEX) & ~QUON_IPS_INDEX_MASK) | i);
    uint32_t saved[4];
    if (e.Remove) memset(e.Address, 0, sizeof(e.Address));
    for (uint32_t k = 0; k < 4; ++k) {
      // The old address is read before it is overwritten. On a removal e.Address is already zero,
      // so these saved words and the saved SPI are all that can identify the matching receive
      // entry.
      saved[k] = Read(adapter, QUON_IPS_TX_ADDRESS + 4 * k);
      Write(adapter, QUON_IPS_TX_ADDRESS + 4 * k, e.Address[k]);
    }
    uint32_t savedSpi = Read(adapter, QUON_IPS_TX_SPI);
    Write(adapter, QUON_IPS_TX_SPI, e.Remove ? 0 : e.Spi);
    if (e.Remove) {
      uint32_t n =
          (Read(adapter, QUON_IPS_RX_CONTROL) & QUON_IPS_RX_CONTROL_SIZE_MASK) >> QUON_IPS_RX_CONTROL_SIZE_SHIFT;
      // By now the transmit entry has been zeroed. Without a receive match the function stops and
      // returns 1.
      if (FindIpsecRxEntry(adapter, n, savedSpi, saved) == n) {
        ZylMaskedDebugPrint(kZylDebugFeature, "Error Found no match in Rx table\n");
        result = 1;
        break;
      }
      ZylMaskedDebugPrint(kZylDebugFeature, "Found a match to delete from Rx SA entry\n");
      Clear(adapter, QUON_IPS_RX_CONTROL, QUON_IPS_VALID);
    } else {
      // The receive table is not touched while it is busy. On a timeout the transmit address and
      // SPI have already been written, but the receive side has not.
      if (!WaitIpsecIdle(adapter)) {
        result = IpsecTimeout();
        break;
      }
      AddIpsecRxEntry(adapter, e);
    }
    // Follows both a removal and an addition, so the next round starts with an idle table. A
    // timeout ends the loop through its result test.
    if (!WaitIpsecIdle(adapter)) result = IpsecTimeout();
  }
  return result;
}

}  // namespace

// On a part without the feature, switching off succeeds with nothing to do, and only switching on
// is refused. A caller can therefore turn everything off without checking first.
ZYL_STATUS _ZylCorlaSetIpsec(ZYL_ADAPTER *adapter, bool reset, bool enable) {
  if (!ZylCorlaHas(adapter->MacType, kZylCorlaSecurityOffloads)) return enable ? _ZylCorlaNotSupported() : 0;
  ZylIpsecSaHeader &table = adapter->IpsecSaTable;
  if (reset) (void)_ZylSetDefaultIpsecSaTable(adapter);
  if (!enable) {
    // Only the two enable bits are cleared; the table entries stay as they were programmed.
    Clear(adapter, QUON_IPS_CONTROL, QUON_IPS_CONTROL_TX_ENABLE | QUON_IPS_CONTROL_RX_ENABLE);
    return 0;
  }
  // The keep byte leaves the registers alone and still reports success.
  if (table.Configuration[kIpsKeep]) return 0;
  ZylMaskedDebugPrint(kDebugSetup, "Initializing IpSec configuration settings:\n");
  ZYL_STATUS result;
  {
    ZylCorlaMaskScope scope(kDebugSetup, kZylDebugMacWrite);
    result = ProgramIpsec(adapter, table);
  }
  ZylMaskedDebugPrint(kDebugSetup, "IPSec initialization complete.\n");
  return result;
}

// Reports the size field of the receive control register, that is, how many entries the searches
// walk, and not how many are in use. An invalid handle gives 0.
uint32_t _ZylCorlaGetIpsecRxTableSize(ZYL_ADAPTER *adapter) {
  return ZYL_VALID(adapter)
             ? (Read(adapter, QUON_IPS_RX_CONTROL) & QUON_IPS_RX_CONTROL_SIZE_MASK) >> QUON_IPS_RX_CONTROL_SIZE_SHIFT
             : 0;
}

// ------------------------------------------------------------ time synchronisation
ZYL_STATUS _ZylCorlaSetTimeIncrementPeriod(ZYL_ADAPTER *adapter, ZylScaledValue period) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The reference value. It is aligned with the period so that the two can be compared and divided
  // directly; both are local copies, so the caller's value does not change.
  ZylScaledValue local = {16, 2, 0};
  ZylAlignScaledValues(&local, &period);
  // Rules out division by zero and a quotient of 0, which would be an increment of nothing.
  // Aligned values of 16 and 8 give an increment of 2.
  if (period.Value > 0 && local.Value >= period.Value) {
    Write(adapter, QUON_TIMINCA, (uint32_t)(local.Value / period.Value) | QUON_TIMINCA_ENABLE);
  } else {
    // The fallback keeps clock and register in step: a period equal to the reference goes with an
    // increment of 1.
    adapter->TimeSync.Clock = ZylScaledValue{16, 2, 0};
    Write(adapter, QUON_TIMINCA, QUON_TIMINCA_ENABLE | 1);
  }
  return 0;
}

ZYL_STATUS _ZylCorlaSetTimeIncrementPeriodEx(ZYL_ADAPTER *adapter, ZylScaledValue period) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylScaledValue local = {1, 2, 0};
  ZylAlignScaledValues(&local, &period);
  // This form supports a single period, so a request for another one is replaced in the stored
  // settings.
  if (period.Value != local.Value) adapter->TimeSync.Clock = ZylScaledValue{1, 2, 0};
  // In this form the register holds a signed correction, so 0 means none.
  Write(adapter, QUON_TIMINCA, 0);
  return 0;
}

// Changes the increment by the fraction delta / base of its present value. With an increment of
// 16, a base of 1000 and a delta of -125, the step is 125 x 16 / 1000 = 2 and the new increment is
// 14. The starting value is read from the register, so repeated calls build on each other.
ZYL_STATUS _ZylCorlaAdjustTimeIncrement(ZYL_ADAPTER *adapter, void *base, void *delta) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (base == nullptr || delta == nullptr) return 1;
  uint64_t b = *(const uint64_t *)base;
  int64_t d = *(const int64_t *)delta;
  // A zero base changes nothing and counts as success here, whereas the Ex form returns 1.
  if (b == 0) return 0;
  uint64_t inc = Read(adapter, QUON_TIMINCA) & QUON_TIMINCA_INCVALUE_MASK;
  // Negating in unsigned arithmetic keeps the most negative delta well defined: it becomes 2^63.
  uint64_t magnitude = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  uint64_t step = MulDiv(magnitude, inc, b);
  // The increment stays within 1..0xFFFFFF however large the step.
  uint64_t next;
  // The step is compared before it is used: subtracting a larger one would wrap, and so could
  // adding one that MulDiv saturated.
  if (d <= 0)
    next = step >= inc ? 1 : inc - step;
  else
    next = step >= QUON_TIMINCA_INCVALUE_MASK ? QUON_TIMINCA_INCVALUE_MASK : inc + step;
  if (next < 1) next = 1;
  if (next > QUON_TIMINCA_INCVALUE_MASK) next = QUON_TIMINCA_INCVALUE_MASK;
  Write(adapter, QUON_TIMINCA, (uint32_t)next | QUON_TIMINCA_ENABLE);
  return 0;
}

// Adds a correction to the one already in the register, which is stored as a magnitude with a
// separate sign bit. The change is delta x 2^35 / base, so a delta of 1 on a base of 1000000 adds
// 34359.
ZYL_STATUS _ZylCorlaAdjustTimeIncrementEx(ZYL_ADAPTER *adapter, void *base, void *delta) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (base == nullptr || delta == nullptr) return 1;
  uint64_t b = *(const uint64_t *)base;
  int64_t d = *(const int64_t *)delta;
  if (b == 0) return 1;
  uint32_t word = Read(adapter, QUON_TIMINCA);
  int64_t current = (int64_t)(word & QUON_TIMINCA_MAGNITUDE_LATER);
  if (word & QUON_TIMINCA_NEGATIVE_LATER) current = -current;
  uint64_t scaled = MulDiv(d < 0 ? 0 - (uint64_t)d : (uint64_t)d, 1ull << 35, b);
  // A change beyond the register's 31-bit magnitude saturates there rather than wrapping.
  if (scaled > 2ull * QUON_TIMINCA_MAGNITUDE_LATER) scaled = 2ull * QUON_TIMINCA_MAGNITUDE_LATER;
  // The limit of twice the magnitude loses nothing: it is enough to go from one end of the range
  // to the other, and it keeps this sum far from overflowing.
  int64_t next = d < 0 ? current - (int64_t)scaled : current + (int64_t)scaled;
  uint64_t magnitude = next < 0 ? 0 - (uint64_t)next : (uint64_t)next;
  if (magnitude > QUON_TIMINCA_MAGNITUDE_LATER) magnitude = QUON_TIMINCA_MAGNITUDE_LATER;
  return Write(adapter, QUON_TIMINCA, (uint32_t)magnitude | (next < 0 ? QUON_TIMINCA_NEGATIVE_LATER : 0));
}

ZYL_STATUS _ZylCorlaSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter) {
  ZylTimeSyncParameters defaults = {};
  // The fields not set here are zero, and a zero Word selects the first choice in both places
  // where _ZylCorlaSetTimeSync tests it.
  defaults.Clock = ZylScaledValue{1, ZylCorlaHas(adapter->MacType, kZylCorlaExtendedTimeIncrement) ? 2 : 0, 0};
  return ZylSetTimeSyncParameters(adapter, &defaults);
}

// Unlike IPsec and BCN, a part without the clock gets the not-supported status for switching off
// as well.
ZYL_STATUS _ZylCorlaSetTimeSync(ZYL_ADAPTER *adapter, bool reset, bool enable) {
  uint64_t id = adapter->MacType;
  if (!HasClock(id)) return _ZylCorlaNotSupported();
  ZylTimeSyncParameters &p = adapter->TimeSync;
  if (reset) _ZylCorlaSetDefaultTimeSyncParameters(adapter);
  if (!enable) {
    // The two stamp reads that follow drop their values; they are made for the access itself, once
    // both directions are off.
    Clear(adapter, QUON_TSYNCTXCTL, QUON_TSYNC_ENABLED);
    Clear(adapter, QUON_TSYNCRXCTL, QUON_TSYNC_ENABLED);
    (void)Read(adapter, QUON_RXSTMPH);
    (void)Read(adapter, QUON_TXSTMPH);
    return 0;
  }
  Write(adapter, QUON_TSYNCTXCTL, QUON_TSYNC_ENABLED);
  Write(adapter, QUON_TSYNCRXCTL, QUON_TSYNC_ENABLED);
  if (ZylCorlaHas(id, kZylCorlaExtendedTimeIncrement))
    _ZylCorlaSetTimeIncrementPeriodEx(adapter, p.Clock);
  else
    _ZylCorlaSetTimeIncrementPeriod(adapter, p.Clock);
  if (ZylCorlaHas(id, kZylCorlaTargetTime)) _ZylCorlaResetTargetTime(adapter, p.SdpFlag);
  if (ZylCorlaHas(id, kZylCorlaServerOffloads)) {
    // Filter 0 is also what _ZylCorlaConfigureBcnQueueFilter writes when its filter number comes
    // to 0, so the later of the two calls decides what the filter holds.
    Write(adapter, QUON_ETQF0, QUON_ETQF_QUEUE_ENABLE | QUON_ETQF_1588 | QUON_ETQF_FILTER_ENABLE | QUON_ETHERTYPE_1588);
    Write(adapter, QUON_TSYNC_QUEUE_SERVER, p.Word == 0 ? QUON_TSYNC_QUEUE_SERVER_ON : 0);
  } else if (ZylCorlaHas(id, kZylCorlaTimeSyncMessageType)) {
    // With Word at 0 a message id of 1 is placed above the frame type; otherwise the id field
    // stays 0.
    uint32_t frameType = p.Word == 0 ? 1u << QUON_TSYNC_MSG_ID_SHIFT | QUON_ETHERTYPE_1588 : QUON_ETHERTYPE_1588;
    Write(adapter, QUON_TSYNC_MSG_TYPE, frameType);
    if (ZylCorlaHas(id, kZylCorlaMessageTypeTwice)) Write(adapter, QUON_TSYNC_MSG_TYPE, frameType);
  }
  (void)Read(adapter, QUON_RXSTMPH);
  (void)Read(adapter, QUON_TXSTMPH);
  (void)Read(adapter, QUON_TSAUXC);
  (void)Read(adapter, QUON_TSYNCTXCTL);
  (void)Read(adapter, QUON_TSYNCRXCTL);
  (void)Read(adapter, QUON_TSYNCRXCTL);
  return 0;
}

// Checks the receive valid bit, the transmit valid bit, then the receive and transmit stamps, and
// stops at the first failure that is not tolerated. Both directions must have stamped a packet
// beforehand for a full pass.
ZYL_STATUS _ZylCorlaTestTimeSyncRegisters(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS failed = ZylStatus(kZylWordRegisterTestFailed);
  uint32_t rx = Read(adapter, QUON_TSYNCRXCTL);
  if ((rx & QUON_TSYNC_VALID) == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Valid Bit not set for Rx 0x%X\n", rx);
    return failed;
  }
  ZylMaskedDebugPrint(kZylDebugFeature, "TSYNCRXCTL set to Rx 0x%X\n", rx);
  bool tolerated = false;
  uint32_t tx = Read(adapter, QUON_TSYNCTXCTL);
  if ((tx & QUON_TSYNC_VALID) == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Valid Bit not set for Tx %d\n", (int)tx);
    // The SerDes ports of this MAC miss transmit stamps now and then.
    if (!ZylCorlaHas(adapter->MacType, kZylCorlaSecurityOffloads) || ZylGetMediaType(adapter) != 3) return failed;
    tolerated = true;
    // Counted before the stamps are checked, so a run that then fails on the receive stamp still
    // adds to the count.
    ++gToleratedTxEvents;
  }
  uint32_t rxHigh = Read(adapter, QUON_RXSTMPH), rxLow = Read(adapter, QUON_RXSTMPL);
  if (rxHigh == 0 && rxLow == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Timestamp is 0 for Rx %d %d\n", (int)rxHigh, (int)rxLow);
    return failed;
  }
  uint32_t txHigh = Read(adapter, QUON_TXSTMPH), txLow = Read(adapter, QUON_TXSTMPL);
  if (txHigh == 0 && txLow == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Timestamp is 0 for Tx %d %d\n", (int)txHigh, (int)txLow);
    // With no valid transmit stamp a zero one is to be expected, so a tolerated miss is excused
    // here too.
    if (!tolerated) return failed;
  }
  if (!tolerated) {
    gToleratedTxEvents = 0;
    return 0;
  }
  // The 99th miss in a row still passes and the 100th fails, as do later ones until a full pass or
  // a reset of the count.
  return gToleratedTxEvents >= kToleratedLimit ? failed : 0;
}

// ------------------------------------------------------------ BCN
ZYL_STATUS _ZylCorlaSetBcn(ZYL_ADAPTER *adapter, bool enable) {
  if (!ZylCorlaHas(adapter->MacType, kZylCorlaSecurityOffloads)) return enable ? _ZylCorlaNotSupported() : 0;
  if (enable) {
    Set(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_MULTI_QUEUE);
    // Clears the top field and sets all the enable bits, while the rest of the register is kept.
    Write(adapter, QUON_BCN_QUEUE,
          (Read(adapter, QUON_BCN_QUEUE) & ~(QUON_BCN_QUEUE_TOP | QUON_BCN_QUEUE_ENABLES)) | QUON_BCN_QUEUE_ENABLES);
    Set(adapter, QUON_BCN_CONTROL, QUON_ETHERTYPE_BCN << QUON_BCN_CONTROL_TYPE_SHIFT);
  } else {
    Clear(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_MULTI_QUEUE);
    Write(adapter, QUON_BCN_QUEUE, Read(adapter, QUON_BCN_QUEUE) & ~(QUON_BCN_QUEUE_TOP | QUON_BCN_QUEUE_ENABLES));
  }
  return 0;
}

ZYL_STATUS _ZylCorlaConfigureBcnQueueFilter(ZYL_ADAPTER *adapter, uint8_t queue, uint8_t filter, uint16_t frameType,
                                            uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ZylCorlaHas(adapter->MacType, kZylCorlaSecurityOffloads)) return ZylStatusNotImplemented();
  // Out-of-range numbers wrap around: queue 9 with 8 queues becomes queue 1.
  uint32_t queues = ZylGetReceiveQueueCount(adapter), filters = ZylGetFilterCount(adapter, 0);
  // No queues or filters to spread over: the first of each.
  uint32_t q = queues != 0 ? queue % queues : 0, f = filters != 0 ? filter % filters : 0;
  // The filter registers lie four bytes apart, so filter 3 is at QUON_ETQF0 + 12.
  uint32_t reg = QUON_ETQF0 + 4 * f;
  if (!enable) {
    // Switching off zeroes the shared BCN registers whatever the frame type, not just the chosen
    // filter.
    Write(adapter, QUON_BCN_CONTROL, 0);
    Write(adapter, QUON_BCN_QUEUE, 0);
    Write(adapter, reg, 0);
  } else if (frameType == QUON_ETHERTYPE_BCN) {
    Write(adapter, QUON_BCN_CONTROL, QUON_ETHERTYPE_BCN << QUON_BCN_CONTROL_TYPE_SHIFT | QUON_BCN_CONTROL_ENABLE);
    Write(adapter, QUON_BCN_QUEUE, QUON_BCN_QUEUE_ENABLES);
    ZylMaskedDebugPrint(kZylDebugFeature, "Queue %d and filter %d for BCN\n", (int)q, (int)f);
    Write(adapter, reg, QUON_ETQF_STEER | QUON_ETQF_BCN | q << QUON_ETQF_QUEUE_SHIFT | QUON_ETHERTYPE_BCN);
  } else {
    // Other frame types need nothing but the filter itself, with the type in the low 16 bits and
    // the queue above it.
    Write(adapter, reg, QUON_ETQF_STEER | q << QUON_ETQF_QUEUE_SHIFT | frameType);
  }
  return 0;
}

// ------------------------------------------------------------ the switch
// The offload switch of the transmit engine turns these features on and
// off with the rest.
ZYL_STATUS _ZylCorlaSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t requested) {
  return ZylCorlaSetChecksumOffload(adapter, requested);
}

void _ZylCorlaFillOffloadSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  uint64_t id = adapter->MacType;
  op.InitializeOffloadCapabilities = _ZylCorlaInitOffloadCapabilities;
  op.SetChecksumOffload = _ZylCorlaSetChecksumOffload;
  op.GetActiveIpsecSaCount = _ZylCorlaGetIpsecRxTableSize;
  op.ConfigureBcnQueueFilter = _ZylCorlaConfigureBcnQueueFilter;
  // Without the clock these slots are not written and keep what they held before.
  if (HasClock(id)) {
    op.TestRegisters = _ZylCorlaTestTimeSyncRegisters;
    // This slot and the next test the same feature, so a part gets either both plain forms or both
    // Ex forms. Mixing them would have one write an increment where the other expects a signed
    // correction.
    op.SetTimeIncrement = !ZylCorlaHas(id, kZylCorlaExtendedTimeIncrement) ? _ZylCorlaAdjustTimeIncrement : _ZylCorlaAdjustTimeIncrementEx;
    // Calls through this slot write the increment register and may replace the stored clock.
    op.GetTimeIncrement =
        !ZylCorlaHas(id, kZylCorlaExtendedTimeIncrement) ? _ZylCorlaSetTimeIncrementPeriod : _ZylCorlaSetTimeIncrementPeriodEx;
  }
}
