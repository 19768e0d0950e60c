// NVM flash modules against the model: chunked reads, erases by area,
// writes waiting for their completions, updates, and combined images.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;
using sim::nic::fortygig::Command;

class FortyModules : public Forty {
 protected:
  void SetUp() override { ASSERT_EQ(Open(), 0u); }
  // The NVM commands taken since the last call: opcode, offset, length, last flag.
  struct Nvm {
    uint16_t opcode;
    uint32_t offset;
    uint16_t length;
    bool last;
    bool operator==(const Nvm &o) const {
      return opcode == o.opcode && offset == o.offset && length == o.length && last == o.last;
    }
  };
  std::vector<Nvm> NvmCommands() {
    std::vector<Nvm> out;
    for (const Command &c : Taken())
      if (c.opcode >= 0x0701 && c.opcode <= 0x0703)
        out.push_back({c.opcode, (uint32_t)(c.raw[20] | c.raw[21] << 8 | c.raw[22] << 16 | c.raw[23] << 24),
                       (uint16_t)(c.raw[18] | c.raw[19] << 8), (c.raw[16] & 1) != 0});
    return out;
  }
  const uint8_t *ModuleBytes(uint32_t type) {
    static const uint8_t pointer[] = {0, 3, 4, 9, 7, 14, 15, 5, 12, 11, 0, 61};
    return Model().flash.data() + Model().ModuleBase(pointer[type]);
  }
};

TEST_F(FortyModules, ReadsGoInFourKilobyteChunks) {
  std::vector<uint8_t> buffer(4097, 0);
  Taken();
  ASSERT_EQ(ZylReadFlashModule(adapter, 7, 0, buffer.data(), 4097), 0u);
  EXPECT_EQ(NvmCommands(), (std::vector<Nvm>{{0x0701, 0, 4096, false}, {0x0701, 4096, 1, true}}));
  EXPECT_EQ(memcmp(buffer.data(), ModuleBytes(7), 4097), 0);

}

// A read that runs past the module's end is cut at the end; the rest of
// the buffer is left 0xFF.
TEST_F(FortyModules, ReadsPastTheEndAreReduced) {
  struct Case {
    uint32_t type, offset, length, read;
  } cases[] = {
      {7, 0x80000 - 4096, 8192, 4096},
      {0, 0, 4097, 4096},
      {1, 4000, 200, 96},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<uint8_t> buffer(c.length, 0x5A);
    Taken();
    ASSERT_EQ(ZylReadFlashModule(adapter, c.type, c.offset, buffer.data(), c.length), 0u);
    EXPECT_EQ(NvmCommands(), (std::vector<Nvm>{{0x0701, c.offset, (uint16_t)c.read, true}}));
    EXPECT_EQ(memcmp(buffer.data(), ModuleBytes(c.type) + c.offset, c.read), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + c.read, buffer.end()),
              std::vector<uint8_t>(c.length - c.read, 0xFF));
  }
}

TEST_F(FortyModules, RefusedReads) {
  uint8_t buffer[16];
  // A read from the module's end on reads nothing: refused, the buffer left
  // as it was.
  memset(buffer, 0x5A, sizeof buffer);
  Taken();
  EXPECT_EQ(ZylReadFlashModule(adapter, 1, 4096, buffer, 16), 1u);
  EXPECT_TRUE(NvmCommands().empty());
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(ZylReadFlashModule(adapter, 10, 0, buffer, 16), 1u);
  // Types 15 and 16 have a size but no usable pointer.
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashModuleSize(adapter, 15, &size), 0u);
  EXPECT_EQ(size, 4096u);
  EXPECT_FALSE(ZylIsFlashModuleSupported(adapter, 15));
  EXPECT_EQ(ZylReadFlashModule(adapter, 16, 0, buffer, 16), 1u);
  EXPECT_EQ(_ZylYolvEraseFlashModule(adapter, 16), 1u);
  EXPECT_EQ(ZylUpdateFlashModule(adapter, 15, buffer, 16), 1u);
  Taken();
  EXPECT_EQ(_ZylYolvEraseFlashModule(adapter, 11), 1u);
  EXPECT_EQ(_ZylYolvEraseFlashModule(adapter, 0), 1u);
  EXPECT_TRUE(NvmCommands().empty());
}

