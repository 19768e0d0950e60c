// The security offloads test traffic switches on: link encryption
// (Vantrel) with one secure channel each way, and the IPsec engine's
// security-association tables, programmed from the adapter record.
#include <string.h>

#include "adapters/tengig/zorb_i_offload.h"
#include "src/devicegen_i.h"

namespace {

// The test key both directions use.
constexpr uint32_t kVantrelTestKey[4] = {0x16157E2B, 0xA6D2AE28, 0x8815F7AB, 0x3C4FCF09};

// Together these bound one table command at about 100 ms (10000 polls of 10 us), not counting the
// register reads.
constexpr uint32_t kTablePolls = 10000, kTablePollUs = 10;

constexpr uint32_t kTraceRegisters = kZylDebugFeature | kZylDebugMacWrite;
constexpr uint32_t kTraceSetup = 0x18, kTraceSetupLines = 4, kTraceTableError = 0x20, kTraceTableFull = 0x38,
                   kTraceDefaults = 0x100000, kTraceTxControl = 0x900004, kTraceVantrelDone = 0x900018;
constexpr uint32_t kTxControlDefault = 0xFFFFFF;  // the default configuration's transmit control value

ZylZorbVantrelConfig *Vantrel(ZYL_ADAPTER *adapter) {
  // The configuration lives inside the adapter's parameter block, so what the defaults or a caller
  // put there lasts from one set-up to the next.
  return reinterpret_cast<ZylZorbVantrelConfig *>(adapter->ParameterBlock + kZylZorbVantrelOffset);
}

bool SecurityCapable(ZYL_ADAPTER *adapter) {
  // The upper bound keeps out the virtual-function MAC types, which compare higher than the
  // physical ones.
  return adapter->MacType >= kZylZorbMacHamli && adapter->MacType < kZylZorbMacVirtual;
}

// Debug lines of a set-up go to mask 4 while the set-up's own mask is on.
struct TraceScope {
  uint32_t level = 0;
  bool pushed;
  // pushed records whether the push succeeded, and the destructor pops only in that case. The
  // object must therefore live in a block that ends before any line meant for the normal mask.
  TraceScope() { pushed = ZylPushDebugMaskIfSet(kTraceSetup, kTraceSetupLines, &level, 1) == 0; }
  ~TraceScope() {
    if (pushed) ZylPopDebugMaskIfSet(kTraceSetup, level);
  }
};

// One command to a table; the engine clears the command bit when done.
void TableCommand(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t index, uint32_t table, uint32_t command,
                  const char *failure) {
  // The index register also carries the engine's enable bit, so it is read and modified rather
  // than overwritten. For a write command the caller must have filled the data registers first;
  // after a read command they hold the entry.
  uint32_t value = ZylZorbRead(adapter, reg);
  // The receive register has a table-select field beside the index. Both must be cleared, or bits
  // of the previous table would mix with the new choice.
  value &= ~(reg == ZORB_IPSRX_IDX ? ZORB_IPS_IDX_MASK | ZORB_IPSRX_IDX_TABLE_MASK : ZORB_IPS_IDX_MASK);
  value |= (index << ZORB_IPS_IDX_SHIFT) & ZORB_IPS_IDX_MASK;
  value |= table | command;
  ZylZorbWrite(adapter, reg, value);
  for (uint32_t i = 0; i < kTablePolls; ++i) {
    // The command bit is sampled before the delay, so even a command that finishes at once costs
    // one 10 us wait.
    bool done = (ZylZorbRead(adapter, reg) & command) == 0;
    ZylDelayMicroseconds(kTablePollUs);
    if (done) return;
  }
  // A time-out is reported by this trace line alone. The function returns nothing, so its callers
  // carry on.
  ZylMaskedDebugPrint(kTraceTableError, "%s", failure);
}

// The receive side has three tables (address, SPI and key) behind one index register, and the
// table argument picks one. An association is spread over them: its SPI and key share an index,
// and the SPI entry points to the address.
void ZylIpSecStoreRxSaTableEntry(ZYL_ADAPTER *adapter, uint32_t index, uint32_t table) {
  TableCommand(adapter, ZORB_IPSRX_IDX, index, table, ZORB_IPS_IDX_WRITE,
               "Write Incomplete in ZylIpSecStoreRxSaTableEntry function");
}
void ZylIpSecStoreTxSaTableEntry(ZYL_ADAPTER *adapter, uint32_t index) {
  TableCommand(adapter, ZORB_IPSTX_IDX, index, 0, ZORB_IPS_IDX_WRITE,
               "Write Incomplete in ZylIpSecStoreTxSaTableEntry function");
}
void ZylIpSecLoadRxSaTableEntry(ZYL_ADAPTER *adapter, uint32_t index, uint32_t table) {
  TableCommand(adapter, ZORB_IPSRX_IDX, index, table, ZORB_IPS_IDX_READ,
               "Read Incomplete in ZylIpSecLoadRxSaTableEntry function");
}
// Nothing reads the transmit table back; kept beside its three siblings.
[[maybe_unused]] void ZylIpSecLoadTxSaTableEntry(ZYL_ADAPTER *adapter, uint32_t index) {
  TableCommand(adapter, ZORB_IPSTX_IDX, index, 0, ZORB_IPS_IDX_READ,
               "Read Incomplete in ZylIpSecLoadTxSaTableEntry function");
}

ZylIpSecSaEntry *SaArray(ZYL_ADAPTER *adapter) { return static_cast<ZylIpSecSaEntry *>(adapter->IpsecSaTable.Entries); }

// The OR is zero only if all four words are. An all-zero key marks the end of the association
// list, so it cannot serve as a real key.
bool KeyEmpty(const ZylIpSecSaEntry &e) { return (e.Key[0] | e.Key[1] | e.Key[2] | e.Key[3]) == 0; }

// The address-table entry i, words swapped back.
void LoadAddress(ZYL_ADAPTER *adapter, uint32_t i, uint32_t address[4]) {
  ZylIpSecLoadRxSaTableEntry(adapter, i, ZORB_IPSRX_TABLE_IP);
  for (uint32_t w = 0; w < 4; ++w) address[w] = ZylZorbSwap32(ZylZorbRead(adapter, ZORB_IPSRX_IPADDR + 4 * w));
}

void WriteAddress(ZYL_ADAPTER *adapter, uint32_t i, const uint32_t address[4]) {
  // The four words are placed in the data registers before the store command, which moves them
  // into entry i. LoadAddress applies the same swap on the way back, so both sides compare
  // addresses in the record's byte order.
  for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_IPSRX_IPADDR + 4 * w, ZylZorbSwap32(address[w]));
  ZylIpSecStoreRxSaTableEntry(adapter, i, ZORB_IPSRX_TABLE_IP);
}

