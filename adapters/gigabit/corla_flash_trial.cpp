// Shared and protected flash whose part neither answers on the pins nor
// is named by the NVM: the part is found by trial. A test image goes into
// the Shadow RAM, two flash bytes (one in each NVM bank) are cleared, and
// the controller commits the Shadow RAM with one candidate part's erase
// opcodes after another; the commit erases its bank first, so a cleared
// byte that reads 0xFF again shows the opcodes the part took.
#include <string.h>

#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/hwbus_i.h"
#include "src/zylflash.h"

namespace {

constexpr uint32_t kImageBytes = 4096;
constexpr uint32_t kImageWords = kImageBytes / 2;
constexpr uint32_t kProbe[] = {0x46, 0x1046};  // one byte in each NVM bank
constexpr uint32_t kSettleMs = 100;
constexpr uint32_t kCommitMs = 200;
// A commit still running after its time is waited for this long more, a
// millisecond apart, before the controller counts as hung.
constexpr uint32_t kCommitPolls = 2000;
constexpr uint32_t kTrialPartSize = 1024 * 1024;
constexpr uint32_t kTraceEntry = kZylDebugEntry | kZylDebugInit;

// The flash settings word the trial writes (with the 4 KB sector bit as
// the candidate needs).
constexpr uint16_t kFlashSettings = 0x7E10;

// The test image's first 80 words; the rest of the 4 KB stays 0xFFFF.
constexpr uint16_t kTestHeader[] = {
    0x8888, 0x8888, 0x8887, 0x0B30, 0xFFFF, 0x00AB, 0xFFFF, 0xFFFF,  //
    0xFFFF, 0xFFFF, 0x226B, 0x0000, 0x8086, 0x108B, 0x8086, 0x9D5E,  //
    0x0001, 0x2000, 0x7E14, 0x0000, 0x0000, 0x0008, 0x0000, 0x0700,  //
    0x6CC9, 0x3150, 0x070E, 0x040B, 0x0984, 0x0000, 0xC100, 0x0706,  //
    0x1000, 0x0000, 0x0F04, 0xFFFF, 0x4D01, 0xFFFF, 0xFFFF, 0xFFFF,  //
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  //
    0x0100, 0x4000, 0x0001, 0x4007, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  //
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  //
    0x8000, 0x8000, 0x108D, 0x108F, 0x108E, 0x0000, 0x0000, 0x0000,  //
    0x00F0, 0x0EC0, 0x6000, 0x0000, 0xE000, 0x0000, 0x0701, 0x000C,
};
static_assert(sizeof(kTestHeader) / sizeof(kTestHeader[0]) == 80, "the test header is 80 words");

// The candidates, in the order they are tried: the id each stands for and
// the opcodes its commit uses.
struct Candidate {
  uint16_t id;
  uint8_t chipErase, sectorErase;
  uint32_t sectorSize;
  uint8_t partFlag;
};
constexpr Candidate kCandidates[] = {
    {0xBF86, kZylSpiChipErase60, kZylSpiSectorErase, 4096, 0},
    {0x9D86, kZylSpiChipErase, kZylSpiSectorEraseD7, 4096, 1},
    {0x2086, 0, kZylSpiPageErase, 256, 1},
};

uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

ZYL_STATUS ResourceUnavailable() { return ZylStatus(kZylWordResourceUnavailable); }

// The commit's end: it should be over after its time; one still running
// is given a bounded while, then reported, so that no later step reads a
// bank the controller is still writing.
ZYL_STATUS WaitForCommit(ZYL_ADAPTER *adapter) {
  ZylDelayMilliseconds(kCommitMs);
  for (uint32_t i = 0; (Register(adapter, QUON_EECD) & QUON_EECD_FLUPD) != 0; ++i) {
    if (i == kCommitPolls) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM commit did not end\n");
      return ZylStatusTimeout();
    }
    ZylDelayMilliseconds(1);
  }
  return kZylSuccess;
}

ZYL_STATUS InstallTrialPart(ZYL_ADAPTER *adapter, uint16_t id) {
  const ZylFlashPart *part = nullptr;
  (void)_ZylLookupFlashPart(&id, &part);
  return _ZylSetFlashPart(adapter, part, kTrialPartSize);
}

}  // namespace

