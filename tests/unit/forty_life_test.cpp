// The 40-gigabit life cycle around the firmware: start puts the adapter's
// own and the broadcast address on the main VSI and stop takes them off;
// reset stops, resets the controller, brings the admin queue back and
// starts again; the small slot operations answer through the layer.
#include <vector>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_queue.h"
#include "forty_fixture.h"
#include "src/device_i.h"

namespace {

using fortytest::Forty;
using fortytest::Status;
namespace fg = sim::nic::fortygig;

// Admin queue opcodes for adding and removing address filters. The fault key in the
// refused-removal test spells 0x0251 out as text, so the two have to agree.
constexpr uint16_t kAddMacVlan = 0x0250, kRemoveMacVlan = 0x0251;

// Returns the first match as a pointer into the caller's vector, or null. The vector must
// therefore be a named variable that outlives the pointer; passing Taken() directly would leave it
// dangling.
const fg::Command *Find(const std::vector<fg::Command> &taken, uint16_t opcode) {
  for (const fg::Command &c : taken)
    if (c.opcode == opcode) return &c;
  return nullptr;
}

TEST_F(Forty, StartAddsAndStopRemovesTheStationFilters) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Taken();
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  std::vector<fg::Command> taken = Taken();
  const fg::Command *add = Find(taken, kAddMacVlan);
  ASSERT_NE(add, nullptr);
  // The 16-bit parameters in the raw command are stored low byte first, so bytes 16 and 17 form
  // the element count and bytes 18 and 19 the VSI word, 0x8000 | 512 = 0x8200.
  EXPECT_EQ(add->raw[16] | add->raw[17] << 8, 2) << "two elements";
  EXPECT_EQ(add->raw[18] | add->raw[19] << 8, 0x8000 | 512) << "on the main VSI";
  // Two elements of 16 bytes each. Each begins with the six address bytes and has its flags at
  // offset 8, hence the checks at 0 and 16 for the addresses and at 8 and 24 for the flags.
  ASSERT_EQ(add->buffer.size(), 32u);
  std::vector<uint8_t> own(add->buffer.begin(), add->buffer.begin() + 6);
  EXPECT_EQ(own, std::vector<uint8_t>(Model().mac, Model().mac + 6));
  EXPECT_EQ(std::vector<uint8_t>(add->buffer.begin() + 16, add->buffer.begin() + 22), std::vector<uint8_t>(6, 0xFF));
  EXPECT_EQ(add->buffer[8], 5);
  EXPECT_EQ(add->buffer[24], 5);

  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  // Reassigning the vector leaves the add pointer invalid. The station address was copied into own
  // earlier and can still be compared.
  taken = Taken();
  const fg::Command *remove = Find(taken, kRemoveMacVlan);
  ASSERT_NE(remove, nullptr);
  ASSERT_EQ(remove->buffer.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(remove->buffer.begin(), remove->buffer.begin() + 6), own);
  EXPECT_EQ(remove->buffer[8], 0x19);
  EXPECT_EQ(remove->buffer[24], 0x19);
}

TEST_F(Forty, StationFiltersWithoutTheEepromLevel) {
  // This is kAllFlags without the kToolsFlags bits: 0xE0000000 less 0x60000000 leaves the hardware
  // level alone.
  ASSERT_EQ(Open(0x80000000u), 0u);
  Taken();
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  std::vector<fg::Command> taken = Taken();
  const fg::Command *add = Find(taken, kAddMacVlan);
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(add->buffer.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(add->buffer.begin(), add->buffer.begin() + 6),
            std::vector<uint8_t>(Model().mac, Model().mac + 6))
      << "the address comes from the firmware, not from a slot";
}