// SPI-table entry j: its SPI (swapped back) and its address index.
void LoadSpi(ZYL_ADAPTER *adapter, uint32_t j, uint32_t *spi, uint32_t *addressIndex) {
  // Loading an entry overwrites the SPI and IP index data registers. Code that wants to store its
  // own address index after calling this must write the index register again.
  ZylIpSecLoadRxSaTableEntry(adapter, j, ZORB_IPSRX_TABLE_SPI);
  *spi = ZylZorbSwap32(ZylZorbRead(adapter, ZORB_IPSRX_SPI));
  *addressIndex = ZylZorbRead(adapter, ZORB_IPSRX_IPIDX);
}

void _ZylZorbStoreTxSa(ZYL_ADAPTER *adapter, ZylIpSecSaEntry *entry, uint32_t index) {
  // Removal wipes the key and salt in the caller's record and so stores zeros. The address and SPI
  // are left alone because _ZylZorbRemoveRxSa still needs them to find the receive entries.
  if (entry->Remove == 1) {
    memset(entry->Key, 0, sizeof(entry->Key));
    entry->Salt = 0;
  }
  for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_IPSTX_KEY + 4 * w, entry->Key[w]);
  ZylZorbWrite(adapter, ZORB_IPSTX_SALT, entry->Salt);
  ZylIpSecStoreTxSaTableEntry(adapter, index);
}

void _ZylZorbStoreRxSaSpi(ZYL_ADAPTER *adapter, const ZylIpSecSaEntry *entry, uint32_t index) {
  // Only the SPI is written here; the store also takes the address index from its data register,
  // so the caller must have the right index in it already.
  ZylZorbWrite(adapter, ZORB_IPSRX_SPI, ZylZorbSwap32(entry->Spi));
  ZylIpSecStoreRxSaTableEntry(adapter, index, ZORB_IPSRX_TABLE_SPI);
}

