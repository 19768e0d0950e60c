/*
 * Asks the engine's management, firmware-update and remote-management clients for single items and
 * decodes their replies. Each query builds a little-endian request and passes it, directly or
 * through a small helper, to RunEngineQuery, which handles the connection and returns a heap
 * buffer that the query frees. GetFwVersion, GetFwCapabilities and GetFeatureEnablement keep their
 * results in global buffers. GetFwVersionNumbers and the two copy functions read those buffers
 * without contacting the engine, so the matching fetch has to succeed first. A result of 0 means
 * success; other values are tool codes or, in some queries, the engine's own status.
 */
#include "tool/engine/queries.h"

#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/commands.h"
#include "tool/util.h"

// These three buffers are all zero until their fetch succeeds, and the functions that read them do
// not report the difference.
uint8_t FwVersionReply[kFwVersionReplyLength];
uint8_t FwCapabilities[kCapabilityDataLength];
uint8_t FeatureEnablement[kCapabilityDataLength];
int32_t PlatformInfoFetched;

namespace {

constexpr uint32_t kTimeoutMs = 5000;

constexpr uint8_t kGroupVersion = 0xFF;
constexpr uint8_t kCommandVersion = 0x02;
constexpr uint8_t kGroupCapability = 0x03;
constexpr uint8_t kCommandCapability = 0x02;
constexpr uint8_t kGroupMgmt = 0xFF;
constexpr uint8_t kCommand1D = 0x1D;
constexpr uint8_t kGroupMca = 0x0A;
constexpr uint8_t kCommandMca8 = 0x08;

// Capability rule reply: header, rule id, data length byte, data.
constexpr uint32_t kRuleLengthOffset = 8;
// Data follows the one-byte length directly and is therefore unaligned, which is why words in it
// are read with GetLe32.
constexpr uint32_t kRuleDataOffset = 9;
constexpr uint32_t kRuleRequestLength = 8;

// Firmware-update client: partition list.
constexpr uint32_t kUpdatePartitionRequest = 26;
constexpr uint32_t kUpdateRequestLength = 8;
constexpr uint32_t kUpdateMinimumLength = 232;
constexpr uint32_t kPartitionCountOffset = 20;
constexpr uint32_t kPartitionListOffset = 24;
constexpr uint32_t kPartitionEntryLength = 48;
constexpr uint32_t kPartitionFirstOffset = 16;
constexpr uint32_t kPartitionSecondOffset = 24;

// Remote-management replies.
constexpr uint32_t kPraxHeaderLength = 12;
constexpr uint32_t kPraxStatusOffset = 12;
constexpr uint32_t kPraxDataOffset = 16;
// Covers the last field read from this reply: six bytes from offset 30 end at 36. The word at
// offset 20 lies within that too.
constexpr uint32_t kPraxIpv4MinimumLength = 36;
constexpr uint32_t kPraxIpv4BytesOffset = 30;
constexpr uint32_t kPraxIpv4BytesLength = 6;
constexpr uint32_t kPraxIpv4WordOffset = 20;
// Room for the data word, which starts at offset 16 after the header and the status.
constexpr uint32_t kPraxWordMinimumLength = 20;
constexpr uint32_t kPrax5CMinimumLength = 32;
constexpr uint32_t kPrax5CDataLength = 16;
// Command 0x5C announces a one-word payload that it does not carry.
constexpr uint32_t kPrax5CAnnouncedLength = 4;

// Binds a request to the management client, its own connection record and the error code reported
// when the exchange fails.
int32_t ManagementQuery(uint32_t minimumLength, const uint8_t *request, uint32_t requestLength, uint8_t **reply,
                        uint32_t *replyLength) {
  EngineQuery query = {&ManagementClientGuid, &ManagementQueryConnection, minimumLength, kVoskManagementComm};
  return RunEngineQuery(query, request, requestLength, reply, replyLength);
}

// The announced payload length follows from the pointer: null sends 12 bytes and announces 0,
// otherwise 16 bytes go out and 4 are announced.
int32_t PraxQuery(uint32_t minimumLength, uint32_t command, const uint32_t *payload, uint8_t **reply,
                  uint32_t *replyLength) {
  uint8_t request[16] = {};
  uint32_t length = EncodePraxRequest(command, payload != nullptr ? 4 : 0, payload, request);
  EngineQuery query = {&PraxHostInterfaceClientGuid, &PraxConnection, minimumLength, kVoskPraxComm};
  return RunEngineQuery(query, request, length, reply, replyLength);
}

// Asks one capability rule; the reply must carry dataNeeded bytes of data.
int32_t CapabilityRuleQuery(uint32_t rule, uint32_t dataNeeded, uint8_t **reply, uint32_t *replyLength) {
  uint8_t request[kRuleRequestLength];
  // The header word is 0x00000203, sent as 03 02 00 00, and the rule number follows in the next
  // four bytes.
  PutLe32(request, EncodeEngineHeader(kGroupCapability, kCommandCapability));
  PutLe32(request + 4, rule);
  // A rule with 4 data bytes needs a minimum of 9 + 4 = 13. RunEngineQuery holds this against the
  // client's maximum message length, which makes the data offsets readable in the buffer.
  return ManagementQuery(kRuleDataOffset + dataNeeded, request, sizeof request, reply, replyLength);
}

uint32_t PraxStatus(const uint8_t *reply) { return GetLe32(reply + kPraxStatusOffset); }

// Returns the engine's status when the exchange itself worked, and writes value only when that
// status is 0. Callers get tool codes and engine codes through the same return value.
int32_t PraxWordQuery(uint32_t command, uint32_t *value) {
  if (value == nullptr) return kVoskInternal;
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = PraxQuery(kPraxWordMinimumLength, command, nullptr, &reply, &length);
  if (status != 0) return status;
  status = (int32_t)PraxStatus(reply);
  if (status == 0) *value = GetLe32(reply + kPraxDataOffset);
  free(reply);
  return status;
}

}  // namespace

