/*
 * Finds flash regions, component sizes and access grants from the flash descriptor. The data comes
 * from three places: controller registers for the live region ranges, flash reads for the maps and
 * master words, and a caller's copy in memory. GetFlashSpecsFromDescriptor fills SpiController and
 * g_TotalFlashMemorySize, and needs the two SpiController flags it tests set beforehand. Live
 * lookups share LastReportedRegion, so that asking again for the same valid region does not repeat
 * the message.
 */
#include "tool/spi/descriptor.h"

#include <stddef.h>
#include <stdio.h>

#include "tool/console.h"
#include "tool/spi/controller.h"
#include "tool/state.h"
#include "tool/status.h"

// Rows are in region-number order, which lookups by SpiRegionIndex rely on: bit 32 selects row 5.
// GetImageSize leaves a region out of its listing when the name it uses is null, but still counts
// it.
const SpiRegionName SpiRegionNames[kDescriptorRegionCount] = {
    {"DESCRIPTOR", "DESC", "Descriptor", "Descriptor", "Flash Desc"},
    {"BIOS", "BIOS", "BIOS", "BIOS", "BIOS"},
    {"Varn", "Varn", "Varn", "Varn", "Jov"},
    {"GbE", "GbE", "GbE", nullptr, "GbE / LAN"},
    {"PDR", "PDR", "PDR", "PDR", "PDR"},
    {"DEVICE EXPANSION", "Dev Exp", "Device Expansion", "DEVICE EXPANSION", "EC"},
    {"BIOS_2", "BIOS 2", "Second BIOS", nullptr, nullptr},
    {"MICRO CODE", "MicroCode", "MicroCode", nullptr, nullptr},
    {"EMBEDDED CONTROLLER", "EC", "Embedded Controller", nullptr, nullptr},
    {"DRUSK", "Oxa", "Oxa", nullptr, nullptr},
};

namespace {

constexpr uint32_t kGrantVarnRead = 1u << 10;
constexpr uint32_t kGrantVarnWrite = 1u << 22;
constexpr uint32_t kVsccGranularity64 = 1u << 2;

// The last region whose lookup printed a message.
int32_t LastReportedRegion;

// Four bytes through the cycle engine, without the permission check.
bool ReadDwordRaw(uint32_t address, uint32_t *value) {
  uint8_t b[4];
  if (SpiHwSeqCycle(address, b, 4, kSpiCycleRead, 0, 0) != 0) return false;
  *value = ReadLe32(b);
  return true;
}

int32_t ReadDword(uint32_t address, uint32_t *value) {
  uint8_t b[4];
  int32_t status = SpiRead(address, b, 4, 0, 0);
  if (status == 0) *value = ReadLe32(b);
  return status;
}

// Prints once per region until another region fails, using the caller's own record of the last
// one. Four statuses are shown as they are and the rest as kStatusNoSequencing, but the original
// status is what gets returned.
int32_t ReportRegionReadFailure(int32_t status, int32_t regionBit, int32_t *lastReported) {
  if (*lastReported != regionBit) {
    *lastReported = regionBit;
    int32_t shown = (status == 319 || status == 318 || status == 317 || status == 316) ? status : kStatusNoSequencing;
    ErrorReport(shown);
    ConsolePrint(kLevelError, "\n");
  }
  return status;
}

// Serves regions 2 and 3, the two its messages name. A word with base 3 and limit 0x7FF yields
// *base 0x3000 and *size 0x7FD000: the limit page is included, hence the + 1. base is required,
// size may be null.
int32_t CopyRegionRange(const uint8_t *copy, uint32_t copySize, uint32_t region, uint32_t *base, uint32_t *size,
                        uint32_t descriptorOffset) {
  if (copy == nullptr || base == nullptr) return kStatusInvalidRegion;
  // Every offset taken from the copy is checked against it before use.
  if ((uint64_t)descriptorOffset + 8 > copySize) return kStatusInvalidRegion;
  uint32_t regionBase = FlmapRegionBase(ReadLe32(copy + descriptorOffset + 4));
  // The sum is 64-bit, so it cannot wrap and pass the bounds test.
  uint64_t at = (uint64_t)regionBase + 4 * region;
  if (at + 4 > copySize) return kStatusInvalidRegion;
  uint32_t word = ReadLe32(copy + at);
  if (!RegionWordPresent(word)) {
    if (region == 2)
      ConsolePrint(kLevelVerbose1, "Varn Region does not exist.");
    else
      ConsolePrint(kLevelWarning, "GbE Region does not exist.");
    return kStatusRegionMissing;
  }
  *base = RegionWordBase(word) * kSpiPageSize;
  if (size != nullptr) *size = (RegionWordLimit(word) - RegionWordBase(word) + 1) * kSpiPageSize;
  return 0;
}

}  // namespace

