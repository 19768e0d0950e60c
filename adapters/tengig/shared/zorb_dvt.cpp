// The hamli generation's receive flow filters: table set-up, re-initialisation,
// the two hashes the hardware computes, and one filter in each mode.
#include "adapters/tengig/shared/zorb_dvt.h"

namespace {

// A filter aimed at this queue also gets the drop bit in its add command.
constexpr uint8_t kDropQueue = 127;
// Ten polls a millisecond apart bound the wait for initialisation to about 10 ms; the command wait
// below comes to about 100 us.
constexpr uint32_t kInitPolls = 10;
constexpr uint32_t kInitPollMs = 1;
constexpr uint32_t kCommandPolls = 10;
constexpr uint32_t kCommandPollUs = 10;

// Key bits set in both keys. Their contribution is the same for both hashes, so it is gathered
// once and mixed into each at the end.
constexpr uint32_t kCommonKey = ZORB_DVT_BUCKET_KEY & ZORB_DVT_SIGNATURE_KEY;

// Word 0 of a flow: the flow type in its second byte.
constexpr uint32_t kFlowTypeShift = 8;
constexpr uint32_t kFlowTypeByte = 0xFFu << kFlowTypeShift;
// Field masks the perfect filters accept: the whole field or none of it.
constexpr uint8_t kPoolBits = 0x7F;
// The low two bits of a flow type: 4 masks to 0 and 7 masks to 3, the only two results the mask
// set-up accepts.
constexpr uint8_t kFlowTypeL4Bits = 0x3;
constexpr uint16_t kVlanIdBits = 0x0FFF;
constexpr uint16_t kVlanPriorityBits = 0xE000;
constexpr uint16_t kFlexBits = 0xFFFF;

// The swaps are unconditional, so they turn network order into host order on a little-endian host
// only.
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t Swap16(uint16_t v) { return (uint16_t)(v >> 8 | v << 8); }
uint32_t SwapHalves(uint32_t v) { return v >> 16 | v << 16; }

// Which accumulator each key bit feeds depends on the keys alone: settle it
// once. Bits 0-15 act on the low word, 16-31 on the high word.
enum Feed : uint8_t { kNone, kCommon, kBucket, kSignature };
// The array sits in a struct because a function cannot return a bare array, and MakeFeeds has to
// return it at compile time.
struct Feeds {
  Feed bit[32];
};
constexpr Feeds MakeFeeds() {
  Feeds f{};
  for (int n = 0; n < 32; ++n) {
    uint32_t b = 1u << n;
    // The common test must come first, since a common bit is also in each single key. Bit 0 is in
    // both keys and feeds common, bit 5 only the bucket, bit 2 only the signature, and bit 1
    // nothing.
    f.bit[n] = (kCommonKey & b)                    ? kCommon
               : (ZORB_DVT_BUCKET_KEY & b)         ? kBucket
               : (ZORB_DVT_SIGNATURE_KEY & b)      ? kSignature
                                                   : kNone;
  }
  return f;
}
constexpr Feeds kFeeds = MakeFeeds();

bool PortsZero(const zorb_dvt_input *in) { return in->formatted.src_port == 0 && in->formatted.dst_port == 0; }

// Bit i moves to bit 15 - i: 0x0050 becomes 0x0A00.
uint16_t ReverseBits16(uint16_t v) {
  uint16_t r = 0;
  for (int i = 0; i < 16; ++i)
    if (v & (1u << i)) r = (uint16_t)(r | 1u << (15 - i));
  return r;
}

// Waits for the table's command register to finish the last command; the
// last value read goes to *last.
bool CommandIdle(zorb_hw *hw, uint32_t *last) {
  for (uint32_t i = 0; i < kCommandPolls; ++i) {
    *last = ZORB_READ_REG(hw, ZORB_DVTCMD);
    // The value that ended the wait stays in *last, where the filter removal finds the answer to
    // its query.
    if ((*last & ZORB_DVTCMD_MASK) == 0) return true;
    ZylDelayMicroseconds(kCommandPollUs);
  }
  return false;
}

bool InitDone(zorb_hw *hw) {
  for (uint32_t i = 0; i < kInitPolls; ++i) {
    if (ZORB_READ_REG(hw, ZORB_DVTCTRL) & ZORB_DVTCTRL_INIT_DONE) return true;
    ZylDelayMilliseconds(kInitPollMs);
  }
  return false;
}

// The allocation code is used twice, as a shift here and as bits of the control register, so it
// must be the small code and not a size: 1 reserves 64, 2 reserves 128.
void ReservePacketBuffer(zorb_hw *hw, uint32_t allocation) {
  if (hw->mac.ops.setup_pba != nullptr) hw->mac.ops.setup_pba(hw, 0, 32u << allocation, 0);
}

}  // namespace

