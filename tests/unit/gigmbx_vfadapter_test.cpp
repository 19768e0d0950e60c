// A VF adapter opened through the layer after SR-IOV enable on its parent:
// its description, the reset handshake at start, register access confined
// to its window, counters, link change, queues and the mailbox slots.
#include <set>
#include <vector>

#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_virt.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "giglink_open.h"
#include "src/devicegen_i.h"
#include "testbed_accounting.h"

namespace {

constexpr uint32_t kBar1 = 0xB0000000;
constexpr uint32_t kTxRx = 0x80000000u, kInitHardware = 0x01000000u;

struct MailboxMessage {
  uint16_t Function;
  uint16_t Length;
  uint32_t Words[17];
};

struct VfBoard {
  giglink::Open pf;
  std::vector<ZylDeviceLocation> vfs;
  std::vector<ZYL_ADAPTER *> open;
  explicit VfBoard(uint32_t count, const std::string &ini = "") : pf(0x10C9, 0, ini) {
    pf.f().PokeConfig(0x14, kBar1);
    EXPECT_EQ(ZylEnableVirtualDevices(pf.handle, count, 1), 0u);
    vfs.resize(count);
    EXPECT_EQ(ZylGetVirtualFunctionList(pf.handle, vfs.data(), &count), 0u);
  }
  ~VfBoard() {
    for (ZYL_ADAPTER *a : open) ZylReleaseAdapter(a);
  }
  ZYL_ADAPTER *Open(uint32_t n, uint32_t flags) {
    ZYL_ADAPTER *vf = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&vfs[n], nullptr, &vf, flags), 0u);
    if (vf != nullptr) open.push_back(vf);
    return vf;
  }
  sim::nic::Function &model(uint32_t n) { return *pf.f().Vfs().at(n); }
};

quon_hw *HwOf(ZYL_ADAPTER *vf) { return &((ZylCorlaAdapterInterface *)vf->ModuleHardware)->hw; }

TEST(GigMbxVfAdapter, DescribedFromItsParent) {
  VfBoard b(4);
  ZYL_DEVICE device;
  ASSERT_EQ(_ZylCorlaVirtGetDeviceInformation(b.vfs[3], &device), 0u);
  EXPECT_EQ((uint16_t)device.DeviceId, 0x10CA);
  EXPECT_EQ((uint16_t)device.VendorId, 0x8086);
  EXPECT_EQ((uint32_t)device.Class, 2u);
  EXPECT_EQ((uint32_t)device.BarCount, 2u);
  // 16 KiB pages: VF 3's registers 48 KiB above VF BAR 0, its second window 48 KiB above VF BAR 3.
  EXPECT_EQ((uint64_t)device.Bars[0].Address, kBar1 + 3 * 0x4000ull);
  EXPECT_EQ((uint64_t)device.Bars[1].Address, kBar1 + 4 * 0x4000ull + 3 * 0x4000ull);
  EXPECT_TRUE(_ZylCorlaVirtIsVirtualDevice(&b.vfs[3]));

  ZylDeviceLocation plain = b.vfs[3];
  plain.Bytes[6] = 0;
  EXPECT_FALSE(_ZylCorlaVirtIsVirtualDevice(&plain));
  EXPECT_EQ(_ZylCorlaVirtGetDeviceInformation(plain, &device), 0xC86A4002u);
}

// Each VF's second window is its own: what one VF writes there the others
// never see, and the last VF's window is inside VF BAR 3.
TEST(GigMbxVfAdapter, EachVfHasItsOwnSecondWindow) {
  VfBoard b(3);
  ZYL_ADAPTER *vf[3];
  for (uint32_t n = 0; n < 3; ++n) {
    vf[n] = b.Open(n, 0);
    ASSERT_NE(vf[n], nullptr);
    ASSERT_NE(vf[n]->SecondaryBase, 0u) << n;
  }
  for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(ZylWriteSecondaryWindow32(vf[n], 0, 0x5EC0DA00 + n), 0u);
  for (uint32_t n = 0; n < 3; ++n) {
    uint32_t value = 0;
    ASSERT_EQ(ZylReadSecondaryWindow32(vf[n], 0, &value), 0u);
    EXPECT_EQ(value, 0x5EC0DA00 + n) << n;
  }
}

