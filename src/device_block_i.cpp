// The generic adapter API's time-synchronisation members and the blocks
// that callers keep in the adapter record.
#include <string.h>

#include "src/device_i.h"
#include "src/devicegen_i.h"

// The slot is a template argument, so it is fixed at compile time. This wrapper and those after it
// check nothing themselves; handle and arguments go to ZylDispatch unchanged, and its status is
// returned.
ZYL_STATUS ZylGetSystemTime(ZYL_ADAPTER *handle, uint64_t *time) {
  return ZylDispatch<kZylSlotGetSystemTime>(handle, time);
}
ZYL_STATUS ZylGetTransmitTimestamp(ZYL_ADAPTER *handle, uint64_t *stamp) {
  return ZylDispatch<kZylSlotGetTransmitTimestamp>(handle, stamp);
}
ZYL_STATUS ZylGetReceiveTimestamp(ZYL_ADAPTER *handle, uint64_t *stamp) {
  return ZylDispatch<kZylSlotGetReceiveTimestamp>(handle, stamp);
}
ZYL_STATUS ZylClearTransmitTimestamp(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearTransmitTimestamp>(handle); }
ZYL_STATUS ZylClearReceiveTimestamp(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearReceiveTimestamp>(handle); }
ZYL_STATUS ZylReadTimeSyncStatusWord(ZYL_ADAPTER *handle, uint16_t *word) {
  return ZylDispatch<kZylSlotReadTimeSyncStatusWord>(handle, word);
}
ZYL_STATUS ZylSetTimeIncrement(ZYL_ADAPTER *handle, void *first, void *second) {
  return ZylDispatch<kZylSlotSetTimeIncrement>(handle, first, second);
}
ZYL_STATUS ZylPrintTimeSyncState(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotPrintTimeSyncState>(handle); }
ZYL_STATUS ZylGetTimeIncrement(ZYL_ADAPTER *handle, ZylScaledValue value) {
  return ZylDispatch<kZylSlotGetTimeIncrement>(handle, value);
}
ZYL_STATUS ZylAdjustSystemTime(ZYL_ADAPTER *handle, void *adjustment) {
  return ZylDispatch<kZylSlotAdjustSystemTime>(handle, adjustment);
}
// All five result pointers are passed on without a null check here, so what a null one does
// depends on the function behind the slot.
ZYL_STATUS ZylGetTimeSyncPinConfiguration(ZYL_ADAPTER *handle, uint32_t selector, uint32_t *a, uint32_t *b,
                                          uint32_t *c, uint32_t *d, uint32_t *e) {
  return ZylDispatch<kZylSlotGetTimeSyncPinConfiguration>(handle, selector, a, b, c, d, e);
}
ZYL_STATUS ZylSetTimeSyncPinConfiguration(ZYL_ADAPTER *handle, uint32_t first, uint32_t second) {
  return ZylDispatch<kZylSlotSetTimeSyncPinConfiguration>(handle, first, second);
}

// ------------------------------------------------------------ caller-owned values
ZYL_STATUS ZylSetAdapterUserData(ZYL_ADAPTER *handle, uint64_t value) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  handle->UserData = value;
  return 0;
}

// A handle that is not open gives 0, which looks the same as a stored 0. Callers that must tell
// them apart have to check the handle first.
uint64_t ZylGetAdapterUserData(ZYL_ADAPTER *handle) { return ZYL_OPEN(handle) ? handle->UserData : 0; }

// Returns the handle whether or not the byte was stored, so the result says nothing about success.
ZYL_ADAPTER *ZylSetAdapterOptionByte(ZYL_ADAPTER *handle, uint8_t value) {
  if (ZYL_OPEN(handle)) handle->OptionByte = value;
  return handle;
}

// ------------------------------------------------------------ stored blocks
constexpr uint32_t kParameterBlockSize = 220;
constexpr uint32_t kReceiveParameterSize = 12;

