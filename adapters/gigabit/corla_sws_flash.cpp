// The chipset LAN's platform flash driven cycle by cycle through the
// software-sequencing registers of the LAN flash-controller block: an
// opcode menu the identification programs, byte reads and writes, whole
// and range erases, the status write that clears block protection, and
// the descriptor check that would install this set when the chipset
// reports its descriptor invalid. The module's chipset flash normally runs
// on the hardware-sequenced cycles instead.
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/strings.h"
#include "src/zylflash.h"

namespace {

// Each poll waits one microsecond, so 5000 polls give a cycle at least 5 ms, and 15,000,000 give
// one erase command about 15 seconds.
constexpr uint32_t kPolls = 5000, kErasePolls = 15000000;
constexpr uint32_t kSector = 4096;
// Positions in the array that WriteMenu packs; the two have to change together.
constexpr uint8_t kMenuStatusWrite = 0, kMenuProgram = 1, kMenuRead = 2, kMenuWriteDisable = 3, kMenuIdentify = 5;
constexpr uint8_t kMenuSmallErase = 6, kMenuLargeErase = 7;
constexpr uint32_t kDescriptorSignature = 0x0FF0A55A;
constexpr uint32_t kDefaultFlashSize = 64 * 1024;
// The descriptor's component density: 512 KB times a power of two in the first byte's bits 2:0.
constexpr uint32_t kSmallestComponent = 512 * 1024, kComponentDensityMask = 7;
// A part that echoes its maker byte as the device byte answers for this maker.
constexpr uint16_t kEchoingPartMaker = 0xEF00;

uint8_t *Block(ZYL_ADAPTER *adapter) { return ((ZylCorlaAdapterInterface *)adapter->ModuleHardware)->hw.flash_reg_base; }
uint8_t Status(ZYL_ADAPTER *adapter) { return quon_read_flash_reg8(adapter, Block(adapter), QUON_SSFSTS); }

ZYL_STATUS Timeout() { return ZylStatus(kZylWordTimeout); }

// Makes the block ready for a new cycle: waits while one is in progress, then clears the old
// result. An error already latched skips the wait.
ZYL_STATUS WaitForIdle(ZYL_ADAPTER *adapter) {
  uint8_t status = Status(adapter);
  if ((status & QUON_SSFSTS_FCERR) == 0) {
    uint32_t polls = 0;
    for (; (status & QUON_SSFSTS_IN_PROGRESS) != 0 && polls < kPolls; ++polls) {
      ZylDelayMicroseconds(1);
      status = Status(adapter);
    }
    if (polls == kPolls) return Timeout();
  }
  // The result bits are cleared by writing ones. A done bit left from the previous cycle would
  // make StartAndWait report success before the new cycle has finished.
  quon_write_flash_reg8(adapter, Block(adapter), QUON_SSFSTS, (uint8_t)(status | QUON_SSFSTS_DONE | QUON_SSFSTS_FCERR));
  return kZylSuccess;
}

// The control word rides in the upper half of the 32-bit register.
ZYL_STATUS StartAndWait(ZYL_ADAPTER *adapter, uint16_t control, uint32_t limit) {
  // The low half goes out as zeros, so this write clears no result bit. It also starts the cycle,
  // so address and data must be in place before it.
  quon_write_flash_reg32(adapter, Block(adapter), QUON_SSFSTS, (uint32_t)(control | QUON_SSFCTL_GO) << QUON_SSFCTL_SHIFT);
  for (uint32_t i = 0; i < limit; ++i) {
    uint8_t status = Status(adapter);
    if ((status & QUON_SSFSTS_FCERR) != 0) return ZylStatus(kZylWordHardwareFailure);
    if ((status & QUON_SSFSTS_DONE) != 0) return kZylSuccess;
    ZylDelayMicroseconds(1);
  }
  return Timeout();
}

// countField is the number of data bytes less one: 0 moves a single byte, 2 moves three. It has a
// meaning only with dataPhase.
uint16_t Control(uint8_t index, uint32_t countField, bool dataPhase, uint16_t extra) {
  return (uint16_t)((uint32_t)index << QUON_SSFCTL_COP_SHIFT | countField << QUON_SSFCTL_DBC_SHIFT |
                    (dataPhase ? QUON_SSFCTL_DS : 0) | extra);
}

// For cycles that send no data. Those that do, the byte program and the status write, load FDATA0
// between the wait and the start and so do these steps themselves.
ZYL_STATUS Cycle(ZYL_ADAPTER *adapter, uint32_t address, uint16_t control, uint32_t limit) {
  ZYL_STATUS status = WaitForIdle(adapter);
  if (status != kZylSuccess) return status;
  quon_write_flash_reg32(adapter, Block(adapter), QUON_FADDR, address & QUON_FADDR_MASK);
  return StartAndWait(adapter, control, limit);
}

// Packs eight opcodes, lowest index in the lowest byte: index 5, the identification opcode, lands
// in bits 15:8 of the high register. The type register gets the same value for each menu, so an
// opcode's kind is fixed by its position.
void WriteMenu(ZYL_ADAPTER *adapter, uint8_t identify, uint8_t small, uint8_t large) {
  const uint8_t menu[8] = {kZylSpiWriteStatus, kZylSpiPageProgram, kZylSpiRead, kZylSpiWriteDisable,
                           kZylSpiReadStatus,  identify,           small,       large};
  uint32_t low = 0, high = 0;
  for (int i = 0; i < 4; ++i) {
    low |= (uint32_t)menu[i] << (8 * i);
    high |= (uint32_t)menu[4 + i] << (8 * i);
  }
  quon_write_flash_reg32(adapter, Block(adapter), QUON_OPMENU_LOW, low);
  quon_write_flash_reg32(adapter, Block(adapter), QUON_OPMENU_HIGH, high);
  quon_write_flash_reg16(adapter, Block(adapter), QUON_OPTYPE, QUON_OPTYPE_MENU);
}

// Clears block protection; a controller with no cycle result to clear has
// nothing to do.
ZYL_STATUS StatusWrite(ZYL_ADAPTER *adapter) {
  uint8_t status = Status(adapter);
  if ((status & (QUON_SSFSTS_DONE | QUON_SSFSTS_FCERR)) == 0) return kZylSuccess;
  ZylDelayMilliseconds(1);
  uint8_t keep = status & QUON_SSFSTS_STATUS_WRITE_KEEP;
  ZYL_STATUS result = WaitForIdle(adapter);
  if (result != kZylSuccess) return result;
  quon_write_flash_reg32(adapter, Block(adapter), QUON_FDATA0, keep);
  quon_write_flash_reg32(adapter, Block(adapter), QUON_FADDR, 0);
  // An atomic cycle sends a prefix opcode from PREOP first. The second prefix is chosen here,
  // which _ZylCorlaSwsIdentifyFlash loads with the part's StatusWriteEnable; program and erase use
  // the first, WriteEnable.
  return StartAndWait(adapter, Control(kMenuStatusWrite, 0, true, QUON_SSFCTL_ATOMIC | QUON_SSFCTL_PREFIX_SECOND),
                      kPolls);
}

}  // namespace

