// PCI configuration access: bounds, byte enables, status mapping, the block
// read with its device-id override, capability walks and the tool's routines.
#include <gtest/gtest.h>
#include <string.h>

#include <tuple>
#include <vector>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

using paltest::Board;

namespace {

using Access = std::tuple<uint16_t, int, uint32_t>;  // offset, size, value

// A function at 2:3.0 whose configuration accesses are recorded.
struct Recorded {
  // The hooks capture this, so the object must stay where it was constructed for as long as its
  // function is accessed; a copy would not receive the recordings.
  sim::PciFunction *f;
  std::vector<Access> reads, writes;
  explicit Recorded(uint8_t bus = 2, uint8_t device = 3, uint8_t function = 0) {
    f = sim::AddPciFunction(bus, device, function);
    sim::PutConfig32(f, 0, 0x10D38086);
    sim::PutConfig32(f, 0xFC, 0xCAFEF00D);
    f->onRead = [this](uint16_t offset, int size) {
      // Reads are recorded with value 0, because only writes have a value to compare.
      reads.push_back({offset, size, 0});
      uint32_t v = 0;
      // Builds the value from its bytes, lowest offset in the lowest bits, as configuration space
      // is little-endian; the write hook takes it apart the same way.
      for (int i = 0; i < size; ++i) v |= (uint32_t)f->config[offset + i] << (8 * i);
      return v;
    };
    f->onWrite = [this](uint16_t offset, int size, uint32_t value) {
      writes.push_back({offset, size, value});
      for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
    };
  }
};

TEST(PalPci, StandardSpaceBounds) {
  Board board;
  board.Start();
  Recorded r;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 2, 3, 0);
  uint32_t v = 0;
  // The second argument counts dwords: 63 is offset 0xFC, the last one in the 256 bytes of
  // standard space, and 64 is the first refused.
  ASSERT_EQ(ZylReadPciConfig32(&l, 63, &v), 0u);
  EXPECT_EQ(v, 0xCAFEF00Du);
  ASSERT_EQ(r.reads.size(), 1u);
  EXPECT_EQ(std::get<0>(r.reads[0]), 0xFC);
  EXPECT_EQ(ZylReadPciConfig32(&l, 64, &v), 1u);
  EXPECT_EQ(ZylReadPciConfig32(&l, 0, nullptr), 1u);
  EXPECT_EQ(ZylWritePciConfig32(&l, 64, 0), 1u);
  EXPECT_EQ(ZylWritePciConfig32ByteEnable(&l, 64, 0xF, 0), 1u);
  // Still one read and no write, so the refused calls were turned away before they reached the
  // bus.
  EXPECT_EQ(r.reads.size(), 1u);
  EXPECT_TRUE(r.writes.empty());

  // Mask 0x6 keeps bytes 1 and 2 and clears the others: 0x10D38086 becomes 0x00D38000.
  ASSERT_EQ(ZylReadPciConfig32ByteEnable(&l, 0, 0x6, &v), 0u);
  EXPECT_EQ(v, 0x00D38000u);
}