// Copies 220 bytes whatever the caller's type, so block must point to at least that much. A null
// block leaves by the same path as a handle that is not open, with ZylNotOpen supplying the
// status.
ZYL_STATUS ZylSetAdapterParameterBlock(ZYL_ADAPTER *handle, const void *block) {
  if (!ZYL_OPEN(handle) || block == nullptr) return ZylNotOpen(handle);
  memcpy(handle->ParameterBlock, block, kParameterBlockSize);
  return 0;
}

ZYL_STATUS ZylGetAdapterParameterBlock(ZYL_ADAPTER *handle, void *block) {
  if (!ZYL_OPEN(handle) || block == nullptr) return ZylNotOpen(handle);
  memcpy(block, handle->ParameterBlock, kParameterBlockSize);
  return 0;
}

ZYL_STATUS ZylSetAdapterParameterWord(ZYL_ADAPTER *handle, const uint32_t *word) {
  if (!ZYL_OPEN(handle) || word == nullptr) return ZylNotOpen(handle);
  handle->ParameterWord = *word;
  return 0;
}

ZYL_STATUS ZylGetAdapterParameterWord(ZYL_ADAPTER *handle, uint32_t *word) {
  if (!ZYL_OPEN(handle) || word == nullptr) return ZylNotOpen(handle);
  *word = handle->ParameterWord;
  return 0;
}

// Stores 12 bytes by value, so the caller may reuse its block straight away.
ZYL_STATUS ZylSetReceiveParameterBlock(ZYL_ADAPTER *handle, const void *block) {
  if (!ZYL_OPEN(handle) || block == nullptr) return ZylNotOpen(handle);
  memcpy(handle->ReceiveParameters, block, kReceiveParameterSize);
  return 0;
}

// Replaces the whole structure, including Word, Clock and the Sdp fields. Anything stored earlier
// by ZylSetTimeSyncWord, ZylSetTimeSyncClock or ZylConfigureSdpClock is overwritten, so call this
// one first.
ZYL_STATUS ZylSetTimeSyncParameters(ZYL_ADAPTER *handle, const ZylTimeSyncParameters *parameters) {
  if (!ZYL_OPEN(handle) || parameters == nullptr) return ZylNotOpen(handle);
  handle->TimeSync = *parameters;
  return 0;
}

ZYL_STATUS ZylGetTimeSyncParameters(ZYL_ADAPTER *handle, ZylTimeSyncParameters *parameters) {
  if (!ZYL_OPEN(handle) || parameters == nullptr) return ZylNotOpen(handle);
  *parameters = handle->TimeSync;
  return 0;
}

ZYL_STATUS ZylGetTimeSyncWord(ZYL_ADAPTER *handle, uint32_t *word) {
  if (!ZYL_OPEN(handle) || word == nullptr) return ZylNotOpen(handle);
  *word = handle->TimeSync.Word;
  return 0;
}

ZYL_STATUS ZylSetTimeSyncWord(ZYL_ADAPTER *handle, uint32_t word) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  handle->TimeSync.Word = word;
  return 0;
}

ZYL_STATUS ZylGetTimeSyncClock(ZYL_ADAPTER *handle, ZylScaledValue *clock) {
  if (!ZYL_OPEN(handle) || clock == nullptr) return ZylNotOpen(handle);
  *clock = handle->TimeSync.Clock;
  return 0;
}

// ZylConfigureSdpClock divides by this value and reads it when called, so a later change does not
// recompute a delay already stored.
ZYL_STATUS ZylSetTimeSyncClock(ZYL_ADAPTER *handle, ZylScaledValue clock) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  handle->TimeSync.Clock = clock;
  return 0;
}

