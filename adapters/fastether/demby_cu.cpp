// The 10/100 command unit: unit commands through the system control block,
// queuing one command block and resuming the unit, the first start of the
// unit, the interrupt mask and the configuration byte map.
#include <stdio.h>
#include <string.h>

#include "adapters/fastether/demby_i.h"
#include "adapters/fastether/demby_le.h"

namespace {

// Drives the command unit through a ring of command blocks. The first block is started by
// _ZylDembyIssueFirstCb and leaves the unit suspended; after that _ZylDembyExecuteCb has a fill
// callback build the next block, clears the suspend bit of the block before it and resumes the
// unit. CbToSend names the node to fill next, and CommandUnitRunning must be 1 before anything is
// queued. Both paths reach the hardware through _ZylDembyIssueScbCommand. The configuration byte
// map is kept in the private record and goes to the controller as a configure block.
constexpr uint32_t kCommandReads = 100;
// With 100 reads there are 99 waits between them, so a command byte that stays set is given up
// after about 495 microseconds of waiting.
constexpr uint32_t kCommandWaitUs = 5;
constexpr uint32_t kMacAddressBytes = 6;

// Defaults of the configuration byte map, bytes 1 to 21 (byte 0 holds the
// byte count, which depends on the MAC type).
constexpr uint8_t kDefaultMap[22] = {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x32, 0x07, 0x01, 0x00, 0x2B,
                                     0x00, 0x60, 0x00, 0xF2, 0x49, 0x00, 0x40, 0xF2, 0x80, 0x3F, 0x05};

}  // namespace

ZYL_STATUS _ZylDembyFrameTooLarge(void) {
  return ZylStatus(kZylWordPacketTooLarge);
}

// The buffer has kDembyRfdSize bytes while its users here copy kDembyCbSize bytes through it, so
// kDembyRfdSize must not be the smaller of the two. The result is null when memory runs out;
// otherwise the caller hands it back to _ZylDembyFreeScratch.
uint8_t *_ZylDembyScratch(void) {
  return static_cast<uint8_t *>(ZylAllocateMemory(kDembyRfdSize, __FILE__, __LINE__));
}
void _ZylDembyFreeScratch(uint8_t *scratch) { ZylFreeMemory(scratch, __FILE__, __LINE__); }

// ------------------------------------------------------------ unit commands
ZYL_STATUS _ZylDembyIssueScbCommand(ZYL_ADAPTER *adapter, uint8_t command, uint32_t pointer) {
  // The unit clears the command byte once it has accepted a command. Writing before that would
  // overwrite a command it has not taken yet.
  uint32_t reads = 1;
  while (_ZylDembyRead8(adapter, kDembyScbCommand) != 0) {
    if (reads == kCommandReads) {
      ZylMaskedDebugPrint(kDembyTraceDetail, "Command failed and timed out (this should not happen)\n");
      return ZylStatusTimeout();
    }
    ZylDelayMicroseconds(kCommandWaitUs);
    ++reads;
  }
  // The pointer must be in place before the command byte, because writing the command sets the
  // unit off. A pointer of 0 leaves the register as it is, which suits a resume.
  if (pointer != 0) _ZylDembyWrite32(adapter, kDembyScbPointer, pointer);
  _ZylDembyWrite8(adapter, kDembyScbCommand, command);
  return kZylSuccess;
}

// A result of 0 means idle; ZylDembyStartAdapter relies on that to decide whether a first block is
// due.
uint8_t _ZylDembyGetCuStatus(ZYL_ADAPTER *adapter) {
  return (uint8_t)(_ZylDembyRead8(adapter, kDembyScbStatus) & kDembyCuStatusMask);
}

uint16_t _ZylDembyGetRuStatus(ZYL_ADAPTER *adapter) {
  return (uint16_t)(_ZylDembyRead16(adapter, kDembyScbStatus) & kDembyRuStatusMask);
}