// The module-type table: supported types, their pointer words and sizes.
TEST_F(FortyModules, ModuleTypeTable) {
  struct Row {
    bool supported;
    int pointer;    // -1: refused
    uint32_t size;  // 0: no size
  } rows[] = {
      {true, 0, 4096},        {true, 3, 4096},        {true, 4, 4096},  {true, 9, 4096},
      {true, 7, 4096},        {true, 14, 4096},       {true, 15, 4096}, {true, 5, 0x80000},
      {true, 12, 0x80000},    {true, 11, 0x80000},    {false, -1, 0},   {true, 61, 4096},
      {false, -1, 0},         {true, 64, 0x180000},   {true, 70, 0x7000}, {false, -1, 4096},
      {false, -1, 4096},      {false, -1, 0},
  };
  for (uint32_t type = 0; type < sizeof rows / sizeof rows[0]; ++type) {
    const Row &r = rows[type];
    EXPECT_EQ(_ZylYolvIsFlashModuleSupported(adapter, type), r.supported) << type;
    uint8_t pointer = 0xEE;
    EXPECT_EQ(_ZylYolvGetModulePointerWord(adapter, type, &pointer), r.pointer < 0 ? 1u : 0u) << type;
    if (r.pointer >= 0) {
      EXPECT_EQ(pointer, r.pointer) << type;
    }
    uint32_t size = 0;
    EXPECT_EQ(_ZylYolvGetFlashModuleSize(adapter, type, &size), r.size == 0 ? 1u : 0u) << type;
    EXPECT_EQ(size, r.size) << type;
  }
}

TEST_F(FortyModules, SizesFromTheShadowRam) {
  uint32_t size = 0;
  ASSERT_EQ(ZylGetFlashModuleSize(adapter, 13, &size), 0u);
  EXPECT_EQ(size, 0x180u * 4096);
  ASSERT_EQ(ZylGetFlashModuleSize(adapter, 14, &size), 0u);
  EXPECT_EQ(size, 7u * 4096);
  ASSERT_EQ(ZylGetFlashModuleSize(adapter, 8, &size), 0u);
  EXPECT_EQ(size, 0x80000u);
}

TEST_F(FortyModules, EraseTakesTheWholeArea) {
  Taken();
  ASSERT_EQ(_ZylYolvEraseFlashModule(adapter, 3), 0u);
  std::vector<Nvm> nvm = NvmCommands();
  ASSERT_EQ(nvm.size(), 1u);
  EXPECT_EQ(nvm[0].length, 7) << "the area of type 14 in sectors";
  uint32_t base = Model().ModuleBase(70);
  for (uint32_t i = 0; i < 7 * 4096; i += 997) EXPECT_EQ(Model().flash[base + i], 0xFF) << i;
  // No completion event: the erase fails after its wait.
  Model().dropEvents = true;
  EXPECT_EQ(_ZylYolvEraseFlashModule(adapter, 7), fortytest::Status(0x2011));
}

TEST_F(FortyModules, UpdateAtAnOffsetRewritesTheWholeModule) {
  uint8_t data[100];
  memset(data, 0x5A, sizeof data);
  std::vector<uint8_t> before(ModuleBytes(1), ModuleBytes(1) + 4096);
  Taken();
  ASSERT_EQ(_ZylYolvUpdateFlashModule(adapter, 1, 1000, data, sizeof data), 0u);
  std::vector<Nvm> nvm = NvmCommands();
  ASSERT_EQ(nvm.size(), 3u);
  EXPECT_EQ(nvm[0].opcode, 0x0701);
  EXPECT_EQ(nvm[1].opcode, 0x0702);
  EXPECT_EQ(nvm[2], (Nvm{0x0703, 0, 4096, true}));
  std::vector<uint8_t> expected = before;
  memset(expected.data() + 1000, 0x5A, sizeof data);
  EXPECT_EQ(std::vector<uint8_t>(ModuleBytes(1), ModuleBytes(1) + 4096), expected);
  // Past the end: refused before anything is sent.
  EXPECT_EQ(_ZylYolvUpdateFlashModule(adapter, 1, 4000, data, sizeof data), 1u);
  EXPECT_TRUE(NvmCommands().empty());
}

TEST_F(FortyModules, UpdateOfTheShadowRamAreaWritesWithoutErasing) {
  std::vector<uint8_t> image(Model().flash.begin(), Model().flash.begin() + 4096);
  image[0x30] = 0x99;
  Taken();
  ASSERT_EQ(ZylUpdateFlashModule(adapter, 0, image.data(), 4096), 0u);
  std::vector<Nvm> nvm = NvmCommands();
  ASSERT_EQ(nvm.size(), 1u);
  EXPECT_EQ(nvm[0].opcode, 0x0703);
  EXPECT_EQ(Model().flash[0x30], 0x99);
}

