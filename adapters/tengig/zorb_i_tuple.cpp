// Receive filters test traffic programs from the adapter record: the
// five-tuple filters, the flow-steering (Dalvint) filters through the
// shared code, and the defaults that initialisation loads.
#include <string.h>

#include "adapters/tengig/shared/zorb_dvt.h"
#include "adapters/tengig/zorb_i_offload.h"
#include "src/devicegen_i.h"

namespace {

// Settings of the layer's filter blocks: the tuple block's clear-all-first
// byte, and the flow block's mode and re-initialise bytes.
constexpr uint32_t kTupleClearAllAt = 10;
// These are byte offsets into the layer's blocks, which are read as raw memory below. They have to
// follow any change to the layout of those blocks.
constexpr uint32_t kFlowPerfectAt = 8, kFlowReinitialiseAt = 9;

uint16_t Swap16(uint16_t v) { return (uint16_t)(v >> 8 | v << 8); }

const uint8_t *TupleSettings(ZYL_ADAPTER *adapter) { return reinterpret_cast<const uint8_t *>(&adapter->PortPairBlock); }
const uint8_t *FlowSettings(ZYL_ADAPTER *adapter) {
  return reinterpret_cast<const uint8_t *>(&adapter->FlowPortPairBlock);
}

// Addresses and ports are byte-swapped on their way to the registers: port 20 (0x0014) is written
// as 0x1400.
void WriteTupleFilter(ZYL_ADAPTER *adapter, uint32_t n, const ZylZorbTupleEntry &e) {
  ZylZorbWrite(adapter, ZORB_SAQF(n), ZylZorbSwap32(e.SourceAddress));
  ZylZorbWrite(adapter, ZORB_DAQF(n), ZylZorbSwap32(e.DestinationAddress));
  ZylZorbWrite(adapter, ZORB_SDPQF(n),
               (uint32_t)Swap16(e.DestinationPort) << ZORB_SDPQF_DST_PORT_SHIFT | Swap16(e.SourcePort));
  // Each field is masked before it is shifted, so an oversized priority or mask cannot spill into
  // its neighbour. Only a PoolFlag of exactly 1 sets the pool bit.
  ZylZorbWrite(adapter, ZORB_FTQF(n),
               (e.Protocol & ZORB_FTQF_PROTOCOL_MASK) |
                   (e.Priority & ZORB_FTQF_PRIORITY_MASK) << ZORB_FTQF_PRIORITY_SHIFT |
                   (e.MaskBits & ZORB_FTQF_MASK_MASK) << ZORB_FTQF_MASK_SHIFT | ZORB_FTQF_BIT30 |
                   (e.PoolFlag == 1 ? ZORB_FTQF_POOL : 0));
  // The queue shares its register with other settings, so this is a read-modify-write limited to
  // the queue bits.
  ZylZorbModify(adapter, ZORB_L34TIMIR(n), ZORB_L34TIMIR_QUEUE_MASK,
                (e.Queue << ZORB_L34TIMIR_QUEUE_SHIFT) & ZORB_L34TIMIR_QUEUE_MASK);
}

// The shared code's flow input of one entry; the flow type stays as the
// previous entry left it when the L4 type is unknown.
void FillFlowInput(zorb_dvt_input *input, const ZylZorbDalvintEntry &e) {
  // L4 types 0, 1 and 2 become flow types 2, 1 and 3. The bounds check also protects the table
  // from being read past its end.
  static const uint8_t kFlowTypes[3] = {2, 1, 3};
  if (e.L4Type < 3) input->formatted.flow_type = kFlowTypes[e.L4Type];
  input->formatted.vlan_id = 0;
  input->words[1] = ZylZorbSwap32(e.FirstAddress);
  input->words[5] = ZylZorbSwap32(e.SecondAddress);
  input->formatted.src_port = Swap16(e.SourcePort);
  input->formatted.dst_port = Swap16(e.DestinationPort);
  input->formatted.flex_bytes = Swap16(e.FlexibleBytes);
}

uint32_t CommonWord(const zorb_dvt_input &input) {
  uint32_t common = 0;
  // Folds words 1 to 10 into one by exclusive or; word 0 is left out because the signature hash
  // takes it as a separate argument. If only words 1 and 5 are set, to 0x0A and 0x03, the result
  // is 0x09. Addition and removal both use this, so they arrive at the same hash.
  for (uint32_t w = 1; w < 11; ++w) common ^= input.words[w];
  return common;
}

void AllOnes(zorb_dvt_input *mask) { memset(mask, 0xFF, sizeof(*mask)); }

}  // namespace

