// Where the later generations' flash sits, the generation without a flash,
// the erase opcodes the controller is given, and the oldest serial
// generation's pin routing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"

namespace {

constexpr uint32_t kFlashLevel = 0x60000000;
constexpr uint32_t kFlop = 0x103C;

// The flash lies in the register BAR when the controller says so: bits
// 10:8 or bit 13 of one register (0x5BBC on the first of these
// generations, 0x5BFC on the later ones).
TEST(GigFlashMap, FlashInsideTheRegisterBar) {
  struct Case {
    uint16_t device;
    uint32_t reg, value;
    bool found;
  } cases[] = {
      {0x150E, 0x5BBC, 1u << 13, true}, {0x150E, 0x5BBC, 2u << 8, true}, {0x150E, 0x5BFC, 1u << 13, false},
      {0x1521, 0x5BFC, 4u << 8, true},  {0x1521, 0x5BFC, 0x4000, false}, {0x1521, 0x5BBC, 1u << 13, false},
  };
  for (const Case &c : cases) {
    giglink::Open o(c.device, 0);
    ASSERT_EQ(o.status, 0u);
    o.f().Poke(0x5BBC, 0);
    o.f().Poke(0x5BFC, 0);
    o.f().Poke(c.reg, c.value);
    ZYL_STATUS status = _ZylCorlaGetFlashBar(o.handle, nullptr);
    uint64_t expected = c.found ? o.handle->RegisterPhysical + 0x20000 : 0;
    EXPECT_EQ(o.handle->FlashInfo.Physical, expected) << std::hex << c.device << " " << c.reg << " " << c.value;
    EXPECT_EQ(status, c.found ? 0u : 0xC86A200Du);
  }
}

// Some generations' second memory BAR is the flash only when a third
// memory BAR follows it; the others take it as it is.
TEST(GigFlashMap, FlashBarNeedsAThirdMemoryBarOnSomeGenerations) {
  struct Case {
    uint16_t device;
    bool flashBar;
  } cases[] = {{0x10D3, true}, {0x10A7, false}, {0x10C9, false}, {0x105E, true}};
  for (const Case &c : cases) {
    giglink::Open o(c.device, 0, "gigabit.nvm_flash = 0xC22415\n");
    ASSERT_EQ(o.status, 0u);
    ASSERT_NE(o.f().BarBase(1), 0u);
    EXPECT_EQ(o.handle->FlashInfo.Physical, c.flashBar ? o.f().BarBase(1) : 0u) << std::hex << c.device;
  }
}

// One generation has no flash the module may use, whatever the flags say.
TEST(GigFlashMap, GenerationWithoutAFlash) {
  giglink::Open o(0x1F40, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0xC86A200Du);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xFFFF);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0u);
  EXPECT_EQ(o.handle->FlashInfo.Part.Id, 0xFFFF);
}

