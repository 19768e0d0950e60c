// The flash chips behind the SPI controller: one or two components whose
// contents live in flash.bin, mapped into the board so that every program
// and erase lands in the file in place. A missing flash.bin is created with the default
// board's image: a descriptor with its regions, a GbE region with one valid
// bank, and some firmware in the engine and BIOS regions.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"

namespace sim {
namespace spi {
namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kMinChip = 512 * 1024;
constexpr uint32_t kMaxChip = 64 * 1024 * 1024;
// The controller addresses 27 bits.
constexpr uint64_t kMaxTotal = 1ull << 27;

// Default layout below the BIOS region (4 KiB units are enough for all).
constexpr uint32_t kGbeBase = 0x1000, kGbeLimit = 0x2FFF;
constexpr uint32_t kPdrBase = 0x3000, kPdrLimit = 0x7FFF;
constexpr uint32_t kEngineBase = 0x8000;

// Descriptor map.
constexpr uint32_t kComponentBase = 0x30;
constexpr uint32_t kRegionBase = 0x40;
constexpr uint32_t kMasterBase = 0x80;
constexpr uint32_t kUpperMap = 0xEFC;
constexpr uint32_t kVsccTable = 0xF00;
constexpr uint32_t kDefaultVscc = 0x20052005;
constexpr uint32_t kOpenMaster = 0xFFFFFF00;  // every region readable and writable

Chip gChips[2];
int gChipCount;
uint8_t *gFlash;  // flash.bin, mapped, or the flash of a board in memory
uint32_t gFlashSize;
bool gMapped;
std::string gPath;

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

const char *CheckChipSize(uint64_t size) {
  if (!IsPowerOfTwo(size) || size < kMinChip || size > kMaxChip) return "is not a power of two from 512 KiB to 64 MiB";
  return nullptr;
}

// "none", or "size,id".
bool ParseSecondChip(const std::string &text, Chip *chip, bool *present) {
  *present = false;
  if (text == "none" || text.empty()) return true;
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  uint64_t size, id;
  if (!ParseNumber(text.substr(0, comma), &size) || !ParseNumber(text.substr(comma + 1), &id)) return false;
  if (CheckChipSize(size) != nullptr || id > 0xFFFFFF) return false;
  chip->size = (uint32_t)size;
  chip->id = (uint32_t)id;
  *present = true;
  return true;
}

uint32_t Density(uint32_t size) {
  uint32_t d = 0;
  while ((kMinChip << d) < size) d++;
  return d;
}

uint32_t RegionWord(uint32_t base, uint32_t limit) { return (base / kPage) | (limit / kPage) << 16; }
constexpr uint32_t kAbsentRegion = 0x00007FFF;

// A repeatable byte stream standing for firmware code.
void FillFirmware(uint8_t *p, uint32_t n, uint32_t seed) {
  uint32_t x = seed;
  for (uint32_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    p[i] = (uint8_t)(x >> 16);
  }
}

void BuildGbeBank(uint8_t *bank) {
  memset(bank, 0x00, 128);
  const uint8_t mac[6] = {0x02, 0x56, 0x58, 0x41, 0x00, 0x01};  // locally administered
  memcpy(bank, mac, sizeof mac);
  bank[22] = 0x01;  // subsystem ids, words 0x0B and 0x0C
  bank[23] = 0x00;
  bank[24] = 0x5A;
  bank[25] = 0x5A;
  bank[39] = 0x80;  // bits 7:6 = 10: a valid bank
  uint16_t sum = 0;
  for (int w = 0; w < 0x3F; w++) sum = (uint16_t)(sum + (bank[2 * w] | bank[2 * w + 1] << 8));
  uint16_t checksum = (uint16_t)(0xBABA - sum);
  bank[126] = (uint8_t)checksum;
  bank[127] = (uint8_t)(checksum >> 8);
}

}  // namespace

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void PutLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int ChipCount() { return gChipCount; }
const Chip &ChipAt(int index) { return gChips[index]; }
uint32_t FlashSize() { return gFlashSize; }
uint8_t *FlashData() { return gFlash; }

void FlashProgram(uint32_t address, const uint8_t *data, uint32_t count) {
  for (uint32_t i = 0; i < count && address + i < gFlashSize; i++) gFlash[address + i] &= data[i];
}

void FlashErase(uint32_t address, uint32_t size) {
  for (uint32_t a = address; a < address + size && a < gFlashSize; a += kPage) memset(&gFlash[a], 0xFF, kPage);
}

// Where the default image puts its BIOS region in a flash of total bytes.
uint32_t DefaultBiosBase(uint32_t total) { return (total / 16 * 7) & ~0xFFFFu; }

// The largest device expansion region the default image can take from the
// end of its engine region, which keeps a page of its own.
uint32_t DevexpRoom(uint32_t total) { return DefaultBiosBase(total) - kEngineBase - kPage; }

std::vector<uint8_t> DefaultImage() {
  uint32_t total = 0;
  for (int i = 0; i < gChipCount; i++) total += gChips[i].size;
  std::vector<uint8_t> image(total, 0xFF);
  uint8_t *d = image.data();

  uint32_t biosBase = DefaultBiosBase(total);
  uint32_t devexp = (uint32_t)KeyNumber("flash.devexp_size");
  uint32_t engineLimit = biosBase - devexp - 1;
  uint32_t words[kRegionSlots];
  for (uint32_t &w : words) w = kAbsentRegion;
  words[0] = RegionWord(0, kPage - 1);
  words[1] = RegionWord(biosBase, total - 1);
  words[2] = RegionWord(kEngineBase, engineLimit);
  words[3] = RegionWord(kGbeBase, kGbeLimit);
  words[4] = RegionWord(kPdrBase, kPdrLimit);
  if (devexp != 0) words[5] = RegionWord(biosBase - devexp, biosBase - 1);

  PutLe32(d + kSignatureOffset, kSignature);
  PutLe32(d + 0x14, kComponentBase / 16 | (uint32_t)(gChipCount - 1) << 8 | (kRegionBase / 16) << 16 | 5u << 24);
  PutLe32(d + 0x18, kMasterBase / 16 | 2u << 8);
  PutLe32(d + 0x1C, 0);
  uint32_t component = Density(gChips[0].size) | (gChipCount > 1 ? Density(gChips[1].size) << 4 : 0);
  PutLe32(d + kComponentBase, component);
  for (int n = 0; n < kRegionSlots; n++) PutLe32(d + kRegionBase + 4 * n, words[n]);
  const uint32_t masters[6] = {kOpenMaster, kOpenMaster, kOpenMaster, 0, kOpenMaster, 0};
  for (int m = 0; m < 6; m++) PutLe32(d + kMasterBase + 4 * m, masters[m]);
  PutLe32(d + kUpperMap, kVsccTable / 16 | (uint32_t)(2 * gChipCount) << 8);
  for (int i = 0; i < gChipCount; i++) {
    uint32_t id = gChips[i].id;
    PutLe32(d + kVsccTable + 8 * i, (id >> 16 & 0xFF) | (id >> 8 & 0xFF) << 8 | (id & 0xFF) << 16);
    PutLe32(d + kVsccTable + 8 * i + 4, kDefaultVscc);
  }

  BuildGbeBank(d + kGbeBase);
  FillFirmware(d + kEngineBase, 256 * 1024 < engineLimit - kEngineBase ? 256 * 1024 : engineLimit - kEngineBase, 1);
  uint32_t biosCode = total - biosBase < 1024 * 1024 ? total - biosBase : 1024 * 1024;
  FillFirmware(d + total - biosCode, biosCode, 2);
  return image;
}

// A new flash file with the default image, made under a temporary name
// beside it (one no other file has) and renamed into place only once
// whole, as state.ini is saved: a full disk leaves no part-written file
// that every later run would refuse. False, with errno set, when it could
// not be made.
bool CreateFlashFile(const std::string &named) {
  // A dangling link keeps its place: the file is made where it points, as
  // an open for writing would make it.
  std::string path = named;
  for (int hops = 0; hops < 8; ++hops) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    size_t slash = path.rfind('/');
    path = target[0] == '/' || slash == std::string::npos ? std::string(target) : path.substr(0, slash + 1) + target;
  }
  std::vector<uint8_t> image = DefaultImage();
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  // The permissions a plain create gives, not the temporary file's own.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  // The space is taken up front, so that a full disk shows here and not
  // later, when the file system writes the data back.
  int error = posix_fallocate(fd, 0, (off_t)image.size());
  if (error == EOPNOTSUPP || error == EINVAL) error = 0;  // a file system without it: the writes tell
  for (size_t done = 0; error == 0 && done < image.size();) {
    ssize_t n = write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += (size_t)n;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return true;
  unlink(temp.c_str());
  errno = error;
  return false;
}

void FlashDeclare() {
  DeclareKey("flash.size", KeyType::Number, "0x1000000",
             "size in bytes of the first flash component: a power of two from 512 KiB to 64 MiB");
  CheckKey("flash.size", [](const std::string &value) -> const char * {
    uint64_t n;
    return ParseNumber(value, &n) ? CheckChipSize(n) : "is not a number";
  });
  DeclareKey("flash.jedec_id", KeyType::Number, "0x5A4018",
             "JEDEC id of the first component: manufacturer << 16 | memory type << 8 | capacity");
  LimitKey("flash.jedec_id", 0, 0xFFFFFF);
  DeclareKey("flash.second_chip", KeyType::Text, "none",
             "a second component as \"size,id\" (for example 0x800000,0x5A4017), or none");
  CheckKey("flash.second_chip", [](const std::string &value) -> const char * {
    Chip c;
    bool present;
    return ParseSecondChip(value, &c, &present) ? nullptr : "is not none or size,id of a second chip";
  });
  DeclareKey("flash.file", KeyType::Text, "flash.bin",
             "file holding the flash contents, in the board directory unless the path is absolute; not one of "
             "the board's own files");
  CheckKey("flash.file", [](const std::string &value) -> const char * {
    // A NUL would end the name the file system sees early.
    if (value.find('\0') != std::string::npos) return "holds a NUL byte";
    // The state written at the end of the run would replace the flash.
    return IsBoardFile(value) ? "names one of the board's own files" : nullptr;
  });
  DeclareKey("flash.devexp_size", KeyType::Number, "0",
             "size of a device expansion region in the default image, taken from the end of the engine region "
             "(a multiple of 4 KiB up to 1 MiB that leaves the engine region a page; 0: none)");
  CheckKey("flash.devexp_size", [](const std::string &value) -> const char * {
    uint64_t n;
    return ParseNumber(value, &n) && n % kPage == 0 && n <= 0x100000 ? nullptr
                                                                       : "is not a multiple of 4 KiB up to 1 MiB";
  });
}

void FlashPowerOn() {
  // A power-on refused before the flash is set must not leave the last
  // board's flash (a memory board's may be gone) behind for the controller.
  FlashPowerOff();
  gChips[0].size = (uint32_t)KeyNumber("flash.size");
  gChips[0].id = (uint32_t)KeyNumber("flash.jedec_id");
  bool second = false;
  ParseSecondChip(KeyText("flash.second_chip"), &gChips[1], &second);
  gChipCount = second ? 2 : 1;
  uint64_t total = (uint64_t)gChips[0].size + (second ? gChips[1].size : 0);
  if (total > kMaxTotal) {
    fprintf(stderr, "vexa: the flash components hold more than the controller's 128 MiB\n");
    exit(1);
  }
  // Past the room, the engine region's limit would wrap below its base.
  if (KeyNumber("flash.devexp_size") > DevexpRoom((uint32_t)total)) {
    char why[160];
    snprintf(why, sizeof why, "does not fit below the BIOS region of a flash of 0x%llX bytes (at most 0x%X)",
             (unsigned long long)total, DevexpRoom((uint32_t)total));
    RefuseKeys({"flash.devexp_size"}, why);
    return;
  }
  if (std::vector<uint8_t> *memory = MemoryFlash()) {
    if (memory->empty()) *memory = DefaultImage();
    if (memory->size() != total) {
      fprintf(stderr, "vexa: the flash in memory does not hold the %llu bytes of the configured flash chips\n",
              (unsigned long long)total);
      exit(1);
    }
    gFlash = memory->data();
    gFlashSize = (uint32_t)total;
    gMapped = false;
    return;
  }
  std::string file = KeyText("flash.file");
  gPath = !file.empty() && file[0] == '/' ? file : BoardPath(file.c_str());
  if (!ClaimDeviceFile("flash.file", gPath)) return;
  if (access(gPath.c_str(), F_OK) != 0 && !CreateFlashFile(gPath)) {
    fprintf(stderr, "vexa: %s: cannot create the flash file: %s\n", gPath.c_str(), strerror(errno));
    exit(1);
  }
  int fd = open(gPath.c_str(), O_RDWR);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    fprintf(stderr, "vexa: %s: cannot open the flash file: %s\n", gPath.c_str(), strerror(errno));
    exit(1);
  }
  if ((uint64_t)st.st_size != total) {
    fprintf(stderr, "vexa: %s does not hold the %llu bytes of the configured flash chips\n", gPath.c_str(),
            (unsigned long long)total);
    exit(1);
  }
  void *map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    fprintf(stderr, "vexa: %s: cannot map the flash file: %s\n", gPath.c_str(), strerror(errno));
    exit(1);
  }
  gFlash = (uint8_t *)map;
  gFlashSize = (uint32_t)total;
  gMapped = true;
}

void FlashPowerOff() {
  if (gFlash == nullptr) return;
  if (gMapped) munmap(gFlash, gFlashSize);
  gFlash = nullptr;
  gFlashSize = 0;
}

}  // namespace spi
}  // namespace sim