TEST(GigMbxVfAdapter, OnlyThatControllersVfsAreServed) {
  giglink::Open other(0x10A7, 0);
  ZylDeviceLocation l = {};
  l.Packed = ZylLocationPacked(&other.handle->Location) | 16u << 8;
  l.Signature = 0xA55A5AA5;
  l.Virtual.ParentPacked = ZylLocationPacked(&other.handle->Location);
  l.Virtual.Kind = 1;
  ZYL_DEVICE device;
  EXPECT_EQ(_ZylCorlaVirtGetDeviceInformation(l, &device), 0xC86A4002u);
}

TEST(GigMbxVfAdapter, OnlyEnabledVfsAreDescribed) {
  VfBoard b(2);
  // VF 2 past the two enabled; routing number 8 would give VF "-4".
  for (uint32_t routing : {16u + 2 * 2, 8u}) {
    SCOPED_TRACE(routing);
    ZylDeviceLocation l = b.vfs[0];
    l.Packed = (l.Packed & ~0x7F00u) | routing << 8;
    ZYL_DEVICE device;
    EXPECT_EQ(_ZylCorlaVirtGetDeviceInformation(l, &device), 0xC86A4002u);
    ZYL_ADAPTER *handle = nullptr;
    EXPECT_NE(ZylInitializeAdapter(&l, nullptr, &handle, 0), 0u);
    EXPECT_EQ(handle, nullptr);
  }
}

TEST(GigMbxVfAdapter, AFailedOpenGivesEverythingBack) {
  // Neither a second BAR on the PF nor VF BARs from the firmware: VF 0's
  // window would be at 0.
  giglink::Open pf(0x10C9, 0);
  pf.f().PokeConfig(0x184, 0);
  pf.f().PokeConfig(0x190, 0);
  ASSERT_EQ(ZylEnableVirtualDevices(pf.handle, 1, 1), 0u);
  ZylDeviceLocation vf;
  uint32_t count = 1;
  ASSERT_EQ(ZylGetVirtualFunctionList(pf.handle, &vf, &count), 0u);
  ZYL_ADAPTER *handle = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&vf, nullptr, &handle, 0), 0xC86A2002u);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
}

// A VF open that fails at any step, its parent's open included, leaves a
// record its owner can still reset and release: nothing dereferences a
// freed record and nothing is left behind. Each allocation fails in turn.
TEST(GigMbxVfAdapter, AnOpenFailingAtAnyStepCanBeResetAndReleased) {
  bool opened = false;
  uint32_t failedWithSlots = 0;
  for (uint32_t n = 1; n < 400 && !opened; ++n) {
    SCOPED_TRACE(n);
    testbed::Outstanding before = testbed::Outstanding::Now();
    {
      giglink::Open pf(0x10C9, 0, "fault.uefi.pool_failure = " + std::to_string(n) + "\n");
      pf.f().PokeConfig(0x14, kBar1);
      ZylDeviceLocation vf;
      uint32_t count = 1;
      if (pf.status == 0 && ZylEnableVirtualDevices(pf.handle, 1, 1) == 0 &&
          ZylGetVirtualFunctionList(pf.handle, &vf, &count) == 0) {
        ZYL_ADAPTER *handle = nullptr;
        opened = ZylInitializeAdapter(&vf, nullptr, &handle, kTxRx | kInitHardware) == 0;
        if (!opened && handle != nullptr && handle->Operations.ResetAdapter != nullptr) {
          ++failedWithSlots;
          (void)ZylResetAdapter(handle);
        }
        if (handle != nullptr) EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
      }
    }
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
  }
  EXPECT_TRUE(opened) << "some count of allocations lets the open through";
  EXPECT_GT(failedWithSlots, 0u) << "no failure came after the slots were filled";
}