int32_t zorb_init_dvt_signature_hamli(zorb_hw *hw, uint32_t allocation) {
  ZORB_ENTER("zorb_init_dvt_signature_hamli");
  ReservePacketBuffer(hw, allocation);
  ZORB_WRITE_REG(hw, ZORB_DVTM, ZORB_DVTM_POOL_VLAN);
  zorb_dvt_enable_hamli(hw, allocation | ZORB_DVTCTRL_SIGNATURE);
  return ZORB_SUCCESS;
}

// Unlike signature mode, no field mask is written here; each perfect filter that is added programs
// the mask registers itself.
int32_t zorb_init_dvt_perfect_hamli(zorb_hw *hw, uint32_t allocation) {
  ZORB_ENTER("zorb_init_dvt_perfect_hamli");
  ReservePacketBuffer(hw, allocation);
  zorb_dvt_enable_hamli(hw, allocation | ZORB_DVTCTRL_PERFECT);
  return ZORB_SUCCESS;
}

// Both keys go in before the control write that starts initialisation, and they must equal the
// constants the software hashes use, or computed buckets would not match the hardware's. A timeout
// is only traced, so a caller's success code does not prove that the table came up.
void zorb_dvt_enable_hamli(zorb_hw *hw, uint32_t control) {
  ZORB_ENTER("zorb_dvt_enable_hamli");
  ZORB_WRITE_REG(hw, ZORB_DVTHKEY, ZORB_DVT_BUCKET_KEY);
  ZORB_WRITE_REG(hw, ZORB_DVTSKEY, ZORB_DVT_SIGNATURE_KEY);
  ZORB_WRITE_REG(hw, ZORB_DVTCTRL, control);
  ZORB_WRITE_FLUSH(hw);
  if (!InitDone(hw)) ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Dalvent poll time exceeded!\n", "zorb_dvt_enable_hamli");
}

int32_t zorb_reinit_dvt_tables_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_reinit_dvt_tables_hamli");
  // Read before anything is changed, because the same mode and allocation are written back below
  // to restart the table.
  uint32_t control = ZORB_READ_REG(hw, ZORB_DVTCTRL);
  uint32_t last = 0;
  if (!CommandIdle(hw, &last)) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE,
                        "%s: Dalvent previous command isn't complete, aborting table re-initialization.\n",
                        "zorb_reinit_dvt_tables_hamli");
    return ZORB_ERR_FDIR_REINIT_FAILED;
  }
  ZORB_WRITE_REG(hw, ZORB_DVTFREE, 0);
  ZORB_WRITE_FLUSH(hw);
  // Clearing the hash table takes a set and a clear of its command bit.
  ZORB_WRITE_REG(hw, ZORB_DVTCMD, ZORB_READ_REG(hw, ZORB_DVTCMD) | ZORB_DVTCMD_CLEARHT);
  // A flush after each step makes the device see the set before the clear.
  ZORB_WRITE_FLUSH(hw);
  ZORB_WRITE_REG(hw, ZORB_DVTCMD, ZORB_READ_REG(hw, ZORB_DVTCMD) & ~ZORB_DVTCMD_CLEARHT);
  ZORB_WRITE_FLUSH(hw);
  ZORB_WRITE_REG(hw, ZORB_DVTHASH, 0);
  ZORB_WRITE_FLUSH(hw);
  // The done bit is written as zero so that the poll below waits for a new completion and does not
  // accept the old one.
  ZORB_WRITE_REG(hw, ZORB_DVTCTRL, control & ~ZORB_DVTCTRL_INIT_DONE);
  ZORB_WRITE_FLUSH(hw);
  if (!InitDone(hw)) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Dalvent Signature poll time exceeded!\n",
                        "zorb_reinit_dvt_tables_hamli");
    return ZORB_ERR_FDIR_REINIT_FAILED;
  }
  // The statistics clear on read: start them from zero.
  (void)ZORB_READ_REG(hw, ZORB_DVTUSTAT);
  (void)ZORB_READ_REG(hw, ZORB_DVTFSTAT);
  (void)ZORB_READ_REG(hw, ZORB_DVTMATCH);
  (void)ZORB_READ_REG(hw, ZORB_DVTMISS);
  (void)ZORB_READ_REG(hw, ZORB_DVTLEN);
  return ZORB_SUCCESS;
}

