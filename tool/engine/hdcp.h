// Provisioning of the platform's HDCP receiver keys through the engine's
// HDCP receiver client, and the query whether that has been done.
#pragma once

#include <stdint.h>

constexpr int32_t kVoskOutOfMemory = 5;
constexpr int32_t kVoskOpenFailed = 13;
constexpr int32_t kVoskHdcpFileInvalid = 531;
constexpr int32_t kVoskHdcpUnexpected = 535;
constexpr int32_t kVoskHdcpAfterEom = 536;
constexpr int32_t kVoskHdcpCertificate = 537;
constexpr int32_t kVoskHdcpNotProvisioned = 538;

constexpr uint32_t kHdcpApiVersion = 0x00010000;
constexpr uint32_t kHdcpCommandProvision = 0x00030015;
constexpr uint32_t kHdcpCommandStatus = 0x00030016;
constexpr uint32_t kHdcpCommandStatusQuery = 0x00030018;

constexpr uint32_t kHdcpHeaderLength = 16;
constexpr uint32_t kHdcpStatusFieldEnd = 12;  // status at bytes 8-11
constexpr uint32_t kHdcpSmallFileSize = 256;
constexpr uint32_t kHdcpLargeFileSize = 522;
constexpr uint32_t kHdcpProvisionDataLength = kHdcpSmallFileSize + kHdcpLargeFileSize;  // 778
constexpr uint32_t kHdcpProvisionMessageLength = kHdcpHeaderLength + kHdcpProvisionDataLength;  // 794
constexpr uint32_t kHdcpStatusRequestDataLength = 11;
constexpr uint32_t kHdcpStatusRequestLength = kHdcpHeaderLength + kHdcpStatusRequestDataLength;  // 27
constexpr uint32_t kHdcpStatusDataLength = 526;
constexpr uint32_t kHdcpStatusReplyLength = kHdcpHeaderLength + kHdcpStatusDataLength;  // 542

// Engine status values in replies.
constexpr uint32_t kHdcpStatusSuccess = 0;
constexpr uint32_t kHdcpStatusInternalError = 0x1000;
constexpr uint32_t kHdcpStatusInvalidFunction = 0x1003;
constexpr uint32_t kHdcpStatusCertificateFailed = 0x6006;
constexpr uint32_t kHdcpStatusAfterEom = 0x6017;
constexpr uint32_t kHdcpStatusWrongSubject = 0x6018;
constexpr uint32_t kHdcpStatusNotProvisioned = 0x6019;

struct HdcpRxHeader {
  uint32_t api_version;
  uint32_t command_id;
  uint32_t status;
  uint32_t buffer_len;  // bytes after the header
};

void EncodeHdcpHeader(const HdcpRxHeader &header, uint8_t out[kHdcpHeaderLength]);
HdcpRxHeader DecodeHdcpHeader(const uint8_t in[kHdcpHeaderLength]);

int32_t CheckHdcpProvisionReply(const HdcpRxHeader *header);
int32_t CheckHdcpStatusReply(const HdcpRxHeader *header);
// Checks the header of a status reply of the given length (missing header
// bytes count as zero).
int32_t CheckHdcpStatusMessage(const uint8_t *reply, uint32_t length);

// Fills the data bytes of a provisioning message (after its header).
int32_t ReadHdcpProvisioningFile(const char *first, const char *second, uint8_t *message);
int32_t ProvisionHdcpRx(const char *first, const char *second);
int32_t ReadHdcpRxStatus(void);
int32_t QueryHdcpRxStatus(void);
