/*
 * Builds engine requests byte by byte, sends them over a Vosk client connection and turns the
 * replies into status codes. Most commands go through FixedExchange, which connects, exchanges and
 * disconnects in one call and hands back a heap reply that the command decodes and frees.
 * RequestJovReset instead talks to the management client and watches the engine's phase to see the
 * reset begin. The boot media query uses a private connection record, while the other commands use
 * the shared EngineConnection and leave it disconnected after an exchange.
 */
#include "tool/engine/commands.h"

#include <stdlib.h>
#include <string.h>

#include "src/efi/zylos.h"
#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/hostif.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"

namespace {

// Requests of the fixed client.
constexpr uint8_t kGroupBootMedia = 0x0A;
constexpr uint8_t kCommandBootMedia = 0x12;
constexpr uint8_t kGroupReset = 0x00;
constexpr uint8_t kCommandGlobalReset = 0x10;
constexpr uint8_t kCommandEngineReset = 0x0B;
constexpr uint8_t kGroupFrulo = 0x20;
constexpr uint8_t kCommandPrepare = 0x01;
constexpr uint8_t kCommandDataClear = 0x02;

constexpr uint32_t kGlobalResetRequestLength = 8;
constexpr uint32_t kPrepareRequestLength = 5;
constexpr uint32_t kPrepareReplyLength = 5;
constexpr uint32_t kEngineResetRequestLength = 8;
constexpr uint8_t kPrepareRequestFlags = 1;
constexpr uint8_t kEngineResetOrigin = 3;
constexpr uint8_t kEngineResetType = 3;

// Reset control port of the chipset.
constexpr uint16_t kResetControlPort = 0xCF9;
// Leaves bit 2 clear. The chipset starts a reset when that bit goes from 0 to 1, so this write
// only sets up the hard reset value that follows.
constexpr uint8_t kResetControlPrepare = 0x0A;
// Hard reset; the engine promotes it to a global reset.
constexpr uint8_t kResetControlHardReset = 0x06;

constexpr uint8_t kPhaseHostComm = 6;
constexpr uint64_t kEngineResetLimitMs = 15000;
constexpr uint32_t kPollIntervalMs = 1000;

constexpr uint32_t kExchangeTimeoutMs = 5000;

struct McaResultName {
  int32_t code;
  const char *text;
};
// Searched by code, not by index: 23 has no entry.
constexpr McaResultName kMcaResults[] = {
    {0, "Success"},
    {1, "Global Reset Required"},
    {2, "Access Denied"},
    {3, "File not found"},
    {4, "Bad Seek"},
    {5, "Read Failed"},
    {6, "Cannot Malloc"},
    {7, "No file attribute"},
    {8, "No Manuf file to commit"},
    {9, "Manuf not allowed"},
    {10, "After locked"},
    {11, "Invalid Input"},
    {12, "Reset failed"},
    {13, "Max size reached"},
    {14, "Invalid Hash option"},
    {15, "FPF File was not written"},
    {16, "FPF Internal Error"},
    {17, "FPF Canary Error"},
    {18, "FPF Fatal Error"},
    {19, "FPF Already Committed"},
    {20, "End of Manufacturing not set"},
    {21, "Commit not allowed"},
    {22, "No Permission"},
    {24, "General Error"},
};

// Decodes the header every fixed-client reply starts with; the reply must
// hold the bytes that are read from it.
int32_t CheckReplyHeader(const uint8_t *reply, uint32_t length, uint32_t needed, EngineMessageHeader *header) {
  if (reply == nullptr || length < needed || length < kEngineHeaderLength) return kVoskEngineComm;
  *header = DecodeEngineHeader(GetLe32(reply));
  return 0;
}

// One request to the fixed client on the given record: connect, exchange,
// disconnect. The reply lands in a buffer the caller frees.
int32_t FixedExchange(VoskClientConnection *record, const uint8_t *request, uint32_t requestLength,
                      uint8_t **reply, uint32_t *replyLength, const char *unreachable) {
  *reply = nullptr;
  *replyLength = 0;
  // Both outputs are cleared before this, so a caller that gets a non-zero status has nothing to
  // free.
  if (VoskConnectClient(&FixedClientGuid, record) != 0) {
    ConsolePrint(kLevelVerbose1, "%s", unreachable);
    return kVoskEngineUnreachable;
  }
  uint32_t size = GetBufferSize(record);
  uint8_t *buffer = static_cast<uint8_t *>(calloc(1, size));
  if (buffer == nullptr) {
    VoskDisconnect(record);
    return kVoskInternal;
  }
  uint32_t length = 0;
  if (VoskFixedMessage(record, request, requestLength, buffer, &length) != 0) {
    VoskDisconnect(record);
    free(buffer);
    return kVoskEngineComm;
  }
  VoskDisconnect(record);
  *reply = buffer;
  *replyLength = length;
  return 0;
}

constexpr const char *kNoVosk = "Could not communicate with the Vosk. \n";
constexpr const char *kNoFixedVosk = "Could not communicate with the Fixed Client Vosk. \n";

}  // namespace

