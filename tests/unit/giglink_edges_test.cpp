// Edges of the gigabit module's open, reset and service slots on the
// gigabit model: a function without an I/O BAR, a chipset LAN in D3, a
// chipset PHY that never answers, register offsets and the oldest layout,
// the packet-buffer split and the interrupt masks.
#include <stdio.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_regs.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/zylflash_ops.h"
#include "giglink_open.h"
#include "src/devicegen_i.h"
#include "testbed_accounting.h"

namespace {

using giglink::Open;
using testbed::Outstanding;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

using paltest::Count;
using paltest::Logged;

// A function whose configuration space the test changes before the open.
struct Prepared {
  paltest::Board board;
  // A failed open can fill this in too, so it is the handle and not the status that decides
  // whether there is something to release.
  ZYL_ADAPTER *handle = nullptr;
  explicit Prepared(uint16_t device) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\n", device);
    board.Start(line);
  }
  // The release runs in the destructor body, before the members are destroyed, so the simulated
  // board is still there for the register accesses the release makes.
  ~Prepared() {
    if (handle != nullptr) ZylReleaseAdapter(handle);
  }
  sim::nic::Function &f() const { return *sim::nic::FunctionOf(0); }
  // Kept apart from the constructor so that a test can change configuration space after the board
  // starts and before the module reads it.
  ZYL_STATUS Open(uint32_t flags) {
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    return ZylInitializeAdapter(&location, nullptr, &handle, flags);
  }
};

// The caller asks for the I/O BAR (flag 0x2) on a function that has none. The open must fall back
// to the configuration window rather than fail.
TEST(GigLinkOpenEdges, WithoutAnIoBarTheConfigurationWindowServes) {
  Prepared p(0x1521);
  p.f().PokeConfig(0x18, 0);  // BAR 2, the I/O pair, not assigned
  ASSERT_EQ(p.Open(0x2), 0u);
  // The open rewrites the two access bits in its own record: 0x2 went in, and 0x1, the
  // configuration window, comes out.
  EXPECT_EQ(p.handle->InitFlags & 0x3u, 0x1u);
  EXPECT_EQ(p.handle->Operations.ReadMacRegister32, _ZylReadMacRegisterViaConfigSpace);
  uint32_t value = 0;
  // Reading through the slot shows that the fallback path really reaches the device, not just that
  // the pointer was chosen.
  EXPECT_EQ(ZylReadMacRegister32(p.handle, 0x5400, &value), 0u);
  EXPECT_EQ(value, 0x00000002u);  // the station address
}

TEST(GigLinkOpenEdges, AChipsetLanInD3IsRefused) {
  // Taken before the board exists and compared after the inner scope closes, so the report covers
  // the open, its refusal and the release in the destructor.
  Outstanding before = Outstanding::Now();
  {
    Prepared p(0x153A);
    p.f().PokeConfig(0xCC, 0x3);  // power state D3 in the power-management control
    EXPECT_EQ(p.Open(0), ZylStatusOf(0x4011, "PCI Device in D3 state"));
    // The refused open still hands its record over. Prepared releases it at the end of this scope,
    // which the leak report below relies on.
    EXPECT_NE(p.handle, nullptr);
  }
  EXPECT_EQ(testbed::LeakReport(before, Outstanding::Now()), "");
}

// A PHY id of 0 means detection never succeeds. The start must stop trying after a fixed number of
// attempts and still report success, since the missing PHY is not treated as a start failure.
TEST(GigLinkResetEdges, AChipsetPhyThatNeverAnswersIsGivenUpOn) {
  Open a(0x10EA, 0x10000000, "gigabit.phy_id = 0\n");
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 53u);
  // Starts as a failure value, so the check for 0 below passes only if the lambda stored the
  // start's own result.
  ZYL_STATUS status = 1;
  uint64_t start = gigtest::NowUs();
  std::string log = Logged(0x800, [&] { status = ZylStartAdapter(a.handle); });
  EXPECT_EQ(status, 0u);
  // Tries are numbered from 0, so 1000 of them end at #999, which the next check looks for.
  EXPECT_EQ(Count(log, "NESKO Phy not detected, detect try #"), 1000u);
  EXPECT_NE(log.find("detect try #999\n"), std::string::npos);
  EXPECT_GE(gigtest::NowUs() - start, 1000000u);  // a millisecond a try at least
}

