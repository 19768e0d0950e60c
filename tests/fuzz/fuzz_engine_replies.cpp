// Every decoder of an engine reply, on a reply of exactly the input's size
// (so a read past what arrived shows under the address sanitizer).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "tool/engine/commands.h"
#include "tool/engine/decoders.h"
#include "tool/engine/hdcp.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/tokens.h"

namespace {

// Traps rather than asserts, so a broken rule still stops the run when NDEBUG is defined.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An empty input gives length 0 and possibly a null pointer, so the decoders must test the
  // length before they read.
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t *reply = copy.data();
  const uint32_t length = (uint32_t)size;

  ClientProperties properties;
  // The properties are looked at only after the parser accepts the reply; a rejected one may leave
  // them unset.
  if (ParsePropertiesReply(reply, length, &properties))
    Check(properties.maxMessageLength >= kEngineHeaderLength);
  IsFlowControlMessage(reply, length);

  BootMediaInfo info;
  DecodeBootMediaReply(reply, length, &info);
  uint8_t result = 0, flags = 0;
  DecodeFruloReply(reply, length, &result, &flags);
  DecodeResultReply(reply, length, &result);

  PartIdReply pid;
  DecodePartIdReply(reply, length, &pid);
  CheckWriteTokenReply(reply, length);
  CheckDeleteTokenReply(reply, length);

  int32_t status = CheckHdcpStatusMessage(reply, length);
  Check(status == 0 || status == kVoskHdcpNotProvisioned || status == kVoskHdcpUnexpected);
  // DecodeHdcpHeader takes no length, so the caller has to make sure a whole header arrived.
  if (length >= kHdcpHeaderLength) {
    HdcpRxHeader header = DecodeHdcpHeader(reply);
    CheckHdcpProvisionReply(&header);
  }

  uint8_t data8[8];
  DecodeCapabilityRuleData(reply, length, data8, sizeof data8);
  uint32_t first = 0, second = 0;
  bool found = false;
  FindWcodPartition(reply, length, &first, &second, &found);

  // Status words as they come from the engine's registers.
  if (length >= 16) {
    char text[kFwStatusTextSize];
    uint32_t n = FwStatusToText(GetLe32(reply), GetLe32(reply + 4), GetLe32(reply + 8), GetLe32(reply + 12), text,
                                sizeof text);
    // The bound is tested first, which keeps text[n] inside the buffer. A result of 5 needs the
    // terminator at text[5]; 0 is exempt because text starts uninitialized and may not have been
    // written.
    Check(n < sizeof text && (n == 0 || text[n] == '\0'));
  }
  return 0;
}
