/*
 * Loads HDCP keys from two files into the engine and asks whether they are provisioned.
 * ProvisionHdcpRx builds one message, a header followed by both files, while ReadHdcpRxStatus
 * sends a status request; both first send a query whose outcome they ignore. HdcpExchange carries
 * each request over the shared HdcpRxConnection, opening and closing it every time, so exchanges
 * must not overlap. The check functions turn reply headers into tool statuses.
 */
#include "tool/engine/hdcp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/engine/hostif.h"
#include "tool/files.h"

namespace {

// The client's sends take no time-out.
constexpr uint32_t kNoTimeout = 0;

struct OpenedHdcpFile {
  FILE *file;
  uint32_t size;
};

// On a size error the file stays open in out, so the caller has to close it whatever the status.
int32_t OpenHdcpFile(const char *name, OpenedHdcpFile *out) {
  out->file = FileOpen(name, "rb");
  out->size = 0;
  if (out->file == nullptr) return kVoskOpenFailed;
  if (FileGetSize(out->file, &out->size) != 0) return kVoskHdcpFileInvalid;
  if (out->size != kHdcpSmallFileSize && out->size != kHdcpLargeFileSize) return kVoskHdcpFileInvalid;
  return 0;
}

// A file that delivers fewer bytes than its size must not be sent with
// zeros in place of keys.
int32_t ReadWhole(const OpenedHdcpFile &opened, uint8_t *out) {
  uint32_t got = 0;
  if (FileRead(opened.file, out, opened.size, &got) != 0 || got != opened.size) return kVoskHdcpFileInvalid;
  return 0;
}

// Sends one request and receives its reply into a buffer of the client's
// maximum message length, which must then hold at least minimumReply bytes.
// The connection is closed before returning.
int32_t HdcpExchange(const uint8_t *request, uint32_t requestLength, uint32_t minimumReply, uint8_t **reply,
                     uint32_t *replyLength) {
  *reply = nullptr;
  *replyLength = 0;
  int32_t status = VoskConnectClient(&HdcpRxClientGuid, &HdcpRxConnection);
  if (status != 0) return status;
  // minimumReply is held against this capacity, not against the bytes received, so callers must
  // still check the length they get back.
  uint32_t capacity = GetBufferSize(&HdcpRxConnection);
  status = VoskSendMessage(&HdcpRxConnection, request, requestLength, kNoTimeout);
  if (status != 0) {
    VoskDisconnect(&HdcpRxConnection);
    return status;
  }
  // The reply's header is read whole, so a smaller buffer is refused.
  if (capacity < minimumReply) {
    VoskDisconnect(&HdcpRxConnection);
    return kVoskHdcpUnexpected;
  }
  // Zeroed, so bytes the reply does not cover read as zero. On success the buffer passes to the
  // caller, who frees it; on failure the caller gets null.
  uint8_t *buffer = static_cast<uint8_t *>(calloc(1, capacity));
  if (buffer == nullptr) {
    VoskDisconnect(&HdcpRxConnection);
    return kVoskOutOfMemory;
  }
  // Goes in as the room available and is then handed on as the reply's length.
  uint32_t length = capacity;
  status = VoskReceiveMessage(&HdcpRxConnection, buffer, &length, kNoTimeout);
  VoskDisconnect(&HdcpRxConnection);
  if (status != 0) {
    free(buffer);
    return status;
  }
  *reply = buffer;
  *replyLength = length;
  return 0;
}

}  // namespace

// Four 32-bit fields at offsets 0, 4, 8 and 12, written one by one so that the layout does not
// depend on the struct. DecodeHdcpHeader must mirror it.
void EncodeHdcpHeader(const HdcpRxHeader &header, uint8_t out[kHdcpHeaderLength]) {
  PutLe32(out, header.api_version);
  PutLe32(out + 4, header.command_id);
  PutLe32(out + 8, header.status);
  PutLe32(out + 12, header.buffer_len);
}

HdcpRxHeader DecodeHdcpHeader(const uint8_t in[kHdcpHeaderLength]) {
  HdcpRxHeader header;
  header.api_version = GetLe32(in);
  header.command_id = GetLe32(in + 4);
  header.status = GetLe32(in + 8);
  header.buffer_len = GetLe32(in + 12);
  return header;
}

// The status field counts only once version, command and an empty data part show that this answers
// the provision command.
int32_t CheckHdcpProvisionReply(const HdcpRxHeader *header) {
  if (header == nullptr || header->api_version != kHdcpApiVersion || header->command_id != kHdcpCommandProvision ||
      header->buffer_len != 0)
    return kVoskHdcpUnexpected;
  switch (header->status) {
    case kHdcpStatusSuccess: return 0;
    case kHdcpStatusCertificateFailed: return kVoskHdcpCertificate;
    case kHdcpStatusAfterEom: return kVoskHdcpAfterEom;
    default: return kVoskHdcpUnexpected;
  }
}

