/*
 * Writes a token file to the engine, deletes the token and reads the part id, all over the shared
 * PuxoConnection record. An exchange connects, sends a one-word header with or without payload and
 * waits for one reply; once connected it ends in a disconnect, on failure too. DeleteToken and
 * GetPartId share ExchangeBareTokenRequest, while WriteToken runs its own exchange, which carries
 * a payload and waits longer for the reply. Replies land in zeroed buffers, and the small decoders
 * turn them into a status or into fields.
 */
#include "tool/engine/tokens.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/commands.h"
#include "tool/engine/hostif.h"
#include "tool/engine/vars/outfile.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"

namespace {

constexpr uint32_t kTokenLowBits = 0x05;  // bits 1:0 = 1, bits 4:2 = 1
// The length field is 12 bits wide, so it counts up to 4095 words, or 16380 bytes; a token file of
// 9000 bytes needs 2250.
constexpr uint32_t kTokenWordsMask = 0xFFF;
constexpr uint32_t kSendTimeoutMs = 5000;
constexpr uint32_t kWriteReplyTimeoutMs = 10000;
constexpr int32_t kUiErrorPrefix = 84;
constexpr const char *kNoVosk = "Could not communicate with the Vosk. \n";
constexpr const char *kNoFileName = "NULL";

// A send failure the command prints itself, so main does not print it again.
void ReportSendFailure(int32_t sendStatus, const char *what) {
  // When the send's status is already the last error, it counts as reported and nothing more is
  // printed.
  if (sendStatus == GlobalContext.LastErrorCode) return;
  ConsolePrint(kLevelError, GetUiText(kUiErrorPrefix), kVoskEngineComm);
  ConsolePrint(kLevelError, "%s: %s", GetStatusText(kVoskEngineComm), what);
  GlobalContext.LastErrorCode = kVoskEngineComm;
}

// Reads the token file's first bytes, at most what one message carries. A
// file that cannot be read is reported here, by its name, and once: the
// closing message has no name to fill in.
int32_t ReadTokenFile(const char *path, uint8_t *data, uint32_t *size) {
  FILE *file = FileOpen(path, "rb");
  uint32_t got = 0;
  // Starts as the failure code so that a file that did not open takes the same path as a failed
  // read.
  int32_t status = kVoskFileRead;
  if (file != nullptr) {
    if (PagingRequested) SetPagingMode(1);
    status = FileRead(file, data, kMaxTokenFileSize, &got);
    FileClose(file);
  }
  // An empty file is refused too, and *size is written only on success.
  if (status != 0 || got == 0) {
    ErrorReportOnce(kVoskFileRead, path);
    return kVoskFileRead;
  }
  *size = got;
  return 0;
}

}  // namespace

uint32_t EncodeTokenHeader(uint8_t command, uint32_t payloadBytes) {
  // Rounds up to whole words and drops what does not fit in 12 bits. For kTokenWrite, 5 bytes make
  // 2 words and the header 0x00021505.
  uint32_t words = ((payloadBytes + 3) / 4) & kTokenWordsMask;
  return kTokenLowBits | ((uint32_t)command << 8) | (words << 16);
}

TokenReplyHeader DecodeTokenHeader(uint32_t word) {
  TokenReplyHeader header;
  // Takes bits 15:8, 27:16 and 31 and ignores the rest. For example, 0x80021005 gives RespCode
  // 0x10, Len 2 and response 1.
  header.RespCode = (uint8_t)(word >> 8);
  header.Len = (uint16_t)((word >> 16) & kTokenWordsMask);
  header.response = (uint8_t)(word >> 31);
  return header;
}

int32_t DecodePartIdReply(const uint8_t *buffer, uint32_t bufferSize, PartIdReply *out) {
  // The fields are read from the zeroed buffer whatever arrived, but never
  // past its end.
  if (buffer == nullptr || out == nullptr || bufferSize < kPartIdReplyLength) return kVoskEngineComm;
  // The words at offsets 4, 12 and 16 are skipped. The last field ends at byte 48, which is why a
  // smaller buffer is refused above.
  out->header = GetLe32(buffer);
  out->ReqFlags = GetLe32(buffer + 8);
  out->NumOfPartIDs = GetLe32(buffer + 20);
  out->LpcDid = GetLe32(buffer + 24);
  memcpy(out->PartId, buffer + 28, kPartIdLength);
  out->Nonce = GetLe32(buffer + 40);
  out->TimeBase = GetLe32(buffer + 44);
  return 0;
}

