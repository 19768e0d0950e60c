// Read-only queries of engine clients: version, capability rules, two
// management-client values, the firmware-update client's partition list and
// settings of the remote-management host interface client.
#pragma once

#include <stdint.h>

#include "platform/uefi/uefi.h"
#include "tool/engine/hostif.h"

constexpr int32_t kVoskInternalDriver = 43;
constexpr int32_t kVoskPraxComm = 76;
constexpr int32_t kVoskManagementComm = 83;
constexpr int32_t kVoskUpdateComm = 86;

constexpr uint32_t kFwVersionReplyLength = 28;
constexpr uint32_t kCapabilityDataLength = 32;

// Capability rule ids.
constexpr uint32_t kRuleCapabilities = 0;
constexpr uint32_t kRulePlatformType = 29;
constexpr uint32_t kRule31 = 31;
constexpr uint32_t kRuleFeatureEnablement = 32;

// Remote-management host interface commands.
constexpr uint32_t kPraxIpv4Settings = 0x04000048;
constexpr uint32_t kPraxIpv6Settings = 0x04000052;
constexpr uint32_t kPraxCommand11 = 0x04000011;
constexpr uint32_t kPraxCommand2B = 0x0400002B;
constexpr uint32_t kPraxCommand5C = 0x0400005C;

// The cache that the platform capability flags read.
extern uint8_t FwVersionReply[kFwVersionReplyLength];
extern uint8_t FwCapabilities[kCapabilityDataLength];
extern uint8_t FeatureEnablement[kCapabilityDataLength];
extern int32_t PlatformInfoFetched;

// One query: connect, check the client's maximum message length against
// minimumLength, send, receive into a zeroed buffer of that length, and
// disconnect. Failures are reported with failureCode (43 and 25 for a small
// client and memory). On success the caller owns *reply (free it).
struct EngineQuery {
  const EFI_GUID *guid;
  VoskClientConnection *record;
  uint32_t minimumLength;
  int32_t failureCode;
};
int32_t RunEngineQuery(const EngineQuery &query, const uint8_t *request, uint32_t requestLength, uint8_t **reply,
                       uint32_t *replyLength);

// Remote-management request: 12 bytes, or 16 with a one-word payload.
uint32_t EncodePraxRequest(uint32_t command, uint32_t payloadLength, const uint32_t *payload, uint8_t out[16]);

// Reply decoders, bounded by the bytes received.
// Copies the rule data that reply byte 8 announces into data (size bytes).
int32_t DecodeCapabilityRuleData(const uint8_t *reply, uint32_t length, uint8_t *data, uint32_t size);
// Finds the first partition entry named "WCOD"; 0 whether or not found.
int32_t FindWcodPartition(const uint8_t *reply, uint32_t length, uint32_t *first, uint32_t *second, bool *found);

int32_t GetFwVersion(void);
int32_t GetFwCapabilities(void);
int32_t GetPlatformType(uint32_t *type);
int32_t GetFeatureEnablement(void);
int32_t GetCapabilityRule31(uint8_t *data, uint32_t size);
int32_t QueryMgmtCommand1D(uint32_t *value);
int32_t QueryMcaCommand8(uint8_t data[8]);
int32_t GetWcodPartitionInfo(uint32_t *first, uint32_t *second);
int32_t QueryPraxIpv4Bytes(uint8_t data[6], int32_t flag);
int32_t QueryPraxIpv4Word(uint32_t *value, int32_t flag);
int32_t QueryPraxCommand11(uint32_t *value);
int32_t QueryPraxCommand2B(uint32_t *value);
int32_t QueryPraxCommand5C(uint8_t data[16]);

// Cache readers.
int32_t GetFwVersionNumbers(uint16_t data[4]);
int32_t GetFwCapabilitiesCopy(uint8_t data[kCapabilityDataLength]);
int32_t GetFeatureEnablementCopy(uint8_t data[kCapabilityDataLength]);
