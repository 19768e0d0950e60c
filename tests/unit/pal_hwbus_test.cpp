// PCI discovery: PCI I/O locations, device information records, the
// device-id override table and the bus scans.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

using paltest::Board;
using paltest::ReadText;

namespace {

// Two functions of one device with identical ids, so a search by ids has two candidates and the
// order of the listing decides.
const char kTwoNics[] =
    "pci.device.0 = 3:0.0 8086 1533 020000\n"
    "pci.device.1 = 3:0.1 8086 1533 020000\n";

TEST(PalHwbus, ListsPciIoInstancesUpToTheCapacity) {
  uint32_t builtIn = 0;  // the default board's own functions (host bridge, engine, ...)
  {
    // This board lives in its own scope, so that it is powered off and its directory removed
    // before the second board is built.
    Board plain;
    plain.Start("");
    builtIn = ZylGetPciDeviceCount();
  }
  Board board;
  board.Start(kTwoNics);
  const uint32_t total = builtIn + 2;
  uint32_t count = 0;
  // With no list the call still reports how many entries are needed, which is how a caller sizes
  // its buffer.
  EXPECT_EQ(ZylGetPciIoLocations(nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, total);
  EXPECT_EQ(ZylGetPciDeviceCount(), total);

  std::vector<ZylDeviceLocation> list(total);
  // The fill pattern makes an entry the call did not write recognizable.
  memset(list.data(), 0x5A, list.size() * sizeof(ZylDeviceLocation));
  count = 2;
  EXPECT_EQ(ZylGetPciIoLocations(list.data(), &count), 0xC86A0002u);
  EXPECT_EQ(count, total);
  EXPECT_TRUE(ZylIsPciIoLocation(&list[1]));
  EXPECT_EQ(list[2].Packed, 0x5A5A5A5Au);  // beyond the capacity: untouched
  count = 2;
  // The same short list counts as success here, while ZylGetPciIoLocations reports 0xC86A0002 for
  // it.
  EXPECT_EQ(ZylGetPciDeviceLocations(list.data(), &count), 0u);
  EXPECT_EQ(ZylGetPciDeviceLocations(list.data(), nullptr), 1u);

  count = total;
  ASSERT_EQ(ZylGetPciDeviceLocationList(list.data(), &count), 0u);
  std::vector<uint32_t> packed;
  for (const ZylDeviceLocation &l : list) {
    EXPECT_EQ(l.Signature, kZylLocationSignature);
    UINTN s, b, d, f;
    ASSERT_EQ(l.PciIo->GetLocation(l.PciIo, &s, &b, &d, &f), EFI_SUCCESS);
    // The packed number has to agree with what the PCI I/O instance itself reports, so the two
    // halves of an entry cannot belong to different functions.
    EXPECT_EQ(l.Packed, ZylPackLocation((uint32_t)s, (uint32_t)b, (uint32_t)d, (uint32_t)f));
    packed.push_back(l.Packed);
  }
  EXPECT_NE(std::find(packed.begin(), packed.end(), ZylPackLocation(0, 3, 0, 1)), packed.end());
  EXPECT_NE(std::find(packed.begin(), packed.end(), ZylPackLocation(0, 0, 15, 0)), packed.end());
}

TEST(PalHwbus, ResolvesLocations) {
  Board board;
  board.Start(kTwoNics);
  // A plain location carries only the packed number; resolving it finds the PCI I/O instance with
  // that number and fills in the pointer.
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 1), resolved = {};
  ASSERT_EQ(ZylResolvePciLocation(&plain, &resolved), 0u);
  EXPECT_EQ(resolved.Packed, plain.Packed);
  EXPECT_TRUE(ZylIsPciIoLocation(&resolved));
  ASSERT_NE(resolved.PciIo, nullptr);
  EXPECT_EQ(ZylResolvePciLocation(&plain, nullptr), 1u);

  ZylDeviceLocation missing = ZylMakePlainLocation(0, 9, 0, 0), other = ZylMakePlainLocation(1, 3, 0, 1);
  EXPECT_EQ(ZylResolvePciLocation(&missing, &resolved), 0xC86A4006u);
  EXPECT_EQ(ZylResolvePciLocation(&other, &resolved), 0xC86A4006u);  // the segment counts
  // A device record is no location.
  ZylDeviceLocation record = {};
  record.Packed = kZylLocationSignature;  // how a device record starts
  EXPECT_EQ(ZylResolvePciLocation(&record, &resolved), 0xC86A4006u);

  // Here the segment is ignored: segment 5 is asked for and the function on segment 0 is found,
  // where ZylResolvePciLocation above refuses a wrong segment.
  ASSERT_EQ(ZylGetDeviceLocationFromPciExpressSlot(ZylPackLocation(5, 3, 0, 1), &resolved), 0u);
  EXPECT_EQ(resolved.Packed, ZylPackLocation(0, 3, 0, 1));
  EXPECT_EQ(ZylGetDeviceLocationFromPciExpressSlot(ZylPackLocation(0, 9, 0, 0), &resolved), 0xC86A4006u);

  // Both functions match these ids and the first one listed, 3:0.0, is returned. The class fields
  // stay zero although the functions have class 020000, so a match does not depend on them. The
  // revision does count: 3 instead of 0 finds nothing.
  PCI_DEVICE header = {};
  header.VendorId = 0x8086;
  header.DeviceId = 0x1533;
  header.SubsystemVendorId = 0x8086;
  header.SubsystemId = 0x1533;
  ASSERT_EQ(ZylFindDeviceLocationByIds(&header, &resolved), 0u);
  EXPECT_EQ(resolved.Packed, ZylPackLocation(0, 3, 0, 0));
  header.RevisionId = 3;
  EXPECT_EQ(ZylFindDeviceLocationByIds(&header, &resolved), 0xC86A4006u);

  // Two bare 64-bit values are enough for the comparison, which goes by content and not by
  // address; a null pointer equals nothing.
  uint64_t a = 1, b = 1, c = 2;
  EXPECT_TRUE(ZylIsSameLocation(&a, &b));
  EXPECT_FALSE(ZylIsSameLocation(&a, &c));
  EXPECT_FALSE(ZylIsSameLocation(&a, nullptr));
}

// A PCI I/O instance that cannot be opened ends the search by ids: the
// functions listed after it are not looked at.
decltype(EFI_BOOT_SERVICES::OpenProtocol) gRealOpen;
// Goes into the boot services table in place of OpenProtocol, so it needs the same signature and
// calling convention. The real call runs first because the bus can only be asked of the opened
// instance. Failed opens and other protocols pass through unchanged.
EFI_STATUS EFIAPI OpenFailingOnBusZero(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                                      EFI_HANDLE controller, UINT32 attributes) {
  EFI_STATUS status = gRealOpen(handle, protocol, interface, agent, controller, attributes);
  if (EFI_ERROR(status) || memcmp(protocol, &gEfiPciIoProtocolGuid, sizeof *protocol) != 0) return status;
  EFI_PCI_IO_PROTOCOL *pciIo = (EFI_PCI_IO_PROTOCOL *)*interface;
  UINTN segment = 0, bus = 0, device = 0, function = 0;
  pciIo->GetLocation(pciIo, &segment, &bus, &device, &function);
  return bus == 0 ? EFI_DEVICE_ERROR : status;
}

TEST(PalHwbus, AnUnopenedInstanceEndsTheSearchByIds) {
  Board board;
  board.Start(kTwoNics);
  uint32_t count = ZylGetPciDeviceCount();
  std::vector<ZylDeviceLocation> list(count);
  ASSERT_EQ(ZylGetPciIoLocations(list.data(), &count), 0u);
  // The outcome depends on this order: the failing instance must come before the two network
  // functions, or the search would find its match first.
  ASSERT_EQ(ZylLocationBus(&list[0]), 0u) << "the board's own functions are listed first";
  PCI_DEVICE header = {};
  header.VendorId = 0x8086;
  header.DeviceId = 0x1533;
  header.SubsystemVendorId = 0x8086;
  header.SubsystemId = 0x1533;
  ZylDeviceLocation resolved = {};
  // The same search succeeds with the real OpenProtocol, so the failure after the swap comes from
  // the replaced function alone.
  ASSERT_EQ(ZylFindDeviceLocationByIds(&header, &resolved), 0u);
  gRealOpen = gBS->OpenProtocol;
  gBS->OpenProtocol = OpenFailingOnBusZero;
  // An EXPECT and not an ASSERT: a failed check must still reach the next line, which puts the
  // real function back before the board is torn down.
  EXPECT_EQ(ZylFindDeviceLocationByIds(&header, &resolved), 0xC86A4006u);
  gBS->OpenProtocol = gRealOpen;
}

TEST(PalHwbus, DecodesBars) {
  struct Case {
    const char *name;
    uint32_t bars[6];
    std::vector<std::pair<uint32_t, uint64_t>> expected;  // type, address
  };
  // A 64-bit BAR at an even index takes the next dword as its upper half: 0xF000000C and 1 give
  // 0x1F0000000. At an odd index it is not paired, so 0xF0000004 stays a 32-bit address and the
  // following 2 becomes a memory BAR at address 0. BARs that are zero are skipped and the rest
  // close up, and the low flag bits are removed, as in 0xE005 to 0xE004.
  const Case cases[] = {
      {"64-bit memory then I/O", {0xF000000C, 0x00000001, 0x0000E005, 0, 0, 0}, {{2, 0x1F0000000ull}, {1, 0xE004}}},
      {"64-bit type in an odd BAR", {0, 0xF0000004, 0x00000002, 0, 0, 0}, {{2, 0xF0000000}, {2, 0x0}}},
      {"memory, I/O, memory", {0xF1000000, 0xE001, 0, 0xF2000008, 0, 0}, {{2, 0xF1000000}, {1, 0xE000}, {2, 0xF2000000}}},
      {"64-bit type in the last BAR", {0, 0, 0, 0, 0, 0xF300000C}, {{2, 0xF3000000}}},
  };
  for (const Case &c : cases) {
    // Indexed by dword, as in configuration space: the device id sits above the vendor id, and the
    // third dword holds class 2 in its top byte and revision 3 in its lowest. The BARs start at
    // dword 4, which is offset 0x10.
    uint32_t header[16] = {0x15338086, 0, 0x02000003};
    memcpy(header + 4, c.bars, sizeof c.bars);
    header[11] = 0x00011234;  // subsystem id 1, vendor 0x1234
    header[15] = 0x010B;      // interrupt line 11
    ZylDeviceLocation l = ZylMakePlainLocation(0, 3, 0, 0);
    ZYL_DEVICE device;
    ZylDecodeDeviceInformation(header, &l, &device);
    // The unary plus hands over a copy of the value, since gtest binds its arguments to
    // references. Stopping on a wrong count keeps the loop below from reading BARs that were not
    // decoded.
    ASSERT_EQ(+device.BarCount, c.expected.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      ZylDeviceBar bar;
      memcpy(&bar, &device.Bars[i], sizeof bar);
      EXPECT_EQ(bar.Type, c.expected[i].first) << c.name << " " << i;
      EXPECT_EQ(+bar.Address, c.expected[i].second) << c.name << " " << i;
    }
    EXPECT_EQ(device.VendorId, 0x8086);
    EXPECT_EQ(device.DeviceId, 0x1533);
    EXPECT_EQ(device.RevisionId, 3);
    EXPECT_EQ(+device.Class, 2u);
    EXPECT_EQ(device.SubsystemVendorId, 0x1234);
    EXPECT_EQ(device.SubsystemId, 1);
    EXPECT_EQ(+device.InterruptLine, 11u);
    EXPECT_EQ(device.Flag, 1);
    EXPECT_TRUE(ZylIsValidDeviceInformation(&device));
  }

  uint32_t header[16] = {0x15338086};
  header[4] = 0xF1000000;
  header[5] = 0xE001;
  header[7] = 0xF2000000;
  ZylDeviceLocation l = ZylMakePlainLocation(0, 3, 0, 0), back;
  ZYL_DEVICE device;
  ZylDecodeDeviceInformation(header, &l, &device);
  // The index counts only BARs of the requested type: memory BAR 1 is 0xF2000000, though an I/O
  // BAR lies between it and the first. An index past the last one gives 0.
  EXPECT_EQ(ZylGetDeviceBarAddress(&device, 1, kZylBarTypeMemory), 0xF2000000u);
  EXPECT_EQ(ZylGetDeviceBarAddress(&device, 0, kZylBarTypeIo), 0xE000u);
  EXPECT_EQ(ZylGetDeviceBarAddress(&device, 1, kZylBarTypeIo), 0u);
  ASSERT_EQ(ZylGetLocationFromDeviceInformation(&device, &back), 0u);
  EXPECT_EQ(back.Packed, l.Packed);
  // Without its signature the record is no longer accepted, so the address lookup gives 0 and the
  // location lookup fails.
  device.Signature = 0;
  EXPECT_EQ(ZylGetDeviceBarAddress(&device, 1, kZylBarTypeMemory), 0u);
  EXPECT_EQ(ZylGetLocationFromDeviceInformation(&device, &back), 0xC86A4006u);
  EXPECT_EQ(ZylGetLocationFromDeviceInformation(nullptr, &back), 1u);
}

TEST(PalHwbus, DeviceInformationWithOverrides) {
  Board board;
  board.Start(std::string(kTwoNics) + "pci.device.2 = 4:0.0 1678 0100 020000\n");
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 1), nic, other;
  ASSERT_EQ(ZylResolvePciLocation(&plain, &nic), 0u);
  ZYL_DEVICE device;
  ASSERT_EQ(ZylGetDeviceInformation(&nic, &device), 0u);
  EXPECT_EQ(device.DeviceId, 0x1533);
  EXPECT_EQ(ZylGetDeviceInformation(&nic, nullptr), 1u);