const char *McaResultText(int32_t code) {
  for (const McaResultName &entry : kMcaResults)
    if (entry.code == code) return entry.text;
  return "Unknown status";
}

void TraceMcaStatus(int32_t code) { DebugPrint("Error %d: Received Status from Varn: %s \n", code, McaResultText(code)); }

// Four engine failures have a status of their own and the rest share kVoskNoMessage: 2 becomes
// 508, while 5, a failed read, can no longer be told from the others.
int32_t MapMcaResult(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 2: return 508;
    case 3: return 509;
    case 7: return 513;
    case 11: return 517;
    default: return kVoskNoMessage;
  }
}

// Reads five little-endian words at offsets 0 to 16. A missing tail reads as zero and is no error:
// a 12-byte reply still yields PhysicalData, with PhysicalDeviceArea and LogicalData at 0. The
// engine's result stays in the raw header for the caller to check.
int32_t DecodeBootMediaReply(const uint8_t *reply, uint32_t length, BootMediaInfo *info) {
  if (info == nullptr) return kVoskInternal;
  if (reply == nullptr) return kVoskEngineComm;
  // The whole reply is taken from the zeroed buffer, however much arrived.
  uint8_t whole[kBootMediaReplyLength];
  PadReply(reply, length, whole);
  info->header = GetLe32(whole);
  info->reserved = GetLe32(whole + 4);
  info->PhysicalData = GetLe32(whole + 8);
  info->PhysicalDeviceArea = GetLe32(whole + 12);
  info->LogicalData = GetLe32(whole + 16);
  return 0;
}

// Accepts any non-empty reply and pads it to five bytes, so a four-byte one yields flags of 0. The
// return value tells only whether a reply came; the engine's verdict goes to result.
int32_t DecodeFruloReply(const uint8_t *reply, uint32_t length, uint8_t *result, uint8_t *flags) {
  if (reply == nullptr || length == 0) return kVoskEngineComm;
  uint8_t whole[kPrepareReplyLength];
  PadReply(reply, length, whole);
  *result = DecodeEngineHeader(GetLe32(whole)).result;
  *flags = whole[4];
  return 0;
}

// Stricter than DecodeFruloReply: a reply shorter than the header is an error, and result is then
// left unset.
int32_t DecodeResultReply(const uint8_t *reply, uint32_t length, uint8_t *result) {
  EngineMessageHeader header;
  int32_t status = CheckReplyHeader(reply, length, kEngineHeaderLength, &header);
  if (status != 0) return status;
  *result = header.result;
  return 0;
}

int32_t GetBootMediaInfo(BootMediaInfo *info) {
  if (info == nullptr) return kVoskInternal;
  // A record of its own: the query must not disturb a connection that a
  // caller may hold on the shared records.
  VoskClientConnection record;
  memset(&record, 0, sizeof record);
  uint8_t request[kEngineHeaderLength];
  PutLe32(request, EncodeEngineHeader(kGroupBootMedia, kCommandBootMedia));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = FixedExchange(&record, request, sizeof request, &reply, &length, kNoFixedVosk);
  if (status != 0) return status;
  status = DecodeBootMediaReply(reply, length, info);
  if (status == kVoskEngineComm) {
    ErrorReport(kVoskEngineUnreachable);
  } else if (status == 0) {
    // A reply that arrived can still carry a refusal, for example result 2, returned as 508. By
    // then info has been filled, so callers must go by the status.
    EngineMessageHeader header = DecodeEngineHeader(info->header);
    if (header.result != 0) {
      TraceMcaStatus(header.result);
      status = MapMcaResult(header.result);
    }
  }
  free(reply);
  return status;
}