// Bytes 5A A5 F0 0F give 0x0FF0A55A. The top byte is cast before its shift because a value of 0x80
// or more shifted by 24 does not fit a signed int.
uint32_t ReadLe32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Each step doubles the size: density 0 is 512 KiB, 5 is 16 MiB and 7 is 64 MiB.
uint32_t ComponentDensitySize(uint32_t density) {
  // Densities above 7 have no defined size; the raw value stands.
  return density <= 7 ? (512u * 1024) << density : density;
}

// Accepts exactly one known bit: 32 gives 5, while 0 or a combination such as 3 gives -1.
int32_t SpiRegionIndex(int32_t regionBit) {
  for (uint32_t n = 0; n < kDescriptorRegionCount; n++)
    if (regionBit == (int32_t)(1u << n)) return (int32_t)n;
  return -1;
}

// Takes the range from the controller's region registers, one dword per region: region 5 is read
// at 0x54 + 20 = 0x68. base and size may each be null, and stay unwritten on failure.
int32_t SpiGetRegionLocation(int32_t regionBit, uint32_t *base, uint32_t *size, int32_t printMissing) {
  if (!SpiController.DescriptorValid) {
    if (regionBit != LastReportedRegion) {
      LastReportedRegion = regionBit;
      ErrorReport(kStatusInvalidRegion);
      ConsolePrint(kLevelError, "\n");
    }
    return kStatusInvalidRegion;
  }
  int32_t n = SpiRegionIndex(regionBit);
  if (n < 0) {
    ErrorReport(kStatusInvalidRegion);
    ConsolePrint(kLevelError, "\n");
    return kStatusInvalidRegion;
  }
  uint32_t freg = SpiReadRegister(kSpiFreg0 + 4 * (uint32_t)n);
  if (RegionWordPresent(freg)) {
    if (base != nullptr) *base = RegionWordBase(freg) * kSpiPageSize;
    // The limit names the last page, so one page is added: base 0x500 and limit 0x57F give 0x80000
    // bytes.
    if (size != nullptr) *size = (RegionWordLimit(freg) - RegionWordBase(freg)) * kSpiPageSize + kSpiPageSize;
    return 0;
  }
  if (regionBit != LastReportedRegion) {
    if (printMissing) ConsolePrint(kLevelWarning, "%s Region does not exist.\n", SpiRegionNames[n].Lookup);
    LastReportedRegion = regionBit;
  }
  return kStatusRegionMissing;
}