// Software form of the hardware's signature hash. Each key bit n XORs in a copy of the flow data
// shifted by n; the bucket collects in the low half and the signature in the high half of the
// result. Both arguments are in network order, and common_word is the rest of the flow already
// folded into one word.
uint32_t zorb_dvt_compute_sig_hash_hamli(uint32_t input, uint32_t common_word) {
  ZORB_ENTER("zorb_dvt_compute_sig_hash_hamli");
  uint32_t f = Swap32(input);
  uint32_t h = Swap32(common_word);
  uint32_t l = SwapHalves(h);
  h ^= f ^ (f >> 16);
  uint32_t common = 0, bucket = 0, signature = 0;
  for (uint32_t n = 0; n < 16; ++n) {
    switch (kFeeds.bit[n]) {
      case kCommon: common ^= l >> n; break;
      case kBucket: bucket ^= l >> n; break;
      // The left shift puts bits n to n + 15 of the word into the upper half, the same bits that
      // common << 16 delivers there, so common can serve both hashes.
      case kSignature: signature ^= l << (16 - n); break;
      case kNone: break;
    }
    switch (kFeeds.bit[n + 16]) {
      case kCommon: common ^= h >> n; break;
      case kBucket: bucket ^= h >> n; break;
      case kSignature: signature ^= h << (16 - n); break;
      case kNone: break;
    }
    // The flow word enters the low word only after key bit 0 has used it. Mixing it in before the
    // loop would change the hash, as bit 0 is set in the keys.
    if (n == 0) l ^= f ^ (f << 16);
  }
  bucket = (bucket ^ common) & ZORB_DVTHASH_BUCKET_MASK;
  signature = (signature ^ (common << 16)) & ZORB_DVTHASH_SIG_MASK;
  return signature ^ bucket;
}

int32_t zorb_dvt_add_signature_filter_hamli(zorb_hw *hw, uint32_t input, uint32_t common_word, uint8_t queue) {
  ZORB_ENTER("zorb_dvt_add_signature_filter_hamli");
  uint32_t type = (input & kFlowTypeByte) >> kFlowTypeShift;
  // Types 0 and 4 are refused here although the perfect filters take them.
  if (type != 1 && type != 2 && type != 3 && type != 5 && type != 6 && type != 7) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on flow type input\n", "zorb_dvt_add_signature_filter_hamli");
    return ZORB_ERR_CONFIG;
  }
  // Only the flow type of word 0 enters the signature.
  uint32_t hash = zorb_dvt_compute_sig_hash_hamli(input & kFlowTypeByte, common_word);
  uint32_t command = ZORB_DVTCMD_ADD_FLOW | type << ZORB_DVTCMD_FLOW_TYPE_SHIFT | (uint32_t)queue << ZORB_DVTCMD_RX_QUEUE_SHIFT;
  // The hash must be in its register before the command that adds the entry is written.
  ZORB_WRITE_REG(hw, ZORB_DVTHASH, hash);
  ZORB_WRITE_REG(hw, ZORB_DVTCMD, command);
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Tx Queue=%x hash=%x\n", "zorb_dvt_add_signature_filter_hamli",
                      (unsigned)queue, (unsigned)hash);
  return ZORB_SUCCESS;
}

// Changes its input: the fields are masked in place and the bucket hash is stored in the record,
// which is the form the filter write expects.
void zorb_dvt_compute_bucket_hash_hamli(zorb_dvt_input *input, const zorb_dvt_input *mask) {
  ZORB_ENTER("zorb_dvt_compute_bucket_hash_hamli");
  // Word 10 also holds bucket_hash. A zero there in the mask clears the hash of an earlier call,
  // which would otherwise be folded into the new one.
  for (int i = 0; i < 11; ++i) input->words[i] &= mask->words[i];
  uint32_t folded = 0;
  // Word 0 stays out of the fold because it is mixed in separately as the flow word.
  for (int i = 1; i <= 10; ++i) folded ^= input->words[i];
  uint32_t f = Swap32(input->words[0]);
  uint32_t h = Swap32(folded);
  uint32_t l = SwapHalves(h);
  h ^= f ^ (f >> 16);
  uint32_t bucket = 0;
  for (uint32_t n = 0; n < 16; ++n) {
    if (ZORB_DVT_BUCKET_KEY & (1u << n)) bucket ^= l >> n;
    if (ZORB_DVT_BUCKET_KEY & (1u << (n + 16))) bucket ^= h >> n;
    // Same delayed mixing as in the signature hash: key bit 0 must see the low word without the
    // flow word.
    if (n == 0) l ^= f ^ (f << 16);
  }
  input->formatted.bucket_hash = (uint16_t)(bucket & ZORB_DVTHASH_PERFECT_BUCKET_MASK);
}

