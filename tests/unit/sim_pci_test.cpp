// The memory and I/O maps, the PCI bus, the root bridge, the configuration
// window and the engine's function.
#include <gtest/gtest.h>
#include <string.h>

#include "sim_board.h"

using simtest::Board;

namespace {

// Drives the simulated memory map, I/O ports and PCI bus from both sides: through firmware
// protocols and physical accesses as software would, and through the sim functions that place
// devices and read configuration space directly. A test usually sets something up on one side and
// expects the other to agree. RootBridge and BusRange fetch the protocol and its bus range for the
// bridge tests; the caller's index must be below the number of bridges on the board. A device
// registered near the end appears only while gWithBarDevice is set during power-on.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge(UINTN index = 0) {
  EFI_HANDLE handles[8];
  UINTN size = sizeof handles;
  if (gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, handles) != EFI_SUCCESS)
    return nullptr;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = nullptr;
  gBS->HandleProtocol(handles[index], &gEfiPciRootBridgeIoProtocolGuid, (void **)&rb);
  return rb;
}

// The first bus-range descriptor of a root bridge, as the layer reads it.
bool BusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb, uint64_t *low, uint64_t *high) {
  uint8_t *d = nullptr;
  if (rb->Configuration(rb, (void **)&d) != EFI_SUCCESS || d == nullptr) return false;
  // A QWORD descriptor takes 46 bytes, a 3-byte header and 43 bytes of body. The limit of 16 keeps
  // a list without an end tag from running on.
  for (int n = 0; d[0] != ACPI_END_TAG_DESCRIPTOR && n < 16; ++n, d += 46) {
    if (d[0] != ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR) return false;
    if (d[3] == ACPI_ADDRESS_SPACE_TYPE_BUS) {
      // Tag, length, type and two flag bytes fill 0 to 5 and the granularity 6 to 13, so the
      // minimum starts at 14 and the maximum at 22. They are copied because they are not aligned.
      memcpy(low, d + 14, 8);
      memcpy(high, d + 22, 8);
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(SimMemory, UnansweredAddressesReadAllOnes) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EXPECT_EQ(PhysRead32(0x12345678), 0xFFFFFFFFu);
  EXPECT_EQ(PhysRead16(0x12345678), 0xFFFFu);
  EXPECT_EQ(PhysRead8(0x30000000), 0xFFu);
  PhysWrite32(0x12345678, 0);  // dropped
  EXPECT_EQ(PhysRead32(0x12345678), 0xFFFFFFFFu);

  // A read that straddles the end of RAM: the missing bytes read as ones.
  uint8_t *ram = sim::MapRam(0x40000000, 0x1000);
  ram[0xFFE] = 0x11;
  ram[0xFFF] = 0x22;
  // 0x11 and 0x22 are the last two bytes of RAM and form the low half; the two bytes past the end
  // fill the high half with ones.
  EXPECT_EQ(PhysRead32(0x40000FFE), 0xFFFF2211u);
  PhysWrite32(0x40000000, 0xA1B2C3D4);
  EXPECT_EQ(ram[0], 0xD4);
  // Bytes 2 and 3 of a little-endian 0xA1B2C3D4 are its upper half.
  EXPECT_EQ(PhysRead16(0x40000002), 0xA1B2u);
  EXPECT_EQ(sim::IoRead(0x80, 1), 0xFFu);
}

TEST(SimPci, ConfigurationSpaceThroughRootBridgeAndWindowAgree) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = RootBridge();
  ASSERT_NE(rb, nullptr);
  // Added after power-on: configuration accesses must find a function that was not there when the
  // firmware enumerated the bus.
  sim::PciFunction *f = sim::AddPciFunction(3, 4, 5);
  sim::PutConfig32(f, 0x100, 0x11223344);
  sim::PutConfig32(f, 0xFFC, 0xCAFEF00D);
  // The window gives 1 MiB to a bus, 32 KiB to a device and 4 KiB to a function. For 3:4.5 that is
  // 0xE0000000 + 0x300000 + 0x20000 + 0x5000 = 0xE0325000.
  const uint64_t ecam = 0xE0000000ULL + (3ULL << 20) + (4ULL << 15) + (5ULL << 12);

  // Parts of the doubleword at 0x100 test the byte lanes: 16 bits at 0x102 give 0x1122 and 8 bits
  // at 0x103 give 0x11. 0xFFC is the last doubleword of the extended space.
  struct {
    uint16_t reg;
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width;
    int size;
  } cases[] = {{0x100, EfiPciWidthUint32, 4}, {0x102, EfiPciWidthUint16, 2}, {0x103, EfiPciWidthUint8, 1},
               {0xFFC, EfiPciWidthUint32, 4}, {0x00, EfiPciWidthUint32, 4}};
  for (const auto &c : cases) {
    // Cleared for each case, because a narrow read fills only the low bytes and the whole variable
    // is compared.
    uint64_t viaBridge = 0;
    ASSERT_EQ(rb->Pci.Read(rb, c.width, EFI_PCI_ADDRESS(3, 4, 5, c.reg), 1, &viaBridge), EFI_SUCCESS) << c.reg;
    uint64_t viaWindow = c.size == 4 ? PhysRead32(ecam + c.reg) : c.size == 2 ? PhysRead16(ecam + c.reg) : PhysRead8(ecam + c.reg);
    EXPECT_EQ(viaBridge, viaWindow) << c.reg;
    EXPECT_EQ(viaBridge, sim::PciConfigRead(0, 3, 4, 5, c.reg, c.size)) << c.reg;
  }
  // Writes through either way land in the same space.
  PhysWrite32(ecam + 0x200, 0x5555AAAA);
  uint32_t v = 0;
  ASSERT_EQ(rb->Pci.Read(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(3, 4, 5, 0x200), 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x5555AAAAu);
  v = 0x01020304;
  ASSERT_EQ(rb->Pci.Write(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(3, 4, 5, 0x10), 1, &v), EFI_SUCCESS);
  EXPECT_EQ(PhysRead32(ecam + 0x10), 0x01020304u);

  // Absent functions read all ones, in both ways.
  ASSERT_EQ(rb->Pci.Read(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(7, 0, 0, 0), 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(PhysRead32(0xE0000000ULL + (7ULL << 20)), 0xFFFFFFFFu);

  // Misaligned or out-of-range registers are refused.
  EXPECT_EQ(rb->Pci.Read(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(3, 4, 5, 0x102), 1, &v), EFI_INVALID_PARAMETER);
  // Extended registers travel in the upper half of the address. 0x1000 is the first one past a
  // function's 4 KiB of configuration space.
  EXPECT_EQ(rb->Pci.Read(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(3, 4, 5, 0) | (0x1000ULL << 32), 1, &v),
            EFI_INVALID_PARAMETER);
  // The enumeration's end marker, not a width.
  EXPECT_EQ(rb->Pci.Read(rb, EfiPciWidthMaximum, EFI_PCI_ADDRESS(3, 4, 5, 0), 1, &v), EFI_INVALID_PARAMETER);
  // A count walks the registers.
  uint32_t header[4];
  ASSERT_EQ(rb->Pci.Read(rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0, 0, 0), 4, header), EFI_SUCCESS);
  // Four doublewords from register 0 are registers 0, 4, 8 and 12, so header[2] is register 8,
  // whose top byte is the base class.
  EXPECT_EQ(header[0] & 0xFFFF, 0x8086u);
  EXPECT_EQ(header[2] >> 24, 0x06u);  // host bridge class
}

TEST(SimPci, HostBridgePointsAtTheWindow) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pci.ecam_base = 0xC0000000\npci.ecam_buses = 128\n"));
  // Base, a length field of 1 (128 buses) and the enable bit.
  EXPECT_EQ(sim::PciConfigRead(0, 0, 0, 0, 0x60, 4), 0xC0000003u);
  // Device 15 on bus 0 lies 15 * 32 KiB = 0x78000 into the window. The engine's id there proves
  // that the window decodes, and all ones at the default base proves that it is not there too.
  EXPECT_EQ(PhysRead32(0xC0000000 + (15u << 15)), 0x5A9A8086u);
  EXPECT_EQ(PhysRead32(0xE0000000 + (15u << 15)), 0xFFFFFFFFu);
  // Moving the window moves it.
  sim::PciConfigWrite(0, 0, 0, 0, 0x60, 4, 0xD0000001);
  EXPECT_EQ(PhysRead32(0xD0000000 + (15u << 15)), 0x5A9A8086u);
  EXPECT_EQ(PhysRead32(0xC0000000 + (15u << 15)), 0xFFFFFFFFu);
  // Moved over the SPI controller's registers (the default spi.bar), the
  // window decodes nothing and the registers keep answering.
  const uint32_t spi = PhysRead32(0xFE010000);
  // 256 buses of 1 MiB from 0xF0000000 reach 0xFFFFFFFF and so cover the controller at 0xFE010000.
  sim::PciConfigWrite(0, 0, 0, 0, 0x60, 4, 0xF0000001);
  EXPECT_EQ(PhysRead32(0xF0000000 + (15u << 15)), 0xFFFFFFFFu);
  EXPECT_EQ(PhysRead32(0xFE010000), spi);
}

TEST(SimPci, RootBridgeBusRangesAndFaults) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pci.root_bridges = 2\npci.root_bridge1.bus_min = 0x20\npci.root_bridge1.bus_max = 0x3F\n"));
  // Neither output starts at an expected value, so the zero read below must have been stored by
  // BusRange.
  uint64_t low = 1, high = 1;
  ASSERT_TRUE(BusRange(RootBridge(0), &low, &high));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 255u);
  ASSERT_TRUE(BusRange(RootBridge(1), &low, &high));
  EXPECT_EQ(low, 0x20u);
  EXPECT_EQ(high, 0x3Fu);
  EXPECT_EQ(RootBridge(1)->SegmentNumber, 1u);
  uint32_t v;
  // One bus past the bridge's maximum of 0x3F is an error of the caller, unlike an absent function
  // within the range, which reads as all ones.
  EXPECT_EQ(RootBridge(1)->Pci.Read(RootBridge(1), EfiPciWidthUint32, EFI_PCI_ADDRESS(0x40, 0, 0, 0), 1, &v),
            EFI_INVALID_PARAMETER);

  Board faulty;
  // The two faults are separate: one makes the resource list fail, the other the configuration
  // accesses, while the bridge itself can still be found.
  ASSERT_TRUE(faulty.PowerOn("fault.pci.configuration = 1\nfault.pci.config_access = 1\n"));
  void *resources = &v;
  EXPECT_TRUE(EFI_ERROR(RootBridge()->Configuration(RootBridge(), &resources)));
  EXPECT_EQ(RootBridge()->Pci.Read(RootBridge(), EfiPciWidthUint32, 0, 1, &v), EFI_DEVICE_ERROR);
}

