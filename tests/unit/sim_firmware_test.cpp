// The board's firmware services: virtual clock and timers, the protocol
// database, variables, the system table as the board.ini makes it.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "sim_board.h"

using simtest::Board;

namespace {

// Calls the simulated firmware through gBS, gRT and gST, the pointers a UEFI program would use.
// Each test powers on its own board with the board.ini lines it needs, then compares the services'
// answers with the virtual clock, with interfaces the test installed, or with files the board
// wrote. Time passes only on the virtual clock, so long waits cost nothing. CountTick and gTicks
// are shared by the timer cases, which set the count to zero before arming a timer.
int gTicks;
// The context picks the behaviour: null only counts, while any non-null pointer also stalls 50 ms,
// five periods of the 10 ms timer used below.
void EFIAPI CountTick(EFI_EVENT, VOID *context) {
  // Counted before the stall, so a notification that is still waiting is already in the total.
  ++gTicks;
  // A notify function that itself waits must not re-enter itself.
  if (context != nullptr) gBS->Stall(50 * 1000);
}

}  // namespace

TEST(SimFirmwareClock, StallAndTimersRunOnTheVirtualClock) {
  Board board;
  // At 1000 MHz the counter makes one tick per nanosecond, so the same figure serves for both the
  // clock and the counter.
  ASSERT_TRUE(board.PowerOn("cpu.tsc_mhz = 1000\n"));
  uint64_t t0 = sim::NowNanoseconds();
  uint64_t tsc0 = ReadTimeStamp();
  gBS->Stall(30 * 1000 * 1000);  // half a minute, for free
  EXPECT_GE(sim::NowNanoseconds() - t0, 30ULL * 1000 * 1000 * 1000);
  uint64_t ticks = ReadTimeStamp() - tsc0;
  EXPECT_GE(ticks, 30ULL * 1000 * 1000 * 1000);
  // The counter may run at most 1000 ticks, 1 us at this rate, past the 30 s stall, so one running
  // at a wrong speed fails here.
  EXPECT_LT(ticks, 30ULL * 1000 * 1000 * 1000 + 1000);

  // A periodic 10 ms timer fires once per period as the clock passes it.
  gTicks = 0;
  EFI_EVENT periodic;
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTick, nullptr, &periodic), EFI_SUCCESS);
  // SetTimer counts in units of 100 ns: 100000 of them make 10 ms.
  ASSERT_EQ(gBS->SetTimer(periodic, TimerPeriodic, 100000), EFI_SUCCESS);
  // 105 ms covers the expiries at 10, 20, ... 100 ms and stops halfway to the eleventh, so the
  // exact count does not hang on a boundary.
  gBS->Stall(105 * 1000);
  EXPECT_EQ(gTicks, 10);
  ASSERT_EQ(gBS->SetTimer(periodic, TimerCancel, 0), EFI_SUCCESS);
  gBS->Stall(100 * 1000);
  EXPECT_EQ(gTicks, 10);
  EXPECT_EQ(gBS->CloseEvent(periodic), EFI_SUCCESS);
  // Closing ends the event's life: a second close must be refused as an unknown event.
  EXPECT_EQ(gBS->CloseEvent(periodic), EFI_INVALID_PARAMETER);

  // A slow notify function (it stalls longer than its period) is not
  // re-entered; its missed periods follow once it returns.
  gTicks = 0;
  // Only its address matters: it gives CountTick a non-null context and so makes it stall.
  int marker = 0;
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTick, &marker, &periodic), EFI_SUCCESS);
  ASSERT_EQ(gBS->SetTimer(periodic, TimerPeriodic, 100000), EFI_SUCCESS);
  // The first expiry comes at 10 ms, inside this stall, and its notification then moves the clock
  // on by another 50 ms. Only a lower bound is checked, because the missed periods add further
  // ticks.
  gBS->Stall(15 * 1000);
  EXPECT_GE(gTicks, 1);
  gBS->SetTimer(periodic, TimerCancel, 0);
}