ZYL_STATUS _ZylCorlaSwsReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = Cycle(adapter, offset, Control(kMenuRead, 0, true, 0), kPolls);
  if (status == kZylSuccess) *value = (uint8_t)quon_read_flash_reg32(adapter, Block(adapter), QUON_FDATA0);
  return status;
}

ZYL_STATUS _ZylCorlaSwsWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = WaitForIdle(adapter);
  if (status != kZylSuccess) return status;
  quon_write_flash_reg32(adapter, Block(adapter), QUON_FADDR, offset & QUON_FADDR_MASK);
  // The data register has to be loaded after the wait and before the start. Flash programming can
  // only turn ones into zeros, so the target must have been erased first.
  quon_write_flash_reg32(adapter, Block(adapter), QUON_FDATA0, value);
  return StartAndWait(adapter, Control(kMenuProgram, 0, true, QUON_SSFCTL_ATOMIC), kPolls);
}

ZYL_STATUS _ZylCorlaSwsEraseFlashImage(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  ZYL_STATUS status = WaitForIdle(adapter);
  if (part.LargeSector == 0) return status == kZylSuccess ? ZylStatusFlashImageBad() : status;
  // A part copy without a size would run no cycle and still report the
  // part erased.
  if (status == kZylSuccess && part.Size / part.LargeSector == 0) return ZylStatusFlashImageBad();
  for (uint32_t i = 0; status == kZylSuccess && i < part.Size / part.LargeSector; ++i) {
    quon_write_flash_reg32(adapter, Block(adapter), QUON_FADDR, i * part.LargeSector);
    status = StartAndWait(adapter, Control(kMenuLargeErase, 0, false, QUON_SSFCTL_ATOMIC), kErasePolls);
    // Clears the done bit of this erase, or the next pass could take it for its own result.
    if (status == kZylSuccess) status = WaitForIdle(adapter);
  }
  return status;
}

ZYL_STATUS _ZylCorlaSwsEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // A failed status write leaves the loop unentered. offset has to lie on a 4 KB boundary, since
  // the steps count from it: offset 0x1000 with length 0x1001 erases the sectors at 0x1000 and
  // 0x2000.
  ZYL_STATUS status = StatusWrite(adapter);
  // In 64 bits, so that a range reaching the top of the address space ends.
  for (uint64_t at = offset; status == kZylSuccess && at < (uint64_t)offset + length; at += kSector)
    status = Cycle(adapter, (uint32_t)at, Control(kMenuSmallErase, 0, false, QUON_SSFCTL_ATOMIC), kErasePolls);
  return status;
}

ZYL_STATUS _ZylCorlaSwsEnableFlashWrites(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The maker is the upper byte of the part id, as _ZylCorlaSwsIdentifyFlash composes it. For
  // other makers this is a success without a cycle.
  return (adapter->FlashInfo.Part.Id >> 8) == kZylCorlaFlashMakerTopId ? StatusWrite(adapter) : kZylSuccess;
}