TEST(SimPci, IoMemAndPolling) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = RootBridge();
  uint8_t *ram = sim::MapRam(0x40020000, 0x100);
  uint32_t words[2] = {0x11111111, 0x22222222};
  ASSERT_EQ(rb->Mem.Write(rb, EfiPciWidthUint32, 0x40020000, 2, words), EFI_SUCCESS);
  // Byte 4 is the first of the second doubleword, so the count moved both the address and the
  // buffer.
  EXPECT_EQ(ram[4], 0x22);
  // With a fill width the address advances but the buffer does not, so both doublewords land in
  // this one variable.
  uint32_t fill = 0;
  ASSERT_EQ(rb->Mem.Read(rb, EfiPciWidthFillUint32, 0x40020000, 2, &fill), EFI_SUCCESS);
  EXPECT_EQ(fill, 0x22222222u);  // the last one read

  // A register that sets its ready bit 5 ms after it was armed.
  uint64_t readyAt = sim::NowNanoseconds() + 5 * 1000 * 1000;
  // The handler works its answer out from the virtual clock at each read, so the bit appears only
  // if polling lets time pass. The register takes no writes and has no write handler.
  sim::MapMemory(0x40030000, 4, sim::AccessHandler{[readyAt](uint64_t, int) -> uint64_t {
                                                  return sim::NowNanoseconds() >= readyAt ? 1 : 0;
                                                },
                                                nullptr});
  uint64_t result = 9;
  // The mask and the wanted value are both 1, and the delay counts in units of 100 ns. 10,000 of
  // them end well before the 5 ms mark.
  EXPECT_EQ(rb->PollMem(rb, EfiPciWidthUint32, 0x40030000, 1, 1, 10 * 1000, &result), EFI_TIMEOUT);  // 1 ms
  // A timeout still reports the last value read, replacing the 9 put there before.
  EXPECT_EQ(result, 0u);
  // About 1 ms is already spent, so the bit comes some 4 ms into this 10 ms limit.
  EXPECT_EQ(rb->PollMem(rb, EfiPciWidthUint32, 0x40030000, 1, 1, 100 * 1000, &result), EFI_SUCCESS);  // 10 ms
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(rb->PollMem(rb, EfiPciWidthUint32, 0x40030000, 1, 1, 10, nullptr), EFI_INVALID_PARAMETER);

  uint8_t b = 0;
  // Two bytes from port 0xFFFF would need port 0x10000, which does not exist.
  EXPECT_EQ(rb->Io.Read(rb, EfiPciWidthUint8, 0xFFFF, 2, &b), EFI_INVALID_PARAMETER);
}