TEST(PalPci, ByteEnableAndHalfWrites) {
  Board board;
  board.Start();
  Recorded r;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 2, 3, 0);
  struct Case {
    uint8_t mask;
    std::vector<Access> writes;
  };
  // Dword 4 is offset 0x10. A full mask gives one dword write, and a mask of exactly the low or
  // high half gives one 16-bit write. Other masks fall back to single bytes: 0x6 writes 0xCC at
  // 0x11 and 0xBB at 0x12, leaving the neighbouring bytes alone.
  const Case cases[] = {
      {0xF, {{0x10, 4, 0xAABBCCDD}}},
      {0x3, {{0x10, 2, 0xCCDD}}},
      {0xC, {{0x12, 2, 0xAABB}}},
      {0x6, {{0x11, 1, 0xCC}, {0x12, 1, 0xBB}}},
      {0x9, {{0x10, 1, 0xDD}, {0x13, 1, 0xAA}}},
  };
  for (const Case &c : cases) {
    r.writes.clear();
    ASSERT_EQ(ZylWritePciConfig32ByteEnable(&l, 4, c.mask, 0xAABBCCDD), 0u);
    EXPECT_EQ(r.writes, c.writes) << (int)c.mask;
  }

  r.writes.clear();
  // Unlike the 32-bit calls, this one takes a byte offset.
  ASSERT_EQ(ZylWritePciConfig16(&l, 6, 0x1234), 0u);
  ASSERT_EQ(ZylWritePciConfig16(&l, 4, 0x5678), 0u);
  ASSERT_EQ(ZylWritePciConfig16(&l, 254, 0x9ABC), 0u);
  std::vector<Access> halves = {{6, 2, 0x1234}, {4, 2, 0x5678}, {254, 2, 0x9ABC}};
  EXPECT_EQ(r.writes, halves);
  // An offset off a dword boundary writes the dword's high half.
  r.writes.clear();
  // Offsets 5 and 7 both lie in the dword at 4 and go to 6; 255 goes to 254.
  for (uint32_t offset : {5u, 7u, 255u}) ASSERT_EQ(ZylWritePciConfig16(&l, offset, 1), 0u) << offset;
  halves = {{6, 2, 1}, {6, 2, 1}, {254, 2, 1}};
  EXPECT_EQ(r.writes, halves);
  // Offsets past the space are refused before any access.
  for (uint32_t offset : {256u, 257u, 0x10000u}) EXPECT_EQ(ZylWritePciConfig16(&l, offset, 1), 1u);
  // The three writes are those of the odd offsets above; the refused ones added none.
  EXPECT_EQ(r.writes.size(), 3u);
}

// Matches the signature of the protocol's Pci.Read, so that it can be put in its place.
EFI_STATUS EFIAPI Unsupported(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64, UINTN,
                              VOID *) {
  return EFI_UNSUPPORTED;
}

TEST(PalPci, FirmwareStatusesMapToLayerWords) {
  Board board;
  board.Start("pci.root_bridge0.bus_max = 0x7F\n");
  ZylDeviceLocation l = ZylMakePlainLocation(0, 0x90, 0, 0);
  uint32_t v = 0;
  // Bus 0x90 is above the bridge's limit of 0x7F. The value is set to all ones even though the
  // call fails.
  EXPECT_EQ(ZylReadPciConfig32(&l, 0, &v), 1u);  // the bridge refuses the bus
  EXPECT_EQ(v, 0xFFFFFFFFu);

  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = ZylGetRootBridge(0)->Protocol;
  // 0:15.0 exists on the board, so the error can only come from the replaced read and shows how
  // EFI_UNSUPPORTED is translated.
  rb->Pci.Read = Unsupported;
  l = ZylMakePlainLocation(0, 0, 15, 0);
  EXPECT_EQ(ZylReadPciConfig32(&l, 0, &v), 0xC86A4002u);
  EXPECT_STREQ(ZylGetStatusText(0xC86A4002u), "Invalid PCI Slot");
}

TEST(PalPci, DeviceErrorsAndTheToolsRoutines) {
  Board board;
  board.Start("fault.pci.config_access = 1\n");
  uint32_t header[64];
  // The routine returns a signed value; the cast lets it be compared with the unsigned status
  // word.
  EXPECT_EQ((uint32_t)PciConfigReadHeader(0, 15, 0, header), 0xC86A4003u);
  EXPECT_EQ(GetPciBusCount(), 0u);
}

TEST(PalPci, BusCountFollowsTheWindowLength) {
  const std::pair<const char *, uint32_t> cases[] = {
      {"", 256}, {"pci.ecam_buses = 128\n", 128}, {"pci.ecam_buses = 64\n", 64}};
  // Each case needs a board of its own, since the window length is part of the ini it is powered
  // on with.
  for (const auto &c : cases) {
    Board board;
    board.Start(c.first);
    EXPECT_EQ(GetPciBusCount(), c.second) << c.first;
  }
}

