// Start and stop of the layer: the protocol family, the root-bridge table,
// the tables start clears, and the platform port and memory accessors.
#include <gtest/gtest.h>
#include <string.h>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

using paltest::Board;

namespace {

// Starts the layer on boards with different firmware settings and checks which protocol it picks,
// what the root-bridge table holds and what a failed start leaves behind. Reading the first
// configuration dword of one device shows that accesses work with either protocol family. Some
// tests replace the firmware with hand-made tables and functions to force failures a board setting
// does not give. Because the layer keeps using the system table it was last given, such a test has
// to start it again on gST before its own table goes out of scope.
uint32_t EngineDword0() {
  uint32_t v = 0;
  EXPECT_EQ(PciConfigRead32(0, 15, 0, 0, &v), 0);
  return v;
}

TEST(PalStart, FirmwareRevisionChoosesTheProtocolFamily) {
  {
    Board board;
    board.Start("uefi.revision = 0x1000A\n");
    EXPECT_EQ(ZylGetRootBridgeCount(), 1u);
    EXPECT_EQ(EngineDword0(), 0x5A9A8086u);
  }
  {
    Board board;
    // One below 0x1000A, the layer takes the older device I/O protocol: the root-bridge table
    // stays empty, but the same dword is read.
    board.Start("uefi.revision = 0x10009\n");
    EXPECT_EQ(ZylGetRootBridgeCount(), 0u);
    EXPECT_NE(ZylGetDeviceIoProtocol(), nullptr);
    EXPECT_EQ(EngineDword0(), 0x5A9A8086u);
    EXPECT_TRUE(ZylWritePort8(0xCF9, 0x02));  // no reset bit: only latched
    EXPECT_EQ(ZylReadPort8(0xCF9), 0x02);
  }
}

TEST(PalStart, RootBridgesBySegmentAndBusRange) {
  Board board;
  board.Start(
      "pci.root_bridges = 2\npci.root_bridge1.segment = 1\n"
      "pci.root_bridge1.bus_min = 0x20\npci.root_bridge1.bus_max = 0x3F\n");
  ASSERT_EQ(ZylGetRootBridgeCount(), 2u);
  EXPECT_EQ(ZylFindRootBridgeBySegment(0), 0u);
  EXPECT_EQ(ZylFindRootBridgeBySegment(1), 1u);
  // An unknown segment falls back to index 0, so callers cannot tell it from a real match on
  // bridge 0.
  EXPECT_EQ(ZylFindRootBridgeBySegment(7), 0u);
  // The list is memory, I/O, then the bus range.
  EXPECT_EQ(ZylGetRootBridge(0)->LowestBus, 0);
  EXPECT_EQ(ZylGetRootBridge(0)->HighestBus, 255);
  EXPECT_EQ(ZylGetRootBridge(1)->LowestBus, 0x20);
  EXPECT_EQ(ZylGetRootBridge(1)->HighestBus, 0x3F);
  EXPECT_EQ(ZylGetCurrentRootBridge(), 0);
}

TEST(PalStart, BusRangeWithoutDescriptorsIsTheWholeBus) {
  Board board;
  // The resource list cannot be fetched, so the configured lower limit of 4 has no effect.
  board.Start("fault.pci.configuration = 1\npci.root_bridge0.bus_min = 4\n");
  EXPECT_EQ(ZylGetRootBridge(0)->LowestBus, 0);
  EXPECT_EQ(ZylGetRootBridge(0)->HighestBus, 255);

  // A list that ends without a bus-number descriptor.
  uint8_t list[46 + 1] = {};
  // One 46-byte memory descriptor, followed directly by the end tag at byte 46.
  list[0] = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
  list[3] = ACPI_ADDRESS_SPACE_TYPE_MEM;
  list[46] = ACPI_END_TAG_DESCRIPTOR;
  // Static because the lambda has to convert to a plain function pointer and so cannot capture the
  // local list.
  static uint8_t *resources;
  resources = list;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL fake = {};
  fake.Configuration = [](EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID **out) EFIAPI -> EFI_STATUS {
    *out = resources;
    return EFI_SUCCESS;
  };
  // Both start at 1, a value neither result may have, so a call that writes nothing is noticed.
  uint16_t low = 1, high = 1;
  ZylGetRootBridgeBusRange(&fake, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 255);
}

TEST(PalStart, FailedStartStillClearsTheTables) {
  Board board;
  board.PowerOn("pci.root_bridges = 0\n");
  // Only a non-null marker: the board is no adapter and must not be used as one.
  ZylAdapterHandleTable[5] = (ZYL_ADAPTER *)&board;
  PciExpConfigStore[3].Image[0] = 1;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 1, 2, 3);
  ASSERT_EQ(ZylSetDeviceIdOverride(&l, 0x1533, nullptr), 0u);