int32_t RunEngineQuery(const EngineQuery &query, const uint8_t *request, uint32_t requestLength, uint8_t **reply,
                       uint32_t *replyLength) {
  *reply = nullptr;
  *replyLength = 0;
  // reply and its length stay empty unless the whole exchange succeeds, so callers free the buffer
  // only after a return of 0. Failures are reported here, and callers need not report them again.
  int32_t status = VoskConnectClient(query.guid, query.record);
  if (status != 0) {
    // A connect can fail after the engine has accepted it, for instance while its credit is read,
    // so the connection is closed here as well.
    VoskDisconnect(query.record);
    ErrorReport(query.failureCode);
    return status;
  }
  uint32_t capacity = GetBufferSize(query.record);
  // minimumLength is compared with the client's maximum message length, which is also the size of
  // the buffer. Decoders may thus read fixed offsets below the minimum without checking the
  // received length.
  if (capacity < query.minimumLength) {
    ErrorReport(kVoskInternalDriver);
    VoskDisconnect(query.record);
    return kVoskInternalDriver;
  }
  // Zeroed memory makes the part of the buffer that a shorter reply does not reach read as zero.
  uint8_t *buffer = static_cast<uint8_t *>(calloc(1, capacity));
  if (buffer == nullptr) {
    ErrorReport(kVoskOutOfPool);
    VoskDisconnect(query.record);
    return kVoskOutOfPool;
  }
  status = VoskSendMessage(query.record, request, requestLength, kTimeoutMs);
  if (status != 0) {
    free(buffer);
    VoskDisconnect(query.record);
    ErrorReport(query.failureCode);
    return status;
  }
  // A length of 0 asks for up to MaxMessageLength bytes, exactly what the buffer was allocated
  // for.
  uint32_t length = 0;
  status = VoskReceiveMessage(query.record, buffer, &length, kTimeoutMs);
  // An empty reply counts as a failure even with status 0, and then the query's failure code
  // stands in for the missing error.
  if (status != 0 || length == 0) {
    free(buffer);
    VoskDisconnect(query.record);
    ErrorReport(query.failureCode);
    return status != 0 ? status : query.failureCode;
  }
  // The reply is complete by now, so the outcome of the disconnect does not change the result.
  VoskDisconnect(query.record);
  *reply = buffer;
  *replyLength = length;
  return 0;
}

// Takes the announced length apart from the payload pointer, so a request can announce bytes that
// it does not carry. Returns the bytes to send: 12 without a payload, 16 with one.
uint32_t EncodePraxRequest(uint32_t command, uint32_t payloadLength, const uint32_t *payload, uint8_t out[16]) {
  memset(out, 0, 16);
  out[0] = 1;
  out[1] = 1;
  PutLe32(out + 4, command);
  PutLe32(out + 8, payloadLength);
  if (payload == nullptr) return kPraxHeaderLength;
  PutLe32(out + 12, *payload);
  return kPraxHeaderLength + 4;
}

int32_t DecodeCapabilityRuleData(const uint8_t *reply, uint32_t length, uint8_t *data, uint32_t size) {
  if (reply == nullptr || data == nullptr) return kVoskInternal;
  // At least 9 bytes remain after this check, so the subtraction below cannot wrap.
  if (length <= kRuleLengthOffset) return kVoskManagementComm;
  uint32_t count = reply[kRuleLengthOffset];
  // The length byte is the engine's word: the data must have arrived.
  if (count > length - kRuleDataOffset) return kVoskManagementComm;
  return SafeMemcpy(data, size, reply + kRuleDataOffset, count);
}

