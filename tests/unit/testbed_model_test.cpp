// The adapter models' common base: a small family of its own, reached the
// ways modules reach hardware (the layer's register API through the memory
// BAR and the configuration window, the I/O pair, physical memory).
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "platform/sim/nic/model.h"
#include "src/efi/zylos.h"
#include "testbed_trace.h"

namespace {

using sim::nic::Access;
using sim::nic::Function;
using sim::nic::Path;
using testbed::R;
using testbed::SameTrace;
using testbed::W;

// Both ids must match the registrar and the nic.0 line of the fixture's board; together they read
// as 0x56791234 in configuration space.
constexpr uint16_t kVendor = 0x1234, kDevice = 0x5679;
constexpr uint32_t kStatus = 0x0008;                    // read-only
constexpr uint32_t kControl = 0x0010;                   // bit 0 starts, bit 8 busy, bit 1 done
constexpr uint32_t kCauses = 0x00C0;                    // write 1 to clear
constexpr uint32_t kCounter = 0x00C8;                   // clears on read
constexpr uint32_t kTable = 0x0100;                     // four entries, a hook each
constexpr uint32_t kStart = 0x1, kDone = 0x2, kBusy = 0x100;
constexpr uint64_t kBusyNs = 5'000'000;  // 5 ms
// These are byte offsets in configuration space; the layer's CsrWindow takes dword indexes, so the
// test divides them by 4.
constexpr uint16_t kWindowAddress = 0x98, kWindowData = 0x9C;
constexpr uint32_t kWindowEnable = 0x80000000u;

// Kept per function through State<Seen>(). The table hook only appends, so tests clear the list
// before the write they want to examine.
struct Seen {
  std::vector<Access> writes;
};

void Attach(Function &f) {
  // This size also shows outside: sizing BAR 0 reads back a mask for 0x4000 bytes, and a read at
  // offset 0x4000 gives all ones.
  f.SetRegisterFileSize(0x4000);
  f.Declare({
      {.offset = kStatus, .name = "status", .reset = 0x80, .readOnly = 0xFFFFFFFFu},
      {.offset = kControl,
       .name = "control",
       .readOnly = kBusy | kDone,
       .selfClearing = kStart,
       .onWrite =
           [](Function &fn, const Access &a) {
             // Only a write with the start bit begins an operation; other writes must leave busy
             // and done alone.
             if ((a.value & kStart) == 0) return;
             // Done is dropped before busy is raised, so a poller cannot take the previous run's
             // completion for the new one. The callback sets it again when the hold ends.
             fn.ClearBits(kControl, kDone);
             fn.HoldBits(kControl, kBusy, kBusyNs, [&fn] { fn.SetBits(kControl, kDone); });
           }},
      {.offset = kCauses, .name = "causes", .reset = 0x0000000F, .writeOneToClear = 0xFFFFFFFFu},
      {.offset = kCounter, .name = "counter", .reset = 7, .readOnly = 0xFFFFFFFFu, .clearOnRead = 0xFFFFFFFFu},
      {.offset = kTable,
       .name = "table",
       .onWrite = [](Function &fn, const Access &a) { fn.State<Seen>().writes.push_back(a); },
       .count = 4,
       .stride = 8},
  });
  // A 64-bit BAR fills two slots, here configuration offsets 0x10 and 0x14, so the next free index
  // is 2.
  f.AddBar({.index = 0, .kind = sim::nic::BarKind::Memory64});
  f.AddBar({.index = 2, .kind = sim::nic::BarKind::Io});
  // The handler maps ports straight onto register offsets, unlike BAR 2 above, which works as an
  // address and data pair.
  f.AddBar({.index = 3, .kind = sim::nic::BarKind::Io, .size = 0x40, .handler = f.DirectRegisters(Path::Io)});
  f.AddBar({.kind = sim::nic::BarKind::Rom, .size = 0x10000});
  f.CsrConfigWindow(kWindowAddress, kWindowData, kWindowEnable);
}

// Constructed at namespace scope, so the family is registered before a fixture builds its board
// and looks up the ids.
sim::nic::FamilyRegistrar registrar({.name = "testbed", .ids = {{kVendor, kDevice}}, .attach = Attach});

// Turns the layer's nonzero-on-success result into a status where 0 means success.
ZYL_STATUS MemoryWrite32(ZYL_ADAPTER *a, uint32_t offset, uint32_t value) {
  return ZylWriteAdapterMemory32(a, a->RegisterBase + offset, value) ? 0 : 1;
}
// Reports success whatever was read, so a dead device shows only in the value.
ZYL_STATUS MemoryRead32(ZYL_ADAPTER *a, uint32_t offset, uint32_t *value) {
  *value = ZylReadAdapterMemory32(a, a->RegisterBase + offset);
  return 0;
}

class Testbed : public ::testing::Test {
 protected:
  // Declaration order matters: the board must exist before f_ is looked up, and f_ before base_.
  // The second adapter's ids belong to no registered family.
  adaptertest::Board board_{"nic.0 = 3:0.0 1234 5679\nnic.1 = 4:0.0 abcd 0001\n"};
  Function *f_ = sim::nic::FunctionOf(0);
  uint64_t base_ = f_ != nullptr ? f_->BarBase(0) : 0;
};

TEST_F(Testbed, TheFamilyClaimsItsIdsAndOthersStayPlain) {
  ASSERT_NE(f_, nullptr);
  EXPECT_STREQ(f_->family(), "testbed");
  ASSERT_NE(sim::nic::FunctionOf(1), nullptr);
  EXPECT_EQ(sim::nic::FunctionOf(1)->family(), nullptr);
  uint64_t plain = sim::nic::FunctionOf(1)->BarBase(0);
  PhysWrite32(plain + 0x10, 0x12345678);
  EXPECT_EQ(PhysRead32(plain + 0x10), 0x12345678u) << "a plain register reads back what was written";
}

TEST_F(Testbed, LayerWritesReachTheHookThroughMemoryAndConfigurationSpace) {
  adaptertest::TestModule module;
  module.device = kDevice;
  struct Case {
    const char *what;
    bool throughConfig;
    Path path;
  } cases[] = {{"memory BAR", false, Path::Memory}, {"configuration window", true, Path::Config}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The filler runs during ZylInitializeAdapter and picks the register path for this case. It
    // captures c by reference, which is sound because the cases array outlives the loop.
    module.filler = [&c, this](ZYL_ADAPTER *a) {
      a->RegisterBase = base_;
      a->Operations.ReadMacRegister32 = c.throughConfig ? _ZylReadMacRegisterViaConfigSpace : MemoryRead32;
      a->Operations.WriteMacRegister32 = c.throughConfig ? _ZylWriteMacRegisterViaConfigSpace : MemoryWrite32;
      // 0x98 / 4 is index 0x26 and 0x9C / 4 is 0x27.
      a->CsrWindow.AddressIndex = kWindowAddress / 4;
      a->CsrWindow.DataIndex = kWindowData / 4;
      a->CsrWindow.AccessBits = kWindowEnable;
    };
    ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
    ZYL_ADAPTER *handle = nullptr;
    ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0), 0u);
    // Cleared after initialization so that exactly one recorded write, the one below, is left to
    // check.
    f_->State<Seen>().writes.clear();
    ASSERT_EQ(ZylWriteMacRegister32(handle, kTable + 8, 0xA5A5A5A5u), 0u);
    ASSERT_EQ(f_->State<Seen>().writes.size(), 1u);
    const Access &a = f_->State<Seen>().writes[0];
    EXPECT_EQ(a.offset, kTable + 8);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.value, 0xA5A5A5A5u);
    EXPECT_EQ(a.mask, 0xFFFFFFFFu);
    EXPECT_TRUE(a.path == c.path);
    uint32_t value = 0;
    EXPECT_EQ(ZylReadMacRegister32(handle, kStatus, &value), 0u);
    EXPECT_EQ(value, 0x80u);
    // Each case opens the same location again, so the handle is given back before the next round.
    EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
  }
}

