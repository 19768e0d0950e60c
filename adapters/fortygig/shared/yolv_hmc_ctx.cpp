// Queue contexts: the host records packed bit by bit into their objects in
// the LAN space, and read back.
#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

// {host offset, host size, width, lowest bit}; fields named by their lowest
// bit have no meaning for the module and stay 0.
const yolv_ctx_field yolv_txq_ctx_fields[58] = {
    {0, 2, 13, 0},     {2, 1, 1, 30},     {8, 8, 57, 32},    {16, 1, 1, 89},    {17, 1, 1, 90},
    {18, 1, 1, 91},    {19, 1, 1, 92},    {22, 2, 8, 96},    {20, 2, 13, 128},  {24, 1, 1, 160},
    {26, 2, 13, 161},  {28, 1, 1, 174},   {29, 1, 1, 175},   {30, 1, 1, 176},   {32, 8, 64, 192},
    {40, 4, 32, 896},  {44, 2, 10, 980},  {46, 1, 1, 990},   {48, 2, 13, 13},   {50, 1, 1, 26},
    {51, 1, 1, 27},    {52, 1, 1, 28},    {53, 1, 1, 29},    {54, 1, 7, 384},   {55, 1, 2, 391},
    {56, 1, 2, 393},   {57, 1, 4, 395},   {58, 2, 16, 399},  {60, 2, 16, 415},  {62, 1, 1, 453},
    {63, 1, 1, 454},   {64, 1, 2, 456},   {65, 1, 1, 458},   {68, 4, 18, 478},  {72, 4, 14, 498},
    {76, 1, 1, 512},   {77, 1, 1, 513},   {78, 1, 1, 514},   {79, 1, 1, 515},   {80, 1, 1, 516},
    {81, 1, 1, 517},   {82, 2, 10, 518},  {84, 4, 18, 528},  {88, 1, 3, 546},   {89, 1, 3, 549},
    {90, 2, 16, 552},  {92, 2, 16, 568},  {94, 1, 8, 584},   {96, 4, 22, 592},  {100, 2, 16, 614},
    {104, 8, 64, 640}, {112, 8, 64, 704}, {120, 8, 64, 768}, {128, 2, 10, 832}, {130, 2, 10, 842},
    {132, 2, 10, 852}, {136, 8, 52, 928}, {0, 0, 0, 0},
};

const yolv_ctx_field yolv_rxq_ctx_fields[25] = {
    {0, 2, 13, 0},    {2, 1, 8, 13},    {8, 8, 57, 32},   {16, 2, 13, 89},  {18, 1, 7, 102},
    {19, 1, 5, 109},  {20, 1, 2, 114},  {21, 1, 1, 116},  {22, 1, 1, 117},  {23, 1, 1, 118},
    {24, 1, 1, 119},  {25, 1, 4, 120},  {26, 1, 2, 124},  {27, 1, 1, 127},  {28, 2, 14, 174},
    {30, 1, 1, 193},  {31, 1, 1, 194},  {32, 1, 1, 195},  {33, 1, 1, 196},  {34, 1, 3, 198},
    {36, 2, 16, 132}, {38, 2, 16, 148}, {40, 1, 4, 128},  {41, 1, 1, 201},  {0, 0, 0, 0},
};

namespace {

uint64_t HostField(const uint8_t *host, const yolv_ctx_field &f) {
  if (f.size_of != 1 && f.size_of != 2 && f.size_of != 4 && f.size_of != 8) return 0;
  uint64_t v = 0;
  for (uint32_t i = 0; i < f.size_of; ++i) v |= (uint64_t)host[f.offset + i] << (8 * i);
  return v;
}

uint64_t WidthMask(uint32_t width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

// Bytes of the object that a field table reaches.
uint32_t BytesSpanned(const yolv_ctx_field *fields) {
  uint32_t bytes = 0;
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f)
    if ((f->lsb + f->width + 7u) / 8u > bytes) bytes = (f->lsb + f->width + 7u) / 8u;
  return bytes;
}

// The queue's object, when the hardware's object size holds the whole context.
yolv_status ContextObject(yolv_hw *hw, uint32_t type, uint16_t queue, const yolv_ctx_field *fields,
                          uint8_t **object) {
  yolv_status status = yolv_hmc_get_object_va(&hw->hmc, object, type, queue);
  if (status != kYolvSuccess) return status;
  if (fields != nullptr && hw->hmc.hmc_obj[type].size < BytesSpanned(fields)) return kYolvErrBadSize;
  return kYolvSuccess;
}

}  // namespace