int32_t GetBootMedia(uint8_t *medium) {
  if (medium == nullptr) return kVoskInternal;
  // An engine unsecured by jumper does not answer for the flash: the host
  // owns it.
  if (JovUnsecuredMode == 1) {
    *medium = kBootMediumSpi;
    return 0;
  }
  // On failure medium is left as the caller had it; on success it gets the low byte of
  // PhysicalData.
  BootMediaInfo info;
  int32_t status = GetBootMediaInfo(&info);
  if (status != 0) return status;
  *medium = (uint8_t)info.PhysicalData;
  return 0;
}

// A failed query also returns 0, with flag set to 0, so a clear flag means only that SPI was not
// confirmed. Unlike GetBootMedia, this does not look at JovUnsecuredMode.
int32_t IsSpiBootMedia(int32_t *flag) {
  if (flag == nullptr) return kVoskInternal;
  BootMediaInfo info;
  *flag = (GetBootMediaInfo(&info) == 0 && (uint8_t)info.PhysicalData == kBootMediumSpi) ? 1 : 0;
  return 0;
}

int32_t PromoteWarmToGlobalReset(int32_t flag) {
  (void)flag;
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) {
    ConsolePrint(kLevelNormal, "The FW is not in a functional state.  Cannot execute system Reset Request. \n");
    return status;
  }
  uint8_t request[kGlobalResetRequestLength] = {};
  PutLe32(request, EncodeEngineHeader(kGroupReset, kCommandGlobalReset));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  status = FixedExchange(&EngineConnection, request, sizeof request, &reply, &length, kNoVosk);
  if (status != 0) return status;
  EngineMessageHeader header;
  // Each check runs only if the ones before it passed, so the first failure is the one returned,
  // and the reply is freed either way. A refusal becomes kVoskGeneralError whatever its result
  // code.
  status = CheckReplyHeader(reply, length, kEngineHeaderLength, &header);
  if (status == 0 && header.is_response == 0) status = kVoskNoMessage;
  if (status == 0 && header.result != 0) status = kVoskGeneralError;
  free(reply);
  return status;
}

// The engine must accept the promotion before the port is touched, because the hard reset below
// becomes a global one only through the engine. If it does not, the user is told to power off by
// hand.
int32_t PerformGlobalReset(void) {
  if (PromoteWarmToGlobalReset(1) != 0) {
    ConsolePrint(kLevelWarning, "The FW could not be reset from the program.  The system requires a manual Power-off.\n");
    return kVoskGlobalResetFailed;
  }
  if (!ZylWritePort8(kResetControlPort, kResetControlPrepare)) {
    ConsolePrint(kLevelNormal, "Failed to write 0x%02X to IO Port 0x%04X \n", kResetControlPrepare, kResetControlPort);
    return kVoskMissingArgument;
  }
  if (!ZylWritePort8(kResetControlPort, kResetControlHardReset)) {
    ConsolePrint(kLevelNormal, "Failed to write 0x%02X to IO Port 0x%04X \n", kResetControlHardReset,
                 kResetControlPort);
    return kVoskMissingArgument;
  }
  return 0;
}

int32_t PrepareFrulo(uint8_t *flags) {
  uint8_t request[kPrepareRequestLength] = {};
  PutLe32(request, EncodeEngineHeader(kGroupFrulo, kCommandPrepare));
  request[4] = kPrepareRequestFlags;
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = FixedExchange(&EngineConnection, request, sizeof request, &reply, &length, kNoVosk);
  if (status != 0) return status;
  uint8_t result = 0, state = 0;
  status = DecodeFruloReply(reply, length, &result, &state);
  free(reply);
  if (status != 0) return status;
  // The state byte is stored even when the engine's result is non-zero. That result is also the
  // return value, so a non-zero return may be a tool status or an engine code.
  if (flags != nullptr) *flags = state;
  return result;
}