int32_t CheckWriteTokenReply(const uint8_t *reply, uint32_t length) {
  if (reply == nullptr) return kVoskWriteTokenFailed;
  uint8_t whole[kTokenReplyLength];
  PadReply(reply, length, whole);
  // Success is judged by the second word, the status, and not by the response code in the header.
  return GetLe32(whole + 4) == 0 ? 0 : kVoskWriteTokenFailed;
}

int32_t CheckDeleteTokenReply(const uint8_t *reply, uint32_t length) {
  if (reply == nullptr || length == 0) return kVoskEraseTokenFailed;
  uint8_t header[kTokenHeaderLength];
  PadReply(reply, length, header);
  // Unlike for a write, the header decides here: bits 15:8 must hold 0x10.
  return DecodeTokenHeader(GetLe32(header)).RespCode == kTokenResponseDone ? 0 : kVoskEraseTokenFailed;
}

int32_t WriteToken(const char *path) {
  uint8_t *file = static_cast<uint8_t *>(calloc(1, kMaxTokenFileSize));
  if (file == nullptr) return kVoskOutOfPool;
  uint32_t size = 0;
  // The file is read before connecting, so an unreadable or empty one costs no exchange with the
  // engine.
  int32_t status = ReadTokenFile(path, file, &size);
  if (status != 0) {
    free(file);
    return status;
  }

  status = VoskConnectClient(&PuxoClientGuid, &PuxoConnection);
  if (status != 0) {
    free(file);
    return status;
  }
  uint32_t capacity = GetBufferSize(&PuxoConnection);
  uint8_t *message = static_cast<uint8_t *>(calloc(1, capacity));
  // Header and token must fit in one client message. A token that is too long and a failed
  // allocation share this exit and its code, and the connection has to be closed here as well.
  if (message == nullptr || size + kTokenHeaderLength > capacity) {
    free(message);
    free(file);
    VoskDisconnect(&PuxoConnection);
    return kVoskOutOfPool;
  }
  PutLe32(message, EncodeTokenHeader(kTokenWrite, size));
  memcpy(message + kTokenHeaderLength, file, size);
  free(file);

  status = VoskSendMessage(&PuxoConnection, message, size + kTokenHeaderLength, kSendTimeoutMs);
  if (status == 0) {
    // The same buffer takes the reply, so the request is cleared first; otherwise token bytes
    // could stand behind a shorter reply.
    memset(message, 0, capacity);
    uint32_t length = 0;
    status = VoskReceiveMessage(&PuxoConnection, message, &length, kWriteReplyTimeoutMs);
    if (status == 0) {
      uint8_t whole[kTokenReplyLength];
      PadReply(message, length, whole);
      TokenReplyHeader header = DecodeTokenHeader(GetLe32(whole));
      DebugPrint("Write token reply: LEN %u RESPCODE 0x%X status 0x%X\n", (unsigned)header.Len,
                 (unsigned)header.RespCode, (unsigned)GetLe32(whole + 4));
      status = CheckWriteTokenReply(whole, sizeof whole);
    }
  }
  free(message);
  VoskDisconnect(&PuxoConnection);
  return status;
}

namespace {

// Sends a token request without payload and receives its reply into a new
// buffer (the caller frees *reply). The connection is closed on return.
int32_t ExchangeBareTokenRequest(uint8_t command, const char *what, uint8_t **reply, uint32_t *length) {
  *reply = nullptr;
  *length = 0;
  if (VoskConnectClient(&PuxoClientGuid, &PuxoConnection) != 0) {
    ConsolePrint(kLevelVerbose1, "%s", kNoVosk);
    return kVoskEngineUnreachable;
  }
  uint8_t request[kTokenHeaderLength];
  PutLe32(request, EncodeTokenHeader(command, 0));
  int32_t status = VoskSendMessage(&PuxoConnection, request, sizeof request, kSendTimeoutMs);
  if (status != 0) {
    // The send's own status serves to tell whether it was already reported; the caller gets
    // kVoskEngineComm in either case.
    ReportSendFailure(status, what);
    VoskDisconnect(&PuxoConnection);
    return kVoskEngineComm;
  }
  uint32_t capacity = GetBufferSize(&PuxoConnection);
  *reply = static_cast<uint8_t *>(calloc(1, capacity));
  if (*reply == nullptr) {
    VoskDisconnect(&PuxoConnection);
    return kVoskOutOfPool;
  }
  status = VoskReceiveMessage(&PuxoConnection, *reply, length, kSendTimeoutMs);
  VoskDisconnect(&PuxoConnection);
  // A reply of no bytes counts as a failure. The buffer stays allocated on this path, so the
  // caller must free *reply on failure too.
  if (status != 0 || *length == 0) {
    ErrorReport(kVoskEngineUnreachable);
    return kVoskEngineComm;
  }
  return 0;
}

}  // namespace

