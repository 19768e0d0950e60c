// Variable-file messages to the engine's management client and the read and
// write operations on top of them.
#include "tool/engine/vars/nvarfile.h"

#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/hostif.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

constexpr int32_t kUiRetrieving = 49;
constexpr int32_t kUiNotFound = 50;
constexpr int32_t kUiCannotRead = 59;
constexpr int32_t kUiCannotUpdate = 60;
constexpr int32_t kUiUnexpectedSize = 35;

// Result bytes of a commit that CommitNvarFiles tells apart; 0 is plain success and other values
// become kStatusNvarGeneral.
constexpr uint8_t kResultResetRequired = 1;
constexpr uint8_t kResultNothingToCommit = 8;
constexpr uint8_t kResultAfterEom = 10;
constexpr uint8_t kFlagBit0 = 0x01;
constexpr uint32_t kAttributeReplySize = 64;
constexpr uint32_t kCommitReplySize = 64;
constexpr uint32_t kDigestSize = 32;

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutLe32At(uint8_t *p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

// One request and its reply on a connection of its own. got receives the
// bytes that arrived, never more than capacity. Once the reply is in, the
// exchange has happened whatever the disconnect answers.
int32_t Exchange(const uint8_t *request, uint32_t requestLength, uint8_t *reply, uint32_t capacity, uint32_t *got) {
  *got = 0;
  int32_t status = VoskConnectClient(&ManagementClientGuid, &EngineConnection);
  if (status != 0) {
    // The engine may have taken the connect before it failed here.
    VoskDisconnect(&EngineConnection);
    return status;
  }
  status = VoskSendMessage(&EngineConnection, request, requestLength, 0);
  // length goes in as the room in reply and comes back as the count received.
  uint32_t length = capacity;
  if (status == 0) status = VoskReceiveMessage(&EngineConnection, reply, &length, 0);
  // Runs before status is tested, so a failed send or receive also closes the shared connection.
  VoskDisconnect(&EngineConnection);
  if (status != 0) return status;
  *got = length < capacity ? length : capacity;
  return 0;
}

// The result is the last byte of the four-byte header, so the caller must know that four bytes
// arrived or have cleared them beforehand.
uint8_t ResultByte(const uint8_t *reply) { return reply[3]; }

}  // namespace

// Builds the fixed-size part of a read or set message. For a set, the data follows directly after
// these kNvarRequestSize bytes, and dataSize counts that data without the fixed part.
void EncodeNvarFileRequest(uint8_t command, const char *fileName, uint32_t offset, uint32_t dataSize, uint8_t flags,
                           uint8_t out[kNvarRequestSize]) {
  memset(out, 0, kNvarRequestSize);
  PutLe32At(out, EncodeEngineHeader(kNvarGroup, command));
  if (fileName != nullptr) {
    size_t length = strlen(fileName);
    // A shorter name stays padded with the zeros from the memset; a name of kNvarFileNameSize
    // characters or more is cut to the field and has no terminator.
    memcpy(out + kNvarRequestNameOffset, fileName, length < kNvarFileNameSize ? length : kNvarFileNameSize);
  }
  PutLe32At(out + kNvarRequestOffsetOffset, offset);
  PutLe32At(out + kNvarRequestDataSizeOffset, dataSize);
  out[kNvarRequestFlagsOffset] = flags;
}

// Same header and name layout as the file request, but with a single flag byte in place of offset,
// data size and flags.
void EncodeNvarAttributeRequest(const char *fileName, uint8_t last, uint8_t out[kNvarAttributeRequestSize]) {
  memset(out, 0, kNvarAttributeRequestSize);
  PutLe32At(out, EncodeEngineHeader(kNvarGroup, kNvarCommandAttribute));
  if (fileName != nullptr) {
    size_t length = strlen(fileName);
    memcpy(out + kNvarRequestNameOffset, fileName, length < kNvarFileNameSize ? length : kNvarFileNameSize);
  }
  out[kNvarAttributeFlagOffset] = last;
}

