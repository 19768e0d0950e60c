/*
 * Finds the SPI controller's registers through the host bridge's PCI Express window and brings the
 * flash commands to a usable state. Each step feeds the next: the window base gives the SPI base
 * address, which the controller start needs before the region map is read. Failures come back as
 * nonzero status codes.
 */
#include "tool/spi/startup.h"

#include "platform/runtime/runtime.h"
#include "tool/commands.h"
#include "tool/console.h"
#include "tool/messages.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/parts.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {
constexpr int32_t kUiTextUnexpectedBar = 105;

// The host bridge's PCI Express window base-address register.
constexpr uint32_t kPciExBarLow = 0x60;
constexpr uint32_t kPciExBarHigh = 0x64;
constexpr uint32_t kPciExBarHighMask = 0x7F;
constexpr uint32_t kPciExBarSizeShift = 1;
constexpr uint32_t kPciExBarSizeMask = 0x3;
// Indexed by the size field: windows of 256, 128 and 64 MB, whose bases are aligned to their size.
// Value 3 has no mask and is rejected.
constexpr uint32_t kPciExBarMasks[3] = {0xF0000000u, 0xF8000000u, 0xFC000000u};

// A memory BAR's low four bits are flags, not address.
constexpr uint32_t kMemoryBarFlags = 0xF;

}  // namespace

int32_t ReadPciExpressBase(uint32_t *base) {
  uint32_t low = 0, high = 0;
  int32_t lowStatus = PciConfigRead32(0, 0, 0, kPciExBarLow, &low);
  int32_t highStatus = PciConfigRead32(0, 0, 0, kPciExBarHigh, &high);
  // Set bits here put the window at or above 4 GB, which the 32-bit *base cannot hold.
  if (high & kPciExBarHighMask) {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiTextUnexpectedBar), high, low);
    return kStatusPciAccess;
  }
  if (lowStatus != 0) return lowStatus;
  if (highStatus != 0) return highStatus;
  // A low word of 0xF8000003 gives size 1 and base 0xF8000000.
  uint32_t size = (low >> kPciExBarSizeShift) & kPciExBarSizeMask;
  if (size >= 3) return kStatusPciAccess;
  *base = low & kPciExBarMasks[size];
  return 0;
}

int32_t GetSpiBaseAddress(uint32_t *address) {
  uint32_t window = 0;
  int32_t status = ReadPciExpressBase(&window);
  if (status != 0) return status;
  uint32_t bar = PhysRead32((uint64_t)window + kSpiFunctionWindowOffset + kSpiBarRegister);
  // All ones is what a read of an absent PCI function returns.
  if (bar == 0 || bar == 0xFFFFFFFFu || (bar & ~kMemoryBarFlags) == 0) return kStatusPciAccess;
  *address = bar & ~kMemoryBarFlags;
  return 0;
}

// Stops at the first failing step. The parts list is loaded before the controller start.
int32_t SpiUtilitiesInit(void) {
  int32_t status = GetSpiBaseAddress(&GlobalContext.SpiBar);
  if (status != 0) return status;
  status = LoadFlashPartsFile(GlobalContext.PartFile);
  if (status != 0) {
    ErrorReport(status, GlobalContext.PartFile);
    GlobalContext.LastErrorCode = status;
    return status;
  }
  ConsolePrint(kLevelVerbose1, "Initializing SPI utilities\n");
  status = SpiControllerInit(GlobalContext.SpiBar);
  if (status != 0) return status;
  ConsolePrint(kLevelVerbose1, "Reading region information from flash descriptor.\n");
  return ReadRegionMap();
}

int32_t DisableBiosWriteProtection(void) {
  uint32_t window = 0;
  int32_t status = ReadPciExpressBase(&window);
  if (status != 0) return status;
  uint64_t reg = (uint64_t)window + kSpiFunctionWindowOffset + kBiosControlRegister;
  ConsolePrint(kLevelVerbose1, "Reading LPC BC register... ");
  uint32_t value = PhysRead32(reg);
  ConsolePrint(kLevelVerbose1, "0x%08X\n", value);
  // The lock bit is tested first, so a locked register is never written, even if writing is
  // already enabled.
  if (value & kBiosControlLockEnable) return kStatusProtectedRange;
  if (value & kBiosControlWriteEnable) return 0;
  ConsolePrint(kLevelVerbose1, "BIOS space write protection is enabled\n");
  PhysWrite32(reg, value | kBiosControlWriteEnable);
  // The register is read back because the write alone does not prove that the bit was accepted.
  if (PhysRead32(reg) & kBiosControlWriteEnable) {
    ConsolePrint(kLevelVerbose1, "BIOS space write protection is now disabled\n");
    return 0;
  }
  return kStatusProtectedRange;
}