  // The override is stored under the resolved location and replaces the device id in records built
  // from then on; the configuration header read through such a record shows it too.
  ASSERT_EQ(ZylSetDeviceIdOverride(&nic, 0x10D3, nullptr), 0u);
  ASSERT_EQ(ZylGetDeviceInformation(&nic, &device), 0u);
  EXPECT_EQ(device.DeviceId, 0x10D3);
  EXPECT_EQ(device.VendorId, 0x8086);
  PCI_DEVICE header;
  ASSERT_EQ(ZylReadDeviceConfigHeader(&device, &header), 0u);
  EXPECT_EQ(header.DeviceId, 0x10D3);
  EXPECT_EQ(ZylReadDeviceConfigHeader(nullptr, &header), 1u);

  // That family keeps its own vendor id.
  plain = ZylMakePlainLocation(0, 4, 0, 0);
  ASSERT_EQ(ZylResolvePciLocation(&plain, &other), 0u);
  // Whatever this call leaves in device is overwritten by the next line, which reads the record
  // again.
  ASSERT_EQ(ZylSetDeviceIdOverride(&other, 0x0110, &device), 0u);
  ASSERT_EQ(ZylGetDeviceInformation(&other, &device), 0u);
  EXPECT_EQ(device.VendorId, 0x1678);
  EXPECT_EQ(device.DeviceId, 0x0110);