TEST_F(Testbed, DeclaredBitsBehaveAsDeclared) {
  // The causes start at 0xF, and writing 0x5 leaves 0xA. Control is written with 0x43: start
  // clears itself, done is read-only, 0x40 stays and the hook adds busy 0x100, giving 0x140.
  struct Case {
    const char *what;
    uint32_t offset, write, expect;
  } cases[] = {
      {"read-only keeps its value", kStatus, 0xFFFFFFFFu, 0x80},
      {"write-1-to-clear clears the ones written", kCauses, 0x5, 0xA},
      {"self-clearing start reads back 0 (busy and done are read-only)", kControl, kStart | kDone | 0x40,
       0x40 | kBusy},
      {"plain registers keep what was written", 0x2000, 0xDEADBEEF, 0xDEADBEEF},
  };
  for (const Case &c : cases) {
    PhysWrite32(base_ + c.offset, c.write);
    EXPECT_EQ(PhysRead32(base_ + c.offset), c.expect) << c.what;
  }
  EXPECT_EQ(PhysRead32(base_ + kCounter), 7u);
  EXPECT_EQ(PhysRead32(base_ + kCounter), 0u) << "clear on read";
}

TEST_F(Testbed, NarrowAndWideAccessesTouchOnlyTheirBytes) {
  PhysWrite32(base_ + 0x2000, 0x11223344);
  // Byte 1 is bits 8 to 15 in little-endian order, so 0x33 becomes 0xAA and its neighbours stay.
  PhysWrite8(base_ + 0x2001, 0xAA);
  EXPECT_EQ(PhysRead32(base_ + 0x2000), 0x1122AA44u);
  EXPECT_EQ(PhysRead16(base_ + 0x2002), 0x1122u);
  // A byte write of the causes register clears only in its own byte.
  PhysWrite32(base_ + kCauses, 0);  // nothing cleared
  // The set causes are bits 0 to 3, in byte 0. Ones written to byte 1 must not spill over and
  // clear them.
  PhysWrite8(base_ + kCauses + 1, 0xFF);
  EXPECT_EQ(PhysRead32(base_ + kCauses), 0xFu);
  sim::MemoryWrite(base_ + 0x2008, 8, 0x0102030405060708ull);
  EXPECT_EQ(PhysRead32(base_ + 0x2008), 0x05060708u);
  EXPECT_EQ(sim::MemoryRead(base_ + 0x2008, 8), 0x0102030405060708ull);
  f_->State<Seen>().writes.clear();
  // The low dword 2 lands in table entry 0; the high dword 1 goes to 0x104, in the gap left by the
  // stride of 8. The hook therefore runs once and sees the full width.
  sim::MemoryWrite(base_ + kTable, 8, 0x1ull << 32 | 2);
  ASSERT_EQ(f_->State<Seen>().writes.size(), 1u) << "the upper dword is an undeclared neighbour";
  EXPECT_EQ(f_->State<Seen>().writes[0].width, 8);
  f_->State<Seen>().writes.clear();
  // The access is at 0x112, but the hook gets the dword offset 0x110, with the mask marking the
  // upper two bytes as written.
  PhysWrite16(base_ + kTable + 16 + 2, 0xBEEF);
  ASSERT_EQ(f_->State<Seen>().writes.size(), 1u);
  EXPECT_EQ(f_->State<Seen>().writes[0].offset, kTable + 16);
  EXPECT_EQ(f_->State<Seen>().writes[0].width, 2);
  EXPECT_EQ(f_->State<Seen>().writes[0].mask, 0xFFFF0000u);
  EXPECT_EQ(PhysRead32(base_ + f_->RegisterFileSize()), 0xFFFFFFFFu) << "past the register file";
}

