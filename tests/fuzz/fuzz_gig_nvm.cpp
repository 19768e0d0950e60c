// The gigabit NVM contents over arbitrary words, as the device's NVM and
// as a caller's image: part-number pointers and lengths, version pointers,
// protected-block pointers and sizes all come from the data, and every
// reader must stay inside the words it was given.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"

namespace {

std::vector<uint16_t> gNvm;

int32_t NvmRead(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  if (words == 0 || offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset) return QUON_ERR_NVM;
  if ((size_t)offset + words > gNvm.size()) abort();  // the bounds above cover the device
  memcpy(data, &gNvm[offset], 2u * words);
  return QUON_SUCCESS;
}

int32_t NvmWrite(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  if (words == 0 || offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset) return QUON_ERR_NVM;
  memcpy(&gNvm[offset], data, 2u * words);
  return QUON_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  uint8_t macType = data[0] % quon_num_macs;
  uint8_t textSize = data[1];
  uint16_t selector = data[2];
  data += 4;
  size -= 4;
  size_t words = size / 2;
  if (words > 0x8000) words = 0x8000;
  gNvm.assign(words, 0);
  if (words != 0) memcpy(gNvm.data(), data, 2 * words);

  static quon_hw hw;
  memset(&hw, 0, sizeof(hw));
  hw.mac.type = (quon_mac_type)macType;
  hw.nvm.word_size = (uint16_t)words;
  hw.nvm.ops.read = NvmRead;
  hw.nvm.ops.write = NvmWrite;
  hw.nvm.ops.get_protected_block_size = quon_get_protected_block_size_generic;

  std::vector<uint8_t> text(textSize);
  quon_read_pba_string_generic(&hw, text.empty() ? nullptr : text.data(), textSize);
  uint32_t value = 0;
  quon_read_pba_length_generic(&hw, &value);
  quon_read_pba_num_generic(&hw, &value);
  quon_validate_nvm_checksum_generic(&hw);
  quon_fw_version version;
  quon_get_fw_version(&hw, &version);

  // The same words as a caller's image (a copy, so writes stay in it).
  std::vector<uint16_t> image(gNvm);
  uint16_t blockSize = 0;
  quon_get_pba_block_size(&hw, image.data(), (uint32_t)image.size(), &blockSize);
  std::vector<uint16_t> block(textSize);
  quon_pba_block pba = {{0, 0}, block.empty() ? nullptr : block.data()};
  quon_read_pba_raw(&hw, image.data(), (uint32_t)image.size(), (uint32_t)block.size(), &pba);
  quon_read_pba_raw(&hw, nullptr, 0, (uint32_t)block.size(), &pba);
  if (!block.empty()) block[0] = (uint16_t)(block[0] % (block.size() + 1));  // the caller's own block
  quon_write_pba_raw(&hw, image.data(), (uint32_t)image.size(), &pba);

  // Protected blocks whose addresses, pointers and sizes come from the data.
  quon_nvm_block table[4] = {};
  std::vector<uint16_t> saved[4];
  for (int i = 0; i < 4; ++i) {
    uint16_t w = words > (size_t)i ? gNvm[i] : 0;
    table[i].word_address = w;
    table[i].selector_mask = (i & 1) ? QUON_NVM_BLOCK_SIZE_FROM_IMAGE : (uint32_t)(1u << i);
    table[i].pointer = (w & 1) != 0;
    table[i].offset = w >> 12;
    table[i].keep_mask = (uint16_t)(w * 7);
  }
  quon_nvm_block blocks[4] = {};
  uint16_t count = 4;
  quon_get_protected_blocks_from_table(&hw, table, 4, blocks, &count, selector, image.data(), (uint32_t)image.size());
  if (count > 4) abort();
  for (uint16_t i = 0; i < count; ++i) {
    if (blocks[i].length > 0x10000) blocks[i].length = 0x10000;
    saved[i].assign(blocks[i].length + 1, 0);
    blocks[i].data = saved[i].data();
  }
  quon_read_protected_blocks_generic(&hw, blocks, count, image.data(), (uint32_t)image.size());
  quon_write_protected_blocks_generic(&hw, blocks, count, image.data(), (uint32_t)image.size());
  quon_read_protected_blocks_generic(&hw, blocks, count, nullptr, 0);
  quon_write_protected_blocks_generic(&hw, blocks, count, nullptr, 0);
  return 0;
}