TEST_F(Forty, StopGoesOnWhenTheFirmwareRefusesTheRemoval) {
  // The fault hits only the removal opcode, so the open and the start go through and the first
  // command to fail is the one sent by stop.
  ASSERT_EQ(Open(fortytest::kAllFlags, "fault.fortygig.error_opcode = 0x0251\nfault.fortygig.error_code = 5\n"), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(ZylStopAdapter(adapter), 0u);
  EXPECT_EQ(Hw()->stopped, 1);
  EXPECT_EQ(Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u) << "the queues still went down";
}

// At the hardware level stop always takes the host memory cache down: with
// none built (never started, or stopped already) that is the failure.
TEST(FortyStop, WithoutAHostMemoryCacheIsAHardwareFailure) {
  {
    // The inner block ends this rig before the second one powers its board on. Both reach the
    // model through the same index 0, so they must not be up together.
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags), 0u);
    EXPECT_EQ(ZylStopAdapter(rig.adapter), Status(0x2019));
    // The failing stop still marks the hardware stopped, and the start that follows works as
    // usual.
    EXPECT_EQ(rig.Hw()->stopped, 1);
    ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
    EXPECT_EQ(ZylStopAdapter(rig.adapter), 0u);
    EXPECT_EQ(ZylStopAdapter(rig.adapter), Status(0x2019));
  }
  fortytest::Rig tools;
  ASSERT_EQ(tools.Open(fortytest::kToolsFlags), 0u);
  EXPECT_EQ(ZylStopAdapter(tools.adapter), 0u) << "below the hardware level there is no cache to take down";
}

TEST_F(Forty, ResetRunsAPfResetAndStartsAgain) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylResetAdapter(adapter), 0u);
  // The list must match exactly: one reset, of the PF kind, and no wider one that would also hit
  // other functions.
  EXPECT_EQ(Model().resets, std::vector<uint32_t>{fg::kPfReset});
  EXPECT_EQ(Ai().aq_ready, 1) << "the admin queue came back";
  EXPECT_EQ(Hw()->stopped, 0);
  EXPECT_NE(Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u);
  std::vector<uint16_t> opcodes = Opcodes();
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), kAddMacVlan), opcodes.end()) << "start ran again";
}

TEST_F(Forty, ResetKinds) {
  // The resets column is what the model saw, not what succeeded. A stuck reset is still recorded
  // and then reported as 0x2005, while the VF kind and the unknown kind 7 are turned down without
  // any reset being recorded.
  struct Case {
    uint32_t kind;
    const char *keys;
    uint32_t status;
    std::vector<uint32_t> resets;
  } cases[] = {
      {kZylYolvResetGlobal, "", 0, {2}},
      {kZylYolvResetCore, "", 0, {1}},
      {kZylYolvResetPf, "", 0, {fg::kPfReset}},
      {kZylYolvResetGlobal, "fault.fortygig.reset_stuck = 1\n", Status(0x2005), {2}},
      {kZylYolvResetPf, "fault.fortygig.reset_stuck = 1\n", Status(0x2005), {fg::kPfReset}},
      {kZylYolvResetVf, "", Status(3), {}},
      {7, "", 1, {}},
  };
  for (const Case &c : cases) {
    // The fixture's own rig stays unopened in this test, and its destructor skips the release
    // because the adapter is null. Each case powers its own board since the fault keys differ.
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags, c.keys), 0u);
    EXPECT_EQ(_ZylYolvResetAdapterByType(rig.adapter, c.kind), c.status) << c.kind << " " << c.keys;
    EXPECT_EQ(rig.Model().resets, c.resets) << c.kind;
    // Every kind stops first and takes the admin queue down; only a reset
    // that completed brings it back.
    EXPECT_EQ(rig.Ai().aq_ready, c.status == 0 ? 1 : 0) << c.kind;
  }
}