void _ZylZorbStoreRxSaKey(ZYL_ADAPTER *adapter, const ZylIpSecSaEntry *entry, uint32_t index, bool remove) {
  for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_IPSRX_KEY + 4 * w, entry->Key[w]);
  ZylZorbWrite(adapter, ZORB_IPSRX_SALT, entry->Salt);
  // On removal the loop clears the whole range from the key up to the mode register, which drops
  // the valid bit as well.
  if (remove) {
    for (uint32_t r = ZORB_IPSRX_KEY; r <= ZORB_IPSRX_MOD; r += 4) ZylZorbWrite(adapter, r, 0);
  } else {
    // The fields left from the previously stored entry are cleared first. Valid is set in each
    // case; a Mode of 1 adds the protocol bit, and a Mode of 2 adds both the protocol bit and the
    // mode-2 bit.
    uint32_t mode = ZylZorbRead(adapter, ZORB_IPSRX_MOD) & ~ZORB_IPSRX_MOD_FIELDS;
    mode |= (entry->Ipv6 ? ZORB_IPSRX_MOD_IPV6 : 0) | (entry->Mode != 0 ? ZORB_IPSRX_MOD_PROTO : 0) |
            (entry->Mode == 2 ? ZORB_IPSRX_MOD_MODE2 : 0) | ZORB_IPSRX_MOD_VALID;
    ZylZorbWrite(adapter, ZORB_IPSRX_MOD, mode);
  }
  ZylIpSecStoreRxSaTableEntry(adapter, index, ZORB_IPSRX_TABLE_KEY);
}

bool SameAddress(const uint32_t a[4], const uint32_t b[4]) { return memcmp(a, b, 4 * sizeof(uint32_t)) == 0; }
bool EmptyAddress(const uint32_t a[4]) { return (a[0] | a[1] | a[2] | a[3]) == 0; }

}  // namespace

