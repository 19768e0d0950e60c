// The platform firmware's tables: legacy memory from 640 KB to 1 MB with the ACPI
// root pointer, the SMBIOS entry point, the PCI interrupt routing table and
// an iSCSI boot firmware table; the ACPI tables in a region above 1 MB; and
// the configuration-table entries that point at them.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {
namespace {

// The upper legacy area, where the firmware's tables live; conventional
// memory below it is left to others.
constexpr uint64_t kLegacyBase = 0xA0000;
// The area ends at 0xA0000 + 0x60000 = 0x100000, exactly 1 MB.
constexpr uint64_t kLegacySize = 0x60000;
// The region lies below 4 GB because the RSDP and RSDT hold 32-bit table addresses, and the
// builder casts these constants to uint32_t.
constexpr uint64_t kAcpiRegionBase = 0x7FFF0000;
constexpr uint64_t kAcpiRegionSize = 0x10000;

// Where the tables sit.
constexpr uint64_t kRsdpAddress = 0xF6A20;
constexpr uint64_t kSmbiosEntryAddress = 0xF5A00;
constexpr uint64_t kSmbiosTableAddress = 0xF1000;
constexpr uint64_t kPirAddress = 0xF4C00;
constexpr uint64_t kIbftAddress = 0xE8000;
constexpr uint64_t kRsdtAddress = kAcpiRegionBase;
// The RSDT takes at most 36 + 2 * 4 = 44 bytes and the SSDT 36, so steps of 0x100 keep the tables
// apart. Adding content to either one must respect that spacing.
constexpr uint64_t kSsdtAddress = kAcpiRegionBase + 0x100;
constexpr uint64_t kMcfgAddress = kAcpiRegionBase + 0x200;

constexpr uint32_t kAcpiHeaderSize = 36;
constexpr uint32_t kMcfgLength = 60;
constexpr uint32_t kIbftLength = 512;
constexpr uint16_t kIbftNicOffsets[2] = {248, 408};
constexpr uint8_t kFwStatusType = 0xDB;  // the OEM type the "$Qor" group names
constexpr uint8_t kEngineVersionType = 131;

// Both pointers are set by PowerOn and must be valid before At or any builder runs.
uint8_t *gLegacy;
uint8_t *gAcpi;

// Host storage of a physical address inside one of the two regions.
uint8_t *At(uint64_t address) {
  // There is no bounds check: an address below kLegacyBase, or between 1 MB and the ACPI region,
  // would give a pointer outside both mappings.
  if (address >= kAcpiRegionBase) return gAcpi + (address - kAcpiRegionBase);
  return gLegacy + (address - kLegacyBase);
}

// The Put helpers store little-endian one byte at a time, so fields at odd offsets, such as the
// $PIR link bitmaps, need no alignment.
void Put16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Sets the checksum byte so that the bytes add up to zero; a fault key
// leaves it off by one.
void Checksum(uint8_t *p, size_t length, size_t at, const char *faultKey) {
  // The checksum byte lies inside the summed range, so it is cleared first to keep an old value
  // out of the sum. If the other bytes add up to 0x35, the stored byte is 0xCB and the total wraps
  // to 0.
  p[at] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = (uint8_t)(sum + p[i]);
  p[at] = (uint8_t)(0 - sum);
  if (KeyFlag(faultKey)) p[at] = (uint8_t)(p[at] + 1);
}

// Byte 9, the checksum, is left unset: the caller fills in the body first and then runs Checksum
// over the whole length. The identification strings are padded with spaces to their fixed widths
// and carry no terminating NUL.
void AcpiHeader(uint8_t *p, const char *signature, uint32_t length, uint8_t revision) {
  memcpy(p, signature, 4);
  Put32(p + 4, length);
  p[8] = revision;
  memcpy(p + 10, "VEXA  ", 6);
  memcpy(p + 16, "VEXABRD ", 8);
  Put32(p + 24, 1);
  memcpy(p + 28, "VEXA", 4);
  Put32(p + 32, 1);
}

// Builds the chain that a reader follows from RSDP to RSDT to SSDT and, when enabled, MCFG. Each
// table is checksummed after its last field is written, since any later change would invalidate
// the sum.
void BuildAcpi() {
  bool mcfg = KeyFlag("acpi.mcfg");
  uint8_t *rsdt = At(kRsdtAddress);
  uint32_t entries = mcfg ? 2 : 1;
  // The length tells a reader how many entries follow: 40 bytes means the SSDT alone, 44 means
  // SSDT and MCFG.
  uint32_t rsdtLength = kAcpiHeaderSize + 4 * entries;
  AcpiHeader(rsdt, "RSDT", rsdtLength, 1);
  Put32(rsdt + kAcpiHeaderSize, (uint32_t)kSsdtAddress);
  if (mcfg) Put32(rsdt + kAcpiHeaderSize + 4, (uint32_t)kMcfgAddress);
  Checksum(rsdt, rsdtLength, 9, "fault.acpi.rsdt_checksum");

  uint8_t *ssdt = At(kSsdtAddress);
  AcpiHeader(ssdt, "SSDT", kAcpiHeaderSize, 2);
  Checksum(ssdt, kAcpiHeaderSize, 9, "fault.acpi.rsdt_checksum");

  if (mcfg) {
    uint8_t *m = At(kMcfgAddress);
    AcpiHeader(m, "MCFG", kMcfgLength, 1);
    uint64_t base = KeyNumber("acpi.mcfg_base");
    if (base == 0) base = KeyNumber("pci.ecam_base");
    // The single allocation entry starts after the 36-byte header and 8 reserved bytes, and its 16
    // bytes end at 60, which is kMcfgLength.
    Put64(m + 44, base);
    Put16(m + 52, 0);  // segment
    m[54] = 0;         // first bus
    // The last bus number is inclusive, hence the minus one: 256 buses give 255, which still fits
    // the byte.
    m[55] = (uint8_t)(KeyNumber("pci.ecam_buses") - 1);
    Checksum(m, kMcfgLength, 9, "fault.acpi.mcfg_checksum");
  }

  uint8_t *rsdp = At(kRsdpAddress);
  memcpy(rsdp, "RSD PTR ", 8);
  memcpy(rsdp + 9, "VEXA  ", 6);
  rsdp[15] = 0;  // ACPI 1.0: 20 bytes
  Put32(rsdp + 16, (uint32_t)kRsdtAddress);
  Checksum(rsdp, 20, 8, "fault.acpi.rsdp_checksum");
  // The entry carries the physical address, not the host pointer from At through which the bytes
  // were written.
  InstallConfigurationTable(gEfiAcpi10TableGuid, (void *)(uintptr_t)kRsdpAddress);
}

// One SMBIOS structure: formatted area then its strings.
struct Structure {
  std::vector<uint8_t> formatted;
  // Fields in the formatted area refer to these by position counted from 1, so the order here must
  // match the numbers stored there; 0 means no string.
  std::vector<std::string> strings;
};

// Each string ends in a NUL and one more NUL closes the set. A structure without strings still
// needs two, so the 4-byte end record takes 6 bytes in the table.
void AppendStructure(std::vector<uint8_t> &table, const Structure &s) {
  table.insert(table.end(), s.formatted.begin(), s.formatted.end());
  for (const std::string &text : s.strings) {
    table.insert(table.end(), text.begin(), text.end());
    table.push_back(0);
  }
  if (s.strings.empty()) table.push_back(0);
  table.push_back(0);
}

// The length covers the formatted area without the strings and must be at least 4 to hold the
// header. Fields the caller does not set stay zero.
Structure NewStructure(uint8_t type, uint8_t length, uint16_t handle) {
  Structure s;
  s.formatted.assign(length, 0);
  s.formatted[0] = type;
  s.formatted[1] = length;
  Put16(&s.formatted[2], handle);
  return s;
}

// The records are gathered in a vector first, because the entry point needs their total size,
// their count and the size of the largest one. Only then are they copied to their fixed address.
void BuildSmbios() {
  std::vector<uint8_t> table;
  uint16_t handles = 0;
  uint16_t maxSize = 0;
  auto add = [&](const Structure &s) {
    size_t before = table.size();
    AppendStructure(table, s);
    ++handles;
    // The size includes the strings and closing NULs. It fits 16 bits because the one string of
    // free length, the BIOS version, is capped by CheckBiosVersion.
    if (table.size() - before > maxSize) maxSize = (uint16_t)(table.size() - before);
  };

  Structure bios = NewStructure(0, 0x18, 0x0000);
  bios.formatted[4] = 1;  // vendor
  bios.formatted[5] = 2;  // version
  Put16(&bios.formatted[6], 0xE800);
  bios.formatted[8] = 3;  // release date
  bios.formatted[9] = 0xFF;
  bios.strings = {"Vexa Board Firmware", KeyText("smbios.bios_version"), "12/14/2026"};
  add(bios);

  if (KeyFlag("smbios.fwsts")) {
    // Five bytes of header and group name index, then one 3-byte item: the type and handle of the
    // member. The handle 0xDB00 must equal the one given to the status record below.
    Structure group = NewStructure(14, 5 + 3, 0x0E00);
    group.formatted[4] = 1;
    group.formatted[5] = kFwStatusType;
    Put16(&group.formatted[6], 0xDB00);
    group.strings = {"$Qor"};
    add(group);

    // The 25 bytes are one string index and six 32-bit status words; the last word starts at 7 + 4
    // * 5 = 27 and ends at 31, the full length.
    Structure status = NewStructure(kFwStatusType, 6 + 25, 0xDB00);
    status.formatted[4] = 1;
    status.formatted[5] = 1;  // entries
    status.formatted[6] = 1;  // string "Qor1"
    for (int i = 0; i < 6; ++i) {
      char key[16];
      snprintf(key, sizeof key, "engine.fwsts%d", i + 1);
      Put32(&status.formatted[7 + 4 * i], (uint32_t)KeyNumber(key));
    }
    status.strings = {"Qor1"};
    add(status);
  }

  Structure version = NewStructure(kEngineVersionType, 64, 0x8300);
  Put16(&version.formatted[8], 16);
  Put16(&version.formatted[10], 0);
  Put16(&version.formatted[12], 15);
  Put16(&version.formatted[14], 1234);
  memcpy(&version.formatted[56], "Tuvo", 4);
  add(version);

  // Type 127 marks the end of the table, so any new record has to be added before it.
  add(NewStructure(127, 4, 0xFEFF));

  memcpy(At(kSmbiosTableAddress), table.data(), table.size());

  uint8_t *ep = At(kSmbiosEntryAddress);
  memcpy(ep, "_SM_", 4);
  ep[5] = 0x1F;
  ep[6] = 2;
  ep[7] = 8;
  Put16(ep + 8, maxSize);
  memcpy(ep + 16, "_DMI_", 5);
  Put16(ep + 22, (uint16_t)table.size());
  Put32(ep + 24, (uint32_t)kSmbiosTableAddress);
  // Counts the end record too: 5 structures with the firmware-status pair, 3 without it.
  Put16(ep + 28, handles);
  ep[30] = 0x28;
  // The inner checksum goes first because its byte lies within the 31 bytes that the outer one
  // covers. With the fault key set, the outer sum is computed over the already wrong inner byte
  // and then put off by one itself, so both checks fail.
  Checksum(ep + 16, 15, 5, "fault.smbios.checksum");
  Checksum(ep, 0x1F, 4, "fault.smbios.checksum");
  InstallConfigurationTable(gEfiSmbiosTableGuid, (void *)(uintptr_t)kSmbiosEntryAddress);
}

void BuildPir() {
  constexpr uint16_t kSlots = 2;
  // A 32-byte header and two 16-byte slot entries make 64 bytes; the checksum is the header's last
  // byte, 31.
  uint16_t size = (uint16_t)(32 + 16 * kSlots);
  uint8_t *p = At(kPirAddress);
  memcpy(p, "$PIR", 4);
  Put16(p + 4, 0x0100);
  Put16(p + 6, size);
  p[8] = 0;              // router bus
  p[9] = 31 << 3;        // router device 31, function 0
  Put16(p + 12, 0x8086);  // compatible router
  Put16(p + 14, 0x5AE8);
  // Slot entries: bus, device << 3, four INTx link/bitmap pairs, slot, reserved.
  const uint8_t devices[kSlots] = {15, 31};
  for (int i = 0; i < kSlots; ++i) {
    uint8_t *e = p + 32 + 16 * i;
    e[0] = 0;
    e[1] = (uint8_t)(devices[i] << 3);
    for (int pin = 0; pin < 4; ++pin) {
      // Each pair takes 3 bytes, so the links sit at offsets 2, 5, 8 and 11 with values 0x60 to
      // 0x63, and the last bitmap ends just before the slot byte at 14.
      e[2 + 3 * pin] = (uint8_t)(0x60 + pin);
      Put16(e + 3 + 3 * pin, 0xDEB8);
    }
    e[14] = 0;
  }
  Checksum(p, size, 31, "fault.pir.checksum");
}

// "bus:device.function" to the iBFT's packed form; false for "none".
bool ParseFunction(const std::string &text, uint16_t *packed) {
  unsigned bus = 0, device = 0, function = 0;
  char tail = 0;
  // The trailing %c catches extra text: "1:1f.2" converts three fields and packs to 0x01FA, while
  // "1:1f.2x" converts four and is refused. "none" converts nothing, as n is not a hexadecimal
  // digit.
  if (sscanf(text.c_str(), "%x:%x.%x%c", &bus, &device, &function, &tail) != 3) return false;
  *packed = (uint16_t)(bus << 8 | device << 3 | function);
  return true;
}

void BuildIbft() {
  uint16_t nic = 0;
  // With "none" nothing is written at the iBFT's address. When the table is built, it gets no
  // configuration-table entry, so a reader has to find it by its signature in legacy memory.
  if (!ParseFunction(KeyText("ibft.nic"), &nic)) return;
  uint8_t *p = At(kIbftAddress);
  memcpy(p, "iBFT", 4);
  Put32(p + 4, kIbftLength);
  p[8] = 1;
  memcpy(p + 10, "ORVANE", 6);
  memcpy(p + 16, "VEXAISCS", 8);
  Put16(p + kIbftNicOffsets[0], nic);
  Put16(p + kIbftNicOffsets[1], 0xFFFF);  // no second NIC
  Checksum(p, kIbftLength, 9, "fault.ibft.checksum");
}

const char *CheckFunction(const std::string &value) {
  uint16_t packed;
  // "none" is accepted by name because ParseFunction fails on it as on any malformed text; without
  // this check a mistyped address would silently mean no iBFT.
  if (value == "none" || ParseFunction(value, &packed)) return nullptr;
  return "is not none nor bus:device.function (hexadecimal)";
}

// The SMBIOS table ends before the interrupt routing table; the version
// string is kept well inside that room, beside the other records.
constexpr size_t kBiosVersionMax = 4096;
// The room is 0xF4C00 - 0xF1000 = 15360 bytes against 4096 + 1024 = 5120, the 1024 being the
// allowance for everything but the version string.
static_assert(kBiosVersionMax + 1024 < kPirAddress - kSmbiosTableAddress, "the SMBIOS records fit their room");

const char *CheckBiosVersion(const std::string &value) {
  return value.size() > kBiosVersionMax ? "is longer than the firmware tables can hold (4096 characters)" : nullptr;
}

void Declare() {
  DeclareKey("firmware.tables", KeyType::Flag, "1",
             "1: the firmware's ACPI, SMBIOS, interrupt routing and iSCSI tables are in memory; 0: legacy memory "
             "below 1 MB is plain zeroed RAM and the configuration table has no ACPI or SMBIOS entry");
  DeclareKey("acpi.mcfg", KeyType::Flag, "1", "whether the RSDT lists an MCFG table");
  DeclareKey("acpi.mcfg_base", KeyType::Number, "0",
             "base address of the configuration window that MCFG reports; 0: pci.ecam_base");
  DeclareKey("smbios.bios_version", KeyType::Text, "VX16.0001.2026", "BIOS version string of the SMBIOS type 0 record");
  CheckKey("smbios.bios_version", CheckBiosVersion);
  DeclareKey("smbios.fwsts", KeyType::Flag, "1",
             "whether SMBIOS carries the engine's firmware-status copy (engine.fwsts1 to 6) in its \"$Qor\" record");
  DeclareKey("ibft.nic", KeyType::Text, "none",
             "bus:device.function (hexadecimal) of the iSCSI boot NIC that an iBFT names, or none for no iBFT");
  CheckKey("ibft.nic", CheckFunction);
  DeclareKey("fault.acpi.rsdp_checksum", KeyType::Flag, "0", "1: the RSDP's checksum is wrong");
  DeclareKey("fault.acpi.rsdt_checksum", KeyType::Flag, "0", "1: the RSDT's (and SSDT's) checksum is wrong");
  DeclareKey("fault.acpi.mcfg_checksum", KeyType::Flag, "0", "1: the MCFG table's checksum is wrong");
  DeclareKey("fault.smbios.checksum", KeyType::Flag, "0", "1: the SMBIOS entry point's checksums are wrong");
  DeclareKey("fault.pir.checksum", KeyType::Flag, "0", "1: the $PIR table's checksum is wrong");
  DeclareKey("fault.ibft.checksum", KeyType::Flag, "0", "1: the iBFT's checksum is wrong");
}

void PowerOn() {
  {
    // The inner block ends this object's life right after the two mappings, before any table is
    // built.
    PlacedBy placed("the firmware's memory");
    gLegacy = MapRam(kLegacyBase, kLegacySize);
    gAcpi = MapRam(kAcpiRegionBase, kAcpiRegionSize);
  }
  // Both regions are mapped even when the tables are off. The builders leave reserved bytes
  // unwritten and rely on the fresh memory being zero.
  if (!KeyFlag("firmware.tables")) return;
  BuildAcpi();
  BuildSmbios();
  BuildPir();
  BuildIbft();
}

DeviceRegistrar registrar(Device{"firmware-tables", Declare, PowerOn, nullptr, nullptr});

}  // namespace
}  // namespace sim