TEST_F(Forty, LaterSlotsAreFilledAtEveryInitLevel) {
  ASSERT_EQ(Open(0), 0u);
  const ZylAdapterFunctionTable &ops = adapter->Operations;
  // The slots have different signatures, so they are cast to void pointers to fit one array. A
  // failure prints the index, which counts along this list from 0.
  const void *filled[] = {
      (void *)ops.ResetAdapter,         (void *)ops.ResetLink,           (void *)ops.GetLinkCapabilities,
      (void *)ops.GetPhyCapabilityFlags, (void *)ops.ReadPhyRegister16Ex, (void *)ops.WritePhyRegister16,
      (void *)ops.SetChecksumOffload,   (void *)ops.GetSystemTime,       (void *)ops.AdjustSystemTime,
      (void *)ops.TransmitDataAndWait,  (void *)ops.TransmitDescriptor,  (void *)ops.LoadPackets,
      (void *)ops.LoadAndTransmitPackets, (void *)ops.GetPacketBufferSizes, (void *)ops.GetInterruptMask,
      (void *)ops.ModuleQuery,          (void *)ops.SetWakeUpFilters,    (void *)ops.EnableRxFcoeFiltering,
      (void *)ops.SetPromiscuousMode,
  };
  for (size_t i = 0; i < sizeof filled / sizeof filled[0]; ++i) EXPECT_NE(filled[i], nullptr) << i;
  EXPECT_EQ(ops.SendAdminQueueCommand, nullptr) << "flags 0 fill no admin-queue slot";
  EXPECT_EQ(ops.ModuleQuery(adapter), 0u);
}

TEST_F(Forty, SmallSlotOperations) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  EXPECT_EQ(ZylGetFilterCount(adapter, 0), 0u);
  EXPECT_EQ(ZylGetInterruptMask(adapter), 0xFFFFFFFFu);
  EXPECT_EQ(ZylConfigureBcnQueueFilter(adapter, 0, 0, 0, 0), Status(3));
  uint8_t sizes[8] = {};
  EXPECT_EQ(ZylSetFifoSize(adapter, 0, sizes), Status(3));
  uint32_t size = 0;
  EXPECT_EQ(ZylGetPacketBufferSizes(adapter, &size), 0u);
  EXPECT_EQ(size, 12144u);

  // Both low bits are set first, so that the result 0x2 shows bit 0 cleared and bit 1 kept.
  Fn().Poke(0xB8080, 0x3);
  EXPECT_EQ(ZylSetWakeUpFilters(adapter, 0x1234), 0u);
  EXPECT_EQ(Fn().Peek(0xB8080), 0x2u);
  EXPECT_EQ(Fn().Peek(0x6B400), 0x1234u);
  Fn().Poke(0x6B600, 0x81);
  uint32_t wake = 0;
  EXPECT_EQ(ZylGetWakeUpStatus(adapter, &wake), 0u);
  EXPECT_EQ(wake, 0x81u);
  EXPECT_EQ(ZylClearWakeUpStatus(adapter), 0u);
  // The clear writes all ones to the status register. The model stores them as they come, so the
  // register reads back as 0xFFFFFFFF here instead of zero.
  EXPECT_EQ(Fn().Peek(0x6B600), 0xFFFFFFFFu) << "plain register: the write lands";

  uint32_t count = 0;
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(ZylGetTransmitQueueState(adapter, &count), 0u);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(ZylGetReceiveQueueState(adapter, &count), 0u);
  EXPECT_EQ(count, 64u);
}

TEST_F(Forty, FcoeFilteringSwitchesItsRegisters) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // The registers are filled with ones first so that cleared bits show: 0xF becomes 0xB with bit 2
  // gone, and 0xFF becomes 0x11 with only bits 0 and 4 left.
  Fn().Poke(0x269BA4, 0xF);
  Fn().Poke(0x245700, 0xFF);
  EXPECT_EQ(ZylEnableRxFcoeFiltering(adapter, 1), 0u);
  EXPECT_NE(Fn().Peek(0x1C0AC0) & 0x40000, 0u);
  EXPECT_EQ(Fn().Peek(0x245980) & 0x30, 0x30u);
  EXPECT_EQ(Fn().Peek(0x269BA4), 0xBu);
  EXPECT_EQ(Fn().Peek(0x245700), 0x11u);
  // The VSI's register sits at 0x206000 + 4 * (seid - 512), so seid 512 uses the first one.
  EXPECT_EQ(Fn().Peek(0x206000) & 0x800, 0x800u) << "VSI 512 is the function's first";
  EXPECT_EQ(ZylEnableRxFcoeFiltering(adapter, 0), 0u);
  EXPECT_EQ(Fn().Peek(0x245980) & 0x30, 0u);
}

