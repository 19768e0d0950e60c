/*
 * Finds an engine client by GUID and exchanges messages with it through the platform's UEFI engine
 * protocol. A connect walks the client addresses, fills the caller's record with the address and
 * limits of the match, and the later send, receive and disconnect work from that record. Clients
 * with a fixed address need no connect request and no flow control; the others have a credit
 * message for each direction, which must be sent or taken off the bus at the right point. The
 * order is therefore connect, send, receive, disconnect. The protocol is looked up again in each
 * call, and gVoskDevice selects the device for all of them.
 */
#include "tool/engine/hostif.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "platform/uefi/engine_protocol.h"

const EFI_GUID ManagementClientGuid = {0x8E6A6715, 0x9ABC, 0x4043, {0x88, 0xEF, 0x9E, 0x39, 0xC6, 0xF6, 0x3E, 0x0F}};
const EFI_GUID FixedClientGuid = {0x55213584, 0x9A29, 0x4916, {0xBA, 0xDF, 0x0F, 0xB7, 0xED, 0x68, 0x2A, 0xEB}};
const EFI_GUID PuxoClientGuid = {0x082EE5A7, 0x7C25, 0x470A, {0x96, 0x43, 0x0C, 0x06, 0xF0, 0x46, 0x6E, 0xA1}};
const EFI_GUID HdcpRxClientGuid = {0xB638AB7E, 0x94E2, 0x4EA2, {0xA5, 0x52, 0xD1, 0xC5, 0x4B, 0x62, 0x7F, 0x04}};
const EFI_GUID PraxHostInterfaceClientGuid = {0x12F80028, 0xB4B7, 0x4B2D,
                                              {0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C}};
const EFI_GUID FwUpdateClientGuid = {0x309DCDE8, 0xCCB1, 0x4062, {0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27}};

// Static storage starts these records at zero, so a first connect sees initialized 0 and sends no
// disconnect.
VoskClientConnection EngineConnection;
VoskClientConnection ManagementQueryConnection;
VoskClientConnection PraxConnection;
VoskClientConnection FwUpdateConnection;
VoskClientConnection PuxoConnection;
VoskClientConnection HdcpRxConnection;
VoskClientConnection FpfGetConnection;
VoskClientConnection FpfRetrieveConnection;

uint32_t gVoskDevice;

namespace {

// Wait before the last read of a reply that is slow to come.
constexpr UINTN kReceiveRetryStallUs = 40u * 1000u * 1000u;
// The second read of a receive after a dropped flow-control message asks for
// at most this many bytes when the caller gave no length.
constexpr uint32_t kAfterFlowControlReadLength = 2048;
// Flow-control messages skipped while waiting for a host-bus reply; an engine
// that sends more than this is broken, and the bound keeps the read finite.
constexpr int kMaxSkippedFlowControl = 4;
constexpr uint32_t kMaxClientAddress = 255;
constexpr uint8_t kConnectDone = 0;
constexpr uint8_t kConnectAlreadyOpen = 2;

// Returns null when boot services are absent or the protocol is not installed; callers turn that
// into kVoskNoEngineDevice.
VOSK_PROTOCOL *LocateVosk() {
  if (gBS == nullptr || gBS->LocateProtocol == nullptr) return nullptr;
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&VoskProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status) || interface == nullptr) return nullptr;
  return static_cast<VOSK_PROTOCOL *>(interface);
}

// Timeout is kept apart from Failed because VoskReceiveMessage waits and reads again only after a
// time-out.
enum class ReadResult { Ok, Timeout, Failed };

// One read of at most capacity bytes; the count is clamped to the buffer.
// A transport that reports more than was asked has cut the message, which
// matters only where the reported count is copied on: refuseCut says so.
ReadResult ReadOnce(VOSK_PROTOCOL *vosk, uint8_t *buffer, uint32_t capacity, uint32_t *delivered,
                    bool refuseCut = false) {
  *delivered = 0;
  // length goes in as the room in the buffer and comes back as the transport's count.
  uint32_t length = capacity;
  EFI_STATUS status = vosk->ReadMsg(gVoskDevice, 1, buffer, &length);
  if (EFI_ERROR(status)) return status == kVoskTimeout ? ReadResult::Timeout : ReadResult::Failed;
  // With a capacity of 4 and a reported 36, delivered becomes 4. Host-bus callers go on with those
  // 4 bytes, while a receive, which passes refuseCut, gets Failed.
  if (length > capacity) {
    *delivered = capacity;
    return refuseCut ? ReadResult::Failed : ReadResult::Ok;
  }
  *delivered = length;
  return ReadResult::Ok;
}