// Tells whether a reply belongs to the command just sent: it must be marked as a response and
// carry the same group and command. The length is tested first because the header word is read
// from the buffer. The result byte is not judged here; the Map functions do that.
bool NvarReplyEchoes(const uint8_t *reply, uint32_t length, uint8_t command) {
  if (reply == nullptr || length < kEngineHeaderLength) return false;
  EngineMessageHeader header = DecodeEngineHeader(GetLe32(reply));
  return header.is_response != 0 && header.group_id == kNvarGroup && header.command == command;
}

// The known codes map to 506 plus the code, so 2 gives 508 and 22 gives 528. The three Map
// functions differ in which codes they know: 22 is known only here, and 10 falls to the general
// status here.
int32_t MapNvarReadResult(uint8_t result) {
  switch (result) {
    case 0: return 0;
    case 2: return 508;
    case 3: return 509;
    case 5: return 511;
    case 7: return 513;
    case 11: return 517;
    case 22: return 528;
    default: return kStatusNvarGeneral;
  }
}

// Unlike the read mapping, this one gives code 10 a status of its own and sends 22 to the general
// status.
int32_t MapNvarSetResult(uint8_t result) {
  switch (result) {
    case 0: return 0;
    case 2: return 508;
    case 3: return 509;
    case 5: return 511;
    case 7: return 513;
    case 10: return kStatusNvarAfterEom;
    case 11: return 517;
    default: return kStatusNvarGeneral;
  }
}

// Knows code 9 but not 5, and an unknown code becomes kStatusNvarNoMessage rather than the general
// status.
int32_t MapNvarAttributeResult(uint8_t result) {
  switch (result) {
    case 0: return 0;
    case 2: return 508;
    case 3: return 509;
    case 7: return 513;
    case 9: return 515;
    case 11: return 517;
    default: return kStatusNvarNoMessage;
  }
}

// Sends one read and leaves the whole reply in the caller's buffer, with the data at
// kNvarReplyDataOffset. The buffer must hold that offset plus what is asked, which can exceed
// bufferSize: a digest row asks for 32 bytes regardless, and a rule row adds its rule header.
// *dataSize and *outStatus stay untouched when a check or the exchange fails, so callers preset
// them.
int32_t GetNvarValue(NvarSupportEntry *row, uint8_t flags, uint8_t *reply, uint16_t bufferSize, uint16_t *dataSize,
                     int32_t *outStatus, int32_t) {
  if (row == nullptr || reply == nullptr || dataSize == nullptr || outStatus == nullptr || bufferSize == 0 ||
      bufferSize > kNvarMaxReadSize)
    return kStatusInternal;
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiCannotRead));
    return status;
  }
  uint32_t asked;
  if ((row->NvarDetail & kNvarDigest) != 0)
    asked = kDigestSize;
  else
    asked = bufferSize < row->MaxDataSize ? bufferSize : row->MaxDataSize;
  const bool ruleRow = (row->NvarDetail & kNvarRuleRow) != 0;
  if (ruleRow) asked += kNvarRuleHeaderSize;
  // Fuse-backed rows never get this bit added here; other rows get it when they carry the read
  // flag or are digests.
  if ((row->NvarDetail & kNvarFuseBacked) == 0 && (row->NvarDetail & (kNvarReadFlag | kNvarDigest)) != 0)
    flags |= kFlagBit0;

  uint8_t request[kNvarRequestSize];
  EncodeNvarFileRequest(kNvarCommandRead, row->FileNameId, row->FileOffset, asked, flags, request);
  uint32_t got = 0;
  status = Exchange(request, sizeof request, reply, kNvarReplyDataOffset + asked, &got);
  if (status != 0) return status;
  const bool sized = got >= kNvarReplyDataOffset;  // the header and data size arrived
  // The data counts only as far as it was asked for and arrived, also in a
  // reply that does not answer the request.
  uint32_t size = 0;
  if (sized) {
    // The engine's own size is cut twice. If 100 bytes were asked, the reply claims 200 and 60
    // arrived after the data offset, size goes from 200 to 100 to 60. The subtraction cannot wrap
    // because sized guarantees got reaches the offset.
    size = GetLe32(reply + 4);
    if (size > asked) size = asked;
    if (size > got - kNvarReplyDataOffset) size = got - kNvarReplyDataOffset;
  }
  // Only the count drops the rule header; the bytes stay in place at the data offset, where
  // RunNvarHandler checks them. A result of 0 also covers a header that arrived in part.
  if (ruleRow) size = size > kNvarRuleHeaderSize ? size - kNvarRuleHeaderSize : 0;
  *dataSize = (uint16_t)size;
  // A reply without its header and data size, or one that does not answer
  // the request, tells nothing.
  const bool answers = sized && NvarReplyEchoes(reply, got, kNvarCommandRead);
  status = answers ? MapNvarReadResult(ResultByte(reply)) : kStatusNvarGeneral;
  *outStatus = status;
  return status;
}

