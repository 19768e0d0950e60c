// The PHY: identification from the EEPROM, MDIO frames through the shared
// command register (clause 45, or clause 22 for the copper types), the PHY
// register slots, and the PHY firmware set-up with its heartbeat checks.
#include "adapters/qp10g/sorv_i.h"

using namespace sorv;

// All per-PHY state lives in this one structure in the adapter's private data. Identification
// fills Type, Address and Clause22, and the frame builders and register slots below then depend on
// them, so a change there alters each later MDIO access.
static ZylSorvPhyInfo *Phy(ZYL_ADAPTER *adapter) { return &_ZylSorvPrivate(adapter)->Phy; }

static bool IsExternalType(int32_t type) {
  return type == kSorvPhyExternalA || type == kSorvPhyExternalB || type >= kSorvPhyExternalSequenced;
}

// ------------------------------------------------------------ identification
ZYL_STATUS _ZylSorvIdentifyPhy(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorvIdentifyPhy.\n");
  ZylSorvPhyInfo *phy = Phy(adapter);
  // A type other than kSorvPhyNone means the EEPROM was already consulted, so repeated calls are
  // cheap and callers may ask freely.
  if (phy->Type != kSorvPhyNone) return 0;
  uint32_t s2 = _ZylSorvGetEepromSectionStartOffset(adapter, 2);
  uint32_t function = _ZylSorvFunction(adapter);
  uint32_t typeWord = s2, addressWord = s2;
  bool high = false;
  // One EEPROM word serves two functions, the even one in the high byte and the odd one in the low
  // byte. Function 2 takes its type from the high byte of word s2 + 0x0D and its address from the
  // high byte of s2 + 0x39; function 3 takes the low bytes of the same two words.
  if (function <= 3) {
    typeWord = s2 + kPhyTypeWord + function / 2;
    addressWord = s2 + kPhyAddressWord + function / 2;
    high = function % 2 == 0;
  }
  uint16_t word = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, typeWord, &word);
  // When this read fails, Type stays kSorvPhyNone, so the next call tries the EEPROM again.
  if (status == 0) {
    int32_t type = high ? word >> 8 : word & 0xFF;
    phy->Type = type;
    // External and Clause22 are judged on the raw EEPROM value, before Type is capped at
    // kSorvPhyMax below.
    if (IsExternalType(type)) phy->External = 1;
    phy->Clause22 = type == kSorvPhyCopper1g || type == kSorvPhyCopper22;
    if (type > kSorvPhyMax) phy->Type = kSorvPhyMax;
  }
  status = ZylReadEeprom16(adapter, addressWord, &word);
  if (status == 0) phy->Address = high ? word >> 8 : word & 0xFFu;
  ZylMaskedDebugPrint(kSorvDebugInit, "_ZylSorvIdentifyPhy: Phy identified as PHY TYPE %d.\n", (int)phy->Type);
  ZylMaskedDebugPrint(kSorvDebugInit, "_ZylSorvIdentifyPhy: Phy address set to %d.\n", (int)phy->Address);
  return status;
}

// ------------------------------------------------------------ MDIO frames
ZYL_STATUS _ZylSorvCheckPhyInterruptStatus(ZYL_ADAPTER *adapter) {
  uint32_t value = 0;
  // At most 1000 polls 1 microsecond apart, so the delays add up to about 1 ms. Once seen, the
  // done bit is written back before the caller issues its next frame.
  for (uint32_t i = 0; i < 1000; ++i) {
    value = _ZylSorvReadIndirect(adapter, kMdioDone);
    if ((value & kMdioDoneBit) != 0) {
      _ZylSorvWriteIndirect(adapter, kMdioDone, kMdioDoneBit);
      break;
    }
    ZylDelayMicroseconds(1);
  }
  if (value == 0) {
    ZylMaskedDebugPrint(kSorvDebugPhyNotResponding, "PHY Not Responding, interrupt Status = 0x%X.\n", value);
    return _ZylSorvTimeout();
  }
  return 0;
}

