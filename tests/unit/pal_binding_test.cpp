// Adapter binding: the OS record, the adapter accessors over PCI I/O and
// Device I/O, the firmware network drivers, and the DMA table.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "src/efi/efidevice_i.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

using paltest::Board;
using paltest::Count;
using paltest::ReadText;

namespace {

// Binds adapters to the simulated firmware and checks what the binding leaves behind. A test
// starts a board from configuration text, makes or resolves a location, and passes it to
// _ZylInitializeAdapterOs, which hangs an OS record on the adapter; the register and DMA calls
// then work through that record until _ZylReleaseAdapterOs clears it. The board must be started
// before a location is resolved, and the simulator's event list shows which network drivers were
// stopped or started.
const char kNic[] = "pci.device.0 = 3:0.0 8086 1533 020000\n";

// Turns plain numbers into a location that carries the PCI I/O interface, which the binding needs
// on current firmware. It uses EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value, so after a failed resolve the test still goes on.
ZylDeviceLocation Resolved(uint32_t bus, uint32_t device, uint32_t function) {
  ZylDeviceLocation plain = ZylMakePlainLocation(0, bus, device, function), l = {};
  EXPECT_EQ(ZylResolvePciLocation(&plain, &l), 0u);
  return l;
}

TEST(PalBinding, PciIoBindingAndRelease) {
  Board board;
  board.Start(kNic);
  ZylDeviceLocation nic = Resolved(3, 0, 0);
  ZYL_ADAPTER adapter = {};
  // The missing adapter is refused with a code of its own, before the same location is bound
  // successfully.
  EXPECT_EQ(_ZylInitializeAdapterOs(&nic, nullptr, nullptr, 0), 0xC86A2001u);
  ASSERT_EQ(_ZylInitializeAdapterOs(&nic, nullptr, &adapter, 0), 0u);
  ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(&adapter);
  ASSERT_NE(record, nullptr);
  // The record holds the very interface pointer of the location, not a copy of the table.
  // DmaBuffers relies on this when it replaces entries in that table after binding.
  EXPECT_EQ(record->PciIo, nic.PciIo);
  // Decoding switched on through the attributes.
  EXPECT_EQ(sim::PciConfigRead(0, 3, 0, 0, 4, 2) & 0x7, 0x7u);

  // Registers through the pass-through BAR.
  uint8_t *ram = sim::MapRam(0x300000, 0x1000);
  // The value is stored little-endian as D4 C3 B2 A1 from 0x300004, so byte 4 is D4 and the 16-bit
  // read two bytes further on gives A1B2.
  EXPECT_TRUE(ZylWriteAdapterMemory32(&adapter, 0x300004, 0xA1B2C3D4));
  EXPECT_EQ(ram[4], 0xD4);
  EXPECT_EQ(ZylReadAdapterMemory16(&adapter, 0x300006), 0xA1B2);
  EXPECT_TRUE(ZylWriteAdapterPort8(&adapter, 0xCF9, 0x02));
  EXPECT_EQ(ZylReadAdapterPort8(&adapter, 0xCF9), 0x02);
  // Four bytes from port 0xFFFE would run past 0xFFFF, the last port there is.
  EXPECT_EQ(ZylReadAdapterPort32(&adapter, 0xFFFE), 0xFFFFFFFFu);  // refused: all ones
  // Without an adapter a read gives the same all ones as a refused access, while a write can
  // report the failure as false.
  EXPECT_EQ(ZylReadAdapterMemory32(nullptr, 0x300004), 0xFFFFFFFFu);
  EXPECT_FALSE(ZylWriteAdapterMemory8(nullptr, 0x300004, 1));
  EXPECT_FALSE(_ZylHasInterruptOccurredOs(&adapter));

  EXPECT_EQ(_ZylReleaseAdapterOs(nullptr), 0xC86A2001u);
  ASSERT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);
  EXPECT_EQ(adapter.OsRecord, nullptr);
  // This binding did not ask for the network drivers to be stopped, so neither binding nor release
  // may have touched one.
  std::string events;
  for (const std::string &event : sim::Events()) events += event + "\n";
  EXPECT_EQ(Count(events, "network driver"), 0);
  EXPECT_FALSE(_ZylMarkAdapterInUseOs(&adapter, &nic, 1));
  EXPECT_FALSE(_ZylIsDriverUnavailableOs());
}