// ------------------------------------------------------------ growable arrays
// Makes the record's array hold at least `count` entries, keeping what it
// held; false when the memory cannot be had.
static bool GrowArray(void **array, uint32_t *room, uint32_t count, uint32_t entrySize) {
  if (*array != nullptr && *room >= count) return true;
  // Nothing to hold is a success that may leave the array null. Callers therefore test the pointer
  // again before copying.
  if (count == 0) return true;
  // Multiplied in 64 bits because the allocator takes a 32-bit size: 100,000,000 entries of 56
  // bytes are 5,600,000,000 bytes and are refused, where a 32-bit product would have wrapped to a
  // small block.
  uint64_t bytes = (uint64_t)count * entrySize;
  if (bytes > 0xFFFFFFFFu) return false;
  void *grown = ZylAllocateMemory((uint32_t)bytes, __FILE__, __LINE__);
  if (grown == nullptr) return false;
  // Entries beyond the old ones read as zero until a caller fills them.
  memset(grown, 0, (size_t)bytes);
  if (*array != nullptr) {
    // The old array fits because an existing array reaches this point only when *room is below
    // count. It is freed after the copy, so pointers into it taken before the call become stale;
    // on the failure paths it stays untouched.
    memcpy(grown, *array, (size_t)*room * entrySize);
    ZylFreeMemory(*array, __FILE__, __LINE__);
  }
  *array = grown;
  *room = count;
  return true;
}

static ZYL_STATUS AllocationFailed(void) { return ZylStatusAllocationFailed(); }

// ------------------------------------------------------------ IPsec security associations
constexpr uint32_t kIpsecEntrySize = 56;

// Stores the configuration and copies the entries into an array owned by the record, so the caller
// keeps ownership of its own. The number of entries comes from ZylGetIpsecSaCount, not from the
// header; header->Entries must hold that many, 56 bytes each.
ZYL_STATUS ZylSetIpsecSaTable(ZYL_ADAPTER *handle, const ZylIpsecSaHeader *header) {
  uint32_t count = ZylGetIpsecSaCount(handle);
  if (!ZYL_OPEN(handle) || header == nullptr) return ZylNotOpen(handle);
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  if (!GrowArray(&handle->IpsecSaTable.Entries, &arrays->IpsecEntries, count, kIpsecEntrySize))
    return AllocationFailed();
  void *own = handle->IpsecSaTable.Entries;
  memcpy(handle->IpsecSaTable.Configuration, header->Configuration, sizeof(header->Configuration));
  // Without a caller array the configuration is still updated and the stored entries keep their
  // previous content.
  if (header->Entries != nullptr && own != nullptr) memcpy(own, header->Entries, (size_t)count * kIpsecEntrySize);
  handle->IpsecSaTable.Entries = own;
  return 0;
}

// The caller provides the array in header->Entries, and that pointer is left as it was. A null one
// fetches the configuration alone.
ZYL_STATUS ZylGetIpsecSaTable(ZYL_ADAPTER *handle, ZylIpsecSaHeader *header) {
  uint32_t count = ZylGetIpsecSaCount(handle);
  if (!ZYL_OPEN(handle) || header == nullptr) return ZylNotOpen(handle);
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  memcpy(header->Configuration, handle->IpsecSaTable.Configuration, sizeof(header->Configuration));
  // The count is asked for afresh and may exceed what was stored. With room for 4 entries and a
  // count of 8, four are copied; the caller is not told how many.
  if (count > arrays->IpsecEntries) count = arrays->IpsecEntries;
  if (header->Entries != nullptr && handle->IpsecSaTable.Entries != nullptr)
    memcpy(header->Entries, handle->IpsecSaTable.Entries, (size_t)count * kIpsecEntrySize);
  return 0;
}

// ------------------------------------------------------------ filter port pairs
// Ports of generated pairs: multiples of 30 plus the residues prime to 30.
static const uint16_t kResidues[8] = {1, 7, 11, 13, 17, 19, 23, 29};
constexpr uint32_t kGeneratedPairs = 10;
constexpr uint32_t kPortPairEntrySize = 20;
// 32 bytes before the generated entries plus 10 × 20 for them. Changing the entry size or the
// number of pairs means changing this as well.
constexpr uint32_t kPortPairBlockSize = 232;
constexpr uint32_t kPortPairGenerated = 32;  // offset of the generated entries
constexpr uint32_t kFlowEntrySize = 48;
// 24 + 10 × 48, the same sum for the flow block.
constexpr uint32_t kFlowBlockSize = 504;
constexpr uint32_t kFlowGenerated = 24;

// Copies bytes instead of casting, since entries are raw byte blocks with no promise of alignment.
// Values are in the machine's own byte order.
static uint32_t Get32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static uint16_t Get16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static void Put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
static void Put16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