// Returns 1 when everything was read and 0 otherwise; a late failure can leave the components
// already replaced.
int32_t GetFlashSpecsFromDescriptor(uint32_t descriptorOffset) {
  if (!SpiController.HardwareSequencing || !SpiController.DescriptorValid) return 0;
  uint32_t flmap0, components, upperMap;
  if (!ReadDwordRaw(descriptorOffset + 4, &flmap0)) return 0;
  if (!ReadDwordRaw(FlmapComponentBase(flmap0), &components)) return 0;
  if (!ReadDwordRaw(kDescriptorUpperMap, &upperMap)) return 0;
  // Each table entry is two dwords, so the length is halved: an upper map of 0x10DF means 8
  // entries at 0xDF0.
  uint32_t vsccEntries = ((upperMap >> 8) & 0xFF) / 2;
  uint32_t vsccBase = (upperMap & 0xFF) * 16;
  uint32_t count = FlmapComponentCount(flmap0);
  SpiController.ComponentCount = count > 2 ? 2 : count;
  g_TotalFlashMemorySize = 0;
  for (uint32_t i = 0; i < SpiController.ComponentCount; i++) {
    FlashPartRecord &c = SpiController.Components[i];
    c = FlashPartRecord{};
    snprintf(c.Name, sizeof c.Name, "<unknown>");
    uint32_t vscc = SpiReadRegister(i == 0 ? kSpiLvscc : kSpiUvscc);
    c.WriteGranularity = (vscc & kVsccGranularity64) ? 64 : 1;
    // Each component's density takes four bits: 0x55 means density 5 twice, two 16 MiB parts and a
    // total of 32 MiB.
    c.Size = ComponentDensitySize((components >> (4 * i)) & 0xF);
    c.EraseOpcode = kUnknownEraseOpcode;
    g_TotalFlashMemorySize += c.Size;
  }
  SpiController.DescriptorVsccCount = 0;
  for (uint32_t i = 0; i < vsccEntries && i < (uint32_t)kDescriptorVsccMax; i++) {
    uint32_t id, vscc;
    if (!ReadDwordRaw(vsccBase + 8 * i, &id) || !ReadDwordRaw(vsccBase + 8 * i + 4, &vscc)) return 0;
    FlashPartRecord &r = SpiController.DescriptorVscc[i];
    r = FlashPartRecord{};
    // Reverses the three id bytes into the order JedecId uses: 0x00332211 becomes 0x112233.
    r.JedecId = (id & 0xFF) << 16 | ((id >> 8) & 0xFF) << 8 | ((id >> 16) & 0xFF);
    r.Vscc = vscc;
    // The count rises only after an entry is filled, so a read that fails midway leaves it
    // covering complete entries.
    SpiController.DescriptorVsccCount = i + 1;
  }
  return 1;
}

// Reads all the region words before printing, so a failed read does not leave a partial listing.
int32_t ReadRegionMap(void) {
  uint32_t d = (uint32_t)GlobalContext.DescriptorOffset;
  uint32_t signature, flmap0, flmap1, flmap2;
  if (ReadDword(d, &signature) != 0) return kStatusSignatureRead;
  if (ReadDword(d + 4, &flmap0) != 0 || ReadDword(d + 8, &flmap1) != 0 || ReadDword(d + 12, &flmap2) != 0)
    return kStatusMapRead;
  uint32_t words[kDescriptorRegionCount];
  uint32_t regionBase = FlmapRegionBase(flmap0);
  for (uint32_t n = 0; n < kDescriptorRegionCount; n++)
    if (ReadDword(regionBase + 4 * n, &words[n]) != 0) return kStatusRegionRead;
  for (uint32_t n = 0; n < kDescriptorRegionCount && (int32_t)n < FlashRegionCount; n++) {
    uint32_t w = words[n];
    if (RegionWordLimit13(w) < RegionWordBase13(w)) continue;
    ConsolePrint(kLevelVerbose1, "Base: 0x%06X, Limit: 0x%06X\n", RegionWordBase13(w) * kSpiPageSize,
                 RegionWordLimit13(w) * kSpiPageSize | 0xFFF);
  }
  return 0;
}

// Returns -1 on a null pointer or a failed read; master words read before the failure stay
// written. Master 5 is the fifth dword, at +16, so the one at +12 is passed over. *regionAccess
// comes from a controller register, not from flash.
int32_t SpiReadDescriptorMaps(uint32_t *master1, uint32_t *master2, uint32_t *master3, uint32_t *master5,
                              uint32_t *regionAccess, uint32_t descriptorOffset) {
  if (!master1 || !master2 || !master3 || !master5 || !regionAccess) return -1;
  uint32_t flmap1;
  if (ReadDword(descriptorOffset + 8, &flmap1) != 0) return -1;
  uint32_t masterBase = FlmapMasterBase(flmap1);
  if (ReadDword(masterBase, master1) != 0 || ReadDword(masterBase + 4, master2) != 0 ||
      ReadDword(masterBase + 8, master3) != 0 || ReadDword(masterBase + 16, master5) != 0)
    return -1;
  *regionAccess = SpiReadRegister(kSpiFracc);
  return 0;
}