TEST(SimFirmwareClock, WaitAndCheckEvents) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EFI_EVENT timer;
  // Created without EVT_NOTIFY_SIGNAL, so the event can be both checked and waited on; the notify
  // event at the end of this test cannot.
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(timer), EFI_NOT_READY);
  ASSERT_EQ(gBS->SetTimer(timer, TimerRelative, 2 * 10 * 1000 * 1000), EFI_SUCCESS);  // 2 s
  uint64_t t0 = sim::NowNanoseconds();
  // Starts at a value that is no valid index, so the zero expected below must have been written by
  // the wait.
  UINTN index = 99;
  ASSERT_EQ(gBS->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  // Exact, not a lower bound: the wait must end at the expiry itself, 20,000,000 units of 100 ns
  // after arming, and not at some later polling step.
  EXPECT_EQ(sim::NowNanoseconds() - t0, 2ULL * 1000 * 1000 * 1000);
  // The wait consumed the signal; a one-shot timer stays quiet after.
  EXPECT_EQ(gBS->CheckEvent(timer), EFI_NOT_READY);
  // Nothing left that could ever signal: the board answers rather than hang.
  EXPECT_EQ(gBS->WaitForEvent(1, &timer, &index), EFI_NOT_READY);
  // A loop that only checks still sees its timer expire.
  ASSERT_EQ(gBS->SetTimer(timer, TimerRelative, 10 * 1000), EFI_SUCCESS);  // 1 ms
  // Nothing in the loop stalls, so CheckEvent itself has to move the virtual clock. The limit
  // turns a clock that stands still into a failed test instead of a hang.
  int checks = 0;
  while (gBS->CheckEvent(timer) != EFI_SUCCESS && checks < 100000) ++checks;
  EXPECT_LT(checks, 100000);
  EFI_EVENT notify;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTick, nullptr, &notify), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(notify), EFI_INVALID_PARAMETER);
}

TEST(SimFirmwareProtocols, LocateHandleAsksForABiggerBuffer) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pci.root_bridges = 3\n"));
  EFI_HANDLE one[1];
  // Room for one handle where three exist, to force the too-small answer.
  UINTN size = sizeof one;
  ASSERT_EQ(gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, one), EFI_BUFFER_TOO_SMALL);
  // The size is now what the caller must provide, and the same variable goes into the second call
  // as the capacity of the larger buffer.
  EXPECT_EQ(size, 3 * sizeof(EFI_HANDLE));
  std::vector<EFI_HANDLE> all(3);
  ASSERT_EQ(gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, all.data()), EFI_SUCCESS);
  EXPECT_EQ(size, 3 * sizeof(EFI_HANDLE));
  for (UINTN i = 0; i < 3; ++i) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(all[i], &gEfiPciRootBridgeIoProtocolGuid, (void **)&rb), EFI_SUCCESS);
    EXPECT_EQ(rb->SegmentNumber, i);  // listed in order
  }

  UINTN count = 0;
  EFI_HANDLE *buffer = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &count, &buffer),
            EFI_SUCCESS);
  EXPECT_EQ(count, 3u);
  // Both ways of listing must give the same handles in the same order; size still holds the three
  // handles' bytes from the call above.
  EXPECT_EQ(memcmp(buffer, all.data(), size), 0);
  EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
  // The board knows which pool blocks are live, so a second free is refused.
  EXPECT_EQ(gBS->FreePool(buffer), EFI_INVALID_PARAMETER);

  // A protocol nobody carries.
  static const EFI_GUID kNobody = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  size = sizeof one;
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &kNobody, nullptr, &size, one), EFI_NOT_FOUND);
  // Starts non-null, so the null check below proves that a failed LocateProtocol clears the
  // caller's pointer.
  void *iface = &size;
  EXPECT_EQ(gBS->LocateProtocol(&kNobody, nullptr, &iface), EFI_NOT_FOUND);
  EXPECT_EQ(iface, nullptr);
}

TEST(SimFirmwareProtocols, NoRootBridgeAtAll) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pci.root_bridges = 0\n"));
  UINTN size = 0;
  // With no match the answer is not found, even though an empty buffer would otherwise be too
  // small.
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, nullptr), EFI_NOT_FOUND);
}