// Reads a host-bus reply; flow-control messages that arrive first are left
// out, so a credit the engine sent late never takes a reply's place.
bool ReadHostBusReply(VOSK_PROTOCOL *vosk, uint8_t *buffer, uint32_t capacity, uint32_t *delivered) {
  // The bound is inclusive: four flow-control messages are skipped, and a fifth makes the read
  // fail.
  for (int skipped = 0; skipped <= kMaxSkippedFlowControl; ++skipped) {
    // Cleared before each read, so that bytes of a skipped message cannot show up behind a shorter
    // reply.
    memset(buffer, 0, capacity);
    if (ReadOnce(vosk, buffer, capacity, delivered) != ReadResult::Ok) return false;
    if (!IsFlowControlMessage(buffer, *delivered)) return true;
  }
  return false;
}

// Host-bus messages travel with both addresses 0; the client they concern is named inside the
// message.
bool SendHostBus(VOSK_PROTOCOL *vosk, const uint8_t *message, uint32_t length) {
  return !EFI_ERROR(vosk->SendMsg(gVoskDevice, message, length, 0, 0));
}

// The memory comes from the boot services pool, so it must go back through FreePool below and not
// through free.
void *AllocateZeroedPool(uint32_t size) {
  if (gBS == nullptr || gBS->AllocatePool == nullptr || size == 0) return nullptr;
  VOID *buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, size, &buffer)) || buffer == nullptr) return nullptr;
  memset(buffer, 0, size);
  return buffer;
}

void FreePool(void *buffer) {
  if (buffer != nullptr && gBS != nullptr && gBS->FreePool != nullptr) gBS->FreePool(buffer);
}

}  // namespace

// Index 2 selects device 4, not 2, and an index other than 1 or 2 falls back to device 0. The
// choice also matters in VoskReceiveMessage, which looks for a trailing credit on device 0 only.
void VoskSelectDevice(int32_t index) {
  switch (index) {
    case 1: gVoskDevice = 1; break;
    case 2: gVoskDevice = 4; break;
    default: gVoskDevice = 0; break;
  }
}

// The first three fields are written low byte first and Data4 in its stored order, so
// ManagementClientGuid starts 15 67 6A 8E BC 9A 43 40 88 EF. A memcmp against the bytes of a
// properties reply depends on this layout.
void GuidToBytes(const EFI_GUID &guid, uint8_t out[16]) {
  PutLe32(out, guid.Data1);
  out[4] = (uint8_t)guid.Data2;
  out[5] = (uint8_t)(guid.Data2 >> 8);
  out[6] = (uint8_t)guid.Data3;
  out[7] = (uint8_t)(guid.Data3 >> 8);
  memcpy(out + 8, guid.Data4, 8);
}

bool IsFlowControlMessage(const uint8_t *message, uint32_t length) {
  return message != nullptr && length == kHbmFlowControlLength && message[0] == kHbmFlowControl;
}

void EncodeHostBusRequest(uint8_t command, uint8_t engineAddress, uint8_t hostAddress, uint8_t out[4]) {
  out[0] = command;
  out[1] = engineAddress;
  out[2] = hostAddress;
  out[3] = 0;
}

