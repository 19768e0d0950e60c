// Queue contexts: the host records packed bit by bit into their objects in
// the LAN space, and read back.
#include <stddef.h>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

// {host offset, host size, width, lowest bit}, one row a field of the
// host record, in the order the hardware lists them.
#define YOLV_TX_FIELD(name, width, lsb) \
  {offsetof(yolv_txq_context, name), sizeof(yolv_txq_context::name), width, lsb}
// Offset and size are taken from the record's member, so the tables follow if a member moves or
// changes type; only width and lowest bit are typed in by hand.
#define YOLV_RX_FIELD(name, width, lsb) \
  {offsetof(yolv_rxq_context, name), sizeof(yolv_rxq_context::name), width, lsb}

// The rows need not be in bit order, as each carries its own position, and the row of width 0 ends
// the table. ring_base takes 57 bits because it counts 128-byte units: the 7 low bits of a 64-bit
// address are dropped. The array size is repeated in the header and must change with the rows.
const yolv_ctx_field yolv_txq_ctx_fields[58] = {
    YOLV_TX_FIELD(tx_0, 13, 0),
    YOLV_TX_FIELD(tx_30, 1, 30),
    YOLV_TX_FIELD(ring_base, 57, 32),
    YOLV_TX_FIELD(tx_89, 1, 89),
    YOLV_TX_FIELD(tx_90, 1, 90),
    YOLV_TX_FIELD(tx_91, 1, 91),
    YOLV_TX_FIELD(tx_92, 1, 92),
    YOLV_TX_FIELD(tx_96, 8, 96),
    YOLV_TX_FIELD(tx_128, 13, 128),
    YOLV_TX_FIELD(head_wb_enable, 1, 160),
    YOLV_TX_FIELD(queue_length, 13, 161),
    YOLV_TX_FIELD(tx_174, 1, 174),
    YOLV_TX_FIELD(tx_175, 1, 175),
    YOLV_TX_FIELD(tx_176, 1, 176),
    YOLV_TX_FIELD(head_wb_address, 64, 192),
    YOLV_TX_FIELD(tx_896, 32, 896),
    YOLV_TX_FIELD(tx_980, 10, 980),
    YOLV_TX_FIELD(tx_990, 1, 990),
    YOLV_TX_FIELD(tx_13, 13, 13),
    YOLV_TX_FIELD(tx_26, 1, 26),
    YOLV_TX_FIELD(tx_27, 1, 27),
    YOLV_TX_FIELD(tx_28, 1, 28),
    YOLV_TX_FIELD(tx_29, 1, 29),
    YOLV_TX_FIELD(tx_384, 7, 384),
    YOLV_TX_FIELD(tx_391, 2, 391),
    YOLV_TX_FIELD(tx_393, 2, 393),
    YOLV_TX_FIELD(tx_395, 4, 395),
    YOLV_TX_FIELD(tx_399, 16, 399),
    YOLV_TX_FIELD(tx_415, 16, 415),
    YOLV_TX_FIELD(tx_453, 1, 453),
    YOLV_TX_FIELD(tx_454, 1, 454),
    YOLV_TX_FIELD(tx_456, 2, 456),
    YOLV_TX_FIELD(tx_458, 1, 458),
    YOLV_TX_FIELD(tx_478, 18, 478),
    YOLV_TX_FIELD(tx_498, 14, 498),
    YOLV_TX_FIELD(tx_512, 1, 512),
    YOLV_TX_FIELD(tx_513, 1, 513),
    YOLV_TX_FIELD(tx_514, 1, 514),
    YOLV_TX_FIELD(tx_515, 1, 515),
    YOLV_TX_FIELD(tx_516, 1, 516),
    YOLV_TX_FIELD(tx_517, 1, 517),
    YOLV_TX_FIELD(tx_518, 10, 518),
    YOLV_TX_FIELD(tx_528, 18, 528),
    YOLV_TX_FIELD(tx_546, 3, 546),
    YOLV_TX_FIELD(tx_549, 3, 549),
    YOLV_TX_FIELD(tx_552, 16, 552),
    YOLV_TX_FIELD(tx_568, 16, 568),
    YOLV_TX_FIELD(tx_584, 8, 584),
    YOLV_TX_FIELD(tx_592, 22, 592),
    YOLV_TX_FIELD(tx_614, 16, 614),
    YOLV_TX_FIELD(tx_640, 64, 640),
    YOLV_TX_FIELD(tx_704, 64, 704),
    YOLV_TX_FIELD(tx_768, 64, 768),
    YOLV_TX_FIELD(tx_832, 10, 832),
    YOLV_TX_FIELD(tx_842, 10, 842),
    YOLV_TX_FIELD(tx_852, 10, 852),
    YOLV_TX_FIELD(tx_928, 52, 928),
    {0, 0, 0, 0},
};