// Accepts a reply with the full status data or with none; buffer_len is what the header claims and
// is not compared with the bytes received.
int32_t CheckHdcpStatusReply(const HdcpRxHeader *header) {
  if (header == nullptr || header->api_version != kHdcpApiVersion || header->command_id != kHdcpCommandStatus ||
      (header->buffer_len != kHdcpStatusDataLength && header->buffer_len != 0))
    return kVoskHdcpUnexpected;
  switch (header->status) {
    case kHdcpStatusSuccess: return 0;
    case kHdcpStatusNotProvisioned: return kVoskHdcpNotProvisioned;
    default: return kVoskHdcpUnexpected;
  }
}

int32_t CheckHdcpStatusMessage(const uint8_t *reply, uint32_t length) {
  // Without its status field a reply cannot say the keys are provisioned.
  if (reply == nullptr || length < kHdcpStatusFieldEnd) return kVoskHdcpUnexpected;
  // Only the header is read; the status data is not examined.
  uint8_t whole[kHdcpHeaderLength];
  // The reply may end after its status field, before buffer_len, and whole is not initialised
  // here, so PadReply has to fill it completely.
  PadReply(reply, length, whole);
  HdcpRxHeader header = DecodeHdcpHeader(whole);
  return CheckHdcpStatusReply(&header);
}

// Fills the data part of message and leaves the header bytes to ProvisionHdcpRx. message must hold
// kHdcpProvisionMessageLength bytes.
int32_t ReadHdcpProvisioningFile(const char *first, const char *second, uint8_t *message) {
  if (first == nullptr || second == nullptr || message == nullptr) return kVoskHdcpFileInvalid;
  OpenedHdcpFile a = {nullptr, 0}, b = {nullptr, 0};
  int32_t status = OpenHdcpFile(first, &a);
  if (status == 0) status = OpenHdcpFile(second, &b);
  // Each size has passed on its own by now; this refuses a pair that does not add up to the
  // message's data length.
  if (status == 0 && a.size + b.size != kHdcpProvisionDataLength) status = kVoskHdcpFileInvalid;
  if (status == 0) {
    // The 256-byte file goes first, whichever order the names came in.
    const OpenedHdcpFile &small = a.size == kHdcpSmallFileSize ? a : b;
    const OpenedHdcpFile &large = a.size == kHdcpSmallFileSize ? b : a;
    status = ReadWhole(small, message + kHdcpHeaderLength);
    // The large file follows directly after the small one, with no gap or length field between
    // them.
    if (status == 0) status = ReadWhole(large, message + kHdcpHeaderLength + kHdcpSmallFileSize);
  }
  FileClose(a.file);
  FileClose(b.file);
  return status;
}

int32_t QueryHdcpRxStatus(void) {
  uint8_t request[kHdcpHeaderLength];
  EncodeHdcpHeader({kHdcpApiVersion, kHdcpCommandStatusQuery, 0, 0}, request);
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = HdcpExchange(request, sizeof request, kHdcpHeaderLength, &reply, &length);
  // The answer is not examined.
  free(reply);
  return status;
}

int32_t ProvisionHdcpRx(const char *first, const char *second) {
  if (first == nullptr || second == nullptr) return kVoskHdcpUnexpected;
  uint8_t *message = static_cast<uint8_t *>(calloc(1, kHdcpProvisionMessageLength));
  if (message == nullptr) return kVoskOutOfMemory;
  // The files are read before the first exchange, so a missing or malformed file ends the command
  // with nothing sent to the engine.
  int32_t status = ReadHdcpProvisioningFile(first, second, message);
  if (status != 0) {
    free(message);
    return status;
  }
  QueryHdcpRxStatus();

  EncodeHdcpHeader({kHdcpApiVersion, kHdcpCommandProvision, 0, kHdcpProvisionDataLength}, message);
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  status = HdcpExchange(message, kHdcpProvisionMessageLength, kHdcpHeaderLength, &reply, &length);
  // The keys do not stay in memory longer than needed.
  memset(message, 0, kHdcpProvisionMessageLength);
  free(message);
  // Tested after the message is released, so that a failed exchange frees it too. No reply is held
  // in that case.
  if (status != 0) return status;
  // The zeroed buffer would let a cut-off header decode with zeros in its missing fields, so a
  // short reply is refused first.
  if (length < kHdcpHeaderLength) {
    status = kVoskHdcpUnexpected;
  } else {
    HdcpRxHeader header = DecodeHdcpHeader(reply);
    status = CheckHdcpProvisionReply(&header);
  }
  free(reply);
  return status;
}

int32_t ReadHdcpRxStatus(void) {
  QueryHdcpRxStatus();
  // The data after the header is sent as zeros; buffer_len counts that part alone, without the
  // header.
  uint8_t request[kHdcpStatusRequestLength] = {};
  EncodeHdcpHeader({kHdcpApiVersion, kHdcpCommandStatus, 0, kHdcpStatusRequestDataLength}, request);
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  // Asks for a buffer that can take the full status reply. A shorter reply may still arrive and is
  // judged by CheckHdcpStatusMessage.
  int32_t status = HdcpExchange(request, sizeof request, kHdcpStatusReplyLength, &reply, &length);
  if (status != 0) return status;
  status = CheckHdcpStatusMessage(reply, length);
  free(reply);
  return status;
}