TEST(SimPci, EngineFunctionDefaultsAndKeys) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0, 4), 0x5A9A8086u);
  const uint16_t offsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
  const uint32_t defaults[6] = {0x00000245, 0x60000000, 0, 0, 0, 0};
  // The two arrays go by index: offset 0x40 must read 0x00000245, 0x48 must read 0x60000000, and
  // the other four zero.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, offsets[i], 4), defaults[i]) << i;
  uint32_t fwsts1 = defaults[0];
  EXPECT_EQ(fwsts1 & 0xF, 5u);                // current state: normal
  EXPECT_EQ((fwsts1 >> 16) & 0xF, 0u);        // mode of operation: normal
  EXPECT_EQ((fwsts1 >> 12) & 0xF, 0u);        // no error
  EXPECT_EQ(defaults[1] >> 28, 6u);           // phase: host communication
  // Software cannot rewrite the status registers or the identity.
  sim::PciConfigWrite(0, 0, 15, 0, 0x40, 4, 0);
  sim::PciConfigWrite(0, 0, 15, 0, 0x00, 4, 0);
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0x40, 4), 0x245u);
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0x00, 4), 0x5A9A8086u);

  Board other;
  // Keys replace single values: the device id changes only the upper half of register 0, and
  // fwsts6 shows in 0x6C, the last of the offsets above.
  ASSERT_TRUE(other.PowerOn("engine.device_id = 0x319A\nengine.fwsts2 = 0x30280000\nengine.fwsts6 = 7\n"));
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0, 4), 0x319A8086u);
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0x48, 4), 0x30280000u);
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0x6C, 4), 7u);

  Board hidden;
  // Without the engine its place must look like an empty slot, status registers included.
  ASSERT_TRUE(hidden.PowerOn("engine.present = 0\n"));
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0, 4), 0xFFFFFFFFu);
  EXPECT_EQ(sim::PciConfigRead(0, 0, 15, 0, 0x40, 4), 0xFFFFFFFFu);
}