bool ParsePropertiesReply(const uint8_t *reply, uint32_t length, ClientProperties *out) {
  if (reply == nullptr || out == nullptr) return false;
  uint8_t whole[kHbmPropertiesReplyLength];
  // Padding makes the offsets up to 27 readable for a reply of any length. One that ends after 24
  // bytes yields a maximum length of 0 and is refused below.
  PadReply(reply, length, whole);
  if (whole[2] != 0) return false;
  uint32_t maxLength = GetLe32(whole + 24);
  // Callers size their reply buffers by this and read a header from them.
  if (maxLength < kEngineHeaderLength) return false;
  // out is written only after both checks have passed, so a refused reply leaves it as it was.
  out->address = whole[1];
  memcpy(out->guid, whole + 4, 16);
  out->protocolVersion = whole[20];
  out->maxConnections = whole[21];
  out->fixedAddress = whole[22];
  out->singleReceiveBuffer = whole[23];
  out->maxMessageLength = maxLength;
  return true;
}

// Group 0xFF with command 0x02 gives 0x000002FF. The response bit and the result byte stay 0,
// which marks a request.
uint32_t EncodeEngineHeader(uint8_t group, uint8_t command) { return (uint32_t)group | ((uint32_t)(command & 0x7F) << 8); }

// For example, 0x050082FF decodes to group 0xFF, command 0x02, is_response 1 and result 5. Bits 16
// to 23 are not reported.
EngineMessageHeader DecodeEngineHeader(uint32_t word) {
  EngineMessageHeader header;
  header.group_id = (uint8_t)word;
  header.command = (uint8_t)((word >> 8) & 0x7F);
  header.is_response = (uint8_t)((word >> 15) & 1);
  header.result = (uint8_t)(word >> 24);
  return header;
}

// Fills the record in stages: enumeration, a search by properties, then a connect request for a
// client without a fixed address. A failure can leave the record partly filled, and only
// initialized tells that a dynamic connection is complete.
int32_t VoskConnectClient(const EFI_GUID *guid, VoskClientConnection *record) {
  if (guid == nullptr || record == nullptr) return kVoskMissingArgument;
  // This has to come before the fields are cleared, because the disconnect request is built from
  // IsFixed and FixedAddress.
  if (record->initialized == 1) VoskDisconnect(record);
  record->IsFixed = 0;
  record->FixedAddress = 0;

  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;
  if (vosk->Reset != nullptr) vosk->Reset(gVoskDevice);

  uint8_t wanted[16];
  GuidToBytes(*guid, wanted);

  uint8_t request[kHbmRequestLength];
  uint8_t reply[kHbmEnumerationReplyLength];
  uint32_t got = 0;
  EncodeHostBusRequest(kHbmEnumerationRequest, 0, 0, request);
  if (!SendHostBus(vosk, request, sizeof request)) return kVoskClientNotFound;
  if (!ReadHostBusReply(vosk, reply, kHbmEnumerationReplyLength, &got)) return kVoskClientNotFound;
  if (got < 1 || reply[0] != (kHbmEnumerationRequest | kHbmResponseBit)) return kVoskClientNotFound;

  // The enumeration bitmap is not trusted to be complete: every address is
  // asked until one answers with the GUID.
  ClientProperties found;
  bool matched = false;
  // The counter is wider than the one-byte address so that it can reach 256 and end the loop; a
  // uint8_t would wrap from 255 to 0.
  for (uint32_t address = 0; address <= kMaxClientAddress && !matched; ++address) {
    EncodeHostBusRequest(kHbmPropertiesRequest, (uint8_t)address, 0, request);
    if (!SendHostBus(vosk, request, sizeof request)) return kVoskClientNotFound;
    if (!ReadHostBusReply(vosk, reply, kHbmPropertiesReplyLength, &got)) return kVoskClientNotFound;
    ClientProperties properties;
    // An address without a usable client only moves the search on, whereas a failed send or read
    // above ends the whole connect.
    if (!ParsePropertiesReply(reply, got, &properties)) continue;
    if (memcmp(properties.guid, wanted, 16) != 0) continue;
    found = properties;
    matched = true;
  }
  // Address 0 is refused even when its GUID matches. found is read only after matched is known to
  // be true, as it has no value before that.
  if (!matched || found.address == 0) return kVoskClientNotFound;

  memcpy(record->guid, found.guid, 16);
  record->ProtocolVersion = found.protocolVersion;
  record->MaxNumberOfConnections = found.maxConnections;
  record->FixedAddress = found.address;
  record->SingleReceiveBuffer = found.singleReceiveBuffer;
  record->MaxMessageLength = found.maxMessageLength;

  // A fixed address replaces the one from the search and ends the connect here. initialized is not
  // set on this path, so a later connect on the record sends no disconnect first.
  if (found.fixedAddress != 0) {
    record->FixedAddress = found.fixedAddress;
    record->IsFixed = 1;
    return 0;
  }

  EncodeHostBusRequest(kHbmConnectRequest, record->FixedAddress, kHostClientAddress, request);
  if (!SendHostBus(vosk, request, sizeof request)) return kVoskBadCommandReply;
  // A connection the engine keeps after a failed connect is taken over by
  // the next connect, which the engine answers with status 2.
  if (!ReadHostBusReply(vosk, reply, kHbmConnectReplyLength, &got) ||
      reply[0] != (kHbmConnectRequest | kHbmResponseBit))
    return kVoskBadCommandReply;
  // Status 2: the engine already had this connection open; it is ours.
  if (reply[3] != kConnectDone && reply[3] != kConnectAlreadyOpen) return kVoskBadCommandReply;

  // Takes the engine's credit off the bus after the accepted connect, so that it is not the first
  // thing a later receive reads. The record counts as connected only once this has worked.
  if (VoskReadFlowControl(record) != 0) return kVoskFlowControl;
  record->initialized = 1;
  return 0;
}