// Lets both filter types share the build and fetch code. The first bytes of either block hold the
// pointer to its entry array, so copying a whole block also copies that pointer and has to be
// corrected afterwards.
struct FilterKind {
  uint32_t type;           // filter type that ZylGetFilterCount counts
  uint32_t entrySize;      // bytes of one entry
  uint32_t blockSize;      // bytes of the block
  uint32_t generated;      // offset of the generated entries in the block
  uint32_t candidates;     // candidates tried
  uint8_t *block;          // the record's block
  uint32_t *room;          // entries the record's array holds
};

// One matching field is enough: a candidate is dropped if just its first or just its second port
// is in use. The entry layout depends on the type, with type 1 using the 20-byte form and any
// other value the 48-byte form.
static bool Collides(const FilterKind &kind, const uint8_t *entry, uint16_t first, uint16_t second) {
  if (kind.type == 1)
    return Get32(entry + 0) == first || Get32(entry + 4) == second || Get16(entry + 8) == first ||
           Get16(entry + 10) == second;
  return Get32(entry + 4) == first || Get32(entry + 20) == second || Get16(entry + 36) == first ||
         Get16(entry + 38) == second;
}

// Sets the fields a generated pair names; the entry's other bytes keep what
// the caller's block held.
static void FillGenerated(const FilterKind &kind, uint8_t *entry, uint16_t first, uint16_t second, uint8_t queue) {
  if (kind.type == 1) {
    Put32(entry + 0, first);
    Put32(entry + 4, second);
    Put16(entry + 8, first);
    Put16(entry + 10, second);
    entry[12] = queue;
    return;
  }
  Put16(entry + 0, 1);
  // The sums give offsets 16 and 32 in the entry. Each port is written twice, here as 32 bits and
  // below as 16 bits.
  Put32(entry + 4 + 12, first);
  Put32(entry + 20 + 12, second);
  Put16(entry + 36, first);
  Put16(entry + 38, second);
  Put16(entry + 40, 0x800);
  entry[43] = queue;
}

// Copies the caller's block into the record and, when store is 1, also its entry array, then fills
// up to ten generated entries with port pairs the caller's entries do not use. Any other store
// value replaces just the block.
static ZYL_STATUS BuildPortPairs(ZYL_ADAPTER *handle, const FilterKind &kind, const void *callerBlock,
                                 uint8_t store) {
  uint32_t count = ZylGetFilterCount(handle, kind.type);
  if (!ZYL_OPEN(handle) || callerBlock == nullptr) return ZylNotOpen(handle);
  void *own = nullptr;
  memcpy(&own, kind.block, sizeof(own));
  // May free the array the block still points to. No return may come between here and the line
  // that writes own back, or the record would keep a pointer to freed memory.
  if (store == 1 && !GrowArray(&own, kind.room, count, kind.entrySize)) return AllocationFailed();
  void *callerArray = nullptr;
  memcpy(&callerArray, callerBlock, sizeof(callerArray));
  memcpy(kind.block, callerBlock, kind.blockSize);
  // The block copy has just put the caller's pointer into the record. Writing own over it keeps
  // the record on its own array, which _ZylFreeFilterTables later frees.
  memcpy(kind.block, &own, sizeof(own));
  if (store != 1) return 0;
  // By now the block has been replaced, so this failure leaves the new block with the previous
  // entries and no newly generated pairs.
  if (callerArray == nullptr) return kZylInvalidParameter;
  if (own != nullptr) memcpy(own, callerArray, (size_t)count * kind.entrySize);

  const uint8_t *entries = static_cast<const uint8_t *>(own);
  uint32_t made = 0;
  // Stops at ten pairs or when the candidates run out. Finding fewer still returns 0, and the
  // unused places keep the bytes from the caller's block.
  for (uint32_t j = 0; made < kGeneratedPairs && j < kind.candidates; ++j) {
    // j = 0 gives 31 and 37, j = 1 gives 67 and 71, and j = 7 gives 269 and 241 because the second
    // residue wraps round to 1. For type 1 the last candidate, j = 1999, gives 60029 and still
    // fits 16 bits.
    uint16_t first = (uint16_t)((j + 1) * 30 + kResidues[j % 8]);
    uint16_t second = (uint16_t)((j + 1) * 30 + kResidues[(j + 1) % 8]);
    bool taken = false;
    for (uint32_t e = 0; e < count && !taken; ++e) taken = Collides(kind, entries + e * kind.entrySize, first, second);
    if (taken) continue;
    // Follows the pairs made, not the candidates tried, so queues run 0, 1, 2, 0 without gaps when
    // candidates are skipped. Type 1 on a MacType of 64 or more uses queue 0 throughout.
    uint8_t queue = (uint8_t)(made % 3);
    if (kind.type == 1 && handle->MacType >= 64) queue = 0;
    FillGenerated(kind, kind.block + kind.generated + made * kind.entrySize, first, second, queue);
    ++made;
  }
  return 0;
}