// Every module but the Shadow RAM area is erased before its update; those
// without an erase area cannot be, and their updates fail untouched.
TEST_F(FortyModules, UpdatesOfModulesWithoutAnEraseAreaFail) {
  for (uint32_t type : {11u, 13u, 14u}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> data(4096, 0x77);
    std::vector<uint8_t> before(ModuleBytes(11), ModuleBytes(11) + 4096);
    Taken();
    EXPECT_EQ(ZylUpdateFlashModule(adapter, type, data.data(), 4096), 1u);
    EXPECT_TRUE(NvmCommands().empty());
    EXPECT_EQ(std::vector<uint8_t>(ModuleBytes(11), ModuleBytes(11) + 4096), before);
  }
}

TEST_F(FortyModules, LongWritesRenewOwnership) {
  std::vector<uint8_t> data(0x80000, 0x3C);
  Model().writeHoldMs = 500;
  Taken();
  uint32_t count = (uint32_t)data.size();
  ASSERT_EQ(_ZylYolvWriteFlashModule(adapter, 9, data.data(), &count), 0u);
  int requests = 0, updates = 0;
  for (const Command &c : Taken()) {
    requests += c.opcode == 0x0008;
    updates += c.opcode == 0x0703;
  }
  EXPECT_EQ(updates, 128);
  EXPECT_GE(requests, 10) << "128 chunks of 10 ms outlast a 500 ms grant many times";
  EXPECT_EQ(ModuleBytes(9)[0x7FFFF], 0x3C);
}

// A 32-bit timer that wraps while a grant runs leaves the grant to lapse
// unless the time left is taken wrap-safe: the write is renewed to its end.
TEST_F(FortyModules, OwnershipRenewsOnceLapsedAndAcrossTheTimerWrap) {
  struct Case {
    const char *what;
    uint64_t hold_ms;
    uint64_t units_before_wrap;  // 0: the clock stays where it is
  } cases[] = {
      // Each chunk waits 100 ms for its completion: the wrap falls between
      // two checks, inside the grant.
      {"the timer wraps 200 ms into a 500 ms grant", 500, 100000},
      {"a grant that lapses within every chunk", 50, 0},
  };
  constexpr uint64_t kTimerUnitNs = 2000;
  uint8_t fill = 0x40;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.units_before_wrap != 0) {
      uint64_t wrap_ns = (1ull << 32) * kTimerUnitNs;
      uint64_t target = wrap_ns * (sim::NowNanoseconds() / wrap_ns + 1) - c.units_before_wrap * kTimerUnitNs;
      sim::AdvanceNanoseconds(target - sim::NowNanoseconds());
    }
    Model().writeHoldMs = c.hold_ms;
    std::vector<uint8_t> data(0x80000, ++fill);
    uint32_t count = (uint32_t)data.size();
    Taken();
    EXPECT_EQ(_ZylYolvWriteFlashModule(adapter, 9, data.data(), &count), 0u);
    int updates = 0;
    for (const Command &cmd : Taken()) updates += cmd.opcode == 0x0703;
    EXPECT_EQ(updates, 128);
    EXPECT_EQ(memcmp(ModuleBytes(9), data.data(), data.size()), 0);
  }
}

// An update erases only the module's own sectors: the other modules of its
// erase area keep their bytes.
TEST_F(FortyModules, UpdatingAModuleKeepsItsNeighbours) {
  struct Case {
    uint32_t type;
    std::vector<uint32_t> neighbours;
  } cases[] = {
      {3, {1, 2, 4, 5, 6, 11}},
      {1, {2, 3, 4, 5, 6, 11}},
      {7, {8, 9}},
  };
  auto size_of = [](uint32_t type) -> uint32_t { return type >= 7 && type <= 9 ? 0x80000 : 4096; };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t n : c.neighbours) before.emplace_back(ModuleBytes(n), ModuleBytes(n) + size_of(n));
    std::vector<uint8_t> data(size_of(c.type), (uint8_t)(0xA0 + c.type));
    Taken();
    ASSERT_EQ(ZylUpdateFlashModule(adapter, c.type, data.data(), (uint32_t)data.size()), 0u);
    EXPECT_EQ(memcmp(ModuleBytes(c.type), data.data(), data.size()), 0);
    for (size_t i = 0; i < c.neighbours.size(); ++i)
      EXPECT_EQ(memcmp(ModuleBytes(c.neighbours[i]), before[i].data(), before[i].size()), 0)
          << "module " << c.neighbours[i];
    std::vector<Nvm> nvm = NvmCommands();
    ASSERT_FALSE(nvm.empty());
    EXPECT_EQ(nvm[0].opcode, 0x0702);
    EXPECT_EQ(nvm[0].length, size_of(c.type) / 4096) << "sectors erased";
  }
}