// Asks about the row's file before a write; SetNvarValue goes no further when this returns a
// non-zero status. The request's flag byte is 0 for fuse-backed rows and 1 for the others.
int32_t GetNvarAttribute(const NvarSupportEntry *row, uint8_t *reply, uint32_t replySize) {
  if (row == nullptr || reply == nullptr || replySize < kEngineHeaderLength) return kStatusInternal;
  uint8_t request[kNvarAttributeRequestSize];
  EncodeNvarAttributeRequest(row->FileNameId, (row->NvarDetail & kNvarFuseBacked) != 0 ? 0 : 1, request);
  uint32_t got = 0;
  // Header bytes the engine did not send read as zero.
  memset(reply, 0, kEngineHeaderLength);
  int32_t status = Exchange(request, sizeof request, reply, replySize, &got);
  if (status != 0 || got == 0) {
    // An empty reply is reported, and the write goes on.
    NvarErrorPrint(kStatusVarnNoComm, nullptr);
    // After an empty reply status is still 0, which SetNvarValue takes as leave to continue; after
    // a failed exchange it holds the error.
    return status;
  }
  return MapNvarAttributeResult(ResultByte(reply));
}

// Writes a value in one message or in pieces, all over a single connection. Two kinds of failure
// are kept apart: status for the transport and result for the engine's answer. *outStatus is set
// only when the transport worked throughout. The write is not committed here; that takes
// CommitNvarFiles.
int32_t SetNvarValue(const NvarSupportEntry *row, uint8_t flags, const uint8_t *data, uint16_t length,
                     int32_t *outStatus) {
  if (row == nullptr || data == nullptr || outStatus == nullptr || length == 0 || length > kNvarMaxValueSize)
    return kStatusInternal;
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiCannotUpdate));
    return status;
  }
  uint8_t attribute[kAttributeReplySize];
  // Must be finished before the connect below, because Exchange opens and closes the same
  // EngineConnection.
  status = GetNvarAttribute(row, attribute, sizeof attribute);
  if (status != 0) return status;

  const bool ruleRow = (row->NvarDetail & kNvarRuleRow) != 0;
  // A value of exactly kNvarPieceSize bytes still goes as one message.
  const bool pieces = length > kNvarPieceSize;
  // Sized for the largest message: the fixed request, a rule header and a full piece. The buffer
  // is reused for each piece.
  uint8_t *request = (uint8_t *)malloc(kNvarRequestSize + kNvarRuleHeaderSize + kNvarPieceSize);
  uint8_t *reply = (uint8_t *)malloc(kAttributeReplySize);
  if (request == nullptr || reply == nullptr) {
    free(request);
    free(reply);
    return kStatusNoMemory;
  }
  status = VoskConnectClient(&ManagementClientGuid, &EngineConnection);
  if (status != 0) {
    free(request);
    free(reply);
    return status;
  }
  uint32_t written = 0;
  int32_t result = 0;
  // A transport error, a refusal by the engine or the end of the data stops the loop.
  while (status == 0 && result == 0 && written < length) {
    uint32_t piece = length - written;
    // With a length of kNvarPieceSize + 10, the first round sends a full piece at 0 and the second
    // sends 10 bytes at kNvarPieceSize.
    if (piece > kNvarPieceSize) piece = kNvarPieceSize;
    uint32_t dataSize = piece;
    uint8_t pieceFlags = flags;
    uint8_t *payload = request + kNvarRequestSize;
    if (pieces) {
      memcpy(payload, data + written, piece);
    } else if (ruleRow) {
      // The buffer comes from malloc, so header bytes that are not set below must be cleared. The
      // rule id and the length byte written here are the fields RunNvarHandler checks when a rule
      // is read back.
      memset(payload, 0, kNvarRuleHeaderSize);
      PutLe32At(payload, row->RuleId);
      payload[kNvarRuleLengthOffset] = (uint8_t)length;
      memcpy(payload + kNvarRuleHeaderSize, data, piece);
      dataSize += kNvarRuleHeaderSize;
    } else {
      memcpy(payload, data, piece);
      // The set counterpart of the bit added in GetNvarValue. Only a plain value in one message
      // gets it, and only if the row is neither fuse-backed nor marked kNvarNoSetFlag.
      if ((row->NvarDetail & (kNvarFuseBacked | kNvarNoSetFlag)) == 0) pieceFlags |= kFlagBit0;
    }
    // Pieces go at their place in the value, from the file's start; a
    // value in one message goes at the row's offset.
    EncodeNvarFileRequest(kNvarCommandSet, row->FileNameId, pieces ? written : row->FileOffset, dataSize, pieceFlags,
                          request);
    // Compares the fixed request plus its data with the connection's buffer size before sending.
    // Leaving by break, not return, reaches the shared disconnect and the frees below.
    if (GetBufferSize(&EngineConnection) < kNvarRequestSize + dataSize) {
      status = kStatusNvarTooLarge;
      break;
    }
    status = VoskSendMessage(&EngineConnection, request, kNvarRequestSize + dataSize, 0);
    uint32_t got = kAttributeReplySize;
    if (status == 0) status = VoskReceiveMessage(&EngineConnection, reply, &got, 0);
    if (status != 0) break;
    // Every piece's answer counts: a refused piece ends the write.
    if (got < kEngineHeaderLength || !NvarReplyEchoes(reply, got, kNvarCommandSet))
      result = kStatusNvarGeneral;
    else
      result = MapNvarSetResult(ResultByte(reply));
    written += piece;
  }
  // Every way out of the loop passes here. Pieces accepted before a failure are not taken back.
  VoskDisconnect(&EngineConnection);
  free(request);
  free(reply);
  if (status != 0) return status;
  *outStatus = result;
  return result;
}