// The destination takes the upper half and the source the lower, each with its bits reversed: a
// destination mask of host-order 0x0001 alone gives 0x80000000.
uint32_t zorb_dvt_port_mask_hamli(const zorb_dvt_input *mask) {
  ZORB_ENTER("zorb_dvt_port_mask_hamli");
  uint16_t dst = ReverseBits16(Swap16(mask->formatted.dst_port));
  uint16_t src = ReverseBits16(Swap16(mask->formatted.src_port));
  return (uint32_t)dst << 16 | src;
}

// In the mask registers a set bit means ignore, the reverse of the caller's mask, where a set bit
// means compare. All checks come before the first register write, so a refused mask leaves the
// hardware as it was.
int32_t zorb_dvt_set_input_mask_hamli(zorb_hw *hw, const zorb_dvt_input *mask) {
  ZORB_ENTER("zorb_dvt_set_input_mask_hamli");
  const char *name = "zorb_dvt_set_input_mask_hamli";
  const auto &m = mask->formatted;
  if (m.bucket_hash != 0) ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  bucket hash should always be 0 in mask\n", name);
  // Starts with the pool ignored; a full pool mask takes that bit away again, while the cases
  // below add bits for fields to ignore.
  uint32_t value = ZORB_DVTM_BIT5 | ZORB_DVTM_POOL;
  switch (m.pool & kPoolBits) {
    case 0: break;
    case kPoolBits: value &= ~ZORB_DVTM_POOL; break;
    default:
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on vm pool mask\n", name);
      return ZORB_ERR_CONFIG;
  }
  switch (m.flow_type & kFlowTypeL4Bits) {
    case 0:
      // Ports cannot be compared when the flow type mask leaves the transport protocol out.
      if (!PortsZero(mask)) {
        ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on src/dst port mask\n", name);
        return ZORB_ERR_CONFIG;
      }
      value |= ZORB_DVTM_L4P;
      break;
    case kFlowTypeL4Bits: break;
    default:
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on flow type mask\n", name);
      return ZORB_ERR_CONFIG;
  }
  // The bit between priority and id, 0x1000, is dropped before the comparison. A mask of 0x0FFF
  // compares the id and ignores the priority.
  switch (Swap16(m.vlan_id) & (kVlanPriorityBits | kVlanIdBits)) {
    case 0: value |= ZORB_DVTM_VLANID | ZORB_DVTM_VLANP; break;
    case kVlanIdBits: value |= ZORB_DVTM_VLANP; break;
    case kVlanPriorityBits: value |= ZORB_DVTM_VLANID; break;
    case kVlanPriorityBits | kVlanIdBits: break;
    default:
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on VLAN mask\n", name);
      return ZORB_ERR_CONFIG;
  }
  switch (m.flex_bytes) {
    case 0: value |= ZORB_DVTM_FLEX; break;
    case kFlexBits: break;
    default:
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on flexible byte mask\n", name);
      return ZORB_ERR_CONFIG;
  }
  ZORB_WRITE_REG(hw, ZORB_DVTM, value);
  // Complemented because the caller's ones mean compare: full masks on both ports give 0. TCP and
  // UDP share the result.
  uint32_t ports = ~zorb_dvt_port_mask_hamli(mask);
  ZORB_WRITE_REG(hw, ZORB_DVTTCPM, ports);
  ZORB_WRITE_REG(hw, ZORB_DVTUDPM, ports);
  ZORB_WRITE_REG(hw, ZORB_DVTSIP4M, ~m.src_ip[0]);
  ZORB_WRITE_REG(hw, ZORB_DVTDIP4M, ~m.dst_ip[0]);
  return ZORB_SUCCESS;
}