// Tevin's flash is not identified by the module: its pins are left alone
// and no size is found.
TEST(GigFlashMap, TevinFlashIsNotIdentified) {
  giglink::Open o(0x1539, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(o.handle->MacType, 69u);
  o.handle->FlashInfo.Physical = o.handle->RegisterPhysical + 0x20000;
  o.f().StartRecording();
  (void)ZylCorlaMapAndIdFlash(o.handle);
  auto trace = o.f().StopRecording();
  for (const auto &t : trace) EXPECT_FALSE(t.write && t.offset == 0x1C) << "pins driven";
  EXPECT_EQ(o.handle->FlashInfo.PartSize, 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0u);
}

// The erase opcodes go to FLOP: with the shared-flash generations' part
// flag and 4 KB bit, plain on the later ones, not at all on the others.
TEST(GigFlashMap, EraseOpcodesForTheController) {
  struct Case {
    uint16_t device;
    uint16_t part;
    uint32_t smallSector;
    uint32_t flop;  // 0xDEAD: left as it was
  } cases[] = {
      {0x108C, 0xBF41, 4096, 1u << 16 | 0x20u << 8 | 0x60},
      {0x10D3, 0x9D41, 256, 1u << 18 | 0x20u << 8 | 0x60},
      {0x10A7, 0xBF41, 4096, 0x20u << 8 | 0x60},
      {0x105E, 0xBF41, 4096, 0xDEAD},
  };
  for (const Case &c : cases) {
    giglink::Open o(c.device, 0);
    ASSERT_EQ(o.status, 0u);
    ZylFlashPart &part = o.handle->FlashInfo.Part;
    part.Id = c.part;
    part.SmallSector = c.smallSector;
    part.SmallErase = 0x20;
    part.ChipErase = 0x60;
    o.f().Poke(kFlop, 0xDEAD);
    EXPECT_EQ(_ZylCorlaSetFlashOpcodesInRegisterSet(o.handle), 0u);
    EXPECT_EQ(o.f().Peek(kFlop), c.flop) << std::hex << c.device;
  }
}

// The oldest serial generation reaches its pins through the extended
// control register, which the control register must route to them first;
// releasing gives the routing back in the opposite order.
TEST(GigFlashMap, OldestSerialGenerationRoutesItsPins) {
  giglink::Open o(0x100E, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(o.handle, &lines);
  EXPECT_EQ(lines.ControlRegister, 0x18u);
  o.f().Poke(0x0, 0x400000);
  o.f().Poke(0x18, 0);
  o.f().StartRecording();
  _ZylCorlaAcquireFlashBitBang(o.handle);
  _ZylCorlaReleaseFlashBitBang(o.handle);
  // The routing bits as they change, register by register.
  std::vector<std::pair<uint32_t, uint32_t>> routing;
  uint32_t last[2] = {0x400000, 0};
  for (const auto &t : o.f().StopRecording()) {
    if (!t.write || (t.offset != 0x0 && t.offset != 0x18)) continue;
    uint32_t &was = last[t.offset == 0x18];
    uint32_t bits = (uint32_t)t.value & (t.offset == 0 ? 0xC00000u : 0xC10u);
    if (bits != was) routing.push_back({(uint32_t)t.offset, bits});
    was = bits;
  }
  EXPECT_EQ(routing, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {0x0, 0x800000}, {0x18, 0xC00}, {0x18, 0xC10},  // acquire
                         {0x18, 0xC00}, {0x0, 0}, {0x18, 0},             // release
                     }));
}

// A discrete flash is verified from its first byte: the module moves the
// generic comparison's start nowhere.
TEST(GigFlashMap, VerifyComparesFromTheFirstByte) {
  giglink::Open o(0x105E, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> image(64, 0xFF);
  uint32_t failedAt = 1234;
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 0u);
  image[0] = 0x00;
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 0xC86A2010u);
  EXPECT_EQ(failedAt, 0u);
}

// The protected view's part, found through the software interface, gets
// its erase opcodes in FLOP like any later generation's.
TEST(GigFlashMap, ProtectedViewPartGetsItsEraseOpcodes) {
  giglink::Open o(0x1533, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  o.f().SetBits(0x1C, 1u << 6 | 3u << 17);
  o.f().Poke(kFlop, 0xDEAD);
  ASSERT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);
  const ZylFlashPart &part = o.handle->FlashInfo.Part;
  ASSERT_EQ(part.Id, 0xFAFA);
  EXPECT_EQ(o.f().Peek(kFlop), (uint32_t)part.SmallErase << 8 | part.ChipErase);
}

}  // namespace

namespace {

// The parallel-flash generations identify their part through the window's
// unlock cycles.
TEST(GigFlashMap, ParallelPartsAreIdentifiedThroughTheWindow) {
  for (uint16_t device : {0x1004, 0x1010}) {
    giglink::Open o(device, kFlashLevel, "gigabit.parallel_flash = 0xBFD5\n");
    ASSERT_EQ(o.status, 0u);
    uint16_t id = 0;
    EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0u) << std::hex << device;
    EXPECT_EQ(id, 0xBFD5) << std::hex << device;
    EXPECT_EQ(o.handle->FlashInfo.PartSize, 0x20000u) << std::hex << device;
    uint8_t byte = 0;
    EXPECT_EQ(ZylReadFlash8(o.handle, 0x10, &byte), 0u);
    EXPECT_EQ(byte, 0xFF);  // out of the identification mode again
  }
}

}  // namespace