// Sends a bare header with no file name, so the commit is not tied to one variable. *resetRequired
// is only ever set to 1, never cleared, so the caller must start it at 0; a null pointer is
// accepted.
int32_t CommitNvarFiles(int32_t *resetRequired) {
  uint8_t request[kEngineHeaderLength];
  PutLe32At(request, EncodeEngineHeader(kNvarGroup, kNvarCommandCommit));
  uint8_t reply[kCommitReplySize] = {};
  uint32_t got = 0;
  int32_t status = Exchange(request, sizeof request, reply, sizeof reply, &got);
  if (status != 0) return status;
  // A receive that delivered nothing is taken as it is: no failure.
  if (got == 0) return 0;
  if (got < kEngineHeaderLength || DecodeEngineHeader(GetLe32(reply)).is_response == 0) return kStatusNvarNoMessage;
  switch (ResultByte(reply)) {
    case 0: return 0;
    // Counts as success; the need for a reset is passed on only through the pointer.
    case kResultResetRequired:
      if (resetRequired != nullptr) *resetRequired = 1;
      return 0;
    // Having nothing to commit is returned as a non-zero status, so a caller that accepts this
    // case must test for it.
    case kResultNothingToCommit: return kStatusNvarNothingToCommit;
    case kResultAfterEom: return kStatusNvarAfterEom;
    default: return kStatusNvarGeneral;
  }
}