TEST_F(Testbed, IoPairReachesTheRegisters) {
  uint32_t port = (uint32_t)f_->BarBase(2);
  ASSERT_NE(port, 0u);
  // The first port latches a register offset and the port four above it carries the data, so each
  // access takes two steps in this order.
  sim::IoWrite(port, 4, kTable + 24);
  sim::IoWrite(port + 4, 4, 0x600DF00D);
  EXPECT_EQ(f_->Peek(kTable + 24), 0x600DF00Du);
  ASSERT_FALSE(f_->State<Seen>().writes.empty());
  EXPECT_TRUE(f_->State<Seen>().writes.back().path == Path::Io);
  sim::IoWrite(port, 4, kStatus);
  EXPECT_EQ(sim::IoRead(port + 4, 4), 0x80u);
  EXPECT_EQ(sim::IoRead(port, 4), kStatus) << "the address reads back";
  uint32_t direct = (uint32_t)f_->BarBase(3);
  ASSERT_NE(direct, 0u);
  EXPECT_EQ(sim::IoRead(direct + kStatus, 2), 0x80u) << "a BAR straight onto the registers";
}

TEST_F(Testbed, BusyTimeIsVirtual) {
  PhysWrite32(base_ + kControl, kStart);
  EXPECT_EQ(PhysRead32(base_ + kControl), kBusy) << "start cleared itself; busy held";
  // Stall counts microseconds: 4000 leaves 1 ms of the 5 ms hold, and the further 1000 ends it
  // exactly, swapping busy for done.
  gBS->Stall(4000);
  EXPECT_EQ(PhysRead32(base_ + kControl), kBusy);
  gBS->Stall(1000);
  EXPECT_EQ(PhysRead32(base_ + kControl), kDone);
}