// A VF whose parent cannot be opened (no handle is left for it) keeps its
// record for the release, which a reset before it still finds.
TEST(GigMbxVfAdapter, AFailedParentOpenLeavesTheRecordToTheRelease) {
  VfBoard b(1);
  testbed::Outstanding before = testbed::Outstanding::Now();
  std::vector<ZYL_ADAPTER *> taken;
  // The table full of records of functions of their own.
  for (uint32_t i = 0;; ++i) {
    ZylDeviceLocation other = adaptertest::Plain((uint8_t)(0x80 + i / 8), 0, (uint8_t)(i % 8));
    ZYL_ADAPTER *h = nullptr;
    if (_ZylAllocateAdapter(&other, &h) != 0) break;
    taken.push_back(h);
  }
  ASSERT_FALSE(taken.empty());
  ZylReleaseAdapter(taken.back());  // one handle for the VF, none for its parent
  taken.pop_back();
  ZYL_ADAPTER *vf = nullptr;
  EXPECT_NE(ZylInitializeAdapter(&b.vfs[0], nullptr, &vf, kTxRx | kInitHardware), 0u);
  ASSERT_NE(vf, nullptr);
  EXPECT_NE(vf->ModuleHardware, nullptr);
  (void)ZylResetAdapter(vf);
  EXPECT_EQ(ZylReleaseAdapter(vf), 0u);
  for (ZYL_ADAPTER *h : taken) ZylReleaseAdapter(h);
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

// On a default board the VFs keep the windows the firmware put in their
// BARs, and the PF keeps its second BAR (it has none to give).
TEST(GigMbxVfAdapter, WithoutASecondPfBarTheVfsOpenOnTheFirmwareWindows) {
  giglink::Open pf(0x10C9, 0);
  uint32_t firmware0 = pf.f().PeekConfig(0x184), firmware3 = pf.f().PeekConfig(0x190);
  ASSERT_NE(firmware0, 0u);
  ASSERT_EQ(ZylEnableVirtualDevices(pf.handle, 2, 1), 0u);
  EXPECT_EQ(pf.f().PeekConfig(0x184), firmware0);
  EXPECT_EQ(pf.f().PeekConfig(0x190), firmware3);
  ZylDeviceLocation vfs[2];
  uint32_t count = 2;
  ASSERT_EQ(ZylGetVirtualFunctionList(pf.handle, vfs, &count), 0u);
  ZYL_DEVICE device{};
  ASSERT_EQ(_ZylCorlaVirtGetDeviceInformation(vfs[1], &device), 0u);
  EXPECT_EQ((uint64_t)device.Bars[0].Address, firmware0 + 0x4000ull);
  ZYL_ADAPTER *vf = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&vfs[1], nullptr, &vf, 0), 0u);
  ZylReleaseAdapter(vf);
  // Disabling gives the PF no second BAR it never had.
  ASSERT_EQ(ZylEnableVirtualDevices(pf.handle, 0, 0), 0u);
  EXPECT_EQ(pf.f().PeekConfig(0x14), 0u);
}

TEST(GigMbxVfAdapter, OpenStartsWithTheAddressThePfChose) {
  VfBoard b(2);
  uint8_t expected[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(b.pf.handle, expected), 0u);
  expected[2] = (uint8_t)(expected[2] + 1);
  ZYL_ADAPTER *vf = b.Open(1, kTxRx | kInitHardware);
  ASSERT_NE(vf, nullptr);
  b.model(1).StartRecording();
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  auto trace = testbed::Writes(b.model(1).StopRecording());
  quon_hw *hw = HwOf(vf);
  EXPECT_EQ(memcmp(hw->mac.permanent_addr, expected, 6), 0);
  EXPECT_EQ(memcmp(hw->mac.addr, expected, 6), 0);
  // The VF asked the PF for the zero address the open left; the PF refused
  // it and the VF fell back to its permanent address.
  int asked = 0;
  const uint8_t zero[6] = {};
  for (const auto &m : sim::nic::gigabit::MailboxRequests(b.pf.f())) {
    if ((m[0] & 0xFFFF) != 2) continue;
    ++asked;
    uint8_t address[6];
    for (int i = 0; i < 6; ++i) address[i] = (uint8_t)(m[1 + i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(memcmp(address, zero, 6), 0);
  }
  EXPECT_EQ(asked, 1);
  uint8_t reported[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(vf, reported), 0u);
  EXPECT_EQ(memcmp(reported, expected, 6), 0);
  // The receive defaults of queue 0 were written: advanced descriptors, drop enable.
  bool srrctl = false;
  for (const auto &t : trace)
    if (t.offset == 0x280C) srrctl = (t.value & 0x86000000u) == 0x82000000u;
  EXPECT_TRUE(srrctl);
  // A second start does nothing.
  b.model(1).StartRecording();
  EXPECT_EQ(ZylStartAdapter(vf), 0u);
  EXPECT_TRUE(b.model(1).StopRecording().empty());
}

TEST(GigMbxVfAdapter, StartWithoutHardwareInitialisation) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, kTxRx);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  EXPECT_TRUE(sim::nic::gigabit::MailboxRequests(b.pf.f()).empty()) << "no reset handshake";
  ASSERT_NE(_ZylCorlaTxQueue(vf, 0), nullptr);
  EXPECT_NE(_ZylCorlaTxQueue(vf, 0)->Ring, nullptr);
  EXPECT_EQ(_ZylCorlaRxQueue(vf, 1)->DescriptorType, 1u);
}