ZYL_STATUS _ZylZorbInitSecurityTestDefaults(ZYL_ADAPTER *adapter) {
  ZylZorbVantrelConfig *v = Vantrel(adapter);
  // Fields not set below become zero. That includes ConfiguredElsewhere, so a set-up that loads
  // the defaults goes on to program the hardware.
  memset(v, 0, sizeof(*v));
  v->RxMode = 2;
  v->TxMode = 2;
  v->TxFlag = 1;
  v->RxFlagB = 1;
  v->TxControlValue = kTxControlDefault;
  v->TxSaSelect = 1;
  v->RxSaFlag = 1;
  v->TxPacketNumber = 1;
  v->SecondPacketNumber = 1;
  // Both directions get the same key, and the receive channel identifier below is built from the
  // adapter's own address, as the transmit one is in _ZylZorbSetupVantrel. Frames the adapter
  // sends to itself therefore match.
  memcpy(v->TxKey, kVantrelTestKey, sizeof(v->TxKey));
  memcpy(v->RxKey, kVantrelTestKey, sizeof(v->RxKey));
  uint8_t mac[6] = {};
  (void)ZylReadAdapterMacAddress(adapter, mac);
  // The first address byte lands in the lowest bits: 00:11:22:33:44:55 gives 0x33221100 here and
  // 0x5544 in the high word. The casts keep a byte of 0x80 or more from being shifted into the
  // sign bit of an int.
  v->RxSciLow = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
  v->RxSciHigh = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
  ZylMaskedDebugPrint(kTraceDefaults, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return 0;
}

ZYL_STATUS _ZylZorbSetupVantrel(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable) {
  // Switching off succeeds on MACs without the feature, since there is nothing to turn off; only
  // switching on is refused.
  if (adapter->MacType < kZylZorbMacHamli) return enable ? ZylStatus(kZylWordNotSupported) : 0;
  // The defaults are loaded before the direction is looked at, so a call that switches off can
  // also reset the record.
  if (loadDefaults == 1) _ZylZorbInitSecurityTestDefaults(adapter);
  if (!enable) {
    // Switching off clears the mode fields alone; keys, identifiers and packet numbers stay in
    // their registers.
    ZylZorbModify(adapter, ZORB_VRELTXCTRL, ZORB_VRELTXCTRL_MODE_MASK, 0);
    ZylZorbModify(adapter, ZORB_VRELRXCTRL, ZORB_VRELRXCTRL_MODE_MASK, 0);
    return 0;
  }
  ZylZorbWrite(adapter, ZORB_SECTXCTRL, 0);
  ZylZorbWrite(adapter, ZORB_SECRXCTRL, 0);
  const ZylZorbVantrelConfig *v = Vantrel(adapter);
  // Comes after the two control writes above, so those take effect even when the channel itself is
  // configured elsewhere.
  if (v->ConfiguredElsewhere) return 0;
  ZylMaskedDebugPrint(kTraceSetup, "Initializing Vantrel configuration settings:\n");
  {
    TraceScope scope;
    // The record keeps its value, so that a second enable programs the same bits.
    uint32_t control = (v->TxMode & ZORB_VRELTXCTRL_MODE_MASK) | (v->TxFlag == 1 ? ZORB_VRELTXCTRL_FLAG : 0) |
                       (v->TxControlValue & ZORB_VRELTXCTRL_VALUE_MASK);
    ZylZorbWrite(adapter, ZORB_VRELTXCTRL, control);
    ZylMaskedDebugPrint(kTraceTxControl, "VrelTxCtrl Regvalue %08x\n", control);
    uint8_t mac[6] = {};
    (void)ZylReadAdapterMacAddress(adapter, mac);
    uint32_t sciLow = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    uint32_t sciHigh = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    ZylZorbWrite(adapter, ZORB_VRELTXSCL, sciLow);
    ZylZorbWrite(adapter, ZORB_VRELTXSCH, sciHigh);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELTXSCL = %08X\n", sciLow);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELTXSCH = %08X\n", sciHigh);
    uint32_t sa = ZylZorbRead(adapter, ZORB_VRELTXSA) | ZORB_VRELTXSA_BIT3;
    sa = v->TxSaSelect == 2 ? sa | ZORB_VRELTXSA_SELECT2 : sa & ~ZORB_VRELTXSA_SELECT2;
    ZylZorbWrite(adapter, ZORB_VRELTXSA, sa);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELTXSA = %08X\n", sa);
    // The packet number is stored byte-swapped: the default of 1 is written as 0x01000000.
    ZylZorbWrite(adapter, ZORB_VRELTXPN0, ZylZorbSwap32(v->TxPacketNumber));
    ZylMaskedDebugPrint(kTraceRegisters, "VRELTXPN0 = %08X\n", ZylZorbSwap32(v->TxPacketNumber));
    for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_VRELTXKEY + 4 * w, v->TxKey[w]);
    uint32_t rx = ZylZorbRead(adapter, ZORB_VRELRXCTRL) & ~ZORB_VRELRXCTRL_BITS_5_4;
    if (v->RxFlagA == 1) rx |= ZORB_VRELRXCTRL_FLAG_A;
    // Flag B and the mode are cleared before the new values go in, so a setting from an earlier
    // run does not linger. The shifted mode is masked, which keeps an oversized value out of the
    // neighbouring bits.
    rx = (rx & ~(ZORB_VRELRXCTRL_FLAG_B | ZORB_VRELRXCTRL_MODE_MASK)) | (v->RxMode << ZORB_VRELRXCTRL_MODE_SHIFT & ZORB_VRELRXCTRL_MODE_MASK) |
         (v->RxFlagB == 1 ? ZORB_VRELRXCTRL_FLAG_B : 0);
    ZylZorbWrite(adapter, ZORB_VRELRXCTRL, rx);
    ZylMaskedDebugPrint(kTraceRegisters, "VrelRxCtrl Regvalue %x\n", rx);
    // The high word joins two parts: the last two address bytes in the low 16 bits and the port
    // field above them. Masking the address part keeps stray upper bits out of the port field.
    uint32_t rxSciHigh = v->RxPortField << ZORB_VRELRXSCH_PORT_SHIFT | (v->RxSciHigh & 0xFFFF);
    ZylZorbWrite(adapter, ZORB_VRELRXSCL, v->RxSciLow);
    ZylZorbWrite(adapter, ZORB_VRELRXSCH, rxSciHigh);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELRXSCL = %08X\n", v->RxSciLow);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELRXSCH = %08X\n", rxSciHigh);
    uint32_t rxSa = (v->RxSaBits & ZORB_VRELRXSA_BITS_MASK) | (v->RxSaFlag == 1 ? ZORB_VRELRXSA_FLAG : 0);
    ZylZorbWrite(adapter, ZORB_VRELRXSA, rxSa);
    ZylZorbWrite(adapter, ZORB_VRELRXSAV, 1);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELRXSA(0) = %08X\n", rxSa);
    // The receive packet number starts from a fixed constant and not from the record, so each
    // enable restarts it.
    ZylZorbWrite(adapter, ZORB_VRELRXPN, ZORB_VRELRXPN_FIRST);
    ZylMaskedDebugPrint(kTraceRegisters, "VRELRXPN(0) = %08X\n", ZORB_VRELRXPN_FIRST);
    for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_VRELRXKEY + 4 * w, v->RxKey[w]);
  }
  ZylMaskedDebugPrint(kTraceVantrelDone, "Vantrel initialization complete.\n");
  return 0;
}