  // Without root bridges the start fails, but the handle table, the stored configuration images
  // and the device-ID overrides are cleared all the same.
  EXPECT_EQ(ZylInitializeOsLayer(gImageHandle, gST), 0xC86A8001u);
  EXPECT_EQ(ZylAdapterHandleTable[5], nullptr);
  EXPECT_EQ(PciExpConfigStore[3].Image[0], 0);
  uint16_t id = 0;
  EXPECT_EQ(ZylGetDeviceIdOverride(&l, &id), 0xC86A4006u);
  // Release succeeds after a failed start, and also when repeated.
  EXPECT_EQ(ZylReleaseOsLayer(), 0u);
  EXPECT_EQ(ZylReleaseOsLayer(), 0u);
}

// Two root-bridge handles, of which only the first hands out its interface.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL gFirstBridge;
EFI_STATUS EFIAPI TwoHandles(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *size, EFI_HANDLE *buffer) {
  // The usual two-step query: a buffer that is too small gets the needed size back, and the caller
  // asks again.
  if (*size < 2 * sizeof(EFI_HANDLE)) {
    *size = 2 * sizeof(EFI_HANDLE);
    return EFI_BUFFER_TOO_SMALL;
  }
  buffer[0] = (EFI_HANDLE)1;
  buffer[1] = (EFI_HANDLE)2;
  *size = 2 * sizeof(EFI_HANDLE);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FirstOnly(EFI_HANDLE handle, const EFI_GUID *, VOID **out) {
  if (handle != (EFI_HANDLE)1) return EFI_UNSUPPORTED;
  *out = &gFirstBridge;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI NoConfiguration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI Stall(UINTN) { return EFI_SUCCESS; }

TEST(PalStart, PartialStartFailureLeavesNothingBehind) {
  Board board;
  board.PowerOn();
  // A missing resource list just means buses 0 to 255, so the failure comes from the second
  // handle.
  gFirstBridge.Configuration = NoConfiguration;
  EFI_BOOT_SERVICES bs = {};
  bs.LocateHandle = TwoHandles;
  bs.HandleProtocol = FirstOnly;
  bs.Stall = Stall;
  EFI_SYSTEM_TABLE st = {};
  st.Hdr.Revision = 0x00020046;
  st.BootServices = &bs;
  EXPECT_EQ(ZylInitializeOsLayer(gImageHandle, &st), 0xC86A8001u);
  // The first bridge was already obtained when the second failed; it must not stay in the table.
  EXPECT_EQ(ZylGetRootBridgeCount(), 0u);
  EXPECT_EQ(ZylGetRootBridge(0), nullptr);
  // Back on the board, so that nothing points at this test's firmware.
  ASSERT_EQ(ZylInitializeOsLayer(gImageHandle, gST), 0u);
}

TEST(PalAccess, PlatformPortsAndMemoryThroughTheRootBridge) {
  Board board;
  board.Start();
  EXPECT_TRUE(ZylWritePort8(0xCF9, 0x02));
  EXPECT_EQ(ZylReadPort8(0xCF9), 0x02);
  // A read the firmware refuses still gives a value: all ones.
  EXPECT_EQ(ZylReadPort16(0xFFFF), 0xFFFF);
  // Four bytes from 0xFFFE run past the last port, 0xFFFF, as do two bytes from 0xFFFF.
  EXPECT_EQ(ZylReadPort32(0xFFFE), 0xFFFFFFFFu);
  EXPECT_FALSE(ZylWritePort16(0xFFFF, 1));

  uint8_t *ram = sim::MapRam(0x200000, 0x1000);
  EXPECT_TRUE(ZylWriteMemory32(0x200010, 0x11223344));
  EXPECT_EQ(ram[0x10], 0x44);
  // Little-endian: the upper half of 0x11223344 lies two bytes further on.
  EXPECT_EQ(ZylReadMemory16(0x200012), 0x1122);
  EXPECT_EQ(ZylReadMemory8(0x300000), 0xFF);

  uint64_t virtualAddress = 0;
  uint32_t length = 16;
  EXPECT_EQ(ZylMapPhysicalMemory(&virtualAddress, 0x200000, nullptr), 1u);
  EXPECT_EQ(ZylMapPhysicalMemory(nullptr, 0x200000, &length), 1u);
  EXPECT_EQ(ZylMapPhysicalMemory(&virtualAddress, 0x200000, &length), 0u);
  // The mapping is one to one: the virtual address equals the physical one.
  EXPECT_EQ(virtualAddress, 0x200000u);
  EXPECT_EQ(ZylUnmapPhysicalMemory(virtualAddress, 0x200000, length), 0u);
  // This address is mapped RAM, so the all-ones value comes from the null adapter.
  EXPECT_EQ(ZylReadAdapterMemory32(nullptr, 0x200000), 0xFFFFFFFFu);
}

}  // namespace