// Helpers of the command unit nothing in the layer calls: the general
// control bit 2 switched with the unit idle, the general status bit 6 and
// the acknowledge byte.
static bool WaitCuIdle(ZYL_ADAPTER *adapter) {
  for (uint32_t round = 0; round < 100; ++round) {
    if (_ZylDembyGetCuStatus(adapter) == 0) return true;
    ZylDelayMicroseconds(100);
  }
  return false;
}
void _ZylDembySetGeneralControlBit(ZYL_ADAPTER *adapter, bool set) {
  uint8_t control = _ZylDembyRead8(adapter, kDembyGeneralControl);
  bool isSet = (control & kDembyGeneralControlCu) != 0;
  if (isSet == set) return;
  WaitCuIdle(adapter);
  _ZylDembyWrite8(adapter, kDembyGeneralControl,
                  (uint8_t)(set ? control | kDembyGeneralControlCu : control & ~kDembyGeneralControlCu));
}
bool _ZylDembyWaitGeneralStatus(ZYL_ADAPTER *adapter) {
  for (uint32_t round = 0; round < 1000; ++round) {
    if ((_ZylDembyRead8(adapter, kDembyGeneralStatus) & kDembyGeneralStatusReady) != 0) return true;
    ZylDelayMicroseconds(10);
  }
  return false;
}
bool _ZylDembyInterruptPending(ZYL_ADAPTER *adapter) {
  ZylDelayMicroseconds(20);
  return _ZylDembyRead8(adapter, kDembyScbAck) != 0;
}

// ------------------------------------------------------------ command blocks
ZYL_STATUS _ZylDembyIssueFirstCb(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = ZylStatusResourceUnavailable();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || priv->CbToSend == nullptr) return status;
  uint32_t free = 0;
  ZylDembyGetTransmitResourceCount(adapter, 0, &free);
  // Two nodes are the least that will do: this one is left suspended, and the next queued command
  // needs another node behind it.
  if (free < 2) {
    ZylMaskedDebugPrint(kDembyTraceStart, "_ZylDembyExecuteCb: ResourceCount = %d\n", (int)free);
    return status;
  }
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  ZylDembyCbNode *node = priv->CbToSend;
  memcpy(scratch, node->Block, kDembyCbSize);
  // The whole command word is replaced, so the block carries the suspend bit alone. The unit stops
  // behind it and waits there until _ZylDembyExecuteCb clears the bit and resumes.
  DembyPut16(scratch, kDembyCbCommandOffset, kDembyCbSuspend);
  memcpy(node->Block, scratch, kDembyCbSize);
  _ZylDembyFreeScratch(scratch);
  _ZylDembyIssueScbCommand(adapter, kDembyCuStart, (uint32_t)node->Physical);
  // Moving on makes the suspended block the Previous of the next node, which is where
  // _ZylDembyExecuteCb looks for the suspend bit to clear.
  priv->CbToSend = node->Next;
  priv->CommandUnitRunning = 1;
  return kZylSuccess;
}