ZYL_STATUS _ZylCorlaFillAndCommitShadowRam(ZYL_ADAPTER *adapter, uint8_t chipErase, uint8_t sectorErase,
                                           uint32_t sectorSize, uint8_t partFlag) {
  ZylMaskedDebugPrint(kTraceEntry,
                      "Entering _ZylCorlaFillAndCommitShadowRam - Filling and committing shadow RAM with test image\n");
  const uint32_t big = sectorSize == 4096 ? 1 : 0;
  ZylWriteMacRegister32(adapter, QUON_FLOP,
                        (uint32_t)partFlag << QUON_FLOP_PART_FLAG_SHIFT | big << QUON_FLOP_4K_SECTORS_SHIFT |
                            (uint32_t)sectorErase << QUON_FLOP_SECTOR_ERASE_SHIFT | chipErase);
  (void)ZylWriteEeprom16(adapter, QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO, (uint16_t)(sectorErase << QUON_NVM_OPCODE_SHIFT));
  (void)ZylWriteEeprom16(adapter, QUON_NVM_EEPROM_SIZE,
                         (uint16_t)((big != 0 ? QUON_NVM_FLASH_SECTOR_4K_WEXLO : 0) | kFlashSettings));
  (void)ZylWriteEeprom16(
      adapter, QUON_NVM_FLASH_CHIP_ERASE,
      (uint16_t)(chipErase << QUON_NVM_OPCODE_SHIFT | (uint32_t)partFlag << QUON_NVM_CHIP_ERASE_PART_FLAG_SHIFT_WEXLO));
  ZylWriteMacRegister32(adapter, QUON_EECD, Register(adapter, QUON_EECD) | QUON_EECD_FLUPD);
  ZYL_STATUS status = WaitForCommit(adapter);
  if (status != kZylSuccess) return status;
  for (uint32_t offset : kProbe) {
    uint8_t byte = 0;
    if (ZylReadFlash8(adapter, offset, &byte) == kZylSuccess && byte == kZylCorlaErasedFlashByte) return kZylSuccess;
  }
  return ZylStatusFlashIdUnknown();
}

ZYL_STATUS _ZylCorlaGetXandroFlashIdAndSize(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id) {
  ZylMaskedDebugPrint(kTraceEntry,
                      "Entering _ZylCorlaGetXandroFlashIdAndSize - using protected flash trial and error mechanism to "
                      "detect the flash\n");
  if (size == nullptr || id == nullptr) return kZylInvalidParameter;
  *size = kTrialPartSize;
  uint8_t *image = (uint8_t *)ZylAllocateMemory(kImageBytes, __FILE__, __LINE__);
  if (image == nullptr) return ResourceUnavailable();
  memset(image, kZylCorlaErasedFlashByte, kImageBytes);
  for (uint32_t w = 0; w < sizeof(kTestHeader) / sizeof(kTestHeader[0]); ++w) {
    image[2 * w] = (uint8_t)kTestHeader[w];
    image[2 * w + 1] = (uint8_t)(kTestHeader[w] >> 8);
  }

  ZylWriteMacRegister32(adapter, QUON_EECD, Register(adapter, QUON_EECD) & ~QUON_EECD_FLASH_IN_USE);
  (void)ZylEnableFlashWrites(adapter);
  (void)ZylWriteFlash8(adapter, kProbe[0], 0);
  ZylDelayMilliseconds(kSettleMs);
  (void)ZylWriteFlash8(adapter, kProbe[1], 0);
  (void)ZylDisableFlashWrites(adapter);
  ZylDelayMilliseconds(kSettleMs);

  for (uint32_t w = 0; w < kImageWords; ++w)
    (void)ZylWriteEeprom16(adapter, w, (uint16_t)(image[2 * w] | image[2 * w + 1] << 8));
  ZylFreeMemory(image, __FILE__, __LINE__);

  ZYL_STATUS status = ZylStatusFlashIdUnknown();
  for (const Candidate &c : kCandidates) {
    status = _ZylCorlaFillAndCommitShadowRam(adapter, c.chipErase, c.sectorErase, c.sectorSize, c.partFlag);
    if (status == kZylSuccess) {
      *id = c.id;
      return InstallTrialPart(adapter, c.id);
    }
    // A controller whose commit hangs takes no further trial.
    if (status == ZylStatusTimeout()) break;
  }
  *id = kZylCorlaFlashIdNone;
  *size = 0;
  return status;
}