// The PHY address is an EEPROM byte: only its low five bits fit the port
// field, and any more would land on the operation bits above it.
static uint32_t Frame(ZYL_ADAPTER *adapter, uint32_t device) {
  // Device 1 with PHY address 5 gives 0x40000 | 0x2800000 | 0x20000 = 0x2860000. A device that
  // carries a port in its bits 5-9 reaches the same port field: the two are ORed, not added, so
  // they combine cleanly only when one of them is 0 or their bits do not overlap.
  return device << kMdioDeviceShift | (Phy(adapter)->Address & kMdioPortMask) << kMdioPortShift | kMdioAlways;
}

ZYL_STATUS _ZylSorvReadPhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *value) {
  ZylMaskedDebugPrint(kSorvDebugPhy, "Entering Function _ZylSorvReadPhyRegisterClause45.\n");
  uint16_t result = 0;
  // Clause 45 needs two frames: the first, with no operation bits, latches the register number,
  // and the second moves the data. With PHY address 0, reading register 0xC300 of device 1 writes
  // 0x6C300 and then 0x30060000.
  _ZylSorvWriteIndirect(adapter, kMdioCommand, (reg & kMdioDataMask) | Frame(adapter, device));
  ZYL_STATUS status = _ZylSorvCheckPhyInterruptStatus(adapter);
  if (status == 0) {
    _ZylSorvWriteIndirect(adapter, kMdioCommand, Frame(adapter, device) | kMdioC45Read);
    status = _ZylSorvCheckPhyInterruptStatus(adapter);
    // The data comes back in the low 16 bits of the command register itself, so it must be fetched
    // before another frame is written there.
    if (status == 0) result = (uint16_t)_ZylSorvReadIndirect(adapter, kMdioCommand);
  }
  // A failed read stores 0 here, which is also a valid register value; the status is what tells
  // the two apart.
  if (value != nullptr) *value = result;
  ZylMaskedDebugPrint(kSorvDebugPhy, "_ZylSorvReadPhyRegisterClause45 returned value %d.\n", (int)result);
  return status;
}

ZYL_STATUS _ZylSorvWritePhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value) {
  ZylMaskedDebugPrint(kSorvDebugPhyWrite, "Entering Function _ZylSorvWritePhyRegisterClause45.\n");
  _ZylSorvWriteIndirect(adapter, kMdioCommand, (reg & kMdioDataMask) | Frame(adapter, device));
  ZYL_STATUS status = _ZylSorvCheckPhyInterruptStatus(adapter);
  // Without a latched register number the data frame could land on whichever register was
  // addressed before, so it is not sent.
  if (status != 0) return status;
  // The value is 16 bits wide and cannot disturb the fields above it. With PHY address 0, writing
  // 0x8000 to register 0 of device 1 sends 0x60000 and then 0x10068000.
  _ZylSorvWriteIndirect(adapter, kMdioCommand, Frame(adapter, device) | kMdioC45Write | value);
  return _ZylSorvCheckPhyInterruptStatus(adapter);
}

ZYL_STATUS _ZylSorvReadPhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  ZylMaskedDebugPrint(kSorvDebugPhy, "Entering Function _ZylSorvReadPhyRegisterClause22.\n");
  _ZylSorvWriteIndirect(adapter, kMdioCommand, kMdioC22Read | Frame(adapter, 0) | (reg & kMdioDataMask));
  // Clause 22 frames wait a fixed 3 ms instead of polling the done bit, so the 0 returned below
  // does not show that the PHY answered.
  ZylDelayMilliseconds(3);
  uint16_t result = (uint16_t)_ZylSorvReadIndirect(adapter, kMdioCommand);
  if (value != nullptr) *value = result;
  return 0;
}

// A clause 22 write frame carries the data in bits 0-15, so the register
// number travels in the register field of the frame (bits 18-22).
ZYL_STATUS _ZylSorvWritePhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  ZylMaskedDebugPrint(kSorvDebugPhyWrite, "Entering Function _ZylSorvWritePhyRegisterClause22.\n");
  // The mask keeps the register within its five bits, below the port field. Writing 0xB000 to
  // register 0x17 at PHY address 1 gives 0x50DEB000.
  _ZylSorvWriteIndirect(adapter, kMdioCommand, kMdioC22Write | Frame(adapter, reg & kMdioC22RegisterMask) | value);
  ZylDelayMilliseconds(3);
  return 0;
}