  // Overrides are kept by the whole first half of the location: the plain
  // location of that function is another key.
  ZYL_DEVICE fromConfig;
  // The lookup with the plain location finds no override, so the id comes from configuration
  // space: 0x0100 and not 0x0110.
  ASSERT_EQ(ZylBuildDeviceInformationFromConfig(&plain, &fromConfig), 0u);
  EXPECT_EQ(fromConfig.DeviceId, 0x0100);
}

TEST(PalHwbus, OverrideTableCells) {
  Board board;
  board.Start();
  ZylDeviceLocation l = ZylMakePlainLocation(0, 1, 2, 3);
  EXPECT_EQ(ZylSetDeviceIdOverride(nullptr, 1, nullptr), 1u);
  EXPECT_EQ(ZylSetDeviceIdOverride(&l, 0, nullptr), 1u);
  // Setting the same location twice replaces its id and uses one cell, which the count of the loop
  // below relies on.
  ASSERT_EQ(ZylSetDeviceIdOverride(&l, 0x1533, nullptr), 0u);
  ASSERT_EQ(ZylSetDeviceIdOverride(&l, 0x1534, nullptr), 0u);  // same cell
  uint16_t id = 0;
  ASSERT_EQ(ZylGetDeviceIdOverride(&l, &id), 0u);
  EXPECT_EQ(id, 0x1534);
  PCI_DEVICE header = {};
  // The table has 128 cells. One is taken, and these 127 locations fill the rest; i % 32 and i /
  // 32 keep them distinct, for example i = 33 is device 1, function 1. One more location is then
  // refused and leaves no entry behind.
  for (uint32_t i = 1; i < 128; ++i) {
    ZylDeviceLocation other = ZylMakePlainLocation(0, 2, i % 32, i / 32);
    ASSERT_EQ(ZylSetDeviceIdOverride(&other, 0x2000, &header), 0u) << i;
  }
  // The header started out as zeros, so both ids were written into it by the override calls.
  EXPECT_EQ(header.DeviceId, 0x2000);
  EXPECT_EQ(header.VendorId, 0x8086);
  ZylDeviceLocation last = ZylMakePlainLocation(0, 9, 0, 0);
  EXPECT_EQ(ZylSetDeviceIdOverride(&last, 0x2000, nullptr), 0xC86A0002u);
  EXPECT_EQ(ZylGetDeviceIdOverride(&last, &id), 0xC86A4006u);
}