// Built like the transmit table. ring_base fills bits 32 to 88 and queue_length follows directly
// at 89, in the middle of a byte, which is why the fields are handled bit by bit rather than as
// whole words.
const yolv_ctx_field yolv_rxq_ctx_fields[25] = {
    YOLV_RX_FIELD(rx_0, 13, 0),
    YOLV_RX_FIELD(rx_13, 8, 13),
    YOLV_RX_FIELD(ring_base, 57, 32),
    YOLV_RX_FIELD(queue_length, 13, 89),
    YOLV_RX_FIELD(buffer_size, 7, 102),
    YOLV_RX_FIELD(rx_109, 5, 109),
    YOLV_RX_FIELD(rx_114, 2, 114),
    YOLV_RX_FIELD(long_descriptors, 1, 116),
    YOLV_RX_FIELD(rx_117, 1, 117),
    YOLV_RX_FIELD(rx_118, 1, 118),
    YOLV_RX_FIELD(rx_119, 1, 119),
    YOLV_RX_FIELD(rx_120, 4, 120),
    YOLV_RX_FIELD(rx_124, 2, 124),
    YOLV_RX_FIELD(rx_127, 1, 127),
    YOLV_RX_FIELD(rx_174, 14, 174),
    YOLV_RX_FIELD(rx_193, 1, 193),
    YOLV_RX_FIELD(rx_194, 1, 194),
    YOLV_RX_FIELD(rx_195, 1, 195),
    YOLV_RX_FIELD(rx_196, 1, 196),
    YOLV_RX_FIELD(rx_198, 3, 198),
    YOLV_RX_FIELD(rx_132, 16, 132),
    YOLV_RX_FIELD(rx_148, 16, 148),
    YOLV_RX_FIELD(rx_128, 4, 128),
    YOLV_RX_FIELD(rx_201, 1, 201),
    {0, 0, 0, 0},
};

#undef YOLV_TX_FIELD
#undef YOLV_RX_FIELD

namespace {

// Puts the member together from its lowest byte up, so bytes 0x34 0x12 give 0x1234. An unsupported
// size yields 0, which keeps the copy within the eight bytes of the result.
uint64_t HostField(const uint8_t *host, const yolv_ctx_field &f) {
  if (f.size_of != 1 && f.size_of != 2 && f.size_of != 4 && f.size_of != 8) return 0;
  uint64_t v = 0;
  for (uint32_t i = 0; i < f.size_of; ++i) v |= (uint64_t)host[f.offset + i] << (8 * i);
  return v;
}

// Shifting a 64-bit value by 64 is undefined in C++, so full-width fields such as head_wb_address
// get their mask separately. A width of 13 gives 0x1FFF.
uint64_t WidthMask(uint32_t width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

// Bytes of the object that a field table reaches.
uint32_t BytesSpanned(const yolv_ctx_field *fields) {
  uint32_t bytes = 0;
  // The end of each field is rounded up to a whole byte and the largest is kept, since the last
  // row need not reach furthest. For transmit, tx_990 decides: (990 + 1 + 7) / 8 is 124 bytes. For
  // receive, rx_201 gives 26.
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f)
    if ((f->lsb + f->width + 7u) / 8u > bytes) bytes = (f->lsb + f->width + 7u) / 8u;
  return bytes;
}

// The queue's object, when the hardware's object size holds the whole context.
yolv_status ContextObject(yolv_hw *hw, uint32_t type, uint16_t queue, const yolv_ctx_field *fields,
                          uint8_t **object) {
  // The lookup fills in the object pointer. The size test then makes sure that packing or
  // unpacking cannot run past the object into whatever follows it; callers that pass no field
  // table skip that test.
  yolv_status status = yolv_hmc_get_object_va(&hw->hmc, object, type, queue);
  if (status != kYolvSuccess) return status;
  if (fields != nullptr && hw->hmc.hmc_obj[type].size < BytesSpanned(fields)) return kYolvErrBadSize;
  return kYolvSuccess;
}

}  // namespace