void _ZylZorbSetIpSecEnable(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive) {
  // The enable bit is passed as the bit to clear and, for a value of 1, also as the bit to set.
  // Any value other than 1 disables that direction.
  ZylZorbModify(adapter, ZORB_IPSTX_IDX, ZORB_IPS_IDX_EN, transmit == 1 ? ZORB_IPS_IDX_EN : 0);
  ZylZorbModify(adapter, ZORB_IPSRX_IDX, ZORB_IPS_IDX_EN, receive == 1 ? ZORB_IPS_IDX_EN : 0);
}

uint32_t _ZylZorbGetFlowFilterCount(ZYL_ADAPTER *adapter) {
  return adapter->MacType >= kZylZorbMacHamli ? kZylZorbIpsecEntries : 0;
}

uint32_t _ZylZorbClearIpSecTables(ZYL_ADAPTER *adapter) {
  const uint32_t zero[4] = {};
  // The address table has its own size and is cleared in a separate loop; the SPI, key and
  // transmit tables share the association index and are cleared together below.
  for (uint32_t i = 0; i < kZylZorbIpsecAddressEntries; ++i) WriteAddress(adapter, i, zero);
  const uint32_t count = _ZylZorbGetFlowFilterCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    ZylZorbWrite(adapter, ZORB_IPSRX_SPI, 0);
    ZylIpSecStoreRxSaTableEntry(adapter, i, ZORB_IPSRX_TABLE_SPI);
    ZylZorbModify(adapter, ZORB_IPSRX_MOD, ZORB_IPSRX_MOD_VALID, 0);
    for (uint32_t r = ZORB_IPSRX_KEY; r <= ZORB_IPSRX_SALT; r += 4) ZylZorbWrite(adapter, r, 0);
    ZylIpSecStoreRxSaTableEntry(adapter, i, ZORB_IPSRX_TABLE_KEY);
    for (uint32_t w = 0; w < 4; ++w) ZylZorbWrite(adapter, ZORB_IPSTX_KEY + 4 * w, 0);
    ZylZorbWrite(adapter, ZORB_IPSTX_SALT, 0);
    ZylIpSecStoreTxSaTableEntry(adapter, i);
  }
  return count;
}

uint32_t _ZylZorbFindFreeRxSpiEntry(ZYL_ADAPTER *adapter) {
  for (uint32_t j = 0; j < kZylZorbIpsecEntries; ++j) {
    uint32_t spi = 0, addressIndex = 0;
    LoadSpi(adapter, j, &spi, &addressIndex);
    // An SPI of 0 marks a free entry, so a live association needs a nonzero one. If none is free,
    // the table size is returned, which callers must test before using it as an index.
    if (spi == 0) return j;
  }
  return kZylZorbIpsecEntries;
}

