// Fixtures for the generic flash and EEPROM support: a started board with the
// simulated adapter's stores, and an adapter record in the handle table whose
// slots reach them the way a family module's would.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/nic_flash.h"
#include "src/devicegen_i.h"
#include "src/zyl.h"
#include "src/zyleeprom.h"
#include "src/zylflash_ops.h"

namespace flashtest {

using namespace sim::nicflash;

constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003u;
constexpr ZYL_STATUS kTimeout = 0xC86A0004u;
constexpr ZYL_STATUS kHandleInvalid = 0xC86A2001u;
constexpr ZYL_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr ZYL_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr ZYL_STATUS kEepromWriteFailure = 0xC86A200Cu;
constexpr ZYL_STATUS kFlashMissing = 0xC86A200Du;
constexpr ZYL_STATUS kIdUnknown = 0x086A200Eu;
constexpr ZYL_STATUS kIndexBad = 0xC86A200Fu;
constexpr ZYL_STATUS kImageBad = 0xC86A2010u;
constexpr ZYL_STATUS kWriteFailed = 0xC86A2011u;
constexpr ZYL_STATUS kNotErased = 0xC86A2025u;
constexpr ZYL_STATUS kReadFailed = 0xC86A2029u;
constexpr ZYL_STATUS kCalculateFailed = 0xC86A202Au;
constexpr ZYL_STATUS kAsf1Bad = 0xC86A202Bu;
constexpr ZYL_STATUS kAsf2Bad = 0xC86A202Cu;
constexpr ZYL_STATUS kBlockCrcBad = 0xC86A202Du;
constexpr ZYL_STATUS kIoFailure = 0xC86A8002u;

// The default lines: one register holds clock, select, data out and in.
constexpr ZylBitBangSpi kLines = {0x10, 0x1, 0x2, 0x10, 0x4, 0x8, 3};

inline int gBeforeHooks, gAfterHooks;
inline void BeforeHook(ZYL_ADAPTER *) { ++gBeforeHooks; }
inline void AfterHook(ZYL_ADAPTER *) { ++gAfterHooks; }

// ------------------------------------------------------------ what a module's slots do
inline ZYL_STATUS ReadRegister(ZYL_ADAPTER *, uint32_t offset, uint32_t *value) {
  *value = PhysRead32(RegisterBase() + offset);
  return 0;
}
inline ZYL_STATUS WriteRegister(ZYL_ADAPTER *, uint32_t offset, uint32_t value) {
  PhysWrite32(RegisterBase() + offset, value);
  return 0;
}
inline ZYL_STATUS Succeed(ZYL_ADAPTER *) { return 0; }
inline ZYL_STATUS BitBangWriteEnable(ZYL_ADAPTER *adapter) {
  _ZylSerialFlashWriteEnable(adapter);
  return 0;
}
inline ZYL_STATUS Ownership(ZYL_ADAPTER *, uint8_t) { return 0; }

// EEPROM words through the EEPROM registers; words past the size the
// adapter record knows are refused, as a module refuses them.
inline ZYL_STATUS EepromAccess(ZYL_ADAPTER *adapter, uint32_t word, uint32_t start) {
  if (word >= adapter->EepromInfo.SizeInWords) return 1;
  PhysWrite32(RegisterBase() + kEepromAddress, word);
  PhysWrite32(RegisterBase() + kEepromControl, start);
  for (int poll = 0; poll < 100; ++poll) {
    if (PhysRead32(RegisterBase() + kEepromControl) & kEepromDone) return 0;
    ZylDelayMicroseconds(10);
  }
  return kTimeout;
}
inline ZYL_STATUS EepromRead(ZYL_ADAPTER *adapter, uint32_t word, uint16_t *value) {
  ZYL_STATUS status = EepromAccess(adapter, word, kEepromStartRead);
  if (status == 0) *value = (uint16_t)PhysRead32(RegisterBase() + kEepromData);
  return status;
}
inline ZYL_STATUS EepromWrite(ZYL_ADAPTER *adapter, uint32_t word, uint16_t value) {
  PhysWrite32(RegisterBase() + kEepromData, value);
  return EepromAccess(adapter, word, kEepromStartWrite);
}
inline ZYL_STATUS EepromSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  *size = adapter->EepromInfo.SizeInWords;
  return 0;
}