// The queue and the FTQF word are cleared before the addresses and ports, the reverse of the order
// in which WriteTupleFilter fills them.
void _ZylZorbClearTupleFilter(ZYL_ADAPTER *adapter, uint32_t n) {
  ZylZorbModify(adapter, ZORB_L34TIMIR(n), ZORB_L34TIMIR_QUEUE_MASK, 0);
  ZylZorbWrite(adapter, ZORB_FTQF(n), 0);
  ZylZorbWrite(adapter, ZORB_SAQF(n), 0);
  ZylZorbWrite(adapter, ZORB_DAQF(n), 0);
  ZylZorbWrite(adapter, ZORB_SDPQF(n), 0);
}

// Disabling clears the counted filters without looking at the entries, so it also works when no
// list was ever set. Enabling without a list, or with a value other than 0 or 1, is an error.
ZYL_STATUS _ZylZorbSetupTupleFilters(ZYL_ADAPTER *adapter, uint8_t enable) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "In function _ZylZorbSetupTupleFilters\n");
  // The registers hold 128 filters, whatever the count says.
  uint32_t count = ZylGetFilterCount(adapter, 1);
  if (count > 128) count = 128;
  const auto *entries = static_cast<const ZylZorbTupleEntry *>(adapter->PortPairBlock.Entries);
  if (enable == 0) {
    for (uint32_t n = 0; n < count; ++n) _ZylZorbClearTupleFilter(adapter, n);
    return 0;
  }
  if (enable != 1 || entries == nullptr) return ZylStatus(kZylWordInitializationFailed);
  // Without this setting, filters from an earlier call survive unless the entry at the same index
  // replaces or removes them.
  if (TupleSettings(adapter)[kTupleClearAllAt] == 1)
    for (uint32_t n = 0; n < count; ++n) _ZylZorbClearTupleFilter(adapter, n);
  for (uint32_t n = 0; n < count; ++n) {
    // An entry's index is also its register index. An entry that is not marked for removal but has
    // a source address of 0 counts as unused, and its registers are left alone.
    if (entries[n].Remove == 0 && entries[n].SourceAddress != 0) WriteTupleFilter(adapter, n, entries[n]);
    else if (entries[n].Remove == 1) _ZylZorbClearTupleFilter(adapter, n);
  }
  return 0;
}

ZYL_STATUS _ZylZorbSetDefaultTupleFilters(ZYL_ADAPTER *adapter) {
  const uint32_t count = ZylGetFilterCount(adapter, 1);
  if (count == 0) return 0;
  auto *entries = static_cast<ZylZorbTupleEntry *>(
      ZylAllocateMemory(count * (uint32_t)sizeof(ZylZorbTupleEntry), "..\\adapters\\module3\\zorb_i_tuple", __LINE__));
  // Missing memory only means that there are no default filters; it is not reported as a failure.
  if (entries == nullptr) return 0;
  memset(entries, 0, count * sizeof(ZylZorbTupleEntry));
  // Only the first entry gets content. The others stay zero, which _ZylZorbSetupTupleFilters
  // treats as unused.
  entries[0] = {20, 21, 20, 21, 0, 1, 0, 1, 1, 1, {}};
  uint8_t block[sizeof(adapter->PortPairBlock)] = {};
  // Copies the pointer, not the entries: the block starts with the address of the list. The list
  // is freed right after the layer's call returns.
  memcpy(block, &entries, sizeof(entries));
  block[kTupleClearAllAt] = 1;
  (void)ZylBuildFilterPortPairs(adapter, block, 1);
  ZylFreeMemory(entries, "..\\adapters\\module3\\zorb_i_tuple", __LINE__);
  return 0;
}