TEST(PalPci, ClassicAddressesAndDeviceSearch) {
  Board board;
  board.Start();
  sim::PutConfig32(sim::AddPciFunction(5, 0, 0), 0, 0x15338086);
  sim::PutConfig32(sim::AddPciFunction(6, 1, 0), 0, 0x15348086);   // not device 0
  sim::PutConfig32(sim::AddPciFunction(70, 0, 0), 0, 0x15358086);  // beyond bus 63
  // The result is a classic configuration address: bit 31 set, the bus from bit 16, the device
  // from bit 11 and the function from bit 8, so 5:0.0 is 0x80050000. With bit 31 set in a hit, 0
  // is free to mean not found.
  EXPECT_EQ(FindPciDeviceByIds(0x8086, 0x1533), 0x80050000u);
  EXPECT_EQ(FindPciDeviceByIds(0x8086, 0x1534), 0u);
  EXPECT_EQ(FindPciDeviceByIds(0x8086, 0x1535), 0u);

  uint32_t v = 0;
  // Device 15 shifted left by 11 is 0x7800.
  ASSERT_EQ(PciConfigRead32ByAddress(0x80007800u | 0x40, &v), 0);  // 0:15.0, register 0x40
  EXPECT_EQ(v, 0x00000245u);
  ASSERT_EQ(PciConfigWrite32(5, 0, 0, 0x43, 0x12345678), 0);  // the low bits of the register are dropped
  // The write to register 0x43 landed on the dword at 0x40.
  ASSERT_EQ(PciConfigRead32(5, 0, 0, 0x40, &v), 0);
  EXPECT_EQ(v, 0x12345678u);
  uint32_t header[64];
  ASSERT_EQ(PciConfigReadHeader(0, 15, 0, header), 0);
  EXPECT_EQ(header[0x48 / 4], 0x60000000u);
}

TEST(PalPci, BlockReadAppliesTheDeviceIdOverride) {
  Board board;
  board.Start();
  Recorded r;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 2, 3, 0);
  uint32_t dwords[64];
  // The count is in dwords, from 1 to 64, the whole 256 bytes of standard space.
  EXPECT_EQ(ZylReadPciConfigSpace(&l, dwords, 0), 1u);
  EXPECT_EQ(ZylReadPciConfigSpace(&l, dwords, 65), 1u);
  EXPECT_EQ(ZylReadPciConfigSpace(&l, nullptr, 4), 1u);
  ASSERT_EQ(ZylReadPciConfigSpace(&l, dwords, 16), 0u);
  EXPECT_EQ(dwords[0], 0x10D38086u);
  // The override is set and looked up with the same plain location. It changes only the upper half
  // of dword 0, so 0x10D38086 reads as 0x15338086 and the vendor id stays.
  ASSERT_EQ(ZylSetDeviceIdOverride(&l, 0x1533, nullptr), 0u);
  ASSERT_EQ(ZylReadPciConfigSpace(&l, dwords, 16), 0u);
  EXPECT_EQ(dwords[0], 0x15338086u);
}

