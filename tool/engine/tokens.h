// The engine's token and part id client: write and delete a token, read the
// part id.
#pragma once

#include <stdint.h>

constexpr int32_t kVoskFileRead = 10;
constexpr int32_t kVoskFileOpen = 359;
constexpr int32_t kVoskPartIdWrite = 384;
constexpr int32_t kVoskNotConfirmed = 454;
constexpr int32_t kVoskWriteTokenFailed = 545;
constexpr int32_t kVoskEraseTokenFailed = 546;

// Largest token file the engine takes in one message.
constexpr uint32_t kMaxTokenFileSize = 9000;

// Token client commands.
constexpr uint8_t kTokenGetPartId = 0x10;
constexpr uint8_t kTokenWrite = 0x15;
constexpr uint8_t kTokenDelete = 0x16;
// Response code of a request the client carried out.
constexpr uint8_t kTokenResponseDone = 0x10;

constexpr uint32_t kTokenHeaderLength = 4;
constexpr uint32_t kTokenReplyLength = 8;  // header and status word
constexpr uint32_t kPartIdReplyLength = 48;
constexpr uint32_t kPartIdLength = 12;

// The client's own header word. Requests: fixed low bits, the command, the
// payload length in 4-byte words.
uint32_t EncodeTokenHeader(uint8_t command, uint32_t payloadBytes);
struct TokenReplyHeader {
  uint8_t RespCode;
  uint16_t Len;  // 12 bits
  uint8_t response;
};
TokenReplyHeader DecodeTokenHeader(uint32_t word);

struct PartIdReply {
  uint32_t header;
  uint32_t ReqFlags;  // bit 0: pre-production firmware
  uint32_t NumOfPartIDs;
  uint32_t LpcDid;
  uint8_t PartId[kPartIdLength];
  uint32_t Nonce;
  uint32_t TimeBase;
};

// Reply checks over a reply buffer whose bytes past the reply read as zero:
// 0 when the reply reports success.
// The part id fields come from the zeroed reply buffer of bufferSize bytes.
int32_t DecodePartIdReply(const uint8_t *buffer, uint32_t bufferSize, PartIdReply *out);
int32_t CheckWriteTokenReply(const uint8_t *reply, uint32_t length);
int32_t CheckDeleteTokenReply(const uint8_t *reply, uint32_t length);

int32_t WriteToken(const char *path);
int32_t DeleteToken(void);
// path "NULL": show the part id without writing a file.
int32_t GetPartId(const char *path);
int32_t ListTokens(void);