// The reverse of the copy in BuildPortPairs: the caller's array pointer is saved, the whole block
// is copied over it, and the pointer is put back. The record's own pointer thus does not reach the
// caller.
static ZYL_STATUS GetPortPairs(ZYL_ADAPTER *handle, const FilterKind &kind, void *callerBlock) {
  uint32_t count = ZylGetFilterCount(handle, kind.type);
  if (!ZYL_OPEN(handle) || callerBlock == nullptr) return ZylNotOpen(handle);
  void *callerArray = nullptr, *own = nullptr;
  memcpy(&callerArray, callerBlock, sizeof(callerArray));
  memcpy(&own, kind.block, sizeof(own));
  memcpy(callerBlock, kind.block, kind.blockSize);
  memcpy(callerBlock, &callerArray, sizeof(callerArray));
  // Never copies more than the stored array holds, even if the filter count has grown since. The
  // caller's array must have space for the current count.
  if (count > *kind.room) count = *kind.room;
  if (callerArray != nullptr && own != nullptr) memcpy(callerArray, own, (size_t)count * kind.entrySize);
  return 0;
}

// Bundles pointers into the record and its arrays, so it needs an open handle. The public
// functions check that before calling it, and the result must not outlive the adapter.
static FilterKind PortPairKind(ZYL_ADAPTER *handle) {
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  return FilterKind{1, kPortPairEntrySize, kPortPairBlockSize, kPortPairGenerated, 2000,
                    reinterpret_cast<uint8_t *>(&handle->PortPairBlock), &arrays->PortPairEntries};
}

static FilterKind FlowKind(ZYL_ADAPTER *handle) {
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  return FilterKind{2, kFlowEntrySize, kFlowBlockSize, kFlowGenerated, 8000,
                    reinterpret_cast<uint8_t *>(&handle->FlowPortPairBlock), &arrays->FlowPortPairEntries};
}

// Pointers and room counts are cleared together. A second call then frees nothing, and a later
// build allocates anew. There is no check for an open handle, so the record itself must still be
// valid.
void _ZylFreeFilterTables(ZYL_ADAPTER *handle) {
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  if (handle->PortPairBlock.Entries != nullptr) ZylFreeMemory(handle->PortPairBlock.Entries, __FILE__, __LINE__);
  if (handle->FlowPortPairBlock.Entries != nullptr) ZylFreeMemory(handle->FlowPortPairBlock.Entries, __FILE__, __LINE__);
  handle->PortPairBlock.Entries = nullptr;
  handle->FlowPortPairBlock.Entries = nullptr;
  if (arrays != nullptr) arrays->PortPairEntries = arrays->FlowPortPairEntries = 0;
}

// True means a table was present and has been freed; false means there was none.
bool _ZylFreeIpsecSaTable(ZYL_ADAPTER *handle) {
  if (handle->IpsecSaTable.Entries == nullptr) return false;
  ZylFreeMemory(handle->IpsecSaTable.Entries, __FILE__, __LINE__);
  handle->IpsecSaTable.Entries = nullptr;
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(handle);
  if (arrays != nullptr) arrays->IpsecEntries = 0;
  return true;
}

// Checked here as well as in BuildPortPairs because PortPairKind reads the record before
// BuildPortPairs is entered.
ZYL_STATUS ZylBuildFilterPortPairs(ZYL_ADAPTER *handle, const void *block, uint8_t store) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return BuildPortPairs(handle, PortPairKind(handle), block, store);
}