// Identifies the filter the way its mode does: by software id and bucket hash in perfect mode, by
// signature hash alone otherwise, where softId is ignored. In perfect mode the bucket hash is
// stored in the caller's input, so callers that reuse the input must pass a copy.
ZYL_STATUS _ZylZorbRemoveDalvintFilter(ZYL_ADAPTER *adapter, zorb_dvt_input *input, uint16_t softId,
                                       uint8_t perfect) {
  uint32_t value;
  if (perfect) {
    zorb_dvt_input mask;
    // The setup adds its filters with the same all-ones mask, so the hash computed here matches
    // the one from the addition.
    AllOnes(&mask);
    zorb_dvt_compute_bucket_hash_hamli(input, &mask);
    value = (uint32_t)softId << ZORB_DVTHASH_SOFT_ID_SHIFT | input->formatted.bucket_hash;
  } else {
    value = zorb_dvt_compute_sig_hash_hamli(input->words[0], CommonWord(*input));
  }
  // The hash register names the filter that the command acts on, so it has to be written before
  // the command.
  ZylZorbWrite(adapter, ZORB_DVTHASH, value);
  ZylZorbWrite(adapter, ZORB_DVTCMD, ZORB_DVTCMD_REMOVE);
  return 0;
}

ZYL_STATUS _ZylZorbSetupDalvintFilters(ZYL_ADAPTER *adapter, uint8_t enable) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "In function _ZylZorbSetupDalvintFilters\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  // Rebuilding the tables drops all filters at once, so the entries are not needed for disabling.
  if (enable == 0) {
    (void)zorb_reinit_dvt_tables_hamli(hw);
    return 0;
  }
  const auto *entries = static_cast<const ZylZorbDalvintEntry *>(adapter->FlowPortPairBlock.Entries);
  if (enable != 1 || entries == nullptr) return ZylStatus(kZylWordInitializationFailed);
  const uint32_t count = ZylGetFilterCount(adapter, 2);
  const uint8_t perfect = FlowSettings(adapter)[kFlowPerfectAt] == 1;
  // Declared outside the loop and zeroed once: an entry with an unknown L4 type takes over the
  // flow type of the entry before it, and the first one would get 0.
  zorb_dvt_input input = {}, mask;
  AllOnes(&mask);
  // The optional rebuild comes before the mode is initialised and before any filter is added, so
  // it cannot wipe out the new filters.
  if (FlowSettings(adapter)[kFlowReinitialiseAt] == 1) (void)zorb_reinit_dvt_tables_hamli(hw);
  if (perfect) (void)zorb_init_dvt_perfect_hamli(hw, 3);
  else (void)zorb_init_dvt_signature_hamli(hw, 3);
  for (uint32_t n = 0; n < count; ++n) {
    const ZylZorbDalvintEntry &e = entries[n];
    FillFlowInput(&input, e);
    if (e.Remove == 0 && e.SecondAddress != 0) {
      // The addition masks a copy and fills its bucket hash: a hash left in the
      // shared input would enter the next entry's hash.
      zorb_dvt_input added = input, addedMask = mask;
      // The entry's index serves as its software id, and the removal below passes the same index.
      // Reordering the list between calls would therefore make a removal aim at another filter.
      if (perfect) (void)zorb_dvt_add_perfect_filter_hamli(hw, &added, &addedMask, (uint16_t)n, e.Queue);
      else (void)zorb_dvt_add_signature_filter_hamli(hw, input.words[0], CommonWord(input), e.Queue);
    } else if (e.Remove == 1) {
      zorb_dvt_input removed = input;  // as for an addition: no hash left behind
      (void)_ZylZorbRemoveDalvintFilter(adapter, &removed, (uint16_t)n, perfect);
    }
  }
  return 0;
}

// Loads defaults only for the features the adapter supports. Failures of the earlier steps are
// ignored so that one feature does not hold up the next; only the status of the
// time-synchronisation step reaches the caller.
ZYL_STATUS _ZylZorbSetTestFeatureDefaults(ZYL_ADAPTER *adapter) {
  if (ZylIsOffloadSupported(adapter, kZylZorbOffloadSegmentation)) (void)_ZylSetDefaultParameterWord(adapter);
  if (ZylIsOffloadSupported(adapter, kZylZorbOffloadVantrel)) (void)_ZylZorbInitSecurityTestDefaults(adapter);
  if (ZylIsOffloadSupported(adapter, kZylZorbOffloadIpsec)) (void)_ZylSetDefaultIpsecSaTable(adapter);
  if (ZylIsOffloadSupported(adapter, kZylZorbOffloadTupleFilters)) (void)_ZylZorbSetDefaultTupleFilters(adapter);
  if (ZylIsOffloadSupported(adapter, kZylZorbOffloadTimeSync)) return _ZylZorbSetDefaultTimeSyncParameters(adapter);
  return 0;
}