TEST(GigMbxVfAdapter, RegistersInsideTheWindowOnly) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, 0);
  ASSERT_NE(vf, nullptr);
  const struct {
    uint32_t offset;
    bool listed;
  } cases[] = {{0x0C40, true}, {0x0C44, false}, {0x083F, true}, {0x0840, false},
               {0x2818, true}, {0x281C, false}, {0x3FFC, false}};
  for (const auto &c : cases) EXPECT_EQ(_ZylCorlaVirtIsRegisterAllowed(c.offset), c.listed) << std::hex << c.offset;
  b.model(0).Poke(0x0F04, 0x1234);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadMacRegister32(vf, 0x0F04, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(ZylReadMacRegister32(vf, 0x0C44, &value), 0u) << "off the list: read all the same";
  b.model(0).StartRecording();
  EXPECT_EQ(ZylReadMacRegister32(vf, 0x4000, &value), 0xC86A2006u);
  EXPECT_EQ(ZylWriteMacRegister32(vf, 0x5AD0, 1), 0xC86A2006u);
  EXPECT_TRUE(b.model(0).StopRecording().empty());
}

TEST(GigMbxVfAdapter, CountersExtendPastTheirWrap) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, 0);
  ASSERT_NE(vf, nullptr);
  uint64_t value = 0;
  uint32_t wraps = 0;
  _ZylCorlaExtendCounter(&value, 0xFFFFFFF0u, &wraps);
  _ZylCorlaExtendCounter(&value, 0x10, &wraps);
  EXPECT_EQ(value, 0x100000010ull);

  b.model(0).Poke(0x0F10, 0xFFFFFFF0u);
  b.model(0).Poke(0x0F3C, 9);
  std::vector<uint64_t> stats(84);
  EXPECT_EQ(ZylGetStatistics(vf, stats.data(), 671), 0xC86A0002u);
  b.model(0).Poke(0x0F10, 0x10);
  ASSERT_EQ(ZylGetStatistics(vf, stats.data(), 672), 0u);
  EXPECT_EQ(stats[26], 0x100000010ull);
  EXPECT_EQ(stats[28], 9u);
}