TEST(PalHwbus, BusScansAcrossRootBridges) {
  Board board;
  std::string ini = "pci.root_bridges = 2\npci.root_bridge1.segment = 1\n";
  // Two functions on each of buses 1 to 5: i = 7 becomes 4:0.1.
  for (int i = 0; i < 10; ++i)
    ini += "pci.device." + std::to_string(i) + " = " + std::to_string(i / 2 + 1) + ":0." + std::to_string(i % 2) +
           " 8086 1533 020000\n";
  board.Start(ini);
  // The ids are written by hand because a function added this way is not described in the ini
  // text.
  sim::PutConfig32(sim::AddPciFunction(7, 4, 0, 1), 0, 0x15338086);  // on segment 1
  uint32_t count = 0;
  EXPECT_EQ(ZylScanPciBus(nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 13u);  // host bridge, engine, ten, and one on segment 1
  EXPECT_EQ(ZylCountPciFunctions(), 13u);
  // The scan covers both root bridges, and afterwards bridge 0 is the current one.
  EXPECT_EQ(ZylGetCurrentRootBridge(), 0);

  std::vector<ZylDeviceLocation> list(16);
  count = 16;
  ASSERT_EQ(ZylScanPciBus(list.data(), &count), 0u);
  EXPECT_EQ(count, 16u) << "the number found is not written back";
  // Entries follow the root bridges in order, so the function on segment 1 comes last, at index
  // 12, and the entries after it stay as they were.
  EXPECT_EQ(list[12].Packed, ZylPackLocation(1, 7, 4, 0));
  EXPECT_EQ(list[13].Packed, 0u);
  EXPECT_EQ(list[0].Packed, ZylPackLocation(0, 0, 0, 0));
  count = 5;
  list.assign(16, ZylDeviceLocation{});
  // A list that is too short is filled up to its capacity and still reported as success; a caller
  // cannot tell from the status that functions were left out.
  ASSERT_EQ(ZylScanPciBus(list.data(), &count), 0u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(list[5].Packed, 0u);
  EXPECT_EQ(ZylScanPciBus(list.data(), nullptr), 1u);
}

TEST(PalHwbus, EmptyScanRetriesFiveTimes) {
  Board board;
  // With configuration accesses failing, the scan finds no function at all, which is the condition
  // for its retries.
  board.Start("fault.pci.config_access = 1\n");
  ASSERT_EQ(ZylOpenDebugLogFile("scan.log"), 0u);
  ZylSetDebugMask(0x400000);
  // Starts at 7 so that the zero expected below must have been written by the scan.
  uint32_t count = 7;
  EXPECT_EQ(ZylScanPciBus(nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 0u);
  ZylSetDebugMask(0);
  ZylCloseDebugLogFile();
  std::string log = ReadText(board.File("scan.log"));
  size_t n = 0;
  for (size_t at = log.find("Reattempting"); at != std::string::npos; at = log.find("Reattempting", at + 1)) ++n;
  EXPECT_EQ(n, 5u);
}

}  // namespace