// offset counts from the region's base. The record of the last failure is separate from the one in
// SpiReadRegionDword, so each can report the same region once.
int32_t SpiReadRegionWord(int32_t regionBit, uint32_t offset, uint16_t *out) {
  static int32_t lastReported;
  uint32_t base, size;
  int32_t status = SpiGetRegionLocation(regionBit, &base, &size, 1);
  if (status != 0) return status;
  uint8_t b[2];
  status = SpiRead(base + offset, b, 2, 0, 0);
  if (status != 0) return ReportRegionReadFailure(status, regionBit, &lastReported);
  if (out != nullptr) *out = (uint16_t)(b[0] | b[1] << 8);
  return 0;
}

int32_t SpiReadRegionDword(int32_t regionBit, uint32_t offset, uint32_t *out) {
  static int32_t lastReported;
  uint32_t base, size;
  int32_t status = SpiGetRegionLocation(regionBit, &base, &size, 1);
  if (status != 0) return status;
  uint8_t b[4];
  status = SpiRead(base + offset, b, 4, 0, 0);
  if (status != 0) return ReportRegionReadFailure(status, regionBit, &lastReported);
  if (out != nullptr) *out = ReadLe32(b);
  return 0;
}

namespace {
// masterOffset selects the master word, 0 for the host and 16 for master 5. A word of 0x00400400
// gives read 1 and write 1, and 0x00000400 gives read 1 and write 0. Outputs are written only when
// both reads succeed.
int32_t MasterVarnAccess(uint32_t masterOffset, uint32_t *read, uint32_t *write, uint32_t descriptorOffset) {
  uint32_t flmap1, master;
  int32_t status = ReadDword(descriptorOffset + 8, &flmap1);
  if (status == 0) status = ReadDword(FlmapMasterBase(flmap1) + masterOffset, &master);
  if (status != 0) return status;
  if (read != nullptr) *read = (master & kGrantVarnRead) ? 1 : 0;
  if (write != nullptr) *write = (master & kGrantVarnWrite) ? 1 : 0;
  return 0;
}
}  // namespace

int32_t SpiGetHostVarnRegionAccess(uint32_t *read, uint32_t *write, uint32_t descriptorOffset) {
  if (!SpiController.DescriptorValid) return kStatusInvalidRegion;
  return MasterVarnAccess(0, read, write, descriptorOffset);
}

int32_t SpiGetMaster5VarnRegionAccess(uint32_t *read, uint32_t *write, uint32_t descriptorOffset) {
  return MasterVarnAccess(16, read, write, descriptorOffset);
}

int32_t GetVarnRegionRange(const uint8_t *copy, uint32_t copySize, uint32_t *base, uint32_t *size,
                           uint32_t descriptorOffset) {
  return CopyRegionRange(copy, copySize, 2, base, size, descriptorOffset);
}

int32_t GetGbeRegionRange(const uint8_t *copy, uint32_t copySize, uint32_t *base, uint32_t *size,
                          uint32_t descriptorOffset) {
  return CopyRegionRange(copy, copySize, 3, base, size, descriptorOffset);
}

// Asks for 8 bytes though the signature takes 4, because ImageRegionWord goes on to read the map
// dword behind it.
bool ImageHasDescriptor(const uint8_t *image, uint32_t size, uint32_t descriptorOffset) {
  return image != nullptr && (uint64_t)descriptorOffset + 8 <= size &&
         ReadLe32(image + descriptorOffset) == kDescriptorSignature;
}

// Gives the raw region word. A true result does not mean that the region is present, so the caller
// still has to compare base and limit.
bool ImageRegionWord(const uint8_t *image, uint32_t size, uint32_t descriptorOffset, uint32_t region,
                     uint32_t *word) {
  if (!ImageHasDescriptor(image, size, descriptorOffset) || region >= kDescriptorRegionCount) return false;
  uint64_t at = (uint64_t)FlmapRegionBase(ReadLe32(image + descriptorOffset + 4)) + 4 * region;
  if (at + 4 > size) return false;
  *word = ReadLe32(image + at);
  return true;
}