TEST(GigMbxVfAdapter, LinkChangesAndQueues) {
  VfBoard b(2);
  ZYL_ADAPTER *vf = b.Open(1, 0);
  ASSERT_NE(vf, nullptr);
  // The VF sees its PF's link.
  b.pf.f().Poke(0x0008, 0x83);
  EXPECT_TRUE(ZylCheckLinkStatusChange(vf));
  EXPECT_FALSE(ZylCheckLinkStatusChange(vf));
  b.pf.f().Poke(0x0008, 0);
  EXPECT_TRUE(ZylCheckLinkStatusChange(vf));

  // Queue 0 on, through the parent's per-VF enables.
  ASSERT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(vf, 1), 0u);
  EXPECT_EQ(b.pf.f().Peek(0x0C90), 1u << 1);
  EXPECT_EQ(b.pf.f().Peek(0x0C8C), 1u << 1);
  EXPECT_NE(b.pf.f().Peek(0x0400) & 2, 0u);
  EXPECT_EQ(b.pf.f().Peek(0x0100) & 0x801A, 0x801Au);
  EXPECT_TRUE(ZylIsQueueEnabled(vf, 0, 1));
  EXPECT_TRUE(ZylIsQueueEnabled(vf, 0, 0));
  b.model(1).StartRecording();
  EXPECT_FALSE(ZylIsQueueEnabled(vf, 2, 1));
  EXPECT_TRUE(b.model(1).StopRecording().empty()) << "no register read for a queue it has not";
  ASSERT_EQ(ZylSetTransmitUnit(vf, 0), 0u);
  EXPECT_FALSE(ZylIsQueueEnabled(vf, 0, 1));

  // Only advanced descriptors.
  EXPECT_EQ(ZylSetTxDescriptorType(vf, 0), 0u);
  EXPECT_EQ(_ZylCorlaTxQueue(vf, 0)->DescriptorType, 1u);
  EXPECT_EQ(_ZylCorlaTxQueue(vf, 1)->DescriptorType, 1u);
}

TEST(GigMbxVfAdapter, IndirectRegistersThroughTheParent) {
  VfBoard b(2);
  ZYL_ADAPTER *vf = b.Open(1, 0);
  ASSERT_NE(vf, nullptr);
  b.pf.f().StartRecording();
  EXPECT_EQ(_ZylCorlaVirtWriteIndirectRegister(vf, 0x12, 0xCAFE), 0u);
  using testbed::W;
  EXPECT_TRUE(testbed::SameTrace({W(0x5B88, 0x80010048u), W(0x5B8C, 0xCAFE), W(0x5B88, 0)},
                                 testbed::Writes(b.pf.f().StopRecording())));
}

TEST(GigMbxVfAdapter, MailboxSlots) {
  VfBoard b(1, "gigabit.pf_agent = 0\n");
  ZYL_ADAPTER *vf = b.Open(0, 0);
  ASSERT_NE(vf, nullptr);
  quon_hw *pf = HwOf(b.pf.handle);
  quon_init_mbx_params(pf);
  MailboxMessage m = {0, 2, {0x11, 0x22}};
  // No acknowledgement: 500 checks 5 ms apart.
  uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(ZylWriteMailbox(vf, &m), 0xC86A0004u);
  EXPECT_GE(sim::NowNanoseconds() - start, 2'495'000'000ull);
  EXPECT_EQ(b.pf.f().Peek(0x0C80), 1u);
  // The PF takes it and acknowledges; the next write sees the acknowledgement.
  uint32_t got[2];
  ASSERT_EQ(quon_read_mbx(pf, got, 2, 0), QUON_SUCCESS);
  EXPECT_EQ(got[1], 0x22u);

  // Nothing from the PF: a timeout; a message: its words.
  MailboxMessage in = {0, 1, {}};
  EXPECT_EQ(ZylReadMailbox(vf, &in), 0xC86A0004u);
  uint32_t word = 0x20000000;
  ASSERT_EQ(quon_write_mbx(pf, &word, 1, 0), QUON_SUCCESS);
  ASSERT_EQ(ZylReadMailbox(vf, &in), 0u);
  EXPECT_EQ(in.Words[0], 0x20000000u);
  // A message seen while the PF holds the buffer cannot be read: no success.
  ASSERT_EQ(quon_write_mbx(pf, &word, 1, 0), QUON_SUCCESS);
  b.pf.f().Poke(0x0C00, 0x08);
  EXPECT_EQ(ZylReadMailbox(vf, &in), 0xC86A0004u);
}

TEST(GigMbxVfAdapter, ThePfsSlotsReachOneVfsBufferOnly) {
  VfBoard b(2, "gigabit.pf_agent = 0\n");
  quon_init_mbx_params(HwOf(b.pf.handle));
  MailboxMessage m = {0, 16, {}};
  for (uint32_t i = 0; i < 16; ++i) m.Words[i] = 0x100 + i;
  ASSERT_EQ(ZylWriteMailbox(b.pf.handle, &m), 0u);
  EXPECT_EQ(b.pf.f().Peek(0x0800 + 4 * 15), 0x10Fu);
  EXPECT_NE(b.model(0).Peek(0x0C40) & 0x10, 0u) << "VF 0 told";
  // Seventeen words would spill into VF 1's buffer.
  MailboxMessage spill = {0, 17, {}};
  EXPECT_EQ(ZylWriteMailbox(b.pf.handle, &spill), 0xC86A0004u);
  EXPECT_EQ(b.pf.f().Peek(0x0840), 0u);
}

TEST(GigMbxVfAdapter, TheReducedSlotTable) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, 0);
  ASSERT_NE(vf, nullptr);
  // The VF's slots, by slot number (position + 37); every other one stays empty.
  const std::set<uint32_t> filled = {
      37,  38,  39,  40,  41,  50,  51,  54,  58,  59,  60,  80,  82,  83,  84,  88,  89,  90,  91,  92,  94,
      95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 111, 112, 113, 171, 172, 173, 179,
      182, 183, 184, 185, 186, 187, 188, 189, 190, 192, 193, 194, 195, 197, 198, 199, 202, 204, 217, 225, 226,
      231, 239, 240, 241, 250};
  void *slots[kZylSlotCount];
  memcpy(slots, &vf->Operations, sizeof(slots));
  for (uint32_t position = 0; position < kZylSlotCount; ++position)
    EXPECT_EQ(slots[position] != nullptr, filled.count(position + 37) != 0) << "slot " << position + 37;
  EXPECT_NE(ZylSetChecksumOffload(vf, 0), ZylStatusNotImplemented());
  EXPECT_EQ(ZylGetSecondaryWindowSize(vf), 0x4000u);
  EXPECT_EQ(ZylGetInterruptMask(vf), 7u);
}