TEST_F(Testbed, BarsSizeAndDecode) {
  auto config = [&](uint16_t at) { return sim::PciConfigRead(0, 3, 0, 0, at, 4); };
  EXPECT_EQ(config(0x10) & 0xF, 0x4u) << "64-bit memory";
  // The low four bits are type flags, not address, and are masked off before the upper half from
  // 0x14 is joined on.
  EXPECT_EQ(((uint64_t)config(0x10) & ~0xFull) | (uint64_t)config(0x14) << 32, base_);
  EXPECT_EQ(config(0x18), (uint32_t)f_->BarBase(2) | 1u) << "I/O";
  // Writing all ones leaves only the implemented address bits set: 0x4000 bytes give 0xFFFFC000,
  // plus type bits 0x4. The BAR no longer holds its old address afterwards, so nothing below goes
  // through base_.
  sim::PciConfigWrite(0, 3, 0, 0, 0x10, 4, 0xFFFFFFFFu);
  EXPECT_EQ(config(0x10), ~(0x4000u - 1) | 0x4u) << "sizing reads the size back";
  sim::PciConfigWrite(0, 3, 0, 0, 0x30, 4, 0xFFFFFFFFu);
  EXPECT_EQ(config(0x30), ~(0x10000u - 1) | 1u) << "ROM size, and the enable bit is writable";
  EXPECT_EQ(PhysRead32(f_->RomBase()), 0xFFFFFFFFu);
}

TEST_F(Testbed, ConfigurationSpaceKeepsWhatSoftwareCannotChange) {
  // Expectations that call PciConfigRead are evaluated while the table is built, before the loop
  // writes anything. They therefore hold the initial contents, with the writable control bits of
  // the upper half ORed in.
  struct Case {
    const char *what;
    uint16_t offset;
    uint32_t write, expect;
  } cases[] = {
      {"ids are fixed", 0x00, 0xFFFFFFFFu, 0x56791234u},
      {"command takes its bits, status keeps the capability list", 0x04, 0x0000FFFFu, 0x00100557u},
      {"the capability chain is fixed", 0x40, 0x0000FFFFu, sim::PciConfigRead(0, 3, 0, 0, 0x40, 4)},
      {"MSI: only enable and granted vectors", 0x50, 0xFFFFFFFFu, (sim::PciConfigRead(0, 3, 0, 0, 0x50, 4)) | 0x00710000u},
      {"MSI-X: only enable and function mask", 0xA0, 0xFFFFFFFFu, (sim::PciConfigRead(0, 3, 0, 0, 0xA0, 4)) | 0xC0000000u},
      {"device status events clear when written as 1", 0x68, 0x00080000u, 0x00000000u},
      {"a family's configuration register keeps what was written", kWindowAddress, 0x12345678u, 0x12345678u},
  };
  for (const Case &c : cases) {
    sim::PciConfigWrite(0, 3, 0, 0, c.offset, 4, c.write);
    EXPECT_EQ(sim::PciConfigRead(0, 3, 0, 0, c.offset, 4), c.expect) << c.what;
  }
}

TEST_F(Testbed, SlotPowerCutsTheRegistersAndResetsThem) {
  // The port's PCI Express capability starts at 0x40 and Slot Control is 0x18 into it; bit 10 set
  // turns slot power off.
  constexpr uint16_t kSlotControl = 0x40 + 0x18;  // the root port above bus 3, at 0:16.0
  constexpr uint32_t kPowerOff = 1u << 10;
  PhysWrite32(base_ + 0x2000, 0x1234);
  // Clears one cause, leaving 0xE, so that reading 0xF after power returns proves a reset and not
  // merely retained state.
  PhysWrite32(base_ + kCauses, 0x1);
  // The old value is kept so that only the power bit changes, and writing it back restores power.
  uint32_t control = sim::PciConfigRead(0, 0, 16, 0, kSlotControl, 2);
  sim::PciConfigWrite(0, 0, 16, 0, kSlotControl, 2, control | kPowerOff);
  EXPECT_EQ(PhysRead32(base_ + kStatus), 0xFFFFFFFFu) << "no power, no answer";
  // Written without power, this must be lost; the zero read at the end rules out both this value
  // and the earlier 0x1234.
  PhysWrite32(base_ + 0x2000, 0x5678);
  sim::PciConfigWrite(0, 0, 16, 0, kSlotControl, 2, control);
  EXPECT_EQ(PhysRead32(base_ + kStatus), 0x80u);
  EXPECT_EQ(PhysRead32(base_ + kCauses), 0xFu) << "reset value again";
  EXPECT_EQ(PhysRead32(base_ + 0x2000), 0u) << "plain registers start at zero";
}

