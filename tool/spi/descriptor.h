// The flash descriptor: the table at the start of the flash that divides it
// into regions, describes its components and grants each bus master access
// per region. Region n is named by its bit, 1 << n.
#pragma once

#include <stdint.h>

constexpr uint32_t kDescriptorSignature = 0x0FF0A55Au;
constexpr uint32_t kDescriptorRegionCount = 10;
constexpr uint32_t kDescriptorMasterCount = 6;
constexpr uint32_t kDescriptorUpperMap = 0xEFC;
constexpr uint32_t kDescriptorCopySize = 4096;

// FLMAP0 fields.
constexpr uint32_t FlmapComponentBase(uint32_t flmap0) { return (flmap0 & 0xFF) * 16; }
constexpr uint32_t FlmapComponentCount(uint32_t flmap0) { return ((flmap0 >> 8) & 0x3) + 1; }
constexpr uint32_t FlmapRegionBase(uint32_t flmap0) { return ((flmap0 >> 16) & 0xFF) * 16; }
constexpr uint32_t FlmapRegionCount(uint32_t flmap0) { return ((flmap0 >> 24) & 0x7) + 1; }
// FLMAP1: master base.
constexpr uint32_t FlmapMasterBase(uint32_t flmap1) { return (flmap1 & 0xFF) * 16; }

// A region word (`FlashRegionWord`): base and limit in 4 KiB units.
constexpr uint32_t RegionWordBase(uint32_t word) { return word & 0x7FFF; }
constexpr uint32_t RegionWordLimit(uint32_t word) { return (word >> 16) & 0x7FFF; }
constexpr bool RegionWordPresent(uint32_t word) { return RegionWordLimit(word) >= RegionWordBase(word); }
// The 13-bit form some listings use.
constexpr uint32_t RegionWordBase13(uint32_t word) { return word & 0x1FFF; }
constexpr uint32_t RegionWordLimit13(uint32_t word) { return (word >> 16) & 0x1FFF; }

// Component density n is 512 KiB << n.
uint32_t ComponentDensitySize(uint32_t density);

// The names of a region in each display.
struct SpiRegionName {
  const char *Lookup;     // region lookups ("%s Region does not exist.")
  const char *Listing;    // controller register listing
  const char *Write;      // write command
  const char *Info;       // image information, null when not shown
  const char *ImageSize;  // image size listing, null when not shown
};
extern const SpiRegionName SpiRegionNames[kDescriptorRegionCount];

// Index n of a region bit 1 << n, or -1 for anything else.
int32_t SpiRegionIndex(int32_t regionBit);

int32_t SpiGetRegionLocation(int32_t regionBit, uint32_t *base, uint32_t *size, int32_t printMissing);
int32_t GetFlashSpecsFromDescriptor(uint32_t descriptorOffset);
int32_t ReadRegionMap(void);
int32_t SpiReadDescriptorMaps(uint32_t *master1, uint32_t *master2, uint32_t *master3, uint32_t *master5,
                              uint32_t *regionAccess, uint32_t descriptorOffset);
int32_t SpiReadRegionWord(int32_t regionBit, uint32_t offset, uint16_t *out);
int32_t SpiReadRegionDword(int32_t regionBit, uint32_t offset, uint32_t *out);
int32_t SpiGetHostVarnRegionAccess(uint32_t *read, uint32_t *write, uint32_t descriptorOffset);
int32_t SpiGetMaster5VarnRegionAccess(uint32_t *read, uint32_t *write, uint32_t descriptorOffset);

// Region lookups on a copy of the first 4 KiB of flash (copySize bytes).
int32_t GetVarnRegionRange(const uint8_t *copy, uint32_t copySize, uint32_t *base, uint32_t *size,
                           uint32_t descriptorOffset);
int32_t GetGbeRegionRange(const uint8_t *copy, uint32_t copySize, uint32_t *base, uint32_t *size,
                          uint32_t descriptorOffset);

// The region word of region n in a flash image that holds a descriptor at
// the descriptor offset. False when the image lacks the signature or is too
// short to hold the word.
bool ImageHasDescriptor(const uint8_t *image, uint32_t size, uint32_t descriptorOffset);
bool ImageRegionWord(const uint8_t *image, uint32_t size, uint32_t descriptorOffset, uint32_t region,
                     uint32_t *word);

uint32_t ReadLe32(const uint8_t *p);