TEST(PalPci, CapabilityWalk) {
  uint8_t header[256] = {};
  // Bit 4 of the status register at offset 6 says that a list exists, and offset 0x34 holds its
  // start. Each entry is an id followed by the offset of the next, with 0 at the end: here 0x40
  // (id 1) leads to 0x50 (id 0x10).
  header[6] = 0x10;  // capability list
  header[0x34] = 0x40;
  header[0x40] = 0x01;
  header[0x41] = 0x50;
  header[0x50] = 0x10;
  header[0x51] = 0x00;
  uint32_t offset = 0;
  EXPECT_EQ(ZylFindCapabilityInHeader(header, 0x10, &offset), header + 0x50);
  EXPECT_EQ(offset, 0x50u);
  EXPECT_EQ(ZylFindCapabilityInHeader(header, 0x05, nullptr), nullptr);
  EXPECT_EQ(ZylFindCapabilityInHeader(header, 0x00, nullptr), nullptr);
  EXPECT_EQ(ZylFindCapabilityInHeader(nullptr, 0x10, nullptr), nullptr);
  // A list that points back into itself ends.
  header[0x51] = 0x40;
  EXPECT_EQ(ZylFindCapabilityInHeader(header, 0x05, nullptr), nullptr);
  // With the status bit cleared the list is not followed, although the pointer and the entries are
  // still in place.
  header[6] = 0;
  EXPECT_EQ(ZylFindCapabilityInHeader(header, 0x01, nullptr), nullptr);

  // The same through configuration space; a PCI I/O location is read
  // through the root bridge by its packed number.
  Board board;
  board.Start();
  sim::PciFunction *f = sim::AddPciFunction(4, 0, 0);
  memcpy(f->config, header, sizeof header);
  // The copied header has the status bit cleared and its list loops, so both are changed here. The
  // list now runs 0x40, 0x50, 0x60, and id 7 in the last entry is the PCI-X capability.
  f->config[6] = 0x10;
  f->config[0x51] = 0;
  f->config[0x60] = 0x07;
  f->config[0x51] = 0x60;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 4, 0, 0);
  l.Signature = kZylLocationSignature;
  // This address is no protocol instance; a walk that called through it could not succeed.
  l.PciIo = (EFI_PCI_IO_PROTOCOL *)0x1234;
  EXPECT_TRUE(ZylFindPciCapability(&l, 0x10, &offset));
  EXPECT_EQ(offset, 0x50u);
  EXPECT_TRUE(ZylIsPciXDevice(&l));
  l = ZylMakePlainLocation(0, 4, 1, 0);
  EXPECT_FALSE(ZylFindPciCapability(&l, 0x10, &offset));
}

TEST(PalPci, MemoryCopiesMoveWholeUnits) {
  Board board;
  board.Start();
  std::vector<std::pair<uint64_t, int>> accesses;
  uint8_t regs[64] = {};
  // Each register byte holds its own offset, so a value read shows where it came from: offset 8
  // gives 0x0B0A0908.
  for (int i = 0; i < 64; ++i) regs[i] = (uint8_t)i;
  sim::MapMemory(0xFED00000, sizeof regs,
                 sim::AccessHandler{[&](uint64_t o, int size) -> uint64_t {
                                      // Reads and writes go into one list with offset and size, so
                                      // a copy split into smaller or extra accesses would show up.
                                      accesses.push_back({o, size});
                                      uint64_t v = 0;
                                      memcpy(&v, regs + o, (size_t)size);
                                      return v;
                                    },
                                    [&](uint64_t o, int size, uint64_t v) {
                                      accesses.push_back({o, size});
                                      memcpy(regs + o, &v, (size_t)size);
                                    }});
  uint32_t words[2] = {};
  // The second argument counts units, not bytes: two 32-bit reads, at offsets 8 and 12.
  ASSERT_EQ(MmioRead32(0xFED00008, 2, words), 0);
  EXPECT_EQ(words[0], 0x0B0A0908u);
  EXPECT_EQ(words[1], 0x0F0E0D0Cu);
  std::vector<std::pair<uint64_t, int>> expected = {{8, 4}, {12, 4}};
  EXPECT_EQ(accesses, expected);

  accesses.clear();
  uint16_t half = 0xBEEF;
  ASSERT_EQ(MmioWrite16(0xFED00020, 1, &half), 0);
  expected = {{0x20, 2}};
  EXPECT_EQ(accesses, expected);
  EXPECT_EQ(regs[0x20], 0xEF);

  uint8_t bytes[3] = {};
  // Three single bytes from offset 1, so the last one holds 3. The same address and length are
  // refused when the first argument is 2.
  ASSERT_EQ(MmioCopy(0, 0xFED00001, 3, bytes), 0);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(MmioCopy(2, 0xFED00001, 3, bytes), 1);
  EXPECT_EQ(MmioCopy(0, 0xFED00001, 3, nullptr), 1);
  // Nothing to copy needs no buffer.
  accesses.clear();
  // A length of zero succeeds before the buffer is looked at, even at an odd address, and touches
  // no register.
  EXPECT_EQ(MmioCopy(0, 0xFED00001, 0, nullptr), 0);
  EXPECT_EQ(MmioCopy(1, 0xFED00001, 0, nullptr), 0);
  EXPECT_EQ(MmioRead32(0xFED00000, 0, nullptr), 0);
  EXPECT_TRUE(accesses.empty());
}

}  // namespace