TEST(SimFirmwareProtocols, InstallOpenCloseAndDevicePaths) {
  Board board;
  // Revision 1.10 makes this EFI 1.x firmware, which the Device I/O part at the end of the test
  // depends on.
  ASSERT_TRUE(board.PowerOn("uefi.revision = 0x0001000A\n"));
  static const EFI_GUID kMine = {0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  int thing = 0;
  // A null handle asks the firmware to make a new one; installing the same protocol on it again is
  // refused.
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&h, &kMine, EFI_NATIVE_INTERFACE, &thing), EFI_SUCCESS);
  EXPECT_EQ(gBS->InstallProtocolInterface(&h, &kMine, EFI_NATIVE_INTERFACE, &thing), EFI_INVALID_PARAMETER);
  void *got = nullptr;
  EFI_HANDLE agent = gImageHandle;
  ASSERT_EQ(gBS->OpenProtocol(h, &kMine, &got, agent, h, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_SUCCESS);
  EXPECT_EQ(got, &thing);
  EXPECT_EQ(gBS->OpenProtocol(h, &kMine, &got, agent, h, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_ALREADY_STARTED);
  // The open by driver still holds the interface, so it cannot be removed. The close has to come
  // first, with the same agent and controller as the open.
  EXPECT_EQ(gBS->UninstallProtocolInterface(h, &kMine, &thing), EFI_ACCESS_DENIED);
  EXPECT_EQ(gBS->CloseProtocol(h, &kMine, agent, h), EFI_SUCCESS);
  EXPECT_EQ(gBS->CloseProtocol(h, &kMine, agent, h), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->UninstallProtocolInterface(h, &kMine, &thing), EFI_SUCCESS);
  EXPECT_EQ(gBS->HandleProtocol(h, &kMine, &got), EFI_INVALID_PARAMETER);  // the handle went with it

  // EFI 1.x firmware: Device I/O found on the path of the end node alone.
  uint8_t endOnly[4] = {0x7F, 0xFF, 0x04, 0x00};
  // The four bytes are an end-of-path node: type 0x7F, subtype 0xFF and a little-endian length of
  // 4. A separate pointer is needed because LocateDevicePath moves it past the part it matched.
  EFI_DEVICE_PATH_PROTOCOL *path = (EFI_DEVICE_PATH_PROTOCOL *)endOnly;
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&gEfiDeviceIoProtocolGuid, &path, &device), EFI_SUCCESS);
  EFI_DEVICE_IO_PROTOCOL *dio = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(device, &gEfiDeviceIoProtocolGuid, (void **)&dio), EFI_SUCCESS);
  uint32_t id = 0;
  ASSERT_EQ(dio->Pci.Read(dio, IO_UINT32, EFI_PCI_ADDRESS(0, 15, 0, 0), 1, &id), EFI_SUCCESS);
  // Register 0 holds the vendor in its low half, 0x8086, and the device in its high half, 0x5A9A.
  EXPECT_EQ(id, 0x5A9A8086u);
}

TEST(SimFirmwareTable, RevisionAndConsolesFollowTheBoard) {
  Board board;
  // The upper half of the revision is the major version and the lower half the minor: 0x20046 is 2
  // and 70, that is UEFI 2.7.
  ASSERT_TRUE(board.PowerOn("uefi.revision = 0x20046\nuefi.console_in = 0\n"));
  EXPECT_EQ(gST->Hdr.Revision, 0x00020046u);
  EXPECT_EQ(gST->ConIn, nullptr);
  ASSERT_NE(gST->ConOut, nullptr);
  // The header's CRC covers the table with the CRC field as zero.
  EFI_SYSTEM_TABLE copy = *gST;
  copy.Hdr.CRC32 = 0;
  uint32_t crc = 0;
  ASSERT_EQ(gBS->CalculateCrc32(&copy, sizeof copy, &crc), EFI_SUCCESS);
  EXPECT_EQ(crc, gST->Hdr.CRC32);
  // Newer firmware has no Device I/O.
  void *dio = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&gEfiDeviceIoProtocolGuid, nullptr, &dio), EFI_NOT_FOUND);
}