// The VSI's FCoE register is one of 384, from VSI seid 512 on: without a
// VSI (no admin queue at open) or past the table the switch is refused and
// no register changes.
TEST(FortyFcoe, FilteringWithoutAVsiInTheTableChangesNothing) {
  struct Case {
    uint32_t flags;
    // Signed and wider than the seid itself, so that -1 can stand for leaving it alone while
    // 0xFFFFFFFF remains a value to test. The other cases sit on the edges: 511 is just below the
    // table and 512 + 384 = 896 just past it.
    int64_t seid;  // -1: as the open found it
  } cases[] = {{0, -1}, {fortytest::kAllFlags, 0}, {fortytest::kAllFlags, 511}, {fortytest::kAllFlags, 512 + 384},
               {fortytest::kAllFlags, 0xFFFFFFFF}};
  for (const Case &c : cases) {
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(c.flags), 0u);
    if (c.seid >= 0) rig.Ai().main_vsi_seid = (uint32_t)c.seid;
    rig.Fn().StartRecording();
    EXPECT_EQ(ZylEnableRxFcoeFiltering(rig.adapter, 1), 1u) << c.seid;
    for (const auto &t : rig.Fn().StopRecording()) EXPECT_FALSE(t.write) << std::hex << t.offset;
  }
  fortytest::Rig last;
  ASSERT_EQ(last.Open(fortytest::kAllFlags), 0u);
  last.Ai().main_vsi_seid = 512 + 383;
  EXPECT_EQ(ZylEnableRxFcoeFiltering(last.adapter, 1), 0u);
  // Seid 895 has index 383, which gives 0x206000 + 0x5FC = 0x2065FC.
  EXPECT_EQ(last.Fn().Peek(0x206000 + 4 * 383) & 0x800, 0x800u) << "the table's last VSI";
}

TEST_F(Forty, ReceiveResourcesMoveToAnotherQueue) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  // A copy, not a reference: the move empties the source entry, and the old ring pointer is needed
  // afterwards for the comparison.
  ZylYolvQueue before = Ai().rx_queues[0];
  // The target queue comes first and the source second, so this moves queue 0 to queue 3.
  ASSERT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 0), 0u);
  EXPECT_EQ(Ai().rx_queues[3].ring, before.ring);
  EXPECT_EQ(Ai().rx_queues[0].ring, nullptr);
  EXPECT_EQ(Ai().current_rx_queue, 3u);
  EXPECT_EQ(Fn().Peek(kYolvRxEnable) & kYolvQueueStatus, 0u) << "the source let go";
  // The enable registers are 4 bytes apart, which puts queue 3 at offset 12.
  EXPECT_NE(Fn().Peek(kYolvRxEnable + 12) & kYolvQueueStatus, 0u);
  // Nothing left to move, and a target with its own ring keeps it.
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 4, 0), Status(0x2013));
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 200, 3), 0u) << "a target beyond the queues";
}