TEST(GigMbxVfAdapter, DescriptorTypesReprogramSetUpQueues) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, kTxRx);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  ASSERT_EQ(ZylSetCurrentReceiveQueue(vf, 1), 0u);
  _ZylCorlaRxQueue(vf, 0)->DescriptorType = 0;
  b.model(0).Poke(0x280C, 0);
  b.model(0).StartRecording();
  ASSERT_EQ(ZylSetRxDescriptorType(vf, 0), 0u);
  auto trace = testbed::Writes(b.model(0).StopRecording());
  EXPECT_EQ(_ZylCorlaRxQueue(vf, 0)->DescriptorType, 1u);
  // Queue 0's split receive control: advanced descriptors, drop enable.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].offset, 0x280Cu);
  EXPECT_EQ(trace[0].value & 0x86000000u, 0x82000000u);
  EXPECT_EQ(ZylGetCurrentReceiveQueue(vf), 1u) << "the current queue kept";
}

TEST(GigMbxVfAdapter, ResetRunsTheHandshakeAgain) {
  VfBoard b(1);
  ZYL_ADAPTER *vf = b.Open(0, kTxRx | kInitHardware);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  auto &requests = sim::nic::gigabit::MailboxRequests(b.pf.f());
  size_t before = requests.size();
  ASSERT_GE(before, 1u);
  ASSERT_EQ(ZylResetAdapter(vf), 0u);
  ASSERT_GT(requests.size(), before);
  EXPECT_EQ(requests[before][0], 1u) << "a new reset request";
  EXPECT_FALSE(vf->Stopped);
}

TEST(GigMbxVfAdapter, VirtualizationCapableGenerations) {
  const struct {
    uint16_t device;
    bool capable;
  } cases[] = {{0x10C9, true}, {0x10CA, true}, {0x10A7, false}, {0x100E, false}, {0xFFFF, false}};
  for (const auto &c : cases) {
    ZYL_DEVICE device = {};
    device.VendorId = 0x8086;
    device.DeviceId = c.device;
    EXPECT_EQ(_ZylCorlaIsVirtualizationCapable(&device), c.capable) << std::hex << c.device;
  }
  EXPECT_FALSE(_ZylCorlaIsVirtualizationCapable(nullptr));
}

}  // namespace