// A fixed client has nothing to close on the bus, so only the mark is cleared. For a dynamic one
// initialized stays set on failure, and the next connect on the record tries the disconnect again.
int32_t VoskDisconnect(VoskClientConnection *record) {
  if (record == nullptr) return kVoskMissingArgument;
  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;
  if (record->IsFixed == 1) {
    record->initialized = 0;
    return 0;
  }
  uint8_t request[kHbmRequestLength];
  EncodeHostBusRequest(kHbmDisconnectRequest, record->FixedAddress, kHostClientAddress, request);
  if (!SendHostBus(vosk, request, sizeof request)) return kVoskDisconnectFailed;
  // Eight bytes are a whole flow-control message, which lets ReadHostBusReply recognise and skip
  // one that arrives before the reply.
  uint8_t reply[kHbmDisconnectReadLength];
  uint32_t got = 0;
  // Bytes of a short reply that did not arrive read as zero.
  if (!ReadHostBusReply(vosk, reply, sizeof reply, &got)) return kVoskDisconnectFailed;
  if (reply[0] != (kHbmDisconnectRequest | kHbmResponseBit) || reply[3] != 0) return kVoskDisconnectFailed;
  record->initialized = 0;
  return 0;
}

int32_t VoskSendFlowControl(VoskClientConnection *record, uint8_t engineAddress) {
  if (record == nullptr) return kVoskMissingArgument;
  if (record->IsFixed == 1) return 0;
  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;
  // The five bytes not listed are zero.
  uint8_t message[kHbmFlowControlLength] = {kHbmFlowControl, engineAddress, kHostClientAddress};
  if (!SendHostBus(vosk, message, sizeof message)) return kVoskFlowControl;
  return 0;
}

int32_t VoskReadFlowControl(VoskClientConnection *record) {
  if (record == nullptr) return kVoskMissingArgument;
  if (record->IsFixed == 1) return 0;
  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;
  uint8_t message[kHbmFlowControlLength] = {};
  uint32_t got = 0;
  if (ReadOnce(vosk, message, sizeof message, &got) != ReadResult::Ok) return kVoskFlowControl;
  return 0;
}

// Grants the engine its credit before the message goes out, since on a dynamic connection the
// engine needs one to send the reply.
int32_t VoskSendMessage(VoskClientConnection *record, const void *buffer, uint32_t length, uint32_t timeout) {
  (void)timeout;
  if (record == nullptr || buffer == nullptr) return kVoskMissingArgument;
  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;
  if (VoskSendFlowControl(record, record->FixedAddress) != 0) return kVoskFlowControl;
  // A dynamic client is addressed from the same host address that the connect request named; a
  // fixed one is addressed from 0.
  uint8_t hostAddress = record->IsFixed == 1 ? 0 : kHostClientAddress;
  if (EFI_ERROR(vosk->SendMsg(gVoskDevice, buffer, length, hostAddress, record->FixedAddress)))
    return kVoskEngineComm;
  return 0;
}