// A move that fails on the way frees what the target took over; the source
// is left holding none of it, so nothing is freed twice on release.
TEST_F(Forty, AFailedMoveFreesTheTarget) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  void **buffers = (void **)Ai().rx_queues[0].buffers;
  void *lost = buffers[5];
  // A hole in the buffer array makes the move fail partway. The queue no longer knows the removed
  // buffer, so the test keeps its address and frees it at the end.
  buffers[5] = nullptr;
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 0), Status(0x2013));
  // Both queues must come out empty, the target because it was freed and the source because it had
  // already handed its memory over. The local buffers pointer is stale from here on.
  for (uint32_t q : {0u, 3u}) {
    EXPECT_EQ(Ai().rx_queues[q].ring, nullptr) << q;
    EXPECT_EQ(Ai().rx_queues[q].buffers, nullptr) << q;
    EXPECT_EQ(Ai().rx_queues[q].buffer_count, 0u) << q;
  }
  ZylFreeDeviceDmaMemory(adapter, lost, __FILE__, __LINE__);
}

}  // namespace

namespace {

TEST_F(Forty, HmcPageDump) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // Two megabytes, far more than the capacity first announced, so that the capacity can later be
  // raised to the full page size.
  std::vector<uint8_t> buffer(0x200000, 0xEE);
  ZylYolvHmcPageRequest r = {};
  r.buffer = buffer.data();
  r.capacity = 4096;
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), Status(0x2032)) << "no host memory cache yet";
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, nullptr), 1u);

  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  const yolv_hmc_backing_page &bp = Hw()->hmc.sd_table.sd_entry[0].u.bp;
  ASSERT_GT(bp.page.size, 4096u) << "the direct segment backs the whole space";
  // The refusal still fills in the kind, the size and the valid flag, so a caller can read
  // page_size, provide a larger buffer and call again.
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), Status(2));
  EXPECT_EQ(r.page_kind, (uint32_t)kZylYolvHmcPageDirect);
  EXPECT_EQ(r.page_size, bp.page.size);
  EXPECT_EQ(r.valid, 1);
  r.capacity = (uint32_t)bp.page.size;
  ASSERT_EQ(_ZylYolvDumpHmcPage(adapter, &r), 0u) << "a buffer of the page's size holds it";
  EXPECT_EQ(memcmp(buffer.data(), bp.page.va, bp.page.size), 0);

  // The earlier calls filled in sd_count. Indexes run from 0 to sd_count - 1, so the count itself
  // is the first one out of range.
  r.sd_index = r.sd_count;
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), Status(0x2034));
  r.sd_index = 0;
  // A segment has page indexes 0 to 511, so 512 is the first one refused.
  r.pd_index = 512;
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), Status(0x2034));
}

TEST_F(Forty, HmcPageDumpOfAPagedSegment) {
  ASSERT_EQ(Open(fortytest::kToolsFlags), 0u);
  // The adapter is never started here. The cache is built by hand through the shared functions,
  // because the test needs the paged-only layout, where 4096 bytes of capacity hold a whole page.
  ASSERT_EQ(yolv_init_lan_hmc(Hw(), 1, 1, 0, 0), 0);
  ASSERT_EQ(yolv_configure_lan_hmc(Hw(), kYolvHmcModelPagedOnly), 0);
  std::vector<uint8_t> buffer(4096);
  ZylYolvHmcPageRequest r = {};
  r.buffer = buffer.data();
  r.capacity = 4096;
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), 0u);
  EXPECT_EQ(r.page_kind, (uint32_t)kZylYolvHmcPagePaged);
  EXPECT_EQ(r.page_size, 4096u);
  // The last index in range, but with no page behind it. Unlike 512 this is not an error: the call
  // succeeds and reports valid 0 and kind None, so a caller has to look at valid before using the
  // buffer.
  r.pd_index = 511;
  EXPECT_EQ(_ZylYolvDumpHmcPage(adapter, &r), 0u);
  EXPECT_EQ(r.valid, 0) << "a page the space does not reach";
  EXPECT_EQ(r.page_kind, (uint32_t)kZylYolvHmcPageNone);
  // The test built this cache itself, and a stop below the hardware level takes none down, so it
  // is released here, before the fixture releases the adapter.
  EXPECT_EQ(yolv_release_lan_hmc(Hw()), 0);
}

}  // namespace