// A new address goes into the first empty address-table entry, so that an
// address removed earlier frees its entry and no live one is overwritten.
ZYL_STATUS _ZylZorbAddRxSa(ZYL_ADAPTER *adapter, uint32_t *count, ZylIpSecSaEntry *entry) {
  // The table size stands for "not found" in both variables. The scan stops at a match and
  // otherwise remembers the first empty entry: with A, empty, B in the table, adding B gives k =
  // 2, while adding C takes entry 1.
  uint32_t k = kZylZorbIpsecAddressEntries, freeEntry = kZylZorbIpsecAddressEntries;
  for (uint32_t i = 0; i < kZylZorbIpsecAddressEntries && k == kZylZorbIpsecAddressEntries; ++i) {
    uint32_t address[4];
    LoadAddress(adapter, i, address);
    if (SameAddress(address, entry->Address)) k = i;
    else if (freeEntry == kZylZorbIpsecAddressEntries && EmptyAddress(address)) freeEntry = i;
  }
  const bool added = k == kZylZorbIpsecAddressEntries;
  if (added) {
    // Tested before anything is written, so a full address table leaves the hardware entries as
    // they were.
    if (freeEntry == kZylZorbIpsecAddressEntries) {
      ZylMaskedDebugPrint(kTraceTableFull, "Ipaddress table is full. No more IP addresses will be added.\n");
      return ZylStatus(kZylWordNotEnoughSpace);
    }
    k = freeEntry;
    ZylZorbWrite(adapter, ZORB_IPSRX_IPIDX, k);
    WriteAddress(adapter, k, entry->Address);
    ++*count;
  }
  // The SPI entries that point at k: the same SPI changes only its key; a
  // new address takes over the first one (the IP index register holds k).
  for (uint32_t j = 0; j < kZylZorbIpsecEntries; ++j) {
    uint32_t spi = 0, addressIndex = 0;
    LoadSpi(adapter, j, &spi, &addressIndex);
    if (addressIndex != k) continue;
    if (spi == entry->Spi) {
      _ZylZorbStoreRxSaKey(adapter, entry, j, false);
      return 0;
    }
    // _ZylZorbRemoveRxSa leaves a freed SPI entry pointing at its old address index. When a new
    // address moves into that index, the entry can be reused, and LoadSpi has just put k in the
    // index register for the store.
    if (added) {
      _ZylZorbStoreRxSaSpi(adapter, entry, j);
      _ZylZorbStoreRxSaKey(adapter, entry, j, false);
      return 0;
    }
  }
  uint32_t j = _ZylZorbFindFreeRxSpiEntry(adapter);
  if (j == kZylZorbIpsecEntries) return ZylStatus(kZylWordNotEnoughSpace);
  // The searches above loaded other SPI entries and so overwrote the index register. Without this
  // write the new entry would point at the address of the last one examined.
  ZylZorbWrite(adapter, ZORB_IPSRX_IPIDX, k);
  _ZylZorbStoreRxSaSpi(adapter, entry, j);
  _ZylZorbStoreRxSaKey(adapter, entry, j, false);
  return 0;
}

ZYL_STATUS _ZylZorbRemoveRxSa(ZYL_ADAPTER *adapter, uint32_t *count, ZylIpSecSaEntry *entry) {
  uint32_t k = kZylZorbIpsecAddressEntries;
  for (uint32_t i = 0; i < kZylZorbIpsecAddressEntries && k == kZylZorbIpsecAddressEntries; ++i) {
    uint32_t address[4];
    LoadAddress(adapter, i, address);
    if (SameAddress(address, entry->Address)) k = i;
  }
  // An address that is not in the table means there is nothing to remove, which counts as success.
  if (k == kZylZorbIpsecAddressEntries) return 0;
  uint32_t users = 0;
  // The count stops at 2 because it only matters whether the address has one user or more. With
  // two SPIs on one address, the first removal finds 2 and keeps the address; the second finds 1
  // and frees it.
  for (uint32_t j = 0; j < kZylZorbIpsecEntries && users < 2; ++j) {
    uint32_t spi = 0, addressIndex = 0;
    LoadSpi(adapter, j, &spi, &addressIndex);
    if (addressIndex == k && spi != 0) ++users;
  }
  if (users == 1) {
    const uint32_t zero[4] = {};
    WriteAddress(adapter, k, zero);
    // The count starts at 0 in each set-up, so an address added by an earlier set-up may be
    // removed while it is still 0; the test prevents wrapping below zero.
    if (*count > 0) --*count;
  }
  for (uint32_t j = 0; j < kZylZorbIpsecEntries; ++j) {
    uint32_t spi = 0, addressIndex = 0;
    LoadSpi(adapter, j, &spi, &addressIndex);
    if (addressIndex != k || spi != entry->Spi) continue;
    // Clearing the record makes the two stores below write zeros, and it also empties the caller's
    // entry, so the association is gone from both places.
    memset(entry, 0, sizeof(*entry));
    _ZylZorbStoreRxSaSpi(adapter, entry, j);
    _ZylZorbStoreRxSaKey(adapter, entry, j, true);
  }
  return 0;
}

