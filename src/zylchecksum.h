// The checksum word of the families' EEPROMs and NVMs: the words it covers
// and the checksum word itself add up, modulo 2^16, to a value the family
// fixes. Each caller hands in its own word read (a device access, a cached
// copy, an image in memory), so that one sum serves them all, and a read
// that fails ends the sum with its status instead of leaving a wrong word.
#pragma once

#include <stdint.h>

// Adds words first .. first + count - 1 to *sum, each got by
// read(index, &word), which returns a status whose zero value is success.
// The first failed read ends the sum and its status is returned; *sum then
// holds the words read before it.
template <typename Read>
auto ZylSumWords(Read read, uint32_t first, uint32_t count, uint16_t *sum) -> decltype(read(first, sum)) {
  using Status = decltype(read(first, sum));
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t word = 0;
    Status status = read(first + i, &word);
    if (status != Status{}) return status;
    *sum = (uint16_t)(*sum + word);
  }
  return Status{};
}

// The word that makes words first .. first + count - 1 add up to target.
// *checksum is written only when every read succeeded.
template <typename Read>
auto ZylChecksumWord(Read read, uint32_t first, uint32_t count, uint16_t target, uint16_t *checksum)
    -> decltype(read(first, checksum)) {
  using Status = decltype(read(first, checksum));
  uint16_t sum = 0;
  Status status = ZylSumWords(read, first, count, &sum);
  if (status == Status{}) *checksum = (uint16_t)(target - sum);
  return status;
}