// ------------------------------------------------------------ slots
static void IdentifyFirst(ZYL_ADAPTER *adapter) {
  // The status is dropped: after a failed identification the calling slot carries on with whatever
  // Clause22 and Address hold. ZylSorvReadPhyRegister16Ex checks the status itself and stops
  // instead.
  if (Phy(adapter)->Type == kSorvPhyNone) _ZylSorvIdentifyPhy(adapter);
}

ZYL_STATUS ZylSorvReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  IdentifyFirst(adapter);
  // Clause22 alone picks the frame format. This slot has no device argument, so clause 45 types
  // are accessed through the PMA device.
  if (Phy(adapter)->Clause22) return _ZylSorvReadPhyRegisterClause22(adapter, reg, value);
  return _ZylSorvReadPhyRegisterClause45(adapter, kMmdPma, reg, value);
}

ZYL_STATUS ZylSorvReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  if (Phy(adapter)->Type == kSorvPhyNone) {
    ZYL_STATUS status = _ZylSorvIdentifyPhy(adapter);
    if (status != 0) return status;
  }
  if (Phy(adapter)->Clause22) return _ZylSorvReadPhyRegisterClause22(adapter, reg, value);
  // The limit protects the operation bits: device 0x400 shifted by 18 is 0x10000000, the clause 45
  // write operation. Clause 22 types have returned by now because they ignore the device.
  if (device > kMdioDeviceLimit) return kZylInvalidParameter;
  return _ZylSorvReadPhyRegisterClause45(adapter, device, reg, value);
}

ZYL_STATUS ZylSorvWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  IdentifyFirst(adapter);
  if (Phy(adapter)->Clause22) return _ZylSorvWritePhyRegisterClause22(adapter, reg, value);
  return _ZylSorvWritePhyRegisterClause45(adapter, kMmdPma, reg, value);
}

ZYL_STATUS ZylSorvWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value) {
  IdentifyFirst(adapter);
  if (Phy(adapter)->Clause22) return _ZylSorvWritePhyRegisterClause22(adapter, reg, value);
  if (device > kMdioDeviceLimit) return kZylInvalidParameter;
  return _ZylSorvWritePhyRegisterClause45(adapter, device, reg, value);
}

// The PHY-type slot names the PHY by the address its frames carry.
int32_t ZylSorvGetPhyType(ZYL_ADAPTER *adapter) { return (int32_t)Phy(adapter)->Address; }

// Both ends of the range count, as does any type value between them. The same test selects the
// ten-gigabit branch in _ZylSorvInitializePhy.
static bool HasFirmwareId(int32_t type) { return type >= kSorvPhyExternalA && type <= kSorvPhyExternalSequenced; }

ZYL_STATUS _ZylSorvGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__) || id == nullptr) return kZylInvalidParameter;
  ZylSorvPhyInfo *phy = Phy(adapter);
  _ZylSorvIdentifyPhy(adapter);
  // The identifier is read once and kept. Zero stands for not read yet, so a PHY whose identifier
  // reads as zero is asked again on each call.
  if (phy->Identifier == 0 && HasFirmwareId(phy->Type)) {
    uint16_t high = _ZylSorvPhyRead(adapter, kMmdPma, kPhyIdHigh);
    uint16_t low = _ZylSorvPhyRead(adapter, kMmdPma, kPhyIdLow);
    // The low four bits of the second word are the revision and stay out of the identifier: words
    // 0x1234 and 0x5678 give identifier 0x12345670 and revision 8.
    phy->Identifier = (uint32_t)high << 16 | (low & kPhyIdLowModelMask);
    phy->Revision = low & kPhyIdRevisionMask;
  }
  *id = HasFirmwareId(phy->Type) ? phy->Identifier : 0;
  return 0;
}