// Hands a reply from GetNvarValue to the row's handler, after checking the rule header if the row
// has one. dataSize must be the count GetNvarValue gave, which for a rule row already leaves out
// the rule header.
int32_t RunNvarHandler(NvarSupportEntry *row, const uint8_t *reply, uint32_t dataSize, int32_t mode, void *target,
                       uint32_t expectedSize) {
  if (row == nullptr || reply == nullptr || mode < kNvarShow || mode > kNvarDecode || row->ValueHandler == nullptr)
    return kHandlerBadMode;
  const uint8_t *data = reply + kNvarReplyDataOffset;
  if ((row->NvarDetail & kNvarRuleRow) == 0) return row->ValueHandler(row, data, dataSize, mode, target, expectedSize);
  // A rule value that is not the row's rule, or shorter than the row's
  // value, is not shown as the row's value: nothing is done. With nothing
  // after the rule header, the header itself may not have arrived whole, so
  // it is not read.
  if (dataSize == 0) {
    if (row->MaxDataSize != 0) ConsolePrint(kLevelVerbose1, GetUiText(kUiUnexpectedSize), 0, (int)row->MaxDataSize);
    return kHandlerNothing;
  }
  // This read needs the whole rule header, which a dataSize above 0 guarantees.
  if (GetLe32(data) != row->RuleId) return kHandlerNothing;
  uint32_t length = data[kNvarRuleLengthOffset];
  // The data size counts the bytes after the rule header; a value that did
  // not arrive whole is as short as what arrived.
  if (dataSize < length) length = dataSize;
  // With MaxDataSize 8, a length byte of 8 and only 4 bytes arrived, length is 4 and the value is
  // refused.
  if (length < row->MaxDataSize) {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiUnexpectedSize), (int)length, (int)row->MaxDataSize);
    return kHandlerNothing;
  }
  // The handler gets MaxDataSize bytes from behind the rule header; extra bytes of a longer rule
  // are ignored.
  return row->ValueHandler(row, data + kNvarRuleHeaderSize, row->MaxDataSize, mode, target, expectedSize);
}

namespace {

// kHandlerNothing counts as success, so a rule that was skipped does not fail the read although
// the target's value was not filled in. Callers should therefore preset the target.
bool HandlerSucceeded(int32_t result) {
  return result == kHandlerNothing || result == kHandlerShown || result == kHandlerDecoded;
}

// The lookup and platform checks of a read: 0, 48 or 564.
int32_t PrepareRead(const char *name, NvarSupportEntry *row) {
  // The lookup is told not to report; a missing name is reported later by FinishRead, if the
  // caller wants messages.
  if (LookupNvarByName(name, row, 0) != 0) {
    CloseVariableOutputFile();
    return kStatusNeskoUnsupported;
  }
  if ((row->NvarDetail & kNvarRestricted) != 0 && VariablePlatformKind == 1) return kStatusNvarRestricted;
  return 0;
}

// Turns a failed read into the status the caller sees. Without verbose the precise status passes
// through; with verbose a message is printed and most failures are folded into
// kStatusVariableRead. A restricted variable is passed on without a message either way.
int32_t FinishRead(const char *name, const NvarSupportEntry *row, int32_t status, int32_t verbose) {
  if (status == 0 || verbose == 0 || status == kStatusNvarRestricted) return status;
  if (status == kStatusNeskoUnsupported) {
    // The lookup failed, so there is no row to take a display name from and the requested name is
    // printed.
    NvarErrorPrint(kStatusNeskoUnsupported, GetUiText(48), name);
    return kStatusNeskoUnsupported;
  }
  NvarErrorPrint(kStatusVariableRead, nullptr, NvarDisplayName(row));
  return kStatusVariableRead;
}

// Runs the handler and reports its failure itself, so callers return its status directly instead
// of passing it through FinishRead. target->size is set only on success and, for a rule row,
// leaves out the rule header.
int32_t PresentRead(NvarSupportEntry *row, const uint8_t *reply, uint32_t dataSize, NvarValue *target, int32_t mode,
                    int32_t verbose) {
  int32_t result = RunNvarHandler(row, reply, dataSize, mode, target, 4);
  if (!HandlerSucceeded(result)) {
    if (verbose != 0) NvarErrorPrint(kStatusVariableRead, nullptr, NvarDisplayName(row));
    return kStatusVariableRead;
  }
  target->size = (uint16_t)dataSize;
  return 0;
}

}  // namespace