ZYL_STATUS ZylGetFilterPortPairs(ZYL_ADAPTER *handle, void *block) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return GetPortPairs(handle, PortPairKind(handle), block);
}

ZYL_STATUS ZylBuildFlowFilterPortPairs(ZYL_ADAPTER *handle, const void *block, uint8_t store) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return BuildPortPairs(handle, FlowKind(handle), block, store);
}

ZYL_STATUS ZylGetFlowFilterPortPairs(ZYL_ADAPTER *handle, void *block) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return GetPortPairs(handle, FlowKind(handle), block);
}

// ------------------------------------------------------------ scaled arithmetic
constexpr uint64_t kScaleStep = 1000;

// value × 1000^steps, false when it does not fit in 64 bits.
static bool ScaleUp(uint64_t *value, uint32_t steps) {
  for (uint32_t i = 0; i < steps; ++i) {
    // Tests before multiplying, as the product would otherwise wrap unnoticed. Starting from 1,
    // six steps give 10^18 and the seventh is refused. On failure *value holds a partial product,
    // so callers work on a local copy.
    if (*value > UINT64_MAX / kScaleStep) return false;
    *value *= kScaleStep;
  }
  return true;
}

// Widened to 64 bits so that distant exponents cannot overflow. The first argument must not be
// below the second; the largest gap, 4294967295, still fits the result.
static uint32_t ExponentGap(int32_t a, int32_t b) { return (uint32_t)((int64_t)a - (int64_t)b); }

ZYL_STATUS ZylScaledReciprocal(const ZylScaledValue *input, ZylScaledValue *output) {
  if (input == nullptr || output == nullptr) return kZylInvalidParameter;
  // The output value is set to 0 although the call fails, and its exponent is left alone.
  // ZylConfigureSdpClock relies on this to treat a zero frequency as a zero period.
  if (input->Value == 0) {
    output->Value = 0;
    return kZylInvalidParameter;
  }
  // Held in 64 bits so that adding 1 to the largest exponent does not overflow; the range is
  // checked before it is stored.
  int64_t exponent = (int64_t)input->Exponent + 1;
  uint64_t a = kScaleStep;
  // Gains digits by trading exponent for a larger numerator until the division is exact or the
  // exponent reaches 0. {8, exponent 0} gives 1000 / 8 = {125, 1}. {3, 1} goes to 10^9 and gives
  // {333333333, 0}, with the remainder dropped.
  while (exponent > 0 && a % input->Value != 0) {
    if (!ScaleUp(&a, 1)) return kZylInvalidParameter;
    --exponent;
  }
  // An exponent past the field's range would wrap to a tiny scale.
  if (exponent > INT32_MAX) return kZylInvalidParameter;
  output->Value = a / input->Value;
  output->Exponent = (int32_t)exponent;
  return 0;
}

ZYL_STATUS ZylAlignScaledValues(ZylScaledValue *x, ZylScaledValue *y) {
  if (x == nullptr || y == nullptr) return kZylInvalidParameter;
  // The value with the larger exponent is rewritten in the smaller scale: {2, 1} and {5, 0} become
  // {2000, 0} and {5, 0}. With equal exponents the gap is 0 and nothing changes. If the product
  // does not fit, both inputs stay as they were.
  ZylScaledValue *larger = x->Exponent > y->Exponent ? x : y;
  ZylScaledValue *smaller = larger == x ? y : x;
  uint64_t value = larger->Value;
  if (!ScaleUp(&value, ExponentGap(larger->Exponent, smaller->Exponent))) return kZylInvalidParameter;
  larger->Value = value;
  larger->Exponent = smaller->Exponent;
  return 0;
}