ZYL_STATUS _ZylCorlaSwsDisableFlashWrites(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return Cycle(adapter, 0, Control(kMenuWriteDisable, 0, false, 0), kPolls);
}

void _ZylCorlaSetSwSequencingFlashFunctions(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->WriteFlash8 = _ZylCorlaSwsWriteFlash8;
  t->ReadFlash8 = _ZylCorlaSwsReadFlash8;
  t->EraseFlashImage = _ZylCorlaSwsEraseFlashImage;
  t->EraseFlashSector = _ZylCorlaSwsEraseFlashSector;
  t->EnableFlashWrites = _ZylCorlaSwsEnableFlashWrites;
  t->DisableFlashWrites = _ZylCorlaSwsDisableFlashWrites;
}

ZYL_STATUS _ZylCorlaSwsIdentifyFlash(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!_ZylCorlaIsChipsetLan(adapter->MacType) || Block(adapter) == nullptr) return ZylStatusFlashImageBad();
  static const uint8_t kIdentifyOpcodes[] = {kZylSpiReadId90, kZylSpiReadIdAB, kZylSpiReadId15, kZylSpiJedecId};
  uint16_t id = 0;
  uint8_t found = 0;  // the identification opcode the part answered
  for (uint8_t opcode : kIdentifyOpcodes) {
    WriteMenu(adapter, opcode, 0, 0);
    if (Cycle(adapter, 0, Control(kMenuIdentify, 2, true, 0), kPolls) != kZylSuccess) continue;
    uint32_t data = quon_read_flash_reg32(adapter, Block(adapter), QUON_FDATA0);
    // The first byte received is the maker and becomes the upper half: data 0x1520 gives id
    // 0x2015.
    id = (uint16_t)((data & 0xFF) << 8 | ((data >> 8) & 0xFF));
    // Equal bytes such as 0x1414 become 0xEF14. Zero is left out, since an empty answer has equal
    // halves too.
    if (id != 0 && (id >> 8) == (id & 0xFF)) id = (uint16_t)(kEchoingPartMaker | (id & 0xFF));
    if (_ZylGetFlashNameFromId(id, nullptr) != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "FlashId 0x%04x is not recognized, trying another method to ID\n", id);
      continue;
    }
    // A table match does not settle it: with either of these ids no part is taken as found, and
    // the next opcode is tried.
    if (id == 0 || id == kZylCorlaFlashIdNone) continue;
    found = opcode;
    break;
  }
  if (found == 0) return ZylStatusFlashImageBad();
  const ZylFlashPart *part = nullptr;
  (void)_ZylLookupFlashPart(&id, &part);
  (void)_ZylSetFlashPart(adapter, part, 0);
  // The second menu keeps the opcode that worked and adds the part's erase opcodes, which were
  // zero until now and which the erase methods use at indices 6 and 7.
  WriteMenu(adapter, found, part->SmallErase, part->LargeErase);
  quon_write_flash_reg16(adapter, Block(adapter), QUON_PREOP, (uint16_t)(part->StatusWriteEnable << 8 | part->WriteEnable));
  if (adapter->FlashInfo.FlashSize == 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Flash 0x%04x not in table, setting size to 64k default\n", id);
    adapter->FlashInfo.FlashSize = kDefaultFlashSize;
  }
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaCheckFlashDescriptor(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // An invalid descriptor switches the table before the reads below, and the switch stays even
  // when a later check fails.
  if ((ZylReadMemory16(adapter->FlashInfo.Physical + QUON_HSFSTS) & QUON_HSFSTS_DESCRIPTOR_VALID) == 0)
    _ZylCorlaSetSwSequencingFlashFunctions(adapter);
  uint8_t bytes[6] = {};
  for (uint32_t i = 0; i < 4; ++i)
    if (ZylReadFlash8(adapter, i, &bytes[i]) != kZylSuccess) return ZylStatusFlashImageBad();
  // Lowest address in the lowest byte: the flash has to start with 5A A5 F0 0F.
  uint32_t signature = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
  if (signature != kDescriptorSignature) return ZylStatusFlashImageBad();
  if (ZylReadFlash8(adapter, 4, &bytes[4]) != kZylSuccess || ZylReadFlash8(adapter, 5, &bytes[5]) != kZylSuccess)
    return ZylStatusFlashImageBad();
  // Byte 4 counts in units of 16 bytes: 0x03 puts the component section at 0x30.
  uint32_t components = (uint32_t)bytes[4] * 16;
  uint8_t component[3] = {};
  for (uint32_t i = 0; i < 3; ++i)
    if (ZylReadFlash8(adapter, components + i, &component[i]) != kZylSuccess) return ZylStatusFlashImageBad();
  // A density of 3 gives 4 MB; the largest value, 7, gives 64 MB. Both sizes are stored after the
  // last read, so a failure leaves the earlier ones.
  uint32_t size = kSmallestComponent << (component[0] & kComponentDensityMask);
  adapter->FlashInfo.FlashSize = size;
  adapter->FlashInfo.PartSize = size;
  return kZylSuccess;
}