// Reads a variable with a single message and lets the row's handler deal with it in the given
// mode. Values that need several messages go through RetrieveLargeValue.
int32_t ReadNvar(const char *name, NvarValue *target, int32_t mode, int32_t verbose) {
  if (name == nullptr || target == nullptr) return kStatusInternal;
  if (verbose != 0) ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), name);
  NvarSupportEntry row = {};
  int32_t status = PrepareRead(name, &row);
  if (status == kStatusNvarRestricted) return status;
  if (status == 0) {
    // Cleared memory makes bytes that did not arrive read as zero; the overhead leaves room for
    // what precedes the data.
    uint8_t *reply = (uint8_t *)calloc(kNvarMaxValueSize + kNvarReplyOverhead, 1);
    if (reply == nullptr) return kStatusNoMemory;
    uint16_t dataSize = 0;
    int32_t readStatus = 0;
    status = GetNvarValue(&row, 0, reply, kNvarMaxValueSize, &dataSize, &readStatus, verbose);
    if (status == 0) {
      status = PresentRead(&row, reply, dataSize, target, mode, verbose);
      free(reply);
      return status;
    }
    free(reply);
  }
  return FinishRead(name, &row, status, verbose);
}

// Reads a value piece by piece, each over its own connection, and joins the pieces into one buffer
// laid out like a single reply. Unlike ReadNvar, it returns a failed lookup or platform check as
// it is, without a message.
int32_t RetrieveLargeValue(const char *name, NvarValue *target, int32_t mode, int32_t verbose) {
  if (name == nullptr || target == nullptr) return kStatusInternal;
  if (verbose != 0) ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), name);
  NvarSupportEntry row = {};
  int32_t status = PrepareRead(name, &row);
  if (status != 0) return status;
  uint32_t total = row.MaxDataSize < kNvarMaxValueSize ? row.MaxDataSize : kNvarMaxValueSize;
  uint8_t *joined = (uint8_t *)calloc(kNvarMaxValueSize + kNvarReplyOverhead, 1);
  uint8_t *piece = (uint8_t *)calloc(kNvarPieceSize + kNvarReplyOverhead, 1);
  if (joined == nullptr || piece == nullptr) {
    free(joined);
    free(piece);
    return kStatusNoMemory;
  }
  const uint32_t baseOffset = row.FileOffset;
  uint32_t received = 0, receivedSum = 0;
  for (uint32_t at = 0; at < total && status == 0; at += kNvarPieceSize) {
    // Each piece asks for what is still missing, at most a piece, from its
    // place in the file.
    uint32_t ask = total - receivedSum < kNvarPieceSize ? total - receivedSum : kNvarPieceSize;
    // GetNvarValue takes the offset from the row, so the local copy is changed for each piece. The
    // row's own offset is not added: pieces count from the file's start, as in SetNvarValue.
    row.FileOffset = at;
    uint16_t dataSize = 0;
    int32_t readStatus = 0;
    memset(piece, 0, kNvarPieceSize + kNvarReplyOverhead);
    status = GetNvarValue(&row, 0, piece, (uint16_t)ask, &dataSize, &readStatus, verbose);
    if (status != 0) break;
    // Keeps the first reply's header in front so that RunNvarHandler finds the data at its usual
    // offset. The size field there describes only the first piece, which is why received is passed
    // on separately.
    if (at == 0) memcpy(joined, piece, kNvarReplyDataOffset);
    memcpy(joined + kNvarReplyDataOffset + at, piece + kNvarReplyDataOffset, dataSize);
    received = at + dataSize;
    receivedSum += dataSize;
  }
  free(piece);
  // Restored so that the handler sees the row as it was looked up.
  row.FileOffset = baseOffset;
  if (status != 0) {
    free(joined);
    if (verbose == 0) return status;
    NvarErrorPrint(kStatusVariableRead, nullptr, NvarDisplayName(&row));
    return kStatusVariableRead;
  }
  status = PresentRead(&row, joined, received, target, mode, verbose);
  free(joined);
  return status;
}

