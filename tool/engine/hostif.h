// Client side of the engine's host interface: finding an engine client on
// the host bus, connecting to it, flow control, sending and receiving one
// message, and the command header the management and fixed clients share.
#pragma once

#include <stdint.h>
#include <string.h>

#include "platform/uefi/uefi.h"

// Tool status codes of the transport.
constexpr int32_t kVoskMissingArgument = 2;
constexpr int32_t kVoskInternal = 3;
constexpr int32_t kVoskGeneralError = 21;
constexpr int32_t kVoskNoEngineDevice = 22;
constexpr int32_t kVoskOutOfPool = 25;
constexpr int32_t kVoskEngineComm = 28;
constexpr int32_t kVoskBadCommandReply = 32;
constexpr int32_t kVoskClientNotFound = 35;
constexpr int32_t kVoskDisconnectFailed = 36;
constexpr int32_t kVoskFlowControl = 40;
constexpr int32_t kVoskNoMessage = 41;
constexpr int32_t kVoskNotSupported = 45;

// Little-endian field access for messages.
inline uint32_t GetLe32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint16_t GetLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void PutLe32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
// The first bytes of a reply buffer, with what did not arrive read as zero,
// as in the zeroed reply buffer.
template <uint32_t N>
void PadReply(const uint8_t *reply, uint32_t length, uint8_t (&out)[N]) {
  memset(out, 0, N);
  memcpy(out, reply, length < N ? length : N);
}

// What the tool knows of one engine client.
struct VoskClientConnection {
  uint8_t guid[16];
  uint8_t ProtocolVersion;
  uint8_t MaxNumberOfConnections;
  uint8_t FixedAddress;  // engine-side address of every send
  uint8_t SingleReceiveBuffer;
  uint32_t MaxMessageLength;
  uint8_t IsFixed;  // no connect request, no flow control
  uint32_t handle;
  uint32_t initialized;  // a connect was accepted and no disconnect followed
};

// Client GUIDs.
extern const EFI_GUID ManagementClientGuid;
extern const EFI_GUID FixedClientGuid;
extern const EFI_GUID PuxoClientGuid;
extern const EFI_GUID HdcpRxClientGuid;
extern const EFI_GUID PraxHostInterfaceClientGuid;
extern const EFI_GUID FwUpdateClientGuid;

// The connection records of the tool.
extern VoskClientConnection EngineConnection;
extern VoskClientConnection ManagementQueryConnection;
extern VoskClientConnection PraxConnection;
extern VoskClientConnection FwUpdateConnection;
extern VoskClientConnection PuxoConnection;
extern VoskClientConnection HdcpRxConnection;
extern VoskClientConnection FpfGetConnection;
extern VoskClientConnection FpfRetrieveConnection;

// Device number passed first to every protocol call.
extern uint32_t gVoskDevice;
void VoskSelectDevice(int32_t index);

// The 16 bytes of a GUID as the engine reports them.
void GuidToBytes(const EFI_GUID &guid, uint8_t out[16]);

int32_t VoskConnectClient(const EFI_GUID *guid, VoskClientConnection *record);
int32_t VoskDisconnect(VoskClientConnection *record);
// The time-out arguments are accepted for the callers' sake; the protocol's
// blocking read decides how long a read waits.
int32_t VoskSendMessage(VoskClientConnection *record, const void *buffer, uint32_t length, uint32_t timeout);
// length: in, the bytes the buffer may take (0: MaxMessageLength); out, the
// bytes received.
int32_t VoskReceiveMessage(VoskClientConnection *record, void *buffer, uint32_t *length, uint32_t timeout);
int32_t VoskFixedMessage(VoskClientConnection *record, const void *request, uint32_t requestLength, void *reply,
                         uint32_t *replyLength);
uint32_t GetBufferSize(const VoskClientConnection *record);
int32_t VoskSendFlowControl(VoskClientConnection *record, uint8_t engineAddress);
int32_t VoskReadFlowControl(VoskClientConnection *record);
int32_t VoskNotSupported(void *first, void *second);

// ---------------------------------------------------------------- host bus
constexpr uint8_t kHbmEnumerationRequest = 0x04;
constexpr uint8_t kHbmPropertiesRequest = 0x05;
constexpr uint8_t kHbmConnectRequest = 0x06;
constexpr uint8_t kHbmDisconnectRequest = 0x07;
constexpr uint8_t kHbmFlowControl = 0x08;
constexpr uint8_t kHbmResponseBit = 0x80;

constexpr uint32_t kHbmRequestLength = 4;
constexpr uint32_t kHbmEnumerationReplyLength = 36;
constexpr uint32_t kHbmPropertiesReplyLength = 28;
constexpr uint32_t kHbmConnectReplyLength = 4;
constexpr uint32_t kHbmDisconnectReadLength = 8;
constexpr uint32_t kHbmFlowControlLength = 8;
// The host's own address on a dynamic connection.
constexpr uint8_t kHostClientAddress = 1;

// A client properties reply, once checked.
struct ClientProperties {
  uint8_t address;
  uint8_t guid[16];
  uint8_t protocolVersion;
  uint8_t maxConnections;
  uint8_t fixedAddress;
  uint8_t singleReceiveBuffer;
  uint32_t maxMessageLength;
};

// Reads a properties reply of length bytes (missing bytes count as zero);
// true when a client answers at the address (status byte 0) with a maximum
// message length that holds at least a command header.
bool ParsePropertiesReply(const uint8_t *reply, uint32_t length, ClientProperties *out);
// True for an engine flow-control message.
bool IsFlowControlMessage(const uint8_t *message, uint32_t length);
// Host-bus request of 4 bytes: command, engine address, host address, 0.
void EncodeHostBusRequest(uint8_t command, uint8_t engineAddress, uint8_t hostAddress, uint8_t out[4]);

// ---------------------------------------------------------------- command header
// The header word of every management-client and fixed-client message.
struct EngineMessageHeader {
  uint8_t group_id;
  uint8_t command;      // 7 bits
  uint8_t is_response;  // 1 bit
  uint8_t result;
};
constexpr uint32_t kEngineHeaderLength = 4;
uint32_t EncodeEngineHeader(uint8_t group, uint8_t command);
EngineMessageHeader DecodeEngineHeader(uint32_t word);