// Expects a record that the bucket hash function has already masked and completed. The fields and
// the hash go in and are flushed first, as the command at the end acts on them.
int32_t zorb_dvt_write_perfect_filter_hamli(zorb_hw *hw, const zorb_dvt_input *input, uint16_t soft_id,
                                            uint8_t queue) {
  ZORB_ENTER("zorb_dvt_write_perfect_filter_hamli");
  const auto &in = input->formatted;
  ZORB_WRITE_REG(hw, ZORB_DVTIPSA, in.src_ip[0]);
  ZORB_WRITE_REG(hw, ZORB_DVTIPDA, in.dst_ip[0]);
  ZORB_WRITE_REG(hw, ZORB_DVTPORT, (uint32_t)Swap16(in.dst_port) << ZORB_DVTPORT_DST_SHIFT | Swap16(in.src_port));
  ZORB_WRITE_REG(hw, ZORB_DVTVLAN, (uint32_t)in.flex_bytes << ZORB_DVTVLAN_FLEX_SHIFT | Swap16(in.vlan_id));
  // The software id and bucket hash together name the entry; removal has to write the same pair.
  ZORB_WRITE_REG(hw, ZORB_DVTHASH, (uint32_t)soft_id << ZORB_DVTHASH_SOFT_ID_SHIFT | in.bucket_hash);
  ZORB_WRITE_FLUSH(hw);
  uint32_t command = ZORB_DVTCMD_ADD_FLOW | (queue == kDropQueue ? ZORB_DVTCMD_DROP : 0) |
                     (uint32_t)in.flow_type << ZORB_DVTCMD_FLOW_TYPE_SHIFT |
                     (uint32_t)queue << ZORB_DVTCMD_RX_QUEUE_SHIFT | (uint32_t)in.pool << ZORB_DVTCMD_POOL_SHIFT;
  ZORB_WRITE_REG(hw, ZORB_DVTCMD, command);
  return ZORB_SUCCESS;
}

// Checks the flow, programs the mask, hashes, then writes the entry. Both records are changed: the
// mask's flow type is overwritten and the input is masked. The mask registers exist once, so
// adding a filter with another mask also replaces the mask programmed for earlier filters.
int32_t zorb_dvt_add_perfect_filter_hamli(zorb_hw *hw, zorb_dvt_input *input, zorb_dvt_input *mask,
                                          uint16_t soft_id, uint8_t queue) {
  ZORB_ENTER("zorb_dvt_add_perfect_filter_hamli");
  const char *name = "zorb_dvt_add_perfect_filter_hamli";
  uint8_t type = input->formatted.flow_type;
  if (type > 7) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on flow type input\n", name);
    return ZORB_ERR_CONFIG;
  }
  // Types without ports must carry none; 0 and 4 match on the IP version only.
  if (type == 0 || type == 4) {
    // Type 4 leaves the two transport bits clear, so the mask set-up will also refuse a port mask;
    // the 7 used for other types sets them.
    mask->formatted.flow_type = 4;
    if (!PortsZero(input)) {
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on src/dst port\n", name);
      return ZORB_ERR_CONFIG;
    }
  } else {
    if ((type == 3 || type == 7) && !PortsZero(input)) {
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s:  Error on src/dst port\n", name);
      return ZORB_ERR_CONFIG;
    }
    mask->formatted.flow_type = 7;
  }
  int32_t status = zorb_dvt_set_input_mask_hamli(hw, mask);
  if (status != ZORB_SUCCESS) return status;
  // Hashing waits until the mask is accepted, so a refused mask leaves the input untouched.
  zorb_dvt_compute_bucket_hash_hamli(input, mask);
  return zorb_dvt_write_perfect_filter_hamli(hw, input, soft_id, queue);
}

// Needs the soft_id used for the add and the input record as the add left it, with bucket_hash
// filled in. The entry is queried first and removed only if the hardware reports it valid; an
// entry that is not there counts as success.
int32_t zorb_dvt_remove_perfect_filter_hamli(zorb_hw *hw, const zorb_dvt_input *input, uint16_t soft_id) {
  ZORB_ENTER("zorb_dvt_remove_perfect_filter_hamli");
  uint32_t hash = (uint32_t)soft_id << ZORB_DVTHASH_SOFT_ID_SHIFT | input->formatted.bucket_hash;
  ZORB_WRITE_REG(hw, ZORB_DVTHASH, hash);
  ZORB_WRITE_FLUSH(hw);
  ZORB_WRITE_REG(hw, ZORB_DVTCMD, ZORB_DVTCMD_QUERY);
  uint32_t last = 0;
  if (!CommandIdle(hw, &last)) return ZORB_ERR_FDIR_REINIT_FAILED;
  if (last & ZORB_DVTCMD_FILTER_VALID) {
    // The remove command gets its own write of the hash register, flushed ahead of it like the one
    // for the query.
    ZORB_WRITE_REG(hw, ZORB_DVTHASH, hash);
    ZORB_WRITE_FLUSH(hw);
    ZORB_WRITE_REG(hw, ZORB_DVTCMD, ZORB_DVTCMD_REMOVE);
  }
  return ZORB_SUCCESS;
}