// Finding nothing is no error: the return value is 0 in each case, and found alone tells whether
// first and second were written.
int32_t FindWcodPartition(const uint8_t *reply, uint32_t length, uint32_t *first, uint32_t *second, bool *found) {
  *found = false;
  if (reply == nullptr || length < kPartitionListOffset) return 0;
  uint32_t count = GetLe32(reply + kPartitionCountOffset);
  // Entries are taken only as far as the reply reaches.
  uint32_t present = (length - kPartitionListOffset) / kPartitionEntryLength;
  // A 232-byte reply has room for (232 - 24) / 48 = 4 whole entries, so a count of 10 is cut to 4.
  // The 16 bytes left over are not read as an entry.
  if (count > present) count = present;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *entry = reply + kPartitionListOffset + i * kPartitionEntryLength;
    // The name is compared as four raw bytes without a terminator, and the first match ends the
    // search.
    if (memcmp(entry, "WCOD", 4) != 0) continue;
    *first = GetLe32(entry + kPartitionFirstOffset);
    *second = GetLe32(entry + kPartitionSecondOffset);
    *found = true;
    break;
  }
  return 0;
}

int32_t GetFwVersion(void) {
  uint8_t request[kEngineHeaderLength];
  PutLe32(request, EncodeEngineHeader(kGroupVersion, kCommandVersion));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = ManagementQuery(kFwVersionReplyLength, request, sizeof request, &reply, &length);
  if (status != 0) return status;
  // The whole reply is kept with its header word, which is why GetFwVersionNumbers starts at
  // offset 4.
  status = SafeMemcpy(FwVersionReply, sizeof FwVersionReply, reply, kFwVersionReplyLength);
  free(reply);
  return status;
}

int32_t GetFwCapabilities(void) {
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = CapabilityRuleQuery(kRuleCapabilities, kCapabilityDataLength, &reply, &length);
  if (status != 0) return status;
  // Only the data is kept, so index 0 of the buffer is the first capability byte and not part of
  // the header.
  status = SafeMemcpy(FwCapabilities, sizeof FwCapabilities, reply + kRuleDataOffset, kCapabilityDataLength);
  free(reply);
  return status;
}

int32_t GetPlatformType(uint32_t *type) {
  if (type == nullptr) return kVoskInternal;
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  // The value is one 32-bit word, so four data bytes are asked for and the length byte is not
  // consulted.
  int32_t status = CapabilityRuleQuery(kRulePlatformType, 4, &reply, &length);
  if (status != 0) return status;
  *type = GetLe32(reply + kRuleDataOffset);
  free(reply);
  return 0;
}

int32_t GetFeatureEnablement(void) {
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = CapabilityRuleQuery(kRuleFeatureEnablement, kCapabilityDataLength, &reply, &length);
  if (status != 0) return status;
  status = SafeMemcpy(FeatureEnablement, sizeof FeatureEnablement, reply + kRuleDataOffset, kCapabilityDataLength);
  free(reply);
  return status;
}

int32_t GetCapabilityRule31(uint8_t *data, uint32_t size) {
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  // No data size is demanded because this rule's data varies; DecodeCapabilityRuleData goes by the
  // length byte and the bytes that arrived.
  int32_t status = CapabilityRuleQuery(kRule31, 0, &reply, &length);
  if (status != 0) return status;
  status = DecodeCapabilityRuleData(reply, length, data, size);
  free(reply);
  return status;
}

int32_t QueryMgmtCommand1D(uint32_t *value) {
  if (value == nullptr) return kVoskInternal;
  uint8_t request[kEngineHeaderLength];
  PutLe32(request, EncodeEngineHeader(kGroupMgmt, kCommand1D));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = ManagementQuery(8, request, sizeof request, &reply, &length);
  if (status != 0) return status;
  // A nonzero result from the reply header becomes the return value and leaves value untouched. On
  // success the single byte after the header is widened to 32 bits.
  status = DecodeEngineHeader(GetLe32(reply)).result;
  if (status == 0) *value = reply[4];
  free(reply);
  return status;
}

int32_t QueryMcaCommand8(uint8_t data[8]) {
  if (data == nullptr) return kVoskInternal;
  uint8_t request[kEngineHeaderLength];
  PutLe32(request, EncodeEngineHeader(kGroupMca, kCommandMca8));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = ManagementQuery(8, request, sizeof request, &reply, &length);
  if (status != 0) return status;
  uint8_t result = DecodeEngineHeader(GetLe32(reply)).result;
  // A refusal by the engine is traced with its raw result and then mapped to a tool code, unlike
  // in QueryMgmtCommand1D, which returns the raw result.
  if (result != 0) {
    TraceMcaStatus(result);
    status = MapMcaResult(result);
  } else {
    // The eight bytes include the header word, so the command's own data starts at data[4].
    status = SafeMemcpy(data, 8, reply, 8);
  }
  free(reply);
  return status;
}