// The quotient in the divisor's scale; false on a zero divisor or overflow.
static bool ScaledDivide(const ZylScaledValue &divisor, const ZylScaledValue &dividend, uint64_t *quotient) {
  if (divisor.Value == 0) return false;
  uint64_t a = dividend.Value;
  if (divisor.Exponent < dividend.Exponent) {
    if (!ScaleUp(&a, ExponentGap(dividend.Exponent, divisor.Exponent))) return false;
  } else {
    // Each step drops the remainder: dividend {5000, 0} by divisor {2, 1} becomes 5, then 5 / 2 =
    // 2. Stopping once the value is 0 keeps a wide exponent gap from causing billions of idle
    // rounds.
    for (uint32_t i = ExponentGap(divisor.Exponent, dividend.Exponent); i > 0 && a != 0; --i) a /= kScaleStep;
  }
  *quotient = a / divisor.Value;
  return true;
}

// Takes the divisor first. The result 0 stands for a null pointer, a zero divisor, an overflow or
// a true quotient of 0, so it cannot be used to detect errors.
uint64_t ZylScaledDivide(const ZylScaledValue *divisor, const ZylScaledValue *dividend) {
  uint64_t quotient = 0;
  if (divisor == nullptr || dividend == nullptr || !ScaledDivide(*divisor, *dividend, &quotient)) return 0;
  return quotient;
}

// Turns a frequency into half its period, counted in units of the stored clock. With frequency {8,
// 0} and clock {5, 0} the period {125, 1} is aligned to {125000, 0}, divided by 5 to give 25000,
// and halved to a delay of 12500.
ZYL_STATUS ZylConfigureSdpClock(ZYL_ADAPTER *handle, ZylScaledValue frequency, uint8_t flag) {
  uint64_t delay = 0;
  ZYL_STATUS status = kZylInvalidParameter;
  if (ZYL_OPEN(handle)) {
    // Works on a copy of the clock, since aligning may rewrite either value and the stored setting
    // must not change.
    ZylScaledValue period = {}, clock = handle->TimeSync.Clock;
    // A zero frequency is a zero period and a zero clock a zero delay; only
    // a value that does not fit 64 bits leaves nothing to store.
    bool computed = (ZylScaledReciprocal(&frequency, &period) == 0 || frequency.Value == 0) &&
                    ZylAlignScaledValues(&period, &clock) == 0 &&
                    (clock.Value == 0 || ScaledDivide(clock, period, &delay));
    delay = computed ? delay >> 1 : 0;
    // A period shorter than one clock unit cannot be expressed. Delay and flag are cleared, but
    // SdpPeriod keeps its former value, so it means nothing while the status is a failure.
    if (!computed || period.Value < clock.Value) {
      handle->TimeSync.SdpDelay = 0;
      handle->TimeSync.SdpFlag = 0;
    } else {
      // Stored after alignment, so its exponent may differ from what ZylScaledReciprocal returned.
      handle->TimeSync.SdpPeriod = period;
      handle->TimeSync.SdpFlag = flag;
      handle->TimeSync.SdpDelay = delay;
      status = 0;
    }
  }
  ZylMaskedDebugPrint(kZylTraceTimeSync, "Sdp Delay = %d\n", (int)delay);
  return status;
}

// ------------------------------------------------------------ custom status texts
constexpr uint32_t kCustomTexts = 128;
constexpr uint32_t kCustomTextLength = 128;
struct ZylCustomStatusText {
  uint32_t Used;
  uint32_t Code;
  char Text[kCustomTextLength];
};
// Static storage starts out zeroed, so every entry begins unused. Entries are filled from the
// front and neither function below clears one, which is what allows the lookup to stop early.
static ZylCustomStatusText ZylCustomStatusTextTable[kCustomTexts];

// Returns the code in every case, so callers can register a text and return its code in one
// expression. The first text given for a code stays; with all 128 entries in use a new text is
// dropped without notice.
uint32_t ZylRegisterCustomStatusText(uint32_t code, const char *text) {
  ZylCustomStatusText *free = nullptr;
  for (ZylCustomStatusText &entry : ZylCustomStatusTextTable) {
    if (entry.Used == 1 && entry.Code == code) return code;
    if (entry.Used == 0 && free == nullptr) free = &entry;
  }
  if (free == nullptr) return code;
  free->Used = 1;
  free->Code = code;
  // Cuts the text at 127 characters to leave room for the terminator. A null text is stored as an
  // empty one.
  size_t length = text != nullptr ? strnlen(text, kCustomTextLength - 1) : 0;
  if (length != 0) memcpy(free->Text, text, length);
  free->Text[length] = '\0';
  return code;
}