// Object bits that no row covers keep their old value. A caller that needs them to be 0 has to
// clear the object first. The object must be at least as long as the table reaches, as there is no
// length to check here.
yolv_status yolv_pack_hmc_context(uint8_t *object, const yolv_ctx_field *fields, const uint8_t *host) {
  if (object == nullptr || fields == nullptr || host == nullptr) return kYolvErrBadPointer;
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f) {
    // Bits above the field's width are dropped without an error: a queue_length of 0x2005 is
    // stored in 13 bits as 5.
    uint64_t value = HostField(host, *f) & WidthMask(f->width);
    // Bit by bit through the bytes the field spans, which may be nine.
    for (uint32_t bit = 0; bit < f->width; ++bit) {
      // For queue_length of the receive context, bit 0 lands at 89, which is bit 1 of byte 11.
      uint32_t at = f->lsb + bit;
      uint8_t mask = (uint8_t)(1u << (at % 8));
      // Zeros are written as well as ones, so an earlier value of the field does not show through,
      // while neighbours sharing the byte are kept.
      if ((value >> bit) & 1)
        object[at / 8] |= mask;
      else
        object[at / 8] &= (uint8_t)~mask;
    }
  }
  return kYolvSuccess;
}

// The reverse of packing, driven by the same table. Padding bytes of the host record are not
// written, so they keep what the caller had there.
yolv_status yolv_unpack_hmc_context(const uint8_t *object, const yolv_ctx_field *fields, uint8_t *host) {
  if (object == nullptr || fields == nullptr || host == nullptr) return kYolvErrBadPointer;
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f) {
    // An unsupported size is skipped here, leaving the member untouched, whereas packing writes
    // such a field as 0.
    if (f->size_of != 1 && f->size_of != 2 && f->size_of != 4 && f->size_of != 8) continue;
    uint64_t value = 0;
    for (uint32_t bit = 0; bit < f->width; ++bit) {
      uint32_t at = f->lsb + bit;
      value |= (uint64_t)((object[at / 8] >> (at % 8)) & 1) << bit;
    }
    // The whole member is written, so host bits above the field's width come back as 0.
    for (uint32_t i = 0; i < f->size_of; ++i) host[f->offset + i] = (uint8_t)(value >> (8 * i));
  }
  return kYolvSuccess;
}

// Clears the full object size held in hmc_obj, which may be more than the field table reaches. The
// type is checked first because it indexes that array.
yolv_status yolv_zero_hmc_object(yolv_hw *hw, uint8_t *object, uint32_t rsrc_type) {
  if (object == nullptr || rsrc_type >= kYolvHmcLanRows || hw->hmc.hmc_obj == nullptr) return kYolvErrBadPointer;
  yolv_set_memory(object, 0, (uint32_t)hw->hmc.hmc_obj[rsrc_type].size, kYolvSetDma);
  return kYolvSuccess;
}

// Zeroes the whole object, including the bits that no field row names and that writing a context
// leaves alone.
yolv_status yolv_clear_txq_context(yolv_hw *hw, uint16_t queue) {
  uint8_t *object = nullptr;
  // A clear writes only the object's own bytes, whatever its size.
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, nullptr, &object);
  return status != kYolvSuccess ? status : yolv_zero_hmc_object(hw, object, kYolvHmcLanTx);
}

yolv_status yolv_clear_rxq_context(yolv_hw *hw, uint16_t queue) {
  uint8_t *object = nullptr;
  // A clear writes only the object's own bytes, whatever its size.
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, nullptr, &object);
  return status != kYolvSuccess ? status : yolv_zero_hmc_object(hw, object, kYolvHmcLanRx);
}

// Looks up the queue's object, checks that it can hold the context and packs the record into it.
// The object is not cleared beforehand, so bits between the fields stay as they were.
yolv_status yolv_write_txq_context(yolv_hw *hw, uint16_t queue, const yolv_txq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, yolv_txq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_pack_hmc_context(object, yolv_txq_ctx_fields, (const uint8_t *)s);
}

// The same path with the receive table. The lookup and the packing must be given the same table,
// or the size check would not cover what is written.
yolv_status yolv_write_rxq_context(yolv_hw *hw, uint16_t queue, const yolv_rxq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, yolv_rxq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_pack_hmc_context(object, yolv_rxq_ctx_fields, (const uint8_t *)s);
}

// A failed lookup or size check returns before the record is touched, so s then still holds the
// caller's values.
yolv_status yolv_read_txq_context(yolv_hw *hw, uint16_t queue, yolv_txq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, yolv_txq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_unpack_hmc_context(object, yolv_txq_ctx_fields, (uint8_t *)s);
}

// Members come back in the units they were packed in, so ring_base and buffer_size are still
// counts of 128 bytes.
yolv_status yolv_read_rxq_context(yolv_hw *hw, uint16_t queue, yolv_rxq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, yolv_rxq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_unpack_hmc_context(object, yolv_rxq_ctx_fields, (uint8_t *)s);
}