// Adapter memory accesses reach the board's physical memory directly.
inline uint8_t Read8(ZYL_ADAPTER *, uint64_t a) { return PhysRead8(a); }
inline uint16_t Read16(ZYL_ADAPTER *, uint64_t a) { return PhysRead16(a); }
inline uint32_t Read32(ZYL_ADAPTER *, uint64_t a) { return PhysRead32(a); }
inline bool Write8(ZYL_ADAPTER *, uint64_t a, uint8_t v) { return PhysWrite8(a, v), true; }
inline bool Write16(ZYL_ADAPTER *, uint64_t a, uint16_t v) { return PhysWrite16(a, v), true; }
inline bool Write32(ZYL_ADAPTER *, uint64_t a, uint32_t v) { return PhysWrite32(a, v), true; }

// What a module fills for the simulated adapter: register and EEPROM slots.
inline void FillAdapterSlots(ZYL_ADAPTER *a) {
  a->Operations.ReadMacRegister32 = ReadRegister;
  a->Operations.WriteMacRegister32 = WriteRegister;
  a->Operations.ReadEeprom16 = EepromRead;
  a->Operations.WriteEeprom16 = EepromWrite;
  a->Operations.GetEepromSize = EepromSize;
  a->Operations.AcquireFlashOwnership = Ownership;
  a->Operations.ReleaseFlashOwnership = Succeed;
  a->EepromInfo.SizeInWords = (uint32_t)EepromWords().size();
}

// The serial flash over the bit-banged lines, as the gigabit module places it.
inline void FillBitBangedSlots(ZYL_ADAPTER *a) {
  ZylSetBitBangSpi(a, &kLines);
  a->FlashInfo.FlashSize = (uint32_t)SerialArray().size();
  a->FlashInfo.BeforeAccess = BeforeHook;
  a->FlashInfo.AfterAccess = AfterHook;
  a->Operations.ReadFlash8 = _ZylSerialFlashReadByte;
  a->Operations.ReadFlash16 = _ZylSerialFlashRead16;
  a->Operations.ReadFlash32 = _ZylSerialFlashRead32;
  a->Operations.WriteFlash8 = _ZylSerialFlashWrite8;
  a->Operations.WriteFlash16 = _ZylSerialFlashWrite16;
  a->Operations.WriteFlash32 = _ZylSerialFlashWrite32;
  a->Operations.EnableFlashWrites = BitBangWriteEnable;
  a->Operations.DisableFlashWrites = Succeed;
  a->Operations.EraseFlashImage = _ZylSerialFlashEraseChip;
  a->Operations.EraseFlashSector = _ZylGenericEraseFlashSector;
  a->Operations.WriteFlashRegion = _ZylGenericWriteFlashRegion;
  a->Operations.WriteFlashImage = _ZylGenericWriteFlashImage;
}

// Points the layer's adapter memory accesses at the board's physical
// memory; returns the set they replace.
inline ZylAdapterAccessSet UsePhysicalMemory() {
  ZylAdapterAccessSet saved = ZylAdapterAccessFunctions;
  ZylAdapterAccessFunctions.MemoryRead8 = Read8;
  ZylAdapterAccessFunctions.MemoryRead16 = Read16;
  ZylAdapterAccessFunctions.MemoryRead32 = Read32;
  ZylAdapterAccessFunctions.MemoryWrite8 = Write8;
  ZylAdapterAccessFunctions.MemoryWrite16 = Write16;
  ZylAdapterAccessFunctions.MemoryWrite32 = Write32;
  return saved;
}