// ------------------------------------------------------------ set-up and reset
ZYL_STATUS _ZylSorvInitializePhy(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorvInitializePhy.\n");
  _ZylSorvIdentifyPhy(adapter);
  int32_t type = Phy(adapter)->Type;
  if (HasFirmwareId(type)) {
    uint32_t value = _ZylSorvReadIndirect(adapter, kPhyControlFunction0);
    // The mask clears bits 2-4 and keeps the rest, so 0x1F becomes 0x03 and then 0x17. The
    // register is function 0's whichever function runs this, unlike _ZylSorv1gbPhyFw, which uses
    // its own function's block.
    _ZylSorvWriteIndirect(adapter, kPhyControlFunction0, (value & kPhyControlMask) | kPhyControlTenGig);
    return 0;
  }
  if (type == kSorvPhyCopper1g) return _ZylSorv1gbPhyFw(adapter);
  return 0;
}

bool _ZylSorvCheckPhyFwHeartbeat(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorvCheckPhyFwHeartbeat.\n");
  // Running firmware keeps changing this register, so two equal readings 10 ms apart count as no
  // heartbeat. Each call therefore costs at least 10 ms, which the retry loops below include in
  // their timing.
  uint16_t first = _ZylSorvPhyRead(adapter, _ZylSorvOwnPort(adapter, kMmdPcs), kPhyHeartbeat);
  ZylDelayMilliseconds(10);
  uint16_t second = _ZylSorvPhyRead(adapter, _ZylSorvOwnPort(adapter, kMmdPcs), kPhyHeartbeat);
  if (first == second) return false;
  ZylMaskedDebugPrint(kSorvDebugInit, "HeartBeat found\n");
  return true;
}

// One register write of a set-up table; the order of the entries is the order of the writes.
struct PhyStep {
  uint8_t Mmd;
  uint16_t Register;
  uint16_t Value;
};

// Write results are not looked at here; the callers judge the whole sequence by the heartbeat
// afterwards.
static void RunSteps(ZYL_ADAPTER *adapter, const PhyStep *steps, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    _ZylSorvPhyWrite(adapter, _ZylSorvOwnPort(adapter, steps[i].Mmd), steps[i].Register, steps[i].Value);
}

ZYL_STATUS _ZylSorv10gbPhyFw(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorv10gbPhyFw.\n");
  int32_t type = Phy(adapter)->Type;
  bool external = type == kSorvPhyExternalA || type == kSorvPhyExternalB;
  // Bit 15 of PMA register 0 is the standard reset, so it comes first, ahead of the settings it
  // could otherwise undo. Register 0xC300 is set to 0 before the set-up and to 2 as the last step.
  // Three entries differ for the two external types.
  const PhyStep steps[] = {
      {kMmdPma, 0x0000, 0x8000},
      {kMmdPma, 0xC300, 0x0000},
      {kMmdPma, 0xC316, 0x000A},
      {kMmdPma, 0xC318, 0x0052},
      {kMmdPma, 0xC302, (uint16_t)(external ? 0x000C : 0x0004)},
      {kMmdPma, 0xC319, (uint16_t)(external ? 0x0008 : 0x0038)},
      {kMmdPcs, 0x0027, (uint16_t)(external ? 0x0001 : 0x0013)},
      {kMmdPma, 0xC31A, 0x0098},
      {kMmdPcs, 0x0026, 0x0E00},
      {kMmdPma, 0xD006, 0x0007},
      {kMmdPma, 0xD007, 0x000A},
      {kMmdPma, 0xD008, 0x0009},
      {kMmdPcs, 0x0028, 0xA528},
      {kMmdPma, 0xC300, 0x0002},
  };
  RunSteps(adapter, steps, sizeof(steps) / sizeof(steps[0]));
  // After this wait come up to ten tries of 1 ms plus a 10 ms heartbeat check, so failure is
  // reported after at least 800 ms.
  ZylDelayMilliseconds(690);
  for (int i = 0; i < 10; ++i) {
    ZylDelayMilliseconds(1);
    if (_ZylSorvCheckPhyFwHeartbeat(adapter)) return 0;
  }
  return ZylStatusAdapterInitFailed();
}