int32_t SendDataClear(void) {
  uint8_t request[kEngineHeaderLength];
  PutLe32(request, EncodeEngineHeader(kGroupFrulo, kCommandDataClear));
  uint8_t *reply = nullptr;
  uint32_t length = 0;
  int32_t status = FixedExchange(&EngineConnection, request, sizeof request, &reply, &length, kNoVosk);
  if (status != 0) return status;
  uint8_t result = 0;
  status = DecodeResultReply(reply, length, &result);
  free(reply);
  // A failed exchange or decode wins; otherwise the engine's own result is returned, so 0 means
  // that both went well.
  return status != 0 ? status : result;
}

int32_t RequestJovReset(int32_t verbose) {
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) return status;
  if (verbose) ConsolePrint(kLevelVerbose1, "Initializing Vosk Client...\n");
  uint8_t startPhase = 0, phaseStatus = 0;
  // This phase is the baseline for the polling loop, so it must be read before the request is
  // sent.
  GetCurrentVarnState(&startPhase, &phaseStatus, verbose);

  if (VoskConnectClient(&ManagementClientGuid, &EngineConnection) != 0) {
    ConsolePrint(kLevelError, GetUiText(84), kVoskGeneralError);
    ConsolePrint(kLevelError, "%s: %s", GetStatusText(kVoskGeneralError), "Request Jov Reset (Ack)");
    VoskDisconnect(&EngineConnection);
    return kVoskGeneralError;
  }
  if (verbose) {
    ConsolePrint(kLevelVerbose1, "Preparing message data for %s Reset Request command...\n", "Varn");
    ConsolePrint(kLevelVerbose1, "Sending %s Reset Request command...\n", "Varn");
  }
  uint8_t request[kEngineResetRequestLength] = {};
  PutLe32(request, EncodeEngineHeader(kGroupReset, kCommandEngineReset));
  request[4] = kEngineResetOrigin;
  request[5] = kEngineResetType;
  // Only the send is checked and no reply is read: whether the engine acts on the request is
  // judged from its phase below.
  if (VoskSendMessage(&EngineConnection, request, sizeof request, kExchangeTimeoutMs) != 0) {
    if (verbose) {
      ConsolePrint(kLevelError, GetUiText(84), kVoskEngineComm);
      ConsolePrint(kLevelError, "%s: %s", GetStatusText(kVoskEngineComm), "Request Jov Reset");
    }
    VoskDisconnect(&EngineConnection);
    return kVoskEngineComm;
  }

  TIME_STAMP start;
  status = GetTimeStamp(&start);
  uint64_t elapsed = 0;
  // Waits on only while the phase is still kPhaseHostComm, unchanged since the start and under the
  // limit. An engine that began in phase 6 and shows another phase at the third reading ends the
  // wait there; one that began in a different phase ends it at the first reading.
  while (status == 0) {
    SleepMilliseconds(kPollIntervalMs);
    uint8_t phase = 0;
    GetCurrentVarnState(&phase, &phaseStatus, 0);
    bool begun = phase != startPhase;
    TIME_STAMP now;
    status = GetTimeStamp(&now);
    if (status == 0) status = GetElapsedMilliseconds(&start, &now, &elapsed);
    // A clock failure ends the wait, since the limit could no longer be checked, and its status
    // goes to the caller.
    if (status != 0) break;
    if (phase != kPhaseHostComm || begun || elapsed >= kEngineResetLimitMs) break;
  }
  // The time alone decides here, so a phase change first seen at 15000 ms or later still counts as
  // a failure.
  if (status == 0 && elapsed >= kEngineResetLimitMs) {
    ConsolePrint(kLevelVerbose1, "%s did not complete reset. \n", "Varn");
    status = kVoskEngineResetFailed;
  }
  VoskDisconnect(&EngineConnection);
  return status;
}
