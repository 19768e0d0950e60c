// Variable values from arbitrary engine replies: every row's handler and
// every extractor, in every mode, must stay within the bytes it was given.
// One row and one mode per input (the first two bytes pick them), so that
// an input costs a dozen calls, not thousands.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "tool/engine/vars/extract.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/present.h"
#include "tool/engine/vars/table.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 1024) return 0;
  // The first byte picks the display options and the row, the second the
  // mode; the rest is the reply data.
  HashedDisplay = data[0] & 1;
  const uint32_t i = (uint32_t)(data[0] >> 1) % kNvarRowCount;
  static const int32_t kModes[] = {kNvarShow, kNvarCompareBytes, kNvarCompareText, kNvarDecode};  // no output file
  const int32_t mode = kModes[data[1] % 4];
  const uint8_t *value = data + 2;
  const uint32_t length = (uint32_t)size - 2;
  // Exactly as long as the data, so that a read past it is caught.
  std::vector<uint8_t> reply(kNvarReplyDataOffset + length);
  memcpy(reply.data() + kNvarReplyDataOffset, value, length);
  std::vector<uint8_t> expected(value, value + length);
  std::vector<char> text(value, value + length);
  text.push_back('\0');

  static const NvarValueHandler kExtractors[] = {
      ExtractComposite,  ExtractCompositeActive, ExtractCompositeName, ExtractCompositeStream,
      ExtractEmptyValue, ExtractLongValue,       ExtractAddress,       ExtractHostName,
      ExtractNfcPin,     PresentGuidValue,       ExtractSecureBootPolicyWords,
  };
  void *target = mode == kNvarCompareBytes  ? (void *)expected.data()
                 : mode == kNvarCompareText ? (void *)text.data()
                                            : nullptr;
  NvarValue decoded;
  memset(&decoded, 0, sizeof decoded);
  if (mode == kNvarDecode) target = &decoded;
  NvarSupportEntry row = NvarSupportTable[i];
  // For a rule row the data size counts the bytes after the rule header.
  uint32_t dataSize = length;
  if ((row.NvarDetail & kNvarRuleRow) != 0) dataSize = length > kNvarRuleHeaderSize ? length - kNvarRuleHeaderSize : 0;
  RunNvarHandler(&row, reply.data(), dataSize, mode, target, length);
  for (NvarValueHandler handler : kExtractors) {
    row = NvarSupportTable[i];
    handler(&row, value, length, mode, target, length);
  }
  HashedDisplay = 0;
  return 0;
}