const char *ZylGetCustomStatusText(uint32_t code) {
  for (const ZylCustomStatusText &entry : ZylCustomStatusTextTable) {
    // The first unused entry ends the search, because nothing is stored after a gap.
    if (entry.Used != 1) return nullptr;
    if (entry.Code == code) return entry.Text;
  }
  return nullptr;
}

// ------------------------------------------------------------ link modes
constexpr uint32_t kLinkModeRoom = 128;

uint32_t ZylGetLinkMode(ZYL_ADAPTER *handle) {
  // Registered before the handle check so that code 0 has a text even when the adapter is not
  // open. Later calls find the entry and change nothing.
  uint32_t unknown = ZylRegisterCustomStatusText(0, "Unknown");
  if (!ZYL_OPEN(handle)) return unknown;
  uint32_t mode = ZylCallSlot<kZylSlotGetLinkMode>(handle);
  // A mode reported by the adapter wins. The media type is consulted just for an answer of 0, and
  // the codes returned then are those registered here: media type 3, for instance, gives code 4.
  if (mode != 0) return mode;
  switch (ZylGetMediaType(handle)) {
    case 0:
      return ZylRegisterCustomStatusText(2, "Copper");
    case 1:
      return ZylRegisterCustomStatusText(1, "Fiber");
    case 3:
      return ZylRegisterCustomStatusText(4, "SerDes");
    default:
      return unknown;
  }
}

// On entry *count is the capacity of list and on return the number of modes. The two must match
// exactly: with 3 modes, a capacity of 8 is refused like one of 2, but *count then holds 3 for the
// next try.
ZYL_STATUS ZylGetSupportedLinkModes(ZYL_ADAPTER *handle, uint32_t *list, uint32_t *count) {
  if (count == nullptr) return ZylStatusNotEnoughSpace();
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  uint32_t capacity = *count;
  uint32_t local[kLinkModeRoom] = {};
  *count = 0;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetSupportedLinkModes>(handle, local, count);
  // A null list ends in the not-enough-space status whatever the count, so a call made to learn
  // the size should look at *count and not at the status.
  if (list != nullptr && *count == capacity && *count <= kLinkModeRoom) {
    memcpy(list, local, (size_t)*count * sizeof(uint32_t));
    return status;
  }
  return ZylStatusNotEnoughSpace();
}

ZYL_STATUS ZylSetLinkMode(ZYL_ADAPTER *handle, uint32_t mode) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Asking for the mode already in use succeeds without touching the adapter or consulting its
  // list.
  if (mode == ZylGetLinkMode(handle)) return 0;
  uint32_t count = 0;
  // Called for the count alone; its status is ignored because a null list reports not enough
  // space.
  ZylGetSupportedLinkModes(handle, nullptr, &count);
  ZYL_STATUS unsupported = ZylStatus(kZylWordNotSupported);
  uint32_t *modes = static_cast<uint32_t *>(ZylAllocateMemory(count * sizeof(uint32_t), __FILE__, __LINE__));
  if (modes == nullptr) return ZylStatusAllocationFailed();
  // A separate copy, as the call overwrites it. If the number of modes changed between the two
  // calls, the exact-match rule makes the second one fail and no mode is set.
  uint32_t got = count;
  ZYL_STATUS status = ZylGetSupportedLinkModes(handle, modes, &got);
  // A mode the adapter does not list is a failure, not a success.
  if (status == 0) {
    // Stays the result unless the loop finds the requested mode, in which case the adapter's own
    // status takes its place.
    status = unsupported;
    for (uint32_t i = 0; i < got; ++i) {
      if (modes[i] != mode) continue;
      status = ZylCallSlot<kZylSlotSetLinkMode>(handle, mode);
      break;
    }
  }
  // Reached on success and failure alike once the list is allocated, so returns added above this
  // point would leak it.
  ZylFreeMemory(modes, __FILE__, __LINE__);
  return status;
}