TEST(SimReset, PortCf9) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  // Bit 1 selects a hard reset and bit 2 triggers it, so 0x02 only prepares one and 0x06 carries
  // it out.
  sim::IoWrite(0xCF9, 1, 0x02);  // latches, no reset yet
  EXPECT_EQ(sim::IoRead(0xCF9, 1), 0x02u);
  // A child process takes the reset, so the test can go on to read the log the child left.
  EXPECT_EXIT(sim::IoWrite(0xCF9, 1, 0x06), testing::ExitedWithCode(0), "");
  EXPECT_NE(simtest::ReadText(board.File("events.log")).find("reset cf9 hard (0x06)"), std::string::npos);
}

namespace {

// A device with a 64-bit memory BAR (BARs 0 and 1) and an I/O BAR (BAR 2);
// it has to be there before the firmware enumerates, so it is a device,
// present only on the boards of the tests that ask for it.
bool gWithBarDevice;
void DeclareNothing() {}
void AddBarDevice() {
  // The device is registered for the whole test program, so this hook has to do nothing on boards
  // that did not ask for it.
  if (!gWithBarDevice) return;
  sim::PciFunction *f = sim::AddPciFunction(2, 0, 0);
  sim::PutConfig32(f, 0x00, 0x10D38086);
  // The low bits 0x4 mark a 64-bit memory BAR whose upper half is the next one. 0x1 above
  // 0x40000000 gives 0x140000000, the address mapped below.
  sim::PutConfig32(f, 0x10, 0x00000004 | 0x40000000);  // 64-bit memory
  sim::PutConfig32(f, 0x14, 0x00000001);               // above 4 GiB
  // Bit 0 marks an I/O BAR, here at port 0xE000.
  sim::PutConfig32(f, 0x18, 0x0000E001);               // I/O
  // Static, because the handlers capture nothing and outlive this call. It is set again at each
  // power-on, so a value written on one board does not reach the next.
  static uint32_t reg;
  reg = 0x12345678;
  sim::MapMemory(0x140000000ULL, 0x1000, sim::AccessHandler{[](uint64_t, int) -> uint64_t { return reg; },
                                                             [](uint64_t, int, uint64_t v) { reg = (uint32_t)v; }});
}
// Constructed before main runs, ahead of the first board's power-on.
sim::DeviceRegistrar barDevice(sim::Device{"test-bar-device", DeclareNothing, AddBarDevice, nullptr});

}  // namespace