ZYL_STATUS _ZylDembyExecuteCb(ZYL_ADAPTER *adapter, const void *data, uint32_t length, ZylDembyFillCallback fill) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || fill == nullptr) return kZylInvalidParameter;
  // Without a first block there is no suspended block to resume from, so a command queued now
  // would never be reached.
  if (priv->CommandUnitRunning != 1) {
    ZylMaskedDebugPrint(kDembyTraceDetail, "_ZylDembyExecuteCb: Command issued when cmd unit not running\n");
    return _ZylDembyStartRequired();
  }
  // The callback's address tells a transmit from a control command; a wrapper around
  // _ZylDembyFillTransmitCb would be counted as a control command.
  bool transmit = fill == _ZylDembyFillTransmitCb;
  uint32_t needed = transmit ? 2 : 1;
  uint32_t free = 0;
  ZylDembyGetTransmitResourceCount(adapter, 0, &free);
  // One node more than needed must be free. With 2 free a configure block still goes out (2 > 1)
  // but a transmit is refused (2 <= 2), so frames cannot use up the room that control commands
  // need.
  if (free <= needed) {
    if (!transmit) ZylMaskedDebugPrint(kDembyTraceDetail, "_ZylDembyExecuteCb: No resources - ResourceCount = %d\n", (int)free);
    return ZylStatusResourceUnavailable();
  }
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  ZylDembyCbNode *node = priv->CbToSend;
  // Cleared before the callback runs, since _ZylDembyFillTransmitCb stores the frame length in
  // this same node. Blocks of other kinds keep 0.
  node->ByteCount = 0;
  memcpy(scratch, node->Block, kDembyCbSize);
  (void)fill(adapter, scratch, data, length);
  // A unit resumed away from the block before this one may have run this
  // one idle and left it complete: a complete bit read later must be the
  // unit's answer to what is queued now.
  DembyPut16(scratch, kDembyCbStatusOffset, 0);
  // The suspend bit is added here for each kind of block, as the callbacks write the command word
  // without it. It makes the new block the place where the unit stops next.
  DembyPut16(scratch, kDembyCbCommandOffset,
             (uint16_t)(DembyGet16(scratch, kDembyCbCommandOffset) | kDembyCbSuspend));
  memcpy(node->Block, scratch, kDembyCbSize);
  // The new block is in place before the one ahead of it lets the unit on.
  memcpy(scratch, node->Previous->Block, kDembyCbSize);
  DembyPut16(scratch, kDembyCbCommandOffset,
             (uint16_t)(DembyGet16(scratch, kDembyCbCommandOffset) & ~kDembyCbSuspend));
  memcpy(node->Previous->Block, scratch, kDembyCbSize);
  _ZylDembyFreeScratch(scratch);
  ZYL_STATUS status = _ZylDembyIssueScbCommand(adapter, kDembyCuResume, 0);
  // The ring moves on even when the resume timed out: the block is already linked in, with the
  // suspend bit ahead of it cleared, and must not be filled a second time.
  priv->CbToSend = node->Next;
  return status;
}

// ------------------------------------------------------------ fill callbacks
ZYL_STATUS _ZylDembyFillConfigureCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *, uint32_t) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  DembyPut16(block, kDembyCbCommandOffset, kDembyCbConfigure);
  memcpy(block + kDembyCbParameterOffset, priv->ConfigByteMap, kDembyConfigBytes);
  // The pause time is noted when the block is built, so the record follows the map that was last
  // put into a configure block.
  priv->PauseTime = priv->ConfigByteMap[kDembyConfigPauseByte];
  return kZylSuccess;
}

ZYL_STATUS _ZylDembyFillIaSetupCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  DembyPut16(block, kDembyCbCommandOffset, kDembyCbIaSetup);
  // The caller's length goes in whole; only the block's own end bounds it.
  const uint32_t room = kDembyCbSize - kDembyCbParameterOffset;
  // Null data leaves the parameter bytes with what the node held before.
  if (data != nullptr) memcpy(block + kDembyCbParameterOffset, data, length < room ? length : room);
  return kZylSuccess;
}

ZYL_STATUS _ZylDembyFillTransmitCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  ZYL_STATUS status = kZylSuccess;
  // A longer frame is cut to kDembyMaxFrame and still built; the status tells of the cut.
  if (length > kDembyMaxFrame) {
    length = kDembyMaxFrame;
    status = _ZylDembyFrameTooLarge();
  }
  if (data == nullptr) length = 0;
  DembyPut16(block, kDembyCbCommandOffset, kDembyCbTransmit);
  // The frame lies in the block itself behind the header, so no buffer array is named.
  DembyPut32(block, kDembyTxArrayOffset, kDembyTxNoArray);
  DembyPut16(block, kDembyTxCountOffset, (uint16_t)((length & kDembyTxCountMask) | kDembyTxEndOfFrame));
  // The threshold counts in units of 8 bytes: a 60-byte frame gives 7, rounded down.
  block[kDembyTxThresholdOffset] = (uint8_t)(length / 8);
  block[kDembyTxBufferCountOffset] = 1;
  if (length != 0) memcpy(block + kDembyTxDataOffset, data, length);
  // This writes to CbToSend rather than to the scratch block, so the callback must run before
  // _ZylDembyExecuteCb moves CbToSend on.
  priv->CbToSend->ByteCount = length;
  return status;
}