yolv_status yolv_pack_hmc_context(uint8_t *object, const yolv_ctx_field *fields, const uint8_t *host) {
  if (object == nullptr || fields == nullptr || host == nullptr) return kYolvErrBadPointer;
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f) {
    uint64_t value = HostField(host, *f) & WidthMask(f->width);
    // Bit by bit through the bytes the field spans, which may be nine.
    for (uint32_t bit = 0; bit < f->width; ++bit) {
      uint32_t at = f->lsb + bit;
      uint8_t mask = (uint8_t)(1u << (at % 8));
      if ((value >> bit) & 1)
        object[at / 8] |= mask;
      else
        object[at / 8] &= (uint8_t)~mask;
    }
  }
  return kYolvSuccess;
}

yolv_status yolv_unpack_hmc_context(const uint8_t *object, const yolv_ctx_field *fields, uint8_t *host) {
  if (object == nullptr || fields == nullptr || host == nullptr) return kYolvErrBadPointer;
  for (const yolv_ctx_field *f = fields; f->width != 0; ++f) {
    if (f->size_of != 1 && f->size_of != 2 && f->size_of != 4 && f->size_of != 8) continue;
    uint64_t value = 0;
    for (uint32_t bit = 0; bit < f->width; ++bit) {
      uint32_t at = f->lsb + bit;
      value |= (uint64_t)((object[at / 8] >> (at % 8)) & 1) << bit;
    }
    for (uint32_t i = 0; i < f->size_of; ++i) host[f->offset + i] = (uint8_t)(value >> (8 * i));
  }
  return kYolvSuccess;
}

yolv_status yolv_zero_hmc_object(yolv_hw *hw, uint8_t *object, uint32_t rsrc_type) {
  if (object == nullptr || rsrc_type >= kYolvHmcLanRows || hw->hmc.hmc_obj == nullptr) return kYolvErrBadPointer;
  yolv_set_memory(object, 0, (uint32_t)hw->hmc.hmc_obj[rsrc_type].size, kYolvSetDma);
  return kYolvSuccess;
}

yolv_status yolv_clear_txq_context(yolv_hw *hw, uint16_t queue) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, yolv_txq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_zero_hmc_object(hw, object, kYolvHmcLanTx);
}

yolv_status yolv_clear_rxq_context(yolv_hw *hw, uint16_t queue) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, yolv_rxq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_zero_hmc_object(hw, object, kYolvHmcLanRx);
}

yolv_status yolv_write_txq_context(yolv_hw *hw, uint16_t queue, const yolv_txq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, yolv_txq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_pack_hmc_context(object, yolv_txq_ctx_fields, s->raw);
}

yolv_status yolv_write_rxq_context(yolv_hw *hw, uint16_t queue, const yolv_rxq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, yolv_rxq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_pack_hmc_context(object, yolv_rxq_ctx_fields, s->raw);
}

yolv_status yolv_read_txq_context(yolv_hw *hw, uint16_t queue, yolv_txq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanTx, queue, yolv_txq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_unpack_hmc_context(object, yolv_txq_ctx_fields, s->raw);
}

yolv_status yolv_read_rxq_context(yolv_hw *hw, uint16_t queue, yolv_rxq_context *s) {
  uint8_t *object = nullptr;
  yolv_status status = ContextObject(hw, kYolvHmcLanRx, queue, yolv_rxq_ctx_fields, &object);
  return status != kYolvSuccess ? status : yolv_unpack_hmc_context(object, yolv_rxq_ctx_fields, s->raw);
}
