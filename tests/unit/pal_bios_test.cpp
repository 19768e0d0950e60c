// Firmware tables in legacy memory: the ACPI root pointer and MCFG window
// base, the SMBIOS entry point, the interrupt routing table and the iBFT.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/zylbios.h"

using paltest::Board;
using paltest::PokeBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds firmware tables byte by byte, places them in the simulated memory, and checks what the
// lookups make of them. The small helpers write little-endian fields and a checksum; the table
// builders use them, and Poke copies the result to an address. The PCI Express window is found
// along a chain: root pointer, RSDT, its entries, then the base in the MCFG. A base once found
// outlives a board, so tests that ask for the window through the location-based calls forget it
// first. The other tests cover the SMBIOS, interrupt routing and iBFT lookups, with sizes, stale
// checksums and missing arguments.
void Put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// The buffer must already reach at + 8, as no bounds are checked; this is why Mcfg resizes before
// it stores the base.
void Put64(Bytes &b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// Makes the first `length` bytes add up to 0 modulo 256. The checksum byte is cleared first so its
// old value does not count; a remaining sum of 0xF0, for instance, gives 0x10. It has to run after
// the last field is written, since a later change makes the checksum stale.
void Fix(Bytes &b, size_t at, size_t length) {
  b[at] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = (uint8_t)(sum + b[i]);
  b[at] = (uint8_t)-sum;
}

// The 20-byte ACPI 1.0 form: signature with its trailing space, checksum at 8, and the 32-bit RSDT
// address at 16.
Bytes Rsdp(uint32_t rsdt) {
  Bytes b(20, 0);
  memcpy(b.data(), "RSD PTR ", 8);
  Put32(b, 16, rsdt);
  Fix(b, 8, 20);
  return b;
}
// Makes a table with the common 36-byte ACPI header. The length field takes the given value even
// when it is below 36, so a test can declare a table shorter than its header. The checksum is left
// at 0 for the caller to fix.
Bytes Table(const char *signature, uint32_t length) {
  Bytes b(length < 36 ? 36 : length, 0);
  memcpy(b.data(), signature, 4);
  Put32(b, 4, length);
  return b;
}
// The 32-bit entries follow the header directly, so the reader has to derive their number from the
// length: 44 means (44 - 36) / 4 = 2.
Bytes Rsdt(std::vector<uint32_t> entries) {
  Bytes b = Table("RSDT", (uint32_t)(36 + 4 * entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) Put32(b, 36 + 4 * i, entries[i]);
  Fix(b, 9, b.size());
  return b;
}
// The buffer has at least 60 bytes whatever length is declared, so the base at 44 is written even
// when the table claims to end before it. With a length of 44, a reader that ignored the length
// would still find a base there.
Bytes Mcfg(uint64_t base, uint32_t length = 60) {
  Bytes b = Table("MCFG", length);
  b.resize(60 > length ? 60 : length);
  Put64(b, 44, base);
  Fix(b, 9, length);
  return b;
}
void Poke(uint64_t address, const Bytes &b) { PokeBytes(address, b.data(), b.size()); }

// A board whose legacy memory holds only what the test puts there.
void BareBoard(Board &board) { board.Start("firmware.tables = 0\n"); }

TEST(PalBios, WindowBaseOfTheBoardsMcfg) {
  Board board;
  board.Start();
  // An earlier test in the same process may have left a base behind, which would answer without a
  // search.
  _ZylForgetPciExBaseAddress();
  ZylDeviceLocation bus1 = ZylMakePlainLocation(0, 1, 0, 0), dev31 = ZylMakePlainLocation(0, 0, 31, 3);
  uint32_t base = 0;
  ASSERT_EQ(_ZylGetPciExBaseAddress(&bus1, &base), 0u);
  // Each bus takes 1 MB of the window, so bus 1 lies 0x100000 above the base 0xE0000000.
  EXPECT_EQ(base, 0xE0100000u);
  ASSERT_EQ(_ZylGetPciExBaseAddress(&dev31, &base), 0u);
  // Each device takes 0x8000 and each function 0x1000: 31 * 0x8000 + 3 * 0x1000 = 0xFB000.
  EXPECT_EQ(base, 0xE00FB000u);
  EXPECT_EQ(ZylCheckMcfgTable(), 0u);

  // Extended space through the window.
  ZylDeviceLocation engine = ZylMakePlainLocation(0, 0, 15, 0);
  uint32_t v = 0;
  ASSERT_EQ(ZylReadPciExConfig32(&engine, 0, &v), 0u);
  EXPECT_EQ(v, 0x5A9A8086u);
  // This call counts in 32-bit registers, not bytes. Register 1024 would be byte 4096, the first
  // one beyond a function's 4 KB.
  EXPECT_EQ(ZylReadPciExConfig32(&engine, 1024, &v), 1u);
  uint8_t bytes[8] = {};
  // Here the offset is in bytes. 4092 + 4 ends exactly at 4096 and fits, 4093 + 4 does not, and a
  // start at 4096 is refused even for a length of 0.
  EXPECT_EQ(ZylReadPciExConfigspace(&engine, 4092, 4, bytes), 0u);
  EXPECT_EQ(ZylReadPciExConfigspace(&engine, 4093, 4, bytes), 1u);
  EXPECT_EQ(ZylReadPciExConfigspace(&engine, 4096, 0, bytes), 1u);
  // An odd offset and length are allowed, so the read is not tied to 32-bit boundaries.
  ASSERT_EQ(ZylReadPciExConfigspace(&engine, 0x41, 3, bytes), 0u);
  EXPECT_EQ(bytes[0], 0x02);
  sim::PciFunction *f = sim::AddPciFunction(3, 0, 0);
  ZylDeviceLocation l = ZylMakePlainLocation(0, 3, 0, 0);
  // Register 0x100 / 4 = 0x40 is byte 0x100 of the configuration space, where the low byte 0x44
  // lands first.
  ASSERT_EQ(ZylWritePciExConfig32(&l, 0x100 / 4, 0x11223344), 0u);
  EXPECT_EQ(f->config[0x100], 0x44);
  const uint8_t two[2] = {0xAA, 0xBB};
  ASSERT_EQ(ZylWritePCiExConfigSpace(&l, 4094, 2, two), 0u);
  EXPECT_EQ(f->config[4095], 0xBB);
  EXPECT_EQ(ZylWritePCiExConfigSpace(&l, 4095, 2, two), 1u);
  EXPECT_EQ(ZylWritePCiExConfigSpace(&l, 0x100, 0, nullptr), 0u) << "nothing to copy needs no buffer";
  EXPECT_EQ(f->config[0x100], 0x44);
  // A missing buffer is refused only once there is something to copy; the offset limit, in the
  // next line, holds even for a length of 0.
  EXPECT_EQ(ZylWritePCiExConfigSpace(&l, 0x100, 1, nullptr), 1u);
  EXPECT_EQ(ZylWritePCiExConfigSpace(&l, 4096, 0, nullptr), 1u);
}

TEST(PalBios, RsdpOnlyAtSixteenByteBoundaries) {
  Board board;
  BareBoard(board);
  // 0xF6A28 is a multiple of 8 but not of 16, so the search steps over a root pointer that is
  // otherwise well formed.
  Poke(0xF6A28, Rsdp(0x7FFF0000));
  EXPECT_EQ(_ZylFindRsdp(0xE0000), 0u);
  Poke(0xF6A20, Rsdp(0x7FFF0000));
  EXPECT_EQ(_ZylFindRsdp(0xE0000), 0xF6A20u);
  // A stale checksum still names the root pointer.
  PhysWrite8(0xF6A20 + 8, (uint8_t)(PhysRead8(0xF6A20 + 8) + 1));
  EXPECT_EQ(_ZylFindRsdp(0xE0000), 0xF6A20u);
}

TEST(PalBios, McfgInTheSecondEntryAndTheSearchRepeatsUntilFound) {
  Board board;
  BareBoard(board);
  _ZylForgetPciExBaseAddress();
  ZylDeviceLocation l = ZylMakePlainLocation(0, 1, 0, 0);
  uint32_t v = 0;
  // This failed search must not be remembered: the lookup further down succeeds without a call to
  // forget anything in between.
  EXPECT_EQ(ZylReadPciExConfig32(&l, 0, &v), 0xC86A1002u);
  // The check tells two failures apart: 0xC86A1001 while there is no root pointer, and 0xC86A1002
  // below, once the tables are reachable but none of them is an MCFG.
  EXPECT_EQ(ZylCheckMcfgTable(), 0xC86A1001u);

  Poke(0xF0000, Rsdp(0x7FFF0000));
  Bytes ssdt = Table("SSDT", 36);
  Fix(ssdt, 9, 36);
  Poke(0x7FFF0100, ssdt);
  // The second entry names a place that holds no table yet. The search has to pass over the SSDT
  // and this entry without failing in some other way.
  Poke(0x7FFF0000, Rsdt({0x7FFF0100, 0x7FFF0200}));  // length 44: two entries
  EXPECT_EQ(ZylCheckMcfgTable(), 0xC86A1002u);
  Poke(0x7FFF0200, Mcfg(0xE0000000));
  uint32_t base = 0;
  ASSERT_EQ(_ZylGetPciExBaseAddress(&l, &base), 0u);
  EXPECT_EQ(base, 0xE0100000u);
  // The find call gives the start of the window itself, without the 0x100000 that the
  // location-based call adds for bus 1.
  EXPECT_EQ(_ZylFindMcfgBaseAddress(0xE0000), 0xE0000000u);
}

TEST(PalBios, TablesAreTakenAsTheyStand) {
  struct Case {
    const char *name;
    Bytes rsdt;
    Bytes mcfg;
    uint64_t found;
  };
  Bytes shortRsdt = Rsdt({0x7FFF0200});
  Put32(shortRsdt, 4, 30);  // shorter than its header
  Fix(shortRsdt, 9, shortRsdt.size());
  Bytes badRsdt = Rsdt({0x7FFF0200});
  // Flipping one bit of the checksum byte leaves every other field intact, so the case turns on
  // the checksum alone.
  badRsdt[9] ^= 1;
  Bytes badMcfg = Mcfg(0xE0000000);
  badMcfg[9] ^= 1;
  // Checksums do not decide whether a table counts, but lengths do. The base occupies bytes 44 to
  // 51, so an MCFG of 52 bytes gives one and an MCFG of 44 bytes gives none.
  const Case cases[] = {
      {"good", Rsdt({0x7FFF0200}), Mcfg(0xE0000000), 0xE0000000},
      {"short rsdt", shortRsdt, Mcfg(0xE0000000), 0},
      {"stale rsdt checksum", badRsdt, Mcfg(0xE0000000), 0xE0000000},
      {"stale mcfg checksum", Rsdt({0x7FFF0200}), badMcfg, 0xE0000000},
      {"mcfg without an allocation", Rsdt({0x7FFF0200}), Mcfg(0xE0000000, 44), 0},
      {"mcfg holding only the base", Rsdt({0x7FFF0200}), Mcfg(0xE0000000, 52), 0xE0000000},
      {"base above 4 GB", Rsdt({0x7FFF0200}), Mcfg(0x4E0000000ull), 0x4E0000000ull},
  };
  for (const Case &c : cases) {
    // A new board for each case, so that no table of the case before is left in memory.
    Board board;
    BareBoard(board);
    Poke(0xF0000, Rsdp(0x7FFF0000));
    Poke(0x7FFF0000, c.rsdt);
    Poke(0x7FFF0200, c.mcfg);
    EXPECT_EQ(_ZylFindMcfgBaseAddress64(0xE0000), c.found) << c.name;
  }
  {
    // The first MCFG ends the search, even without an allocation.
    Board board;
    BareBoard(board);
    Poke(0xF0000, Rsdp(0x7FFF0000));
    Poke(0x7FFF0000, Rsdt({0x7FFF0200, 0x7FFF0300}));
    Poke(0x7FFF0200, Mcfg(0xE0000000, 44));
    Poke(0x7FFF0300, Mcfg(0xD0000000));
    // The first table has 0xE0000000 in memory beyond its declared end and the second is complete
    // with 0xD0000000; a result of 0 shows that neither was taken.
    EXPECT_EQ(_ZylFindMcfgBaseAddress64(0xE0000), 0u);
  }
  // The 32-bit form does not cut a window above 4 GB.
  Board board;
  BareBoard(board);
  _ZylForgetPciExBaseAddress();
  Poke(0xF0000, Rsdp(0x7FFF0000));
  Poke(0x7FFF0000, Rsdt({0x7FFF0200}));
  Poke(0x7FFF0200, Mcfg(0x4E0000000ull));
  // Cut to 32 bits, 0x4E0000000 would become 0xE0000000, which looks like a valid window but is
  // the wrong address. The narrow calls therefore report no window, and only the 64-bit ones
  // return it.
  EXPECT_EQ(_ZylFindMcfgBaseAddress(0xE0000), 0u);
  uint32_t base = 0;
  uint64_t wide = 0;
  EXPECT_EQ(_ZylGetPciExBaseAddress(nullptr, &base), 0xC86A1002u);
  // Without a location no bus, device or function offset is added, so the result is the plain
  // base.
  ASSERT_EQ(_ZylGetPciExBaseAddress64(nullptr, &wide), 0u);
  EXPECT_EQ(wide, 0x4E0000000ull);
  // Keeps this unusual base from reaching the tests that follow.
  _ZylForgetPciExBaseAddress();
}

// Stale checksums are what real firmware ships: the window is still found.
// Address 0 names no table: firmware guards the null page, so nothing is
// read there.
TEST(PalBios, AddressZeroIsNoTable) {
  // The entry point is 31 bytes long; its structure table address, at 24, stays 0 while the length
  // at 22 claims 64 bytes.
  Bytes smbios(31, 0);
  memcpy(smbios.data(), "_SM_", 4);
  smbios[22] = 0x40;  // a structure table of 64 bytes at address 0
  struct Case {
    const char *name;
    Bytes rsdp, rsdt;
    uint64_t mcfg;
  } cases[] = {
      {"rsdt at 0", Rsdp(0), Rsdt({0x7FFF0200}), 0},
      {"a zero entry before the mcfg", Rsdp(0x7FFF0000), Rsdt({0, 0x7FFF0200}), 0xE0000000},
      {"only zero entries", Rsdp(0x7FFF0000), Rsdt({0, 0}), 0},
  };
  for (const Case &c : cases) {
    Board board;
    BareBoard(board);
    // The handler below covers the first 4 KB and counts each read there, so a lookup that follows
    // a zero address is noticed even if its result happens to be right.
    int nullPageReads = 0;
    ASSERT_TRUE(sim::TryMapMemory(0, 0x1000, sim::AccessHandler{[&](uint64_t, int) -> uint64_t {
                                                                  ++nullPageReads;
                                                                  return 0;
                                                                },
                                                                [](uint64_t, int, uint64_t) {}}));
    Poke(0xF0000, c.rsdp);
    Poke(0x7FFF0000, c.rsdt);
    Poke(0x7FFF0200, Mcfg(0xE0000000));
    Poke(0xF1000, smbios);
    // A zero entry is skipped and does not end the search: in the second case the MCFG behind it
    // is still found.
    EXPECT_EQ(_ZylFindMcfgBaseAddress64(0xE0000), c.mcfg) << c.name;
    EXPECT_EQ(_ZylFindAsfTable(nullptr, 0xE0000), 0u) << c.name;
    uint8_t entry[31], buffer[64];
    // The buffer is as large as the 64 bytes the entry point claims, so the error cannot come from
    // a lack of room.
    uint32_t length = sizeof buffer;
    EXPECT_EQ(ZylGetSmbiosTable(entry, buffer, &length), 0xC86A0003u) << "no structure table";
    EXPECT_EQ(nullPageReads, 0) << c.name;
    // The handler refers to the counter of this pass through the loop, so the mapping must be gone
    // before that variable is.
    sim::UnmapMemory(0);
  }
}

// An RSDT of any length is copied whole; only one too large to copy gives
// no table.
TEST(PalBios, LongRootTables) {
  Board board;
  BareBoard(board);
  const uint64_t at = 0x70000000;
  sim::MapRam(at, 0x20000);
  // 20000 entries make a table of 36 + 80000 = 80036 bytes, more than 64 KB but within the 0x20000
  // mapped above.
  std::vector<uint32_t> entries(20000, 0x7FFF0100);  // past 16,384; the others name an empty place
  // Only the last entry leads to the MCFG, so a search that stops early or copies just part of the
  // table finds nothing.
  entries.back() = 0x7FFF0200;
  Poke(0xF0000, Rsdp((uint32_t)at));
  Poke(at, Rsdt(entries));
  Poke(0x7FFF0200, Mcfg(0xE0000000));
  EXPECT_EQ(_ZylFindMcfgBaseAddress64(0xE0000), 0xE0000000u);
  Bytes huge = Rsdt({0x7FFF0200});
  Put32(huge, 4, 0xFFFFFFFFu);  // a copy of 4 GB: the pool cannot give it
  // Only the start of the table is overwritten. Its first entry does name the MCFG, so a result of
  // 0 shows that a table that cannot be copied is not used in part.
  Poke(at, huge);
  EXPECT_EQ(_ZylFindMcfgBaseAddress64(0xE0000), 0u);
}

TEST(PalBios, StaleChecksumsKeepTheWindow) {
  const std::pair<const char *, ZYL_STATUS> cases[] = {
      {"", 0},
      {"fault.acpi.rsdp_checksum = 1\n", 0},
      {"fault.acpi.rsdt_checksum = 1\n", 0},
      {"fault.acpi.mcfg_checksum = 1\n", 0},
      {"acpi.mcfg = 0\n", 0xC86A1002u},
  };
  for (const auto &c : cases) {
    Board board;
    board.Start(c.first);
    EXPECT_EQ(ZylCheckMcfgTable(), c.second) << c.first;
    // Without this, the window found on the board of the case before would answer, and the case
    // without an MCFG would seem to succeed.
    _ZylForgetPciExBaseAddress();
    ZylDeviceLocation l = ZylMakePlainLocation(0, 0, 0, 0);
    uint32_t v = 0;
    EXPECT_EQ(ZylReadPciExConfig32(&l, 0, &v), c.second == 0 ? 0u : 0xC86A1002u) << c.first;
  }
  Board board;
  // A base other than the usual 0xE0000000 shows that the value is read from the table.
  board.Start("acpi.mcfg_base = 0xD0000000\n");
  _ZylForgetPciExBaseAddress();
  EXPECT_EQ(_ZylFindMcfgBaseAddress(0xE0000), 0xD0000000u);
}

TEST(PalBios, InterruptRoutingTable) {
  Board board;
  board.Start();
  uint32_t length = 0;
  uint8_t table[256] = {};
  EXPECT_EQ(ZylGetIrqRoutingTable(table, nullptr), 1u);
  // A length of 0 asks for the size: the call fails with 0xC86A0002 but stores the 64 bytes it
  // needs, and the same variable then serves as the capacity for the real read.
  EXPECT_EQ(ZylGetIrqRoutingTable(table, &length), 0xC86A0002u);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(ZylGetIrqRoutingTable(nullptr, &length), 1u);
  ASSERT_EQ(ZylGetIrqRoutingTable(table, &length), 0u);
  EXPECT_EQ(memcmp(table, "$PIR", 4), 0);

  // Sizes: 32 or less, or not a multiple of 16, are refused.
  Board bare;
  BareBoard(bare);
  // 32 bytes are a header without any slot entry, 40 is no multiple of 16, and 48 is the smallest
  // size accepted: the header and one 16-byte slot.
  for (uint16_t size : {32, 40, 48}) {
    Bytes pir(size, 0);
    memcpy(pir.data(), "$PIR", 4);
    pir[6] = (uint8_t)size;
    Fix(pir, 31, size);
    Poke(0xE1000, pir);
    EXPECT_EQ(_ZylFindIrqRoutingTable(0xE0000), size == 48 ? 0xE1000u : 0u) << size;
  }
  Board faulty;
  faulty.Start("fault.pir.checksum = 1\n");
  // The variable now gives the capacity of the buffer, since a successful call expects it to be
  // large enough on entry.
  length = sizeof table;
  EXPECT_EQ(ZylGetIrqRoutingTable(table, &length), 0u) << "a stale checksum is no reason to refuse";
}

TEST(PalBios, SmbiosEntryPointAndTable) {
  Board board;
  board.Start();
  uint8_t entry[31] = {};
  uint32_t length = 0;
  uint8_t buffer[1024];
  // As with the routing table, a length of 0 only asks for the size, but the entry point is
  // already filled in, as the signature check shows.
  ASSERT_EQ(ZylGetSmbiosTable(entry, buffer, &length), 0xC86A0002u);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(memcmp(entry, "_SM_", 4), 0);
  // With neither buffer nor length the call delivers the entry point alone; a buffer without a
  // length is refused, as its size would be unknown.
  EXPECT_EQ(ZylGetSmbiosTable(entry, nullptr, nullptr), 0u);
  EXPECT_EQ(ZylGetSmbiosTable(entry, buffer, nullptr), 1u);
  EXPECT_EQ(ZylGetSmbiosTable(nullptr, buffer, &length), 1u);
  uint32_t need = length;
  length = sizeof buffer;
  ASSERT_EQ(ZylGetSmbiosTable(entry, buffer, &length), 0u);
  // The length goes in as the capacity of 1024 and comes back as the size of the table, equal to
  // what the first call asked for.
  EXPECT_EQ(length, need);
  EXPECT_EQ(buffer[0], 0);  // the BIOS record comes first

  Board faulty;
  faulty.Start("fault.smbios.checksum = 1\n");
  EXPECT_NE(_ZylFindSmbiosEntryPoint(), 0u);
  length = sizeof buffer;
  EXPECT_EQ(ZylGetSmbiosTable(entry, buffer, &length), 0u) << "a stale checksum is no reason to refuse";
}

TEST(PalBios, IscsiBootAdapter) {
  {
    Board board;
    board.Start("ibft.nic = 3:0.1\n");
    // The two locations differ only in the function number, so a match on bus and device alone
    // would wrongly accept the second.
    ZylDeviceLocation nic = ZylMakePlainLocation(0, 3, 0, 1), other = ZylMakePlainLocation(0, 3, 0, 0);
    EXPECT_TRUE(ZylIsIscsiBootAdapter(&nic));
    EXPECT_FALSE(ZylIsIscsiBootAdapter(&other));
  }
  {
    Board board;
    board.Start("ibft.nic = 3:0.1\nfault.ibft.checksum = 1\n");
    ZylDeviceLocation nic = ZylMakePlainLocation(0, 3, 0, 1);
    EXPECT_TRUE(ZylIsIscsiBootAdapter(&nic)) << "a stale checksum is no reason to refuse";
  }
  {
    // NIC 2 names 3/0/1; a table with another OEM ID is passed over.
    Board board;
    BareBoard(board);
    Bytes ibft = Table("iBFT", 512);
    memcpy(ibft.data() + 10, "OTHERS", 6);
    Fix(ibft, 9, 512);
    Poke(0xC0000, ibft);
    // The same bytes are reused with the OEM ID at offset 10 that is expected, and go to a higher
    // address, so the refused table at 0xC0000 is still in place when the search runs.
    memcpy(ibft.data() + 10, "ORVANE", 6);
    ibft[248] = 0x00;
    // Each NIC is named by a 16-bit value, low byte first: the bus in the high byte, then the
    // device in five bits and the function in three. 0x0500 is 5/0/0 and 0x0301 is 3/0/1.
    ibft[249] = 0x05;  // NIC 1: 5/0/0
    ibft[408] = 0x01;
    ibft[409] = 0x03;  // NIC 2: 3/0/1
    Fix(ibft, 9, 512);
    Poke(0xD0000, ibft);
    EXPECT_EQ(_ZylFindIbftTable(), 0xD0000u);
    ZylDeviceLocation nic2 = ZylMakePlainLocation(0, 3, 0, 1), nic1 = ZylMakePlainLocation(0, 5, 0, 0),
                      none = ZylMakePlainLocation(0, 3, 1, 1);
    EXPECT_TRUE(ZylIsIscsiBootAdapter(&nic2));
    EXPECT_TRUE(ZylIsIscsiBootAdapter(&nic1));
    // 3/1/1 would be 0x0309, which differs from NIC 2 only in the device bits, so the device
    // number has to be compared too.
    EXPECT_FALSE(ZylIsIscsiBootAdapter(&none));
  }
}

}  // namespace