TEST(PalBinding, NetworkDriverStoppedWhileTheAdapterIsOpen) {
  Board board;
  board.Start(std::string(kNic) + "uefi.network_drivers = 2\n");
  ZylDeviceLocation nic = Resolved(3, 0, 0);
  ZYL_ADAPTER adapter = {};
  // The release takes no flags argument, so the flag is set in the adapter as well as passed to
  // the binding.
  adapter.InitFlags = kZylInitStopNetworkDriver;
  ASSERT_EQ(_ZylInitializeAdapterOs(&nic, nullptr, &adapter, kZylInitStopNetworkDriver), 0u);
  std::vector<std::string> stopped = {"network driver 0 stopped", "network driver 1 stopped"};
  EXPECT_EQ(sim::Events(), stopped);
  ASSERT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);
  // The event list accumulates, so the two stops are still in front. The drivers are started in
  // the order they were stopped, not in reverse.
  std::vector<std::string> both = {"network driver 0 stopped", "network driver 1 stopped",
                                   "network driver 0 started", "network driver 1 started"};
  EXPECT_EQ(sim::Events(), both);
}

TEST(PalBinding, FailedBindingsLeaveNoRecord) {
  Board board;
  board.Start(kNic);
  ASSERT_EQ(ZylOpenDebugLogFile("bind.log"), 0u);
  ZylSetDebugMask(0x600);
  // A plain location carries no interface to bind.
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_ADAPTER adapter = {};
  EXPECT_EQ(_ZylInitializeAdapterOs(&plain, nullptr, &adapter, 0), 0xC86A8001u);
  EXPECT_EQ(adapter.OsRecord, nullptr);
  // Release without a record: no release trace.
  EXPECT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);
  // Tracing is switched off and the file closed before it is read back, so the text is complete
  // and later tests do not trace into it.
  ZylSetDebugMask(0);
  ZylCloseDebugLogFile();
  std::string log = ReadText(board.File("bind.log"));
  // The message prints the location as two 32-bit halves; bus 3 with device and function 0 comes
  // out as 3 in the low half.
  EXPECT_NE(log.find("Failed to get IO protocol for PCI device 0x00000000'00000003\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("_ZylReleaseAdapterOs"), std::string::npos);
}

// Takes the place of the protocol's path lookup, so that a Device I/O binding fails after the
// protocol itself was found.
EFI_STATUS EFIAPI NoPath(EFI_DEVICE_IO_PROTOCOL *, UINT64, EFI_DEVICE_PATH_PROTOCOL **) { return EFI_NOT_FOUND; }

TEST(PalBinding, DeviceIoBindingOnOldFirmware) {
  Board board;
  board.Start(std::string(kNic) + "uefi.revision = 0x10009\n");
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_ADAPTER adapter = {};
  // The same kind of plain location that FailedBindingsLeaveNoRecord sees refused is enough here,
  // because this firmware is reached through Device I/O and needs no interface in the location.
  ASSERT_EQ(_ZylInitializeAdapterOs(&plain, nullptr, &adapter, kZylInitStopNetworkDriver), 0u);
  ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(&adapter);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->DeviceIo, nullptr);
  // The Device I/O address carries the bus in its top byte, so 3:0.0 becomes 0x03000000.
  EXPECT_EQ(record->PciAddress, 0x03000000u);
  uint8_t *ram = sim::MapRam(0x300000, 0x1000);
  ram[8] = 0x5A;
  EXPECT_EQ(ZylReadAdapterMemory8(&adapter, 0x300008), 0x5A);
  // Set before the release so that a restart of the drivers is asked for as well; the event list
  // must still stay empty.
  adapter.InitFlags = kZylInitStopNetworkDriver;
  ASSERT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);
  // Old firmware has no network driver to stop or start.
  EXPECT_TRUE(sim::Events().empty());

  // The adapter was released just above, so a record found after this failed binding could only
  // have come from the failed attempt.
  ZylGetDeviceIoProtocol()->PciDevicePath = NoPath;
  EXPECT_EQ(_ZylInitializeAdapterOs(&plain, nullptr, &adapter, 0), 0xC86A8001u);
  EXPECT_EQ(adapter.OsRecord, nullptr);
}