int32_t GetWcodPartitionInfo(uint32_t *first, uint32_t *second) {
  if (first == nullptr || second == nullptr) return kVoskInternal;
  uint8_t request[kUpdateRequestLength] = {};
  PutLe32(request, kUpdatePartitionRequest);
  EngineQuery query = {&FwUpdateClientGuid, &FwUpdateConnection, kUpdateMinimumLength, kVoskUpdateComm};
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = RunEngineQuery(query, request, sizeof request, &reply, &length);
  if (status != 0) return status;
  bool found = false;
  // A reply without a WCOD entry still returns 0 and leaves both outputs alone, so callers that
  // need to notice this should preset them.
  status = FindWcodPartition(reply, length, first, second, &found);
  free(reply);
  return status;
}

int32_t QueryPraxIpv4Bytes(uint8_t data[6], int32_t flag) {
  if (data == nullptr) return kVoskInternal;
  // The flag is inverted on the wire: 0 sends a payload of 1, and a nonzero flag sends 0.
  uint32_t payload = flag == 0 ? 1 : 0;
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = PraxQuery(kPraxIpv4MinimumLength, kPraxIpv4Settings, &payload, &reply, &length);
  if (status != 0) return status;
  if (PraxStatus(reply) == 0)
    status = SafeMemcpy(data, kPraxIpv4BytesLength, reply + kPraxIpv4BytesOffset, kPraxIpv4BytesLength);
  free(reply);
  return status;
}

int32_t QueryPraxIpv4Word(uint32_t *value, int32_t flag) {
  if (value == nullptr) return kVoskInternal;
  uint32_t payload = flag == 0 ? 1 : 0;
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = PraxQuery(kPraxIpv4MinimumLength, kPraxIpv4Settings, &payload, &reply, &length);
  if (status != 0) return status;
  // The engine's status becomes the return value, and the word is taken only when it is 0.
  status = (int32_t)PraxStatus(reply);
  if (status == 0) *value = GetLe32(reply + kPraxIpv4WordOffset);
  free(reply);
  return status;
}

int32_t QueryPraxCommand11(uint32_t *value) { return PraxWordQuery(kPraxCommand11, value); }

int32_t QueryPraxCommand2B(uint32_t *value) { return PraxWordQuery(kPraxCommand2B, value); }

int32_t QueryPraxCommand5C(uint8_t data[16]) {
  if (data == nullptr) return kVoskInternal;
  uint8_t request[16] = {};
  // Calls the encoder directly because PraxQuery would announce 0 for a null payload. This request
  // announces 4 bytes but is sent as the 12-byte header alone.
  EncodePraxRequest(kPraxCommand5C, kPrax5CAnnouncedLength, nullptr, request);
  EngineQuery query = {&PraxHostInterfaceClientGuid, &PraxConnection, kPrax5CMinimumLength, kVoskPraxComm};
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = RunEngineQuery(query, request, kPraxHeaderLength, &reply, &length);
  if (status != 0) return status;
  status = SafeMemcpy(data, kPrax5CDataLength, reply + kPraxDataOffset, kPrax5CDataLength);
  free(reply);
  return status;
}

int32_t GetFwVersionNumbers(uint16_t data[4]) {
  if (data == nullptr) return kVoskInternal;
  // Each word holds two 16-bit numbers, the upper half first in the result. Bytes 05 00 0F 00 at
  // offset 4 read as 0x000F0005 and give data[0] = 15 and data[1] = 5.
  uint32_t high = GetLe32(FwVersionReply + 4);
  uint32_t low = GetLe32(FwVersionReply + 8);
  data[0] = (uint16_t)(high >> 16);
  data[1] = (uint16_t)high;
  data[2] = (uint16_t)(low >> 16);
  data[3] = (uint16_t)low;
  return 0;
}

int32_t GetFwCapabilitiesCopy(uint8_t data[kCapabilityDataLength]) {
  if (data == nullptr) return kVoskInternal;
  // Hands out the bytes kept by GetFwCapabilities, or zeros if that has not succeeded yet.
  memcpy(data, FwCapabilities, kCapabilityDataLength);
  return 0;
}

int32_t GetFeatureEnablementCopy(uint8_t data[kCapabilityDataLength]) {
  if (data == nullptr) return kVoskInternal;
  // The same holds here for GetFeatureEnablement: without an earlier successful fetch the caller
  // receives zeros and a return of 0.
  memcpy(data, FeatureEnablement, kCapabilityDataLength);
  return 0;
}