TEST(SimFirmwareVariables, NonVolatileOnesPersist) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  const uint32_t nv = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  uint8_t data[3] = {1, 0, 0xFF};
  ASSERT_EQ(gRT->SetVariable(u"Kept", &gEfiGlobalVariableGuid, nv, sizeof data, data), EFI_SUCCESS);
  ASSERT_EQ(gRT->SetVariable(u"Lost", &gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, data), EFI_SUCCESS);
  // Runtime access without boot service access is not a valid combination of attributes.
  EXPECT_EQ(gRT->SetVariable(u"Bad", &gEfiGlobalVariableGuid, EFI_VARIABLE_RUNTIME_ACCESS, 1, data),
            EFI_INVALID_PARAMETER);
  // Only what the board saved survives the cycle: Kept is non-volatile and Lost is not.
  board.Cycle();

  uint8_t got[8];
  // One byte is too few for the three stored. The failed call sets size to 3, which lets the
  // second call succeed with the same variable.
  UINTN size = 1;
  uint32_t attributes = 0;
  ASSERT_EQ(gRT->GetVariable(u"Kept", &gEfiGlobalVariableGuid, &attributes, &size, got), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(gRT->GetVariable(u"Kept", &gEfiGlobalVariableGuid, &attributes, &size, got), EFI_SUCCESS);
  EXPECT_EQ(attributes, nv);
  EXPECT_EQ(memcmp(got, data, 3), 0);
  size = sizeof got;
  EXPECT_EQ(gRT->GetVariable(u"Lost", &gEfiGlobalVariableGuid, nullptr, &size, got), EFI_NOT_FOUND);

  // The walk gives each name once, then NOT_FOUND.
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  UINTN nameSize = sizeof name;
  // An empty name starts the walk. Kept being the only result also shows that Lost is gone and
  // that the refused Bad was not stored.
  ASSERT_EQ(gRT->GetNextVariableName(&nameSize, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Kept");
  EXPECT_TRUE(EfiGuidEqual(guid, gEfiGlobalVariableGuid));
  // The call before left the length of the returned name here, so the full capacity has to be
  // given again.
  nameSize = sizeof name;
  EXPECT_EQ(gRT->GetNextVariableName(&nameSize, name, &guid), EFI_NOT_FOUND);

  // Deleting removes it from the saved state too.
  ASSERT_EQ(gRT->SetVariable(u"Kept", &gEfiGlobalVariableGuid, nv, 0, nullptr), EFI_SUCCESS);
  board.Cycle();
  size = sizeof got;
  EXPECT_EQ(gRT->GetVariable(u"Kept", &gEfiGlobalVariableGuid, nullptr, &size, got), EFI_NOT_FOUND);
}

TEST(SimFirmwareReset, ResetSystemEndsTheRunAsAReset) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  // The reset ends the process, so it runs in a child of the test. The parent then finds the trace
  // in the log file the child wrote.
  EXPECT_EXIT(gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr), testing::ExitedWithCode(0), "");
  EXPECT_NE(simtest::ReadText(board.File("events.log")).find("reset uefi warm"), std::string::npos);
}

TEST(SimFirmwareFaults, PoolAndRootBridgeInterface) {
  Board board;
  ASSERT_TRUE(board.PowerOn("fault.uefi.pool_failure = 2\npci.root_bridges = 2\nfault.pci.root_bridge_interface = 1\n"));
  void *first = nullptr, *second = &first;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &first), EFI_SUCCESS);
  // The fault value names the first allocation to fail: number 1 succeeds, number 2 fails, and so
  // does the one after it.
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &second), EFI_OUT_OF_RESOURCES);
  gBS->FreePool(first);

  EFI_HANDLE handles[2];
  UINTN size = sizeof handles;
  ASSERT_EQ(gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, handles), EFI_SUCCESS);
  EXPECT_EQ(size, sizeof handles);
  void *rb = nullptr;
  EXPECT_EQ(gBS->HandleProtocol(handles[0], &gEfiPciRootBridgeIoProtocolGuid, &rb), EFI_SUCCESS);
  // The broken bridge is still listed among the handles; only fetching the interface of index 1
  // fails.
  EXPECT_TRUE(EFI_ERROR(gBS->HandleProtocol(handles[1], &gEfiPciRootBridgeIoProtocolGuid, &rb)));
}