// Copies the reply's data to out without the row's handler or the platform check of PrepareRead.
// out must hold length bytes, and all of them are written even if the engine sent fewer. For a
// rule row the copy begins with the rule header.
int32_t ReadNvarRaw(const char *name, uint8_t *out, uint32_t length, int32_t verbose) {
  if (name == nullptr || out == nullptr || length > kNvarMaxValueSize) return kStatusInternal;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), name);
  NvarSupportEntry row = {};
  uint16_t dataSize = 0;
  int32_t status = 0;
  uint8_t *reply = (uint8_t *)calloc(kNvarMaxValueSize + kNvarReplyOverhead, 1);
  if (reply == nullptr) return kStatusNoMemory;
  if (LookupNvarByName(name, &row, verbose) != 0) {
    CloseVariableOutputFile();
    NvarErrorPrint(kStatusFileRead, GetStatusText(kStatusVariableRead), name);
    status = kStatusFileRead;
  } else {
    int32_t readStatus = 0;
    status = GetNvarValue(&row, 0, reply, kNvarMaxValueSize, &dataSize, &readStatus, 1);
  }
  // Tested before status, so whatever left no data, a failed lookup or exchange included, returns
  // kStatusEmptyFile. A failed read that still delivered data goes on to the next test.
  if (dataSize == 0) {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiNotFound), name);
    ConsolePrint(kLevelVerbose1, GetUiText(84), kStatusEmptyFile);
    ConsolePrint(kLevelVerbose1, "File size is zero");
    NvarErrorPrint(kStatusVariableRead, nullptr, name);
    free(reply);
    return kStatusEmptyFile;
  }
  if (status != 0) {
    NvarErrorPrint(kStatusVariableRead, nullptr, name);
    free(reply);
    return kStatusFileRead;
  }
  // Bytes the engine did not send read as zero.
  memcpy(out, reply + kNvarReplyDataOffset, length);
  free(reply);
  return 0;
}

// Looks up the name, writes the value and then prints notices about the row. The change is not
// committed here; SetState in mnfdone.cpp, for example, calls CommitNvarFiles afterwards.
int32_t WriteNvar(const char *name, const uint8_t *data, uint32_t length, int32_t verbose) {
  if (name == nullptr || data == nullptr || length == 0) return kStatusInternal;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), name);
  NvarSupportEntry row = {};
  if (LookupNvarByName(name, &row, verbose) != 0) {
    CloseVariableOutputFile();
    NvarErrorPrint(kStatusFileRead, GetStatusText(kStatusVariableRead), name);
    return kStatusFileRead;
  }
  // Must come before the cast to uint16_t: a length of 65537 would narrow to 1 and get past the
  // range check in SetNvarValue.
  if (length > kNvarMaxValueSize) return kStatusInternal;
  int32_t result = 0;
  int32_t status = SetNvarValue(&row, 0, data, (uint16_t)length, &result);
  if (status != 0) return status;
  const char *display = NvarDisplayName(&row);
  // Notices appear only after the engine has accepted the write, whatever verbose says. A
  // write-once row gets this one alone, even if its name matches the next test.
  if ((row.NvarDetail & kNvarWriteOnce) != 0) {
    ConsolePrint(kLevelNormal,
                 "\n\"%s\" NVAR's value can only be programmed into FW once, following write attempts will not be "
                 "effective.\n",
                 display);
  } else if (strcmp(display, "FeatureShipState") == 0 || strcmp(display, "OEMSkuRule") == 0) {
    ConsolePrint(kLevelNormal,
                 "\nSome of the bits in \"%s\" are reserved. Vexa will update configurable bits only.\n", display);
  }
  return 0;
}