ZYL_STATUS _ZylDembyFillSuspendCb(ZYL_ADAPTER *, uint8_t *block, const void *, uint32_t) {
  DembyPut16(block, kDembyCbCommandOffset, kDembyCbEndOfList | kDembyCbNop);
  return kZylSuccess;
}

// ------------------------------------------------------------ interrupts
ZYL_STATUS ZylDembySetInterrupts(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  uint8_t mask = _ZylDembyRead8(adapter, kDembyScbInterruptMask);
  // The register holds mask bits, so enabling clears them and disabling sets them. An enable value
  // other than 1 disables.
  mask = enable == 1 ? (uint8_t)(mask & ~kDembyInterruptMaskAll) : (uint8_t)(mask | kDembyInterruptMaskAll);
  _ZylDembyWrite8(adapter, kDembyScbInterruptMask, mask);
  return kZylSuccess;
}

// ------------------------------------------------------------ configuration byte map
static ZYL_STATUS CheckMapArguments(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (length == nullptr) return kZylInvalidParameter;
  // The needed size is written back before the buffer is looked at, so a caller can ask for it
  // with a length of 0 and a null buffer.
  if (*length < kDembyConfigBytes) {
    *length = kDembyConfigBytes;
    return ZylStatusNotEnoughSpace();
  }
  if (buffer == nullptr) return kZylInvalidParameter;
  return kZylSuccess;
}

ZYL_STATUS ZylDembyGetConfigurationByteMap(ZYL_ADAPTER *adapter, void *buffer, void *length) {
  ZYL_STATUS status = CheckMapArguments(adapter, buffer, static_cast<uint32_t *>(length));
  if (status != kZylSuccess) return status;
  memcpy(buffer, _ZylDembyPrivate(adapter)->ConfigByteMap, kDembyConfigBytes);
  return kZylSuccess;
}

ZYL_STATUS _ZylDembySetConfigurationByteMap(ZYL_ADAPTER *adapter, void *map, void *length) {
  ZYL_STATUS status = CheckMapArguments(adapter, map, static_cast<uint32_t *>(length));
  if (status != kZylSuccess) return status;
  // The map is stored before the command is queued and stays stored if queuing is refused. The
  // next start that does real work puts the defaults back.
  memcpy(_ZylDembyPrivate(adapter)->ConfigByteMap, map, kDembyConfigBytes);
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembySetConfigurationByteMap: issuing configure command\n");
  return _ZylDembyExecuteCb(adapter, nullptr, 0, _ZylDembyFillConfigureCb);
}

void _ZylDembySetDefaultConfigByteMap(ZYL_ADAPTER *adapter) {
  if (!_ZylDembyValid(adapter)) return;
  ZylMaskedDebugPrint(kDembyTraceStart, "Setup default config byte map\n");
  uint8_t *map = _ZylDembyPrivate(adapter)->ConfigByteMap;
  memset(map, 0, kDembyConfigBytes);
  memcpy(map, kDefaultMap, sizeof(kDefaultMap));
  // Byte 0 follows the MAC type, so _ZylDembyRefineMacType has to have run before the map is
  // built.
  map[0] = adapter->MacType < kDembyMacTypeLongConfigure ? kDembyConfigShortCount : kDembyConfigLongCount;
}

void _ZylDembyPrintConfigByteMap(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || (ZylGetDebugMask() & kDembyTraceConfigMap) == 0) return;
  ZylMaskedDebugPrint(kDembyTraceConfigMap, "Printing configuration byte map\n");
  for (uint32_t line = 0; line < kDembyConfigBytes; line += 8) {
    // A row needs 6 characters for the offset and 3 for each of 8 bytes, 30 in all, which fits the
    // 64 here.
    char text[64];
    int used = snprintf(text, sizeof(text), "0x%02X: ", (unsigned)line);
    for (uint32_t i = 0; i < 8 && used > 0 && (size_t)used < sizeof(text); ++i)
      used += snprintf(text + used, sizeof(text) - (size_t)used, "%02X ", priv->ConfigByteMap[line + i]);
    ZylMaskedDebugPrint(kDembyTraceConfigMap, "%s\n", text);
  }
}