TEST(SimPciIo, OneInstancePerFunctionWithItsBars) {
  Board board;
  gWithBarDevice = true;
  ASSERT_TRUE(board.PowerOn(""));
  // Cleared at once, so that boards of later tests come up without the device.
  gWithBarDevice = false;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  EFI_PCI_IO_PROTOCOL *dev = nullptr;
  int engines = 0;
  for (UINTN i = 0; i < count; ++i) {
    EFI_PCI_IO_PROTOCOL *io = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(handles[i], &gEfiPciIoProtocolGuid, (void **)&io, gImageHandle, nullptr,
                                EFI_OPEN_PROTOCOL_GET_PROTOCOL),
              EFI_SUCCESS);
    UINTN s, b, d, f;
    ASSERT_EQ(io->GetLocation(io, &s, &b, &d, &f), EFI_SUCCESS);
    uint32_t id = 0;
    ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 1, &id), EFI_SUCCESS);
    // The location an instance reports has to lead to the same function its own configuration
    // accesses reach.
    EXPECT_EQ(id, sim::PciConfigRead((uint16_t)s, (uint8_t)b, (uint8_t)d, (uint8_t)f, 0, 4));
    if (b == 0 && d == 15 && f == 0) ++engines;
    if (b == 2) dev = io;
  }
  gBS->FreePool(handles);
  EXPECT_EQ(count, 4u);  // host bridge, engine, SPI controller, the test device
  EXPECT_EQ(engines, 1);
  ASSERT_NE(dev, nullptr);

  uint32_t v = 0;
  ASSERT_EQ(dev->Mem.Read(dev, EfiPciIoWidthUint32, 0, 0, 1, &v), EFI_SUCCESS);  // 64-bit BAR 0
  EXPECT_EQ(v, 0x12345678u);
  // Pass-through takes the offset as a full bus address, so it must meet the same register that
  // BAR 0 reaches at offset 0.
  ASSERT_EQ(dev->Mem.Read(dev, EfiPciIoWidthUint32, EFI_PCI_IO_PASS_THROUGH_BAR, 0x140000000ULL, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(dev->Mem.Read(dev, EfiPciIoWidthUint32, 2, 0, 1, &v), EFI_UNSUPPORTED);  // an I/O BAR
  EXPECT_EQ(dev->Mem.Read(dev, EfiPciIoWidthUint32, 4, 0, 1, &v), EFI_UNSUPPORTED);  // no BAR

  // Enabling decoding shows in the command register.
  ASSERT_EQ(dev->Attributes(dev, EfiPciIoAttributeOperationEnable, EFI_PCI_DEVICE_ENABLE, nullptr), EFI_SUCCESS);
  // Bits 0 to 2 of the command register are I/O decoding, memory decoding and bus mastering.
  EXPECT_EQ(sim::PciConfigRead(0, 2, 0, 0, 0x04, 2) & 7, 7u);
  UINT64 now = 0;
  ASSERT_EQ(dev->Attributes(dev, EfiPciIoAttributeOperationGet, 0, &now), EFI_SUCCESS);
  EXPECT_EQ(now, (UINT64)EFI_PCI_DEVICE_ENABLE);

  // DMA buffers come from below 4 GiB.
  void *buffer = nullptr;
  ASSERT_EQ(dev->AllocateBuffer(dev, AllocateMaxAddress, EfiRuntimeServicesData, 2, &buffer, 0), EFI_SUCCESS);
  // The end of the two pages is compared, not just the start, so no part of the buffer lies past 4
  // GiB.
  EXPECT_LT((uintptr_t)buffer + 2 * 4096, 0x100000000ULL);
  EXPECT_EQ((uintptr_t)buffer % 4096, 0u);
  memset(buffer, 0xA5, 2 * 4096);
  EXPECT_EQ(dev->FreeBuffer(dev, 2, buffer), EFI_SUCCESS);
}

TEST(SimPciIo, DeviceIoFindsItselfOnAFunctionsPath) {
  Board board;
  gWithBarDevice = true;
  // Device I/O exists only on EFI 1.x firmware, so the board needs an old revision.
  ASSERT_TRUE(board.PowerOn("uefi.revision = 0x00010009\n"));
  gWithBarDevice = false;
  EFI_DEVICE_IO_PROTOCOL *dio = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiDeviceIoProtocolGuid, nullptr, (void **)&dio), EFI_SUCCESS);
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  ASSERT_EQ(dio->PciDevicePath(dio, EFI_PCI_ADDRESS(2, 0, 0, 0), &path), EFI_SUCCESS);
  // LocateDevicePath moves the pointer it is given. The original has to stay as it is, because
  // FreePool needs the start of the block.
  EFI_DEVICE_PATH_PROTOCOL *rest = path;
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&gEfiDeviceIoProtocolGuid, &rest, &h), EFI_SUCCESS);
  EFI_DEVICE_IO_PROTOCOL *found = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(h, &gEfiDeviceIoProtocolGuid, (void **)&found), EFI_SUCCESS);
  // The path of a PCI function must lead back to the very interface that produced it.
  EXPECT_EQ(found, dio);
  gBS->FreePool(path);
  uint32_t v = 0;
  ASSERT_EQ(dio->Mem.Read(dio, IO_UINT32, 0x140000000ULL, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x12345678u);
}
