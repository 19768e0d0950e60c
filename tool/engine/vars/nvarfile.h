// The variable-file messages of the engine's management client (get file
// attribute, READ_FILE, SET_FILE, COMMIT_FILE) and the read and write
// operations every variable command builds on.
#pragma once

#include <stdint.h>

#include "tool/engine/vars/table.h"
#include "tool/status.h"

constexpr uint8_t kNvarGroup = 0x0A;
constexpr uint8_t kNvarCommandAttribute = 1;
constexpr uint8_t kNvarCommandRead = 2;
constexpr uint8_t kNvarCommandSet = 3;
constexpr uint8_t kNvarCommandCommit = 4;

// NvarFileRequest: header, file_name[64] at 4, offset at 68, data_size at
// 72, flags at 76.
constexpr uint32_t kNvarRequestSize = 77;
constexpr uint32_t kNvarRequestNameOffset = 4;
constexpr uint32_t kNvarRequestOffsetOffset = 68;
constexpr uint32_t kNvarRequestDataSizeOffset = 72;
constexpr uint32_t kNvarRequestFlagsOffset = 76;
// NvarAttributeRequest: header, file_name[64] at 4, one byte at 68.
constexpr uint32_t kNvarAttributeRequestSize = 69;
constexpr uint32_t kNvarAttributeFlagOffset = 68;
// NvarFileReply: header, data_size at 4, data at 8.
constexpr uint32_t kNvarReplyDataOffset = 8;
// NvarRuleHeader: rule id, three zero bytes, value length.
constexpr uint32_t kNvarRuleHeaderSize = 8;
constexpr uint32_t kNvarRuleLengthOffset = 7;

constexpr uint32_t kNvarPieceSize = 512;
constexpr uint32_t kNvarMaxValueSize = 4096;
constexpr uint32_t kNvarMaxReadSize = 4104;
// A reply buffer holds what is asked plus the reply header, the data size
// and a rule header.
constexpr uint32_t kNvarReplyOverhead = kNvarReplyDataOffset + kNvarRuleHeaderSize;

// Tool status codes of the variable messages.

// Encoders and decoders of the messages; replies are checked against the
// bytes received.
void EncodeNvarFileRequest(uint8_t command, const char *fileName, uint32_t offset, uint32_t dataSize, uint8_t flags,
                           uint8_t out[kNvarRequestSize]);
void EncodeNvarAttributeRequest(const char *fileName, uint8_t last, uint8_t out[kNvarAttributeRequestSize]);
// True when the reply holds a header with the response bit, the group and
// the command of the request.
bool NvarReplyEchoes(const uint8_t *reply, uint32_t length, uint8_t command);
int32_t MapNvarReadResult(uint8_t result);
int32_t MapNvarSetResult(uint8_t result);
int32_t MapNvarAttributeResult(uint8_t result);

// One READ_FILE exchange. bufferSize caps the data asked (1 to 4104); the
// reply buffer must hold bufferSize + kNvarReplyOverhead bytes.
int32_t GetNvarValue(NvarSupportEntry *row, uint8_t flags, uint8_t *reply, uint16_t bufferSize, uint16_t *dataSize,
                     int32_t *outStatus, int32_t verbose);
int32_t GetNvarAttribute(const NvarSupportEntry *row, uint8_t *reply, uint32_t replySize);
int32_t SetNvarValue(const NvarSupportEntry *row, uint8_t flags, const uint8_t *data, uint16_t length,
                     int32_t *outStatus);
int32_t CommitNvarFiles(int32_t *resetRequired);
int32_t RunNvarHandler(NvarSupportEntry *row, const uint8_t *reply, uint32_t dataSize, int32_t mode, void *target,
                       uint32_t expectedSize);

int32_t ReadNvar(const char *name, NvarValue *target, int32_t mode, int32_t verbose);
int32_t RetrieveLargeValue(const char *name, NvarValue *target, int32_t mode, int32_t verbose);
int32_t ReadNvarRaw(const char *name, uint8_t *out, uint32_t length, int32_t verbose);
int32_t WriteNvar(const char *name, const uint8_t *data, uint32_t length, int32_t verbose);