// A board with the simulated adapter (board.ini lines added to its
// presence) and an open adapter record for it.
class Adapter {
 public:
  explicit Adapter(const std::string &ini = "") {
    board.Start("nicflash.present = 1\n" + ini);
    EXPECT_EQ(_ZylAllocateAdapter(nullptr, &a), 0u);
    saved_ = UsePhysicalMemory();
    FillAdapterSlots(a);
    gBeforeHooks = gAfterHooks = 0;
  }
  ~Adapter() {
    _ZylFreeAdapter(a);
    ZylAdapterAccessFunctions = saved_;
  }

  void BitBanged() { FillBitBangedSlots(a); }

  // The flash window with the parallel part behind it.
  void Parallel() {
    a->FlashInfo.Mapped = WindowBase();
    a->FlashInfo.FlashSize = (uint32_t)ParallelArray().size();
    a->Operations.ReadFlash8 = _ZylReadMappedFlash8;
    a->Operations.ReadFlash16 = _ZylReadMappedFlash16;
    a->Operations.ReadFlash32 = _ZylReadMappedFlash32;
    a->Operations.WriteFlash8 = _ZylWriteMappedFlash8;
    a->Operations.WriteFlash16 = _ZylWriteMappedFlash16;
    a->Operations.WriteFlash32 = _ZylWriteMappedFlash32;
    a->Operations.EnableFlashWrites = Succeed;
    a->Operations.DisableFlashWrites = Succeed;
    a->Operations.EraseFlashImage = _ZylEraseParallelFlash;
    a->Operations.WriteFlashImage = _ZylGenericWriteFlashImage;
  }

  // The serial flash behind the software-sequencing registers.
  void SoftwareSequenced() {
    a->FlashInfo.SoftwareSequencing[kZylFlswControlIndex] = kFlswControl;
    a->FlashInfo.SoftwareSequencing[kZylFlswDataIndex] = kFlswData;
    a->FlashInfo.SoftwareSequencing[kZylFlswCountIndex] = kFlswCount;
    a->FlashInfo.FlashSize = (uint32_t)SerialArray().size();
    a->FlashInfo.FlashId = 0xEF40;  // the module identified its flash: the size query answers
    a->Operations.ReadFlash8 = _ZylFlswReadFlash8;
    a->Operations.ReadFlash16 = _ZylFlswReadFlash16;
    a->Operations.ReadFlash32 = _ZylFlswReadFlash32;
    a->Operations.WriteFlash8 = _ZylFlswWriteFlash8;
    a->Operations.WriteFlash16 = _ZylFlswWriteFlash16;
    a->Operations.WriteFlash32 = _ZylFlswWriteFlash32;
    a->Operations.EnableFlashWrites = _ZylFlswEnableFlashWrites;
    a->Operations.DisableFlashWrites = _ZylFlswDisableFlashWrites;
    a->Operations.EraseFlashSector = ZylFlswEraseFlashRegion;
    a->Operations.WriteFlashRegion = _ZylFlswWriteFlashRegion;
  }

  // Records a row as identified without touching the flash.
  void Identified(uint16_t id, uint32_t size = 0) {
    const ZylFlashPart *part = nullptr;
    ASSERT_TRUE(_ZylLookupFlashPart(&id, &part)) << id;
    a->FlashInfo.FlashId = id;
    a->FlashInfo.PartIdentified = 1;
    a->FlashInfo.Part = *part;
    a->FlashInfo.PartSize = size != 0 ? size : part->Size;
    a->FlashInfo.Part.Size = a->FlashInfo.PartSize;
  }

  paltest::Board board;
  ZYL_ADAPTER *a = nullptr;

 private:
  ZylAdapterAccessSet saved_;
};

inline std::vector<uint8_t> Pattern(size_t length, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = (uint8_t)(seed >> 16);
  }
  return bytes;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t> &bytes, size_t offset, size_t length) {
  return std::vector<uint8_t>(bytes.begin() + (long)offset, bytes.begin() + (long)(offset + length));
}

}  // namespace flashtest