TEST_F(Testbed, RecorderGivesGoldenTraces) {
  f_->StartRecording();
  PhysWrite32(base_ + kControl, 0x40);
  PhysRead32(base_ + kStatus);
  PhysWrite16(base_ + 0x2002, 0x1234);
  std::vector<sim::nic::Traced> trace = f_->StopRecording();
  // A trace entry keeps the access's own offset and width, so the 16-bit write appears at 0x2002
  // with width 2. A read is recorded with the value it returned.
  EXPECT_TRUE(SameTrace({W(kControl, 0x40), R(kStatus, 0x80), W(0x2002, 0x1234, 2)}, trace));
  EXPECT_TRUE(testbed::Writes(trace) == std::vector<sim::nic::Traced>({W(kControl, 0x40), W(0x2002, 0x1234, 2)}));
  PhysWrite32(base_ + kControl, 0);
  EXPECT_TRUE(f_->StopRecording().empty()) << "nothing recorded once stopped";

  // The traces agree in entry 0 and part at entry 1, which is the index the report must give.
  // Passing f_ lets it add declared names, as for 0x10.
  std::string diff = sim::nic::TraceDiff({W(0x10, 1), W(0x14, 2)}, {W(0x10, 1), W(0x14, 3)}, f_);
  EXPECT_NE(diff.find("from entry 1"), std::string::npos) << diff;
  EXPECT_NE(diff.find("W 0x00014 = 0x00000003 (4)\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("W 0x00010 = 0x00000001 (4) control\n"), std::string::npos) << "declared registers are named";
}

TEST_F(Testbed, DmaReachesHostBuffersAndRingsWalk) {
  adaptertest::TestModule module;
  module.device = kDevice;
  ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0), 0u);
  uint64_t ring = 0;
  ASSERT_NE(_ZylAllocateDmaMemoryOs(handle, 8 * 16, 128, &ring), 0u);
  EXPECT_LT(ring + 8 * 16, 1ull << 32) << "below 4 GiB";
  for (uint32_t i = 0; i < 8; ++i) PhysWrite32(ring + 16 * i, 0);
  uint8_t *host = (uint8_t *)(uintptr_t)ring;
  // Tags each descriptor's first byte with 0x10 plus its index, so the order of the walk can be
  // read from the bytes seen.
  for (uint32_t i = 0; i < 8; ++i) host[16 * i] = (uint8_t)(0x10 + i);

  sim::nic::Ring r{f_, ring, 8, 16};
  std::vector<uint8_t> seen;
  // Head 6, tail 2: wraps past the end; each descriptor gets a done flag.
  uint32_t head = r.Walk(6, 2, [&](uint32_t, uint8_t *d) {
    seen.push_back(d[0]);
    d[12] = 1;
    return true;
  });
  EXPECT_EQ(head, 2u);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x16, 0x17, 0x10, 0x11}));
  EXPECT_EQ(host[16 * 7 + 12], 1);
  EXPECT_EQ(host[16 * 2 + 12], 0) << "the tail is not the device's";
  // Valid indexes are 0 to 7; head 9 comes back unchanged instead of being wrapped.
  EXPECT_EQ(r.Walk(9, 2, [](uint32_t, uint8_t *) { return true; }), 9u) << "a head outside the ring does nothing";

  uint64_t wide = 0;
  EXPECT_TRUE(f_->DmaPut<uint64_t>(ring + 8, 0x1122334455667788ull));
  EXPECT_EQ(PhysRead32(ring + 8), 0x55667788u) << "little-endian, as the device writes it";
  EXPECT_TRUE(f_->DmaGet(ring + 8, &wide));
  EXPECT_EQ(wide, 0x1122334455667788ull);

  uint32_t word = 0;
  EXPECT_FALSE(f_->DmaRead(0x1000, &word, 4)) << "memory nobody handed out is not reachable";
  // The start address is valid but 1 MiB runs far beyond the 128 bytes allocated, so the whole
  // range has to be checked, not just its first byte.
  EXPECT_FALSE(f_->DmaRead(ring, &word, 1u << 20)) << "nor past the end of a buffer";
  // The buffer is freed while the handle is still open, since freeing needs the adapter; only then
  // is the adapter released.
  _ZylFreeDmaMemoryOs(handle, ring);
  EXPECT_FALSE(f_->DmaRead(ring, &word, 4)) << "nor once freed";
  EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
}

}  // namespace
