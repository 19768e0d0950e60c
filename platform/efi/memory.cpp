// malloc and its family over the boot services pool. Every block is linked
// into a list so that what the tool leaves allocated is given back to the
// firmware when the image ends: pool memory of an application that exits
// is not reclaimed by the shell.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

namespace {

constexpr uint64_t kLiveMagic = 0x6B6F6C4278655621ull;  // marks a live block

// The header keeps the block 16-byte aligned (pool memory is 8-byte
// aligned, so the data is as aligned as the pool gives).
struct alignas(16) BlockHeader {
  BlockHeader *previous;
  BlockHeader *next;
  size_t size;
  uint64_t magic;
};
static_assert(sizeof(BlockHeader) == 32, "block header size");

BlockHeader *Blocks;

BlockHeader *HeaderOf(void *block) { return (BlockHeader *)block - 1; }

void Unlink(BlockHeader *header) {
  if (header->previous != nullptr)
    header->previous->next = header->next;
  else
    Blocks = header->next;
  if (header->next != nullptr) header->next->previous = header->previous;
  header->magic = 0;
}

}  // namespace

extern "C" void *malloc(size_t size) {
  if (gBS == nullptr || size > (size_t)-1 - sizeof(BlockHeader)) {
    errno = ENOMEM;
    return nullptr;
  }
  void *raw = nullptr;
  if (gBS->AllocatePool(EfiLoaderData, sizeof(BlockHeader) + size, &raw) != EFI_SUCCESS || raw == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  BlockHeader *header = (BlockHeader *)raw;
  header->previous = nullptr;
  header->next = Blocks;
  header->size = size;
  header->magic = kLiveMagic;
  if (Blocks != nullptr) Blocks->previous = header;
  Blocks = header;
  return header + 1;
}

extern "C" void free(void *block) {
  if (block == nullptr) return;
  BlockHeader *header = HeaderOf(block);
  // A pointer that is not a live block of ours is left alone rather than
  // handed to the firmware, which might corrupt its pool.
  if (header->magic != kLiveMagic) return;
  Unlink(header);
  gBS->FreePool(header);
}

extern "C" void *calloc(size_t count, size_t size) {
  if (size != 0 && count > (size_t)-1 / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void *block = malloc(count * size);
  if (block != nullptr) memset(block, 0, count * size);
  return block;
}

extern "C" void *realloc(void *block, size_t size) {
  if (block == nullptr) return malloc(size);
  BlockHeader *header = HeaderOf(block);
  if (header->magic != kLiveMagic) {
    errno = EINVAL;
    return nullptr;
  }
  if (size == 0) {
    free(block);
    return nullptr;
  }
  if (size <= header->size) return block;  // shrinking in place is enough
  void *bigger = malloc(size);
  if (bigger == nullptr) return nullptr;  // the old block stays valid
  memcpy(bigger, block, header->size);
  free(block);
  return bigger;
}

namespace efirt {

void FreeAllAllocations(void) {
  while (Blocks != nullptr) {
    BlockHeader *header = Blocks;
    Unlink(header);
    gBS->FreePool(header);
  }
}

}  // namespace efirt