ZYL_STATUS _ZylSorvResetPhyCopper(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorvResetPhyCopper.\n");
  ZylWritePhyRegister16(adapter, kCopperControl, kCopperControlReset);
  for (int i = 0; i < 100; ++i) {
    uint16_t value = 0;
    ZylReadPhyRegister16(adapter, kCopperControl, &value);
    // The reset bit clears itself when the PHY has finished. The loop adds no delay of its own, so
    // its length depends on how long a register read takes.
    if ((value & kCopperControlReset) == 0) return 0;
  }
  return _ZylSorvTimeout();
}

// Read, write, read back: the copper PHY latches a write on the next read.
static void Modify22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t andMask, uint16_t orMask, bool fixed) {
  uint16_t value = 0;
  ZylReadPhyRegister16(adapter, reg, &value);
  // With fixed set, the value read is ignored and orMask is written as it stands. Otherwise
  // andMask names the bits to keep: 0x01E1 with the advertise masks becomes 0x0001 and then
  // 0xC001.
  ZylWritePhyRegister16(adapter, reg, fixed ? orMask : (uint16_t)((value & andMask) | orMask));
  ZylReadPhyRegister16(adapter, reg, &value);
}

ZYL_STATUS _ZylSorvSetupPhyCopper(ZYL_ADAPTER *adapter, bool flag) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorvSetupPhyCopper.\n");
  // Only the false setting is supported; true is refused before the PHY is touched.
  if (flag) return ZylStatusNotImplemented();
  Modify22(adapter, kCopperControl, kCopperControlKeep, kCopperControlAutoNeg, false);
  uint16_t value = 0;
  ZylReadPhyRegister16(adapter, kCopperVendor17, &value);
  ZylReadPhyRegister16(adapter, kCopperVendor1E, &value);
  return 0;
}

ZYL_STATUS _ZylSorv1gbPhyFw(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugInit, "Entering Function _ZylSorv1gbPhyFw.\n");
  // For function 1 this is 0x2000 + 0x200 + 4 = 0x2204.
  uint32_t control = FunctionBlock(_ZylSorvFunction(adapter)) + kPhyControl;
  _ZylSorvWriteIndirect(adapter, control,
                        (_ZylSorvReadIndirect(adapter, control) & kPhyControlMask) | kPhyControlOneGig);
  uint16_t value = 0;
  ZylReadPhyRegister16(adapter, kCopperStatus, &value);
  ZylWritePhyRegister16(adapter, kCopperVendor17, kCopperVendor17Setup);
  // The control, advertise and gigabit registers are set after the reset because a reset returns
  // them to their defaults. A timeout here ends the set-up before them.
  ZYL_STATUS status = _ZylSorvResetPhyCopper(adapter);
  if (status != 0) return status;
  _ZylSorvSetupPhyCopper(adapter, false);
  Modify22(adapter, kCopperVendor19, 0, kCopperVendor19Setup, true);
  Modify22(adapter, kCopperAdvertise, kCopperAdvertiseKeep, kCopperAdvertiseSetup, false);
  Modify22(adapter, kCopperGigControl, kCopperGigControlKeep, 0, false);
  return 0;
}