TEST_F(FortyModules, ModulesInACombinedImage) {
  std::vector<uint8_t> image(0x200000, 0);
  auto pointer = [&](uint32_t word, uint16_t value) {
    image[2 * word] = (uint8_t)value;
    image[2 * word + 1] = (uint8_t)(value >> 8);
  };
  pointer(5, 0x8013);  // in sectors: 0x13 x 4096
  pointer(3, 0x0200);  // in bytes
  void *module = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ZylGetModuleFromComboImage(adapter, 7, image.data(), (uint32_t)image.size(), &module, &size), 0u);
  EXPECT_EQ((uint8_t *)module - image.data(), 0x13 * 4096);
  EXPECT_EQ(size, 0x80000u);
  ASSERT_EQ(ZylGetModuleFromComboImage(adapter, 1, image.data(), (uint32_t)image.size(), &module, &size), 0u);
  EXPECT_EQ((uint8_t *)module - image.data(), 0x200);
  ASSERT_EQ(ZylGetModuleFromComboImage(adapter, 0, image.data(), (uint32_t)image.size(), &module, &size), 0u);
  EXPECT_EQ((uint8_t *)module, image.data());
  // A pointer beyond the image, or an image too short to hold the pointer.
  pointer(5, 0xFFFF);
  EXPECT_EQ(ZylGetModuleFromComboImage(adapter, 7, image.data(), (uint32_t)image.size(), &module, &size), 1u);
  EXPECT_EQ(ZylGetModuleFromComboImage(adapter, 7, image.data(), 8, &module, &size), 1u);
  EXPECT_EQ(ZylGetModuleFromComboImage(adapter, 15, image.data(), (uint32_t)image.size(), &module, &size), 1u);
}

std::vector<uint32_t> gProgress;
void Progress(uint32_t percent, uint32_t) { gProgress.push_back(percent); }

TEST_F(FortyModules, CombinedImageWritesEveryModuleInTurn) {
  // The flash as it stands, with every module's bytes changed.
  std::vector<uint8_t> image(Model().flash.begin(), Model().flash.end());
  for (uint32_t type : {1u, 7u, 11u}) {
    size_t at = ModuleBytes(type) - Model().flash.data();
    image[at] = (uint8_t)(0xC0 + type);
  }
  gProgress.clear();
  Taken();
  ASSERT_EQ(_ZylYolvWriteSharedFlashImageNoShadowRam(adapter, image.data(), (uint32_t)image.size(), Progress), 0u);
  EXPECT_EQ(ModuleBytes(1)[0], 0xC1);
  EXPECT_EQ(ModuleBytes(7)[0], 0xC7);
  EXPECT_EQ(ModuleBytes(11)[0], 0xCB);
  EXPECT_EQ(ModuleBytes(9)[0x7FFFF], image[ModuleBytes(9) - Model().flash.data() + 0x7FFFF]);
  EXPECT_EQ(gProgress, (std::vector<uint32_t>{8, 16, 25, 33, 41, 50, 58, 66, 75, 91}));
  int erases = 0, updates = 0;
  for (const Nvm &n : NvmCommands()) {
    erases += n.opcode == 0x0702;
    updates += n.opcode == 0x0703;
  }
  EXPECT_EQ(erases, 2) << "each erase area once";
  EXPECT_EQ(updates, 7 + 3 * 128);
}

TEST_F(FortyModules, CombinedImageWriteRefusesModulesRunningPastTheImage) {
  // Every module of the image is in place except the last 512 KB one,
  // whose pointer sends it past the image's end.
  std::vector<uint8_t> image(Model().flash.begin(), Model().flash.end());
  image.resize(0x180000);
  EXPECT_EQ(_ZylYolvWriteSharedFlashImageNoShadowRam(adapter, image.data(), (uint32_t)image.size(), nullptr), 1u);
}

}  // namespace