ZYL_STATUS _ZylZorbSetupIpSec(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable) {
  if (!SecurityCapable(adapter)) return enable ? ZylStatus(kZylWordNotSupported) : 0;
  if (loadDefaults == 1) (void)_ZylSetDefaultIpsecSaTable(adapter);
  if (!enable) {
    _ZylZorbSetIpSecEnable(adapter, 0, 0);
    return 0;
  }
  ZylZorbWrite(adapter, ZORB_SECTXCTRL, ZORB_SECTXCTRL_IPSEC);
  ZylZorbWrite(adapter, ZORB_SECTX_THRESHOLD, ZORB_SECTX_THRESHOLD_IPSEC);
  ZylZorbWrite(adapter, ZORB_SECRXCTRL, 0);
  const uint8_t *config = adapter->IpsecSaTable.Configuration;
  // The security block has already been switched to IPsec here; what is skipped is the enabling
  // and the filling of the tables.
  if (config[kZylZorbIpsecElsewhere]) return 0;
  ZylMaskedDebugPrint(kTraceSetup, "Initializing IpSec configuration settings:\n");
  ZYL_STATUS status = 0;
  {
    TraceScope scope;
    _ZylZorbSetIpSecEnable(adapter, config[kZylZorbIpsecTxEnable], config[kZylZorbIpsecRxEnable]);
    // Clearing is optional. Without it, entries from an earlier set-up stay, and the add and
    // remove steps work against what the tables already hold.
    if (config[kZylZorbIpsecClearFirst] == 1) (void)_ZylZorbClearIpSecTables(adapter);
    uint32_t addresses = 0;
    ZylIpSecSaEntry *sa = SaArray(adapter);
    const uint32_t entries = ZylGetIpsecSaCount(adapter);
    // The list ends at the first empty key, the record's size or the hardware's size, whichever
    // comes first. An entry marked for removal must therefore still carry its key, or the loop
    // stops before reaching it.
    for (uint32_t i = 0; sa != nullptr && i < entries && i < kZylZorbIpsecEntries && !KeyEmpty(sa[i]); ++i) {
      // The transmit entry uses the record's own index, while the receive side searches for a
      // place. This must run before the removal below, which clears the whole record entry.
      _ZylZorbStoreTxSa(adapter, &sa[i], i);
      // Values of Remove other than 0 and 1 touch the transmit table alone. The status is
      // overwritten on each pass, so the last association handled decides the result.
      if (sa[i].Remove == 1) status = _ZylZorbRemoveRxSa(adapter, &addresses, &sa[i]);
      else if (sa[i].Remove == 0) status = _ZylZorbAddRxSa(adapter, &addresses, &sa[i]);
    }
  }
  ZylMaskedDebugPrint(kTraceSetup, "IpSec initialization complete.\n");
  return status;
}

uint32_t _ZylZorbFindIpSecSaEnd(ZYL_ADAPTER *adapter) {
  const ZylIpSecSaEntry *sa = SaArray(adapter);
  const uint32_t count = _ZylZorbGetFlowFilterCount(adapter);
  if (sa == nullptr) return 0;  // no table: no associations
  const uint32_t entries = ZylGetIpsecSaCount(adapter);
  // Here an entry is empty when its key and its salt are both zero, a stricter test than in the
  // set-up loop. The result includes that entry: if index 2 is the first empty one, 3 is returned.
  // With no empty entry, the hardware's table size is returned.
  for (uint32_t i = 0; i < count && i < entries; ++i)
    if (KeyEmpty(sa[i]) && sa[i].Salt == 0) return i + 1;
  return count;
}

void _ZylZorbSetSecuritySlots(ZYL_ADAPTER *adapter) {
  if (adapter->MacType < kZylZorbMacHamli) return;
  // One function serves as both the flow-filter count and the association count, because both are
  // the size of the same table. On MACs before Hamli the two slots keep what they held.
  adapter->Operations.GetIpsecSaCount = _ZylZorbGetFlowFilterCount;
  adapter->Operations.GetActiveIpsecSaCount = _ZylZorbFindIpSecSaEnd;
}