int32_t DeleteToken(void) {
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = ExchangeBareTokenRequest(kTokenDelete, "Delete Token", &reply, &length);
  if (status == 0) status = CheckDeleteTokenReply(reply, length);
  free(reply);
  return status;
}

// Asks about overwriting first, then does the exchange, and opens the file for writing last, so a
// refusal by the operator or the engine leaves an existing file as it was.
int32_t GetPartId(const char *path) {
  bool wantFile = path != nullptr && strcmp(path, kNoFileName) != 0;
  if (wantFile) {
    FILE *existing = FileOpen(path, "rb");
    if (existing != nullptr) {
      FileClose(existing);
      ConsolePrint(kLevelWarning, "[%s] file already exists\n", path);
      // The answer starts as no, so a prompt that fails ends in kVoskNotConfirmed before anything
      // is sent.
      uint8_t answer = kAnswerNo;
      if (PromptYesNo("Do you want to overwrite file?", &answer, GlobalContext.Prompt == 0) != 0 ||
          answer != kAnswerYes) {
        ErrorReportOnce(kVoskNotConfirmed);
        GlobalContext.LastErrorCode = kVoskNotConfirmed;
        return kVoskNotConfirmed;
      }
    }
    fflush(nullptr);
    ConsolePrint(kLevelNormal, "\nWriting PID contents to file \"%s\"...\n", path);
  }

  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = ExchangeBareTokenRequest(kTokenGetPartId, "Request Get Part ID", &reply, &length);
  PartIdReply pid;
  // A refusal, or a reply without a whole header, carries no part id: it
  // must neither show as one nor replace the operator's file.
  if (status == 0 && (length < kTokenHeaderLength || DecodeTokenHeader(GetLe32(reply)).RespCode != kTokenResponseDone ||
                      DecodePartIdReply(reply, GetBufferSize(&PuxoConnection), &pid) != 0)) {
    ErrorReport(kVoskEngineUnreachable);
    status = kVoskEngineComm;
  }
  // pid is filled only if status is still 0 here, so it must not be used before this return.
  if (status != 0) {
    free(reply);
    return status;
  }

  ConsolePrint(kLevelNormal, "\n%s FW found.\n", (pid.ReqFlags & 1) ? "Pre-production" : "Production");
  // The 12 bytes print in reply order as three groups of four, while Nonce and TimeBase print as
  // whole words.
  const uint8_t *id = pid.PartId;
  ConsolePrint(kLevelNormal, "\nPart Id  : %02X%02X%02X%02X-%02X%02X%02X%02X-%02X%02X%02X%02X", id[0], id[1], id[2],
               id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11]);
  ConsolePrint(kLevelNormal, "\nNonce    : %08X", (unsigned)pid.Nonce);
  ConsolePrint(kLevelNormal, "\nTimeBase : %08X\n", (unsigned)pid.TimeBase);

  status = 0;
  if (wantFile) {
    // The file is replaced only now that there is a good reply to put in it.
    FILE *file = FileOpen(path, "wb");
    if (file == nullptr) {
      ErrorReportOnce(kVoskFileOpen, path);
      status = kVoskFileOpen;
    } else {
      // The reply without its header, which is known to be whole here.
      bool written = FileWriteAtStart(file, reply + kTokenHeaderLength, length - kTokenHeaderLength) == 0;
      // A full volume shows only when the buffered bytes go out.
      if (!CloseOutputFile(file) || !written) {
        // The close stands first in the condition so that the file is closed even when the write
        // failed. A 48-byte reply leaves 44 bytes in the file.
        ErrorReportOnce(kVoskPartIdWrite, path);
        status = kVoskPartIdWrite;
      }
    }
  }
  free(reply);
  return status;
}

int32_t ListTokens(void) {
  ConsolePrint(kLevelError, "\nCurrent command is not supported.\n");
  return kVoskEngineUnreachable;
}