static ZYL_STATUS ResetFirmwarePhy(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = 0;
  // Firmware that already beats is left running; the long set-up sequence is only for a PHY
  // without a heartbeat.
  if (!_ZylSorvCheckPhyFwHeartbeat(adapter)) status = _ZylSorv10gbPhyFw(adapter);
  if (status != 0) return status;
  for (int i = 0; i < 600; ++i) {
    uint16_t state = _ZylSorvPhyRead(adapter, kMmdPcs, kPhyFirmwareState);
    // A state of 0 on the first pass gets one kick, hold and then release, and the state is read
    // again without a wait. On later passes 0 simply counts as not ready.
    if (i == 0 && state == 0) {
      _ZylSorvPhyWrite(adapter, kMmdPcs, kPhyKick, kPhyKickHold);
      _ZylSorvPhyWrite(adapter, kMmdPcs, kPhyKick, kPhyKickRelease);
      continue;
    }
    // Ready is a threshold, so higher states such as 0x70, link up, pass too. Status must be
    // cleared here because earlier passes left the failure in it; 600 passes of 10 ms allow about
    // 6 seconds.
    if (state >= kPhyFirmwareReady) {
      status = 0;
      break;
    }
    status = ZylStatusAdapterInitFailed();
    ZylDelayMilliseconds(10);
  }
  if (status != 0) return status;
  // This table does not go through RunSteps, which would map each device with _ZylSorvOwnPort.
  const PhyStep finish[] = {
      {kMmdPma, 0xD003, 0x0000}, {kMmdPma, 0xF00D, 0x00FE}, {kMmdPma, 0xF00E, 0x0032},
      {kMmdPma, 0xF00F, 0x0002}, {kMmdPma, 0xC314, 0x0063},
  };
  // These go to port 0, whatever the function.
  for (const PhyStep &s : finish) _ZylSorvPhyWrite(adapter, s.Mmd, s.Register, s.Value);
  return 0;
}

static ZYL_STATUS ResetSequencedPhy(ZYL_ADAPTER *adapter) {
  // Loopback changes one entry, PCS register 0x0026, so TenGigLoopback has to be set before the
  // reset to take effect.
  bool loopback = Phy(adapter)->TenGigLoopback == 1;
  // Registers 0xD006 to 0xD008 appear twice with different values, the second time after 0xC300 is
  // set to 2, so the entries must not be merged or sorted.
  const PhyStep steps[] = {
      {kMmdPma, 0x0000, 0x8000},
      {kMmdPma, 0xC300, 0x0000},
      {kMmdPma, 0xC302, 0x000C},
      {kMmdPma, 0xC316, 0x000A},
      {kMmdPma, 0xC318, 0x0052},
      {kMmdPma, 0xC31A, 0x0080},
      {kMmdPcs, 0x0026, (uint16_t)(loopback ? 0x0E03 : 0x0E00)},
      {kMmdPma, 0xC319, 0x0010},
      {kMmdPcs, 0x0027, 0x0013},
      {kMmdPma, 0xD006, 0x0007},
      {kMmdPma, 0xD007, 0x000A},
      {kMmdPma, 0xD008, 0x0009},
      {kMmdPcs, 0x0028, 0xA528},
      {kMmdPcs, 0x0022, 0x406D},
      {kMmdPcs, 0x0023, 0x0020},
      {kMmdPma, 0xC300, 0x0002},
      {kMmdPma, 0xD006, 0x000B},
      {kMmdPma, 0xD007, 0x0003},
      {kMmdPma, 0xD008, 0x0004},
  };
  RunSteps(adapter, steps, sizeof(steps) / sizeof(steps[0]));
  ZylDelayMilliseconds(10);
  // Eleven checks with 100 ms between them: failure comes after at least 10 + 1000 + 110 = 1120
  // ms.
  for (int i = 0; i < 11; ++i) {
    if (i > 0) ZylDelayMilliseconds(100);
    if (_ZylSorvCheckPhyFwHeartbeat(adapter)) return 0;
  }
  return ZylStatusAdapterInitFailed();
}

ZYL_STATUS _ZylSorvResetPhy(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugStart, "Entering Function _ZylSorvResetPhy.\n");
  // Nothing here identifies the PHY, so _ZylSorvIdentifyPhy must have run first. A type without a
  // case, kSorvPhyCopper22 for one, returns success with no register touched.
  switch (Phy(adapter)->Type) {
    case kSorvPhy10gFirmware:
    case kSorvPhyExternalA:
    case kSorvPhyExternalB:
      return ResetFirmwarePhy(adapter);
    case kSorvPhyCopper1g:
      return _ZylSorv1gbPhyFw(adapter);
    case kSorvPhyExternalSequenced:
      return ResetSequencedPhy(adapter);
    default:
      return 0;
  }
}