// The defaults are announced and written once the queues are set up.
TEST(GigLinkStartEdges, TheDefaultsFollowTheQueueSetUp) {
  Open a(0x10D3, 0xC0000000);
  ASSERT_EQ(a.status, 0u);
  // The mask 0xA00 joins debug bits 0x800 and 0x200, so that both messages land in one log and
  // their positions can be compared.
  std::string log = Logged(0xA00, [&] { EXPECT_EQ(ZylStartAdapter(a.handle), 0u); });
  size_t queues = log.find("_ZylCorlaSetupReceiveStructuresPerQueue: Queue Number is 0");
  size_t defaults = log.find("Setting up tx/rx defaults by writing to several tx and rx registers\n");
  ASSERT_NE(queues, std::string::npos) << log;
  ASSERT_NE(defaults, std::string::npos) << log;
  // A smaller position in the log means an earlier message. The count below shows that the
  // defaults were announced once, so no second announcement can hide before or after this one.
  EXPECT_LT(queues, defaults);
  EXPECT_EQ(Count(log, "Setting up tx/rx defaults"), 1u);
}

// Checks the bounds of the register accessors per controller. Device 0x1004 refuses the tested
// offsets from 0x5800 to 0xFFFF but takes 0x10000 again, while 0x105E accepts 0x5800 and 0x1FFFC.
// Both refuse 0x20000.
TEST(GigLinkRegisterEdges, OffsetLimitsAndTheOldestLayout) {
  const ZYL_STATUS kInvalid = ZylStatusOf(0x2006, "Invalid MAC register");
  struct {
    uint16_t device;
    uint32_t offset;
    bool refused;
  } cases[] = {
      {0x1004, 0x57FC, false}, {0x1004, 0x5800, true}, {0x1004, 0xFFFF, true}, {0x1004, 0x10000, false},
      {0x1004, 0x20000, true}, {0x105E, 0x5800, false}, {0x105E, 0x1FFFC, false}, {0x105E, 0x20000, true},
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    uint32_t value = 0;
    EXPECT_EQ(_ZylCorlaReadMacRegister32(a.handle, c.offset, &value), c.refused ? kInvalid : 0u)
        << std::hex << c.device << " " << c.offset;
    // Writes obey the same limits as reads, so one expected answer serves both directions.
    EXPECT_EQ(_ZylCorlaWriteMacRegister32(a.handle, c.offset, 0), c.refused ? kInvalid : 0u);
    // Offset 0x8 is valid here, so the status 1 comes from the null result pointer and differs
    // from the invalid-register status.
    EXPECT_EQ(_ZylCorlaReadMacRegister32(a.handle, 0x8, nullptr), 1u);
  }
  // The oldest controller keeps the receive address at 0x40.
  Open old(0x1000, 0);
  ASSERT_EQ(old.status, 0u);
  ASSERT_EQ(old.handle->MacType, 1u);
  // The value is placed at the old location directly in the model. Reading 0x5400 returns it only
  // if the accessor translates the offset first.
  old.f().Poke(0x0040, 0x12345678);
  uint32_t value = 0;
  ASSERT_EQ(_ZylCorlaReadMacRegister32(old.handle, 0x5400, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(_ZylCorlaTranslateRegisterDunsa(old.handle, 0x2160), 0x0168u);
  // An offset without an entry in the old layout comes back unchanged instead of being refused.
  EXPECT_EQ(_ZylCorlaTranslateRegisterDunsa(old.handle, 0x1234), 0x1234u);
}

TEST(GigLinkFifoEdges, ThePacketBufferSplitByTypeAndMacId) {
  // The register holds kilobytes, receive in the low half and transmit in the high half, so the
  // sentinel 0x00100020 reads as 32 KB receive and 16 KB transmit.
  constexpr uint32_t kPba = 0x1000, kSentinel = 0x00100020;
  struct {
    uint16_t device;
    // Type 0 takes a split chosen by MAC id, type 1 gives the receive side 8 KB, and type 2, used
    // further down, gives it everything but 8 KB.
    uint32_t type;
    uint32_t rx;  // 0: left as it was
    const char *message;
  } cases[] = {
      {0x105E, 0, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
      {0x1004, 0, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
      {0x10EA, 0, 0, "PBA no match for mactype, leaving at default.\n"},
      {0x105E, 1, 8, "Setting PBA to 0x00000008 RX Min\n"},
      {0x10C9, 1, 0, ""},  // MAC id 62 keeps its own split
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    // Set after the open, so whatever the open left in the register cannot be mistaken for the
    // result of the call under test.
    a.f().Poke(kPba, kSentinel);
    std::string log = Logged(0x200, [&] { EXPECT_EQ(ZylCorlaGetFifoSize(a.handle, c.type), 0u); });
    uint32_t rx = a.f().Peek(kPba) & 0x3FF;
    EXPECT_EQ(rx, c.rx != 0 ? c.rx : (kSentinel & 0x3FF)) << std::hex << c.device << " " << c.type;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  {
    // MAC id 8 writes its split only through an I/O port, but says it either way.
    Open a(0x100F, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(a.handle->MacType, 8u);
    // Clearing the port base on the open handle takes the I/O port away from the split code. The
    // register then keeps the sentinel although the message is still logged.
    a.handle->IoPortBase = 0;
    a.f().Poke(kPba, kSentinel);
    std::string log = Logged(0x200, [&] { EXPECT_EQ(ZylCorlaGetFifoSize(a.handle, 0), 0u); });
    EXPECT_EQ(a.f().Peek(kPba), kSentinel);
    EXPECT_NE(log.find("Setting PBA to 40k Rx, 24k TX.\n"), std::string::npos) << log;
  }
  // The largest split leaves 8 KB for transmitting.
  Open a(0x105E, 0);
  // Read before the split, because the split rewrites the register that the size is taken from.
  // The size is in bytes and the register in kilobytes: 48 KB in total would leave 40 for
  // receiving.
  uint32_t size = ZylGetPacketBufferMemorySize(a.handle);
  ASSERT_GT(size, 8u * 1024);
  ASSERT_EQ(ZylCorlaGetFifoSize(a.handle, 2), 0u);
  EXPECT_EQ(a.f().Peek(kPba) & 0x3FF, size / 1024 - 8);
  // A FIFO of 8 KB or less gets the same split: 8 KB leaves the receive
  // side nothing, 4 KB writes the difference as it falls.
  struct {
    // The two halves of pba add up to the FIFO size: 4 + 4 is 8 KB, so 0 is written; 2 + 2 is 4
    // KB, so 4 - 8 wraps to 0xFFFFFFFC.
    uint32_t pba, written;
  } small[] = {{0x00040004, 0}, {0x00020002, 4u - 8u}};
  for (auto &c : small) {
    // Each call overwrites the split, so the FIFO size has to be set up again for every case.
    a.f().Poke(kPba, c.pba);
    std::string log = Logged(0x200, [&] { EXPECT_EQ(ZylCorlaGetFifoSize(a.handle, 2), 0u); });
    char line[64];
    snprintf(line, sizeof(line), "Setting PBA to 0x%08x RX Max\n", c.written);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The message shows all 32 bits, but the comparison here covers the low ten: 0xFFFFFFFC is
    // seen as 0x3FC.
    EXPECT_EQ(a.f().Peek(kPba) & 0x3FF, c.written & 0x3FF) << std::hex << c.pba;
  }
}

// Mode 1 writes one register, mode 2 writes nothing, and mode 0 writes one register on the older
// controllers and three on the two newer ones. The last mask has 25 bits set for 0x10C9 and 10 for
// 0x10A7; device 0x1000 leaves bit 3 out of its mask.
TEST(GigLinkInterruptEdges, MasksByModeAndMacId) {
  struct {
    uint16_t device;
    uint8_t mode;
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {0x10C9, 1, {W(0x00D0, 0xFFFFFFFF)}},
      {0x10C9, 2, {}},
      {0x10C9, 0, {W(0x00D8, 0xFFFFFFFF), W(0x1528, 0xFFFFFFFF), W(0x5B68, 0x01FFFFFF)}},
      {0x10A7, 0, {W(0x00D8, 0xFFFFFFFF), W(0x1528, 0xFFFFFFFF), W(0x5B68, 0x000003FF)}},
      {0x1000, 0, {W(0x00D8, 0xFFFFFFF7)}},
      {0x105E, 0, {W(0x00D8, 0xFFFFFFFF)}},
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    // Recording starts after the open, so the trace holds the writes of the interrupt call and
    // none from the initialisation.
    a.f().StartRecording();
    EXPECT_EQ(_ZylCorlaSetInterrupts(a.handle, c.mode), 0u);
    EXPECT_TRUE(SameTrace(c.writes, Writes(a.f().StopRecording()))) << std::hex << c.device << " " << (int)c.mode;
  }
}

// The slots depend on the kind of flash found as well as on the MAC id. Device 0x1533 appears
// twice: with its flash switched off in the model here, and with it present at the end.
TEST(GigLinkSlotEdges, FlashSlotsFollowTheFlashEachControllerHas) {
  struct {
    uint16_t device;
    const char *ini;
    uint64_t macId;
    ZylEraseFlashImageOp erase;
    ZylEraseFlashSectorOp sector;
    ZylWriteFlash32Op write;  // null: the slot stays empty
    bool flashless;
  } cases[] = {
      {0x1000, "", 1, _ZylEraseParallelFlash, _ZylEraseFlashSectorUnsupported, _ZylWriteMappedFlash32, false},
      {0x100E, "", 7, _ZylSerialFlashEraseChip, _ZylGenericEraseFlashSector, _ZylWriteMappedFlash32, false},
      {0x105E, "", 20, _ZylSerialFlashEraseChip, _ZylGenericEraseFlashSector, _ZylWriteMappedFlash32, false},
      {0x1096, "", 40, _ZylSerialFlashEraseChip, _ZylGenericEraseFlashSector, _ZylSerialFlashWrite32, false},
      {0x1532, "", 69, nullptr, nullptr, nullptr, true},
      {0x1533, "gigabit.flash = 0\n", 68, nullptr, nullptr, nullptr, true},
  };
  for (auto &c : cases) {
    Open a(c.device, 0, c.ini);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    ASSERT_EQ(a.handle->MacType, c.macId);
    const ZylAdapterFunctionTable &op = a.handle->Operations;
    EXPECT_EQ(op.EraseFlashImage, c.erase) << c.macId;
    EXPECT_EQ(op.EraseFlashSector, c.sector) << c.macId;
    EXPECT_EQ(op.WriteFlash32, c.write) << c.macId;
    EXPECT_EQ(op.ReadFlash32 == nullptr, c.flashless) << c.macId;
    EXPECT_EQ(op.VerifyFlash == nullptr, c.flashless) << c.macId;
    EXPECT_EQ(op.WriteFlashRegion, nullptr) << c.macId;  // no region writer for these
    EXPECT_EQ(op.GetEepromVersion == nullptr, c.flashless) << c.macId;
    // Only a controller without a flash loads an OTP image into its shadow RAM.
    EXPECT_EQ(op.FinishOtpWrite != nullptr, c.flashless) << c.macId;
  }
  // With its flash, MAC id 68 keeps the flash slots and no OTP loader.
  Open sabro(0x1533, 0);
  // Same device id as the last table row but with the flash present, so the empty slots above come
  // from the missing flash and not from the id.
  ASSERT_EQ(sabro.status, 0u);
  EXPECT_NE(sabro.handle->Operations.ReadFlash32, nullptr);
  EXPECT_EQ(sabro.handle->Operations.FinishOtpWrite, nullptr);
}

TEST(GigLinkSlotEdges, InterruptCapabilitiesByMacId) {
  struct {
    uint16_t device;
    uint64_t macId;
    bool msi, msix;
  } cases[] = {
      {0x1004, 3, false, false}, {0x105E, 20, true, false}, {0x10D3, 31, true, true},
      {0x10A7, 60, true, true},  {0x1521, 65, true, true},
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    ASSERT_EQ(a.handle->MacType, c.macId);
    // Comparing the equality with the expected flag checks both directions: a controller without
    // the capability must not carry the generic reader in this slot.
    EXPECT_EQ(a.handle->Operations.GetMsiCapability == _ZylGenericGetMsiCapability, c.msi) << c.macId;
    EXPECT_EQ(a.handle->Operations.GetMsixCapability == _ZylGenericGetMsixCapability, c.msix) << c.macId;
  }
}

TEST(GigLinkSlotEdges, AVirtualFunctionIdGetsTheResetThatDoesNothing) {
  Open a(0x1521, 0);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.handle->Operations.ResetAdapter, ResetAdapter);
  // The virtual functions open through their own module; the filler's
  // rule is reached directly.
  uint16_t device = a.handle->DeviceId;
  // The function table is copied out as a plain array of pointers, so every slot can be compared
  // by position without naming it.
  void *before[kZylSlotCount], *after[kZylSlotCount];
  memcpy(before, &a.handle->Operations, sizeof(before));
  // The filler decides by the device id in the record, so changing it on an open handle is enough
  // to reach the virtual function's rule.
  a.handle->DeviceId = 0x1520;
  _ZylCorlaSetFunctionTable(a.handle, a.handle->InitFlags);
  EXPECT_EQ(a.handle->Operations.ResetAdapter, _ZylCorlaResetAdapterNoop);
  // Only the reset changes: every other slot is the PF's.
  memcpy(after, &a.handle->Operations, sizeof(after));
  for (uint32_t position = 0; position < kZylSlotCount; ++position) {
    // Slot numbers start at 37, so slot 41, the reset, is at position 4. It is the one slot
    // expected to differ.
    if (position + 37 == 41) continue;
    EXPECT_EQ(after[position], before[position]) << "slot " << position + 37;
  }
  // Put back before the handle is released, so the release runs with the physical function's
  // table. It also shows that the no-op reset does not stick once the id changes back.
  a.handle->DeviceId = device;
  _ZylCorlaSetFunctionTable(a.handle, a.handle->InitFlags);
  EXPECT_EQ(a.handle->Operations.ResetAdapter, ResetAdapter);
}

TEST(GigLinkSfpEdges, AByteWriteReadsTheWordThenWritesIt) {
  Open a(0x1521, 0, "gigabit.sfp = 1000base-lx\n");
  ASSERT_EQ(a.status, 0u);
  a.f().Poke(0x0018, a.f().Peek(0x0018) | 1u << 25);  // the two-wire interface on
  a.f().StartRecording();
  ASSERT_EQ(ZylWriteSfpModuleByte(a.handle, 0x80, 0x5A), 0u);
  // The interface moves whole words, so one byte needs two commands. The first, 0x08800000, has
  // the read bit and address 0x80; the second, 0x0080005A, drops the read bit and carries the new
  // byte in the low bits.
  EXPECT_TRUE(SameTrace({W(0x1028, 0x80u << 16 | 0x08000000), W(0x1028, 0x80u << 16 | 0x5A)},
                        Writes(a.f().StopRecording())));
}

// Bit 0x20 is the gigabit capability: copper offers 0x2F and loses that bit on the ozm PHY,
// leaving 0x0F. Fiber and serdes offer 0x20 alone, so serdes on that PHY ends with nothing. A
// compliance of 0x20 narrows the copper answer to 0x08.
TEST(GigLinkServiceEdges, LinkCapabilitiesByMediaModuleAndPhy) {
  struct {
    quon_media_type media;
    uint32_t phyType;
    bool sgmii;
    uint8_t compliance;
    uint32_t caps;
  } cases[] = {
      {quon_media_type_copper, quon_phy_m88, false, 0, 0x2F},
      {quon_media_type_copper, quon_phy_ozm, false, 0, 0x0F},  // no gigabit on that PHY
      {quon_media_type_copper, quon_phy_m88, false, 0x20, 0x08},  // a 100 Mb/s module
      {quon_media_type_fiber, quon_phy_m88, false, 0, 0x20},
      {quon_media_type_internal_serdes, quon_phy_ozm, false, 0, 0x00},
      {quon_media_type_internal_serdes, quon_phy_m88, true, 0, 0x2F},  // SGMII counts as copper
      {quon_media_type_internal_serdes, quon_phy_m88, true, 0x20, 0x08},
  };
  for (auto &c : cases) {
    Open a(0x1521, 0);
    ASSERT_EQ(a.status, 0u);
    quon_hw *hw = a.hw();
    // The shared code's fields are overwritten after the open, so the answer follows the case and
    // not what the open detected on the model.
    hw->phy.media_type = c.media;
    hw->phy.type = (quon_phy_type)c.phyType;
    quon_yamsi_of(hw)->sgmii_in_use = c.sgmii;
    quon_yamsi_of(hw)->sfp_compliance = c.compliance;
    // A value no case expects, so a call that returns success without storing a result is caught,
    // even where the right answer is 0.
    uint32_t caps = 0xDEAD;
    ASSERT_EQ(ZylGetLinkCapabilities(a.handle, &caps), 0u);
    EXPECT_EQ(caps, c.caps) << c.media << " " << c.phyType << " " << c.sgmii << " " << (int)c.compliance;
  }
}

// The two arguments act independently: access 1 selects the I/O register accessors, and kind 1
// selects the module's own flash reader. Kinds 0 and 2 leave another reader in that slot.
TEST(GigLinkSlotEdges, TheAccessModeSlotRefillsTheTable) {
  struct {
    uint32_t access, kind;
    bool io, moduleFlash;
  } cases[] = {
      {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}, {1, 2, true, false}, {0, 2, false, false},
  };
  for (auto &c : cases) {
    // A fresh open for each pair keeps the mode set by one case from carrying over into the next.
    Open a(0x105E, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(_ZylCorlaSetRegisterAccessMode(a.handle, c.access, c.kind), 0u);
    const ZylAdapterFunctionTable &op = a.handle->Operations;
    EXPECT_EQ(op.ReadMacRegister32 == _ZylCorlaReadMacRegisterIo32, c.io) << c.access << " " << c.kind;
    EXPECT_EQ(op.ReadFlash32 == _ZylCorlaIoReadFlash32, c.moduleFlash) << c.access << " " << c.kind;
  }
}

}  // namespace