int32_t VoskReceiveMessage(VoskClientConnection *record, void *buffer, uint32_t *length, uint32_t timeout) {
  (void)timeout;
  if (record == nullptr || buffer == nullptr || length == nullptr) return kVoskMissingArgument;
  VOSK_PROTOCOL *vosk = LocateVosk();
  if (vosk == nullptr) return kVoskNoEngineDevice;

  // Every read asks for no more than the caller's buffer takes; a reply
  // the transport reports longer than that is refused, not copied.
  uint32_t capacity = *length != 0 ? *length : record->MaxMessageLength;
  // Reached when the caller gave no length and the record holds no maximum either, as before a
  // first connect.
  if (capacity == 0) return kVoskEngineComm;
  // The work buffer covers the larger of the two limits, but reads ask only for capacity. A length
  // of 794 against a maximum of 2048 allocates 2048 and reads up to 794.
  uint32_t workSize = capacity > record->MaxMessageLength ? capacity : record->MaxMessageLength;
  uint8_t *work = static_cast<uint8_t *>(AllocateZeroedPool(workSize));
  if (work == nullptr) return kVoskOutOfPool;

  uint32_t got = 0;
  if (ReadOnce(vosk, work, capacity, &got, true) != ReadResult::Ok) {
    FreePool(work);
    return kVoskEngineComm;
  }

  // Without a caller's length and with a maximum of 4096, the read after the credit asks for 2048
  // bytes; with a maximum of 512 it asks for 512.
  if (IsFlowControlMessage(work, got)) {
    // A credit from the engine came first; the message follows it.
    uint32_t second = *length != 0 ? capacity
                                    : (capacity < kAfterFlowControlReadLength ? capacity : kAfterFlowControlReadLength);
    memset(work, 0, workSize);
    ReadResult result = ReadOnce(vosk, work, second, &got, true);
    // Only a time-out earns the 40 second wait and one last read; another failure ends the receive
    // at once. gBS is known to be set here, because LocateVosk succeeded through it.
    if (result == ReadResult::Timeout) {
      gBS->Stall(kReceiveRetryStallUs);
      memset(work, 0, workSize);
      result = ReadOnce(vosk, work, second, &got, true);
    }
    if (result != ReadResult::Ok) {
      FreePool(work);
      return kVoskEngineComm;
    }
    // got cannot exceed the caller's room, as refuseCut turned a longer report into a failure. The
    // credit has already been read on this path, so none is awaited afterwards.
    memcpy(buffer, work, got);
    *length = got;
    FreePool(work);
    return 0;
  }

  memcpy(buffer, work, got);
  *length = got;
  FreePool(work);
  // Here the message came before the credit, so on device 0 a dynamic connection still has one to
  // collect, or the next read would meet it. If that read fails, the error is returned although
  // buffer and length are already filled.
  if (gVoskDevice != 0) return 0;
  return VoskReadFlowControl(record);
}

// A send error is passed on unchanged, while a failed receive and an empty reply both become
// kVoskEngineComm. Set *replyLength to the size of the reply buffer beforehand; with 0, up to
// MaxMessageLength bytes may be written.
int32_t VoskFixedMessage(VoskClientConnection *record, const void *request, uint32_t requestLength, void *reply,
                         uint32_t *replyLength) {
  if (record == nullptr || request == nullptr || reply == nullptr || replyLength == nullptr)
    return kVoskMissingArgument;
  int32_t status = VoskSendMessage(record, request, requestLength, 5000);
  if (status != 0) return status;
  status = VoskReceiveMessage(record, reply, replyLength, 5000);
  if (status != 0 || *replyLength == 0) return kVoskEngineComm;
  return 0;
}

// The value comes from the last successful search, so it is meaningful only after a connect.
uint32_t GetBufferSize(const VoskClientConnection *record) { return record == nullptr ? 0 : record->MaxMessageLength; }

int32_t VoskNotSupported(void *first, void *second) {
  (void)first;
  (void)second;
  return kVoskNotSupported;
}