// Records the pages each buffer request asks for.
std::vector<UINTN> gPages;
// The table's own functions, to which the counting versions forward. They must be saved before the
// table is changed, or the counting versions would call themselves.
EFI_STATUS(EFIAPI *gAllocate)(EFI_PCI_IO_PROTOCOL *, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, VOID **, UINT64);
EFI_STATUS(EFIAPI *gFree)(EFI_PCI_IO_PROTOCOL *, UINTN, VOID *);
EFI_STATUS EFIAPI CountingAllocate(EFI_PCI_IO_PROTOCOL *io, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory,
                                   UINTN pages, VOID **host, UINT64 attributes) {
  gPages.push_back(pages);
  return gAllocate(io, type, memory, pages, host, attributes);
}
// Frees go into the same list as requests, with 1000 added to tell them apart: 1002 is a free of 2
// pages.
EFI_STATUS EFIAPI CountingFree(EFI_PCI_IO_PROTOCOL *io, UINTN pages, VOID *host) {
  gPages.push_back(1000 + pages);
  return gFree(io, pages, host);
}

TEST(PalBinding, DmaBuffers) {
  Board board;
  board.Start(kNic);
  ZylDeviceLocation nic = Resolved(3, 0, 0);
  ZYL_ADAPTER adapter = {};
  ASSERT_EQ(_ZylInitializeAdapterOs(&nic, nullptr, &adapter, 0), 0u);
  // The list is global and would otherwise still hold entries from an earlier run of this test.
  gPages.clear();
  gAllocate = nic.PciIo->AllocateBuffer;
  gFree = nic.PciIo->FreeBuffer;
  nic.PciIo->AllocateBuffer = CountingAllocate;
  nic.PciIo->FreeBuffer = CountingFree;

  uint64_t out = 0;
  // No adapter gives all ones, which differs from the 0 that an adapter without a buffer gets.
  EXPECT_EQ(_ZylAllocateDmaMemoryOs(nullptr, 4000, 256, &out), 0xFFFFFFFFu);
  uint64_t a = _ZylAllocateDmaMemoryOs(&adapter, 4000, 256, &out);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, out);
  EXPECT_EQ(a % 256, 0u);
  EXPECT_LT(a, 0x100000000ull);
  // 64-bit page count: a size near 4 GB asks for about a million pages.
  _ZylAllocateDmaMemoryOs(&adapter, 0xFFFFF000u, 0x2000, nullptr);
  _ZylFreeDmaMemoryOs(&adapter, a);
  _ZylFreeDmaMemoryOs(&adapter, a);  // not in the table any more
  _ZylFreeDmaMemoryOs(&adapter, 0);
  ASSERT_GE(gPages.size(), 3u);
  // Size and alignment are added and rounded up to 4 KB pages: 4000 + 256 = 4256 bytes, which
  // takes 2 pages.
  EXPECT_EQ(gPages[0], 2u);
  // 0xFFFFF000 + 0x2000 = 0x100001000 bytes, or 0x100001 pages. A 32-bit sum would wrap to 0x1000
  // and ask for a single page.
  EXPECT_EQ(gPages[1], 0x100001u);
  // The free call is given only an address, so the page count of 2 has to come from the adapter's
  // DMA table.
  EXPECT_EQ(gPages.back(), 1002u);
  EXPECT_EQ(ZylGetMaxDmaBufferSize(), 0x10000u);
  EXPECT_TRUE(ZylCanAccessDmaMemoryDirectly());
  ASSERT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);

  // Without a binding there is nothing to ask: no buffer.
  EXPECT_EQ(_ZylAllocateDmaMemoryOs(&adapter, 4000, 0, &out), 0u);
}

TEST(PalBinding, RefusedDmaBuffer) {
  Board board;
  board.Start(std::string(kNic) + "fault.pciio.allocate = 1\n");
  ZylDeviceLocation nic = Resolved(3, 0, 0);
  ZYL_ADAPTER adapter = {};
  ASSERT_EQ(_ZylInitializeAdapterOs(&nic, nullptr, &adapter, 0), 0u);
  // Starts at a value other than 0 so that an address left alone can be told from one that was
  // cleared.
  uint64_t out = 7;
  EXPECT_EQ(_ZylAllocateDmaMemoryOs(&adapter, 4000, 0, &out), 0u);
  EXPECT_EQ(out, 7u);
  ASSERT_EQ(_ZylReleaseAdapterOs(&adapter), 0u);
}

}  // namespace
