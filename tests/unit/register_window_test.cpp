// The memory-mapped register slots of every family at the end of the window
// each module maps: an access wholly inside it reaches the register, one
// that would run past its end is refused with "Invalid MAC register" and
// reaches nothing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/gigabit/corla_virt.h"
#include "demby_fixture.h"
#include "fesko_fixture.h"
#include "forty_fixture.h"
#include "gigmbx_fixture.h"
#include "ten_fixture.h"

namespace {

constexpr ZYL_STATUS kInvalidRegister = 0xC86A2006u;

struct Width {
  uint32_t bytes;
  std::function<ZYL_STATUS(uint32_t offset)> read, write;
};

// Every offset from 8 below the window's end to 4 past it, for each width;
// `models` are the functions whose registers a stray access could reach.
void CheckWindowEnd(const std::string &what, uint32_t window, const std::vector<Width> &widths,
                    const std::vector<sim::nic::Function *> &models) {
  for (const Width &w : widths)
    for (uint32_t offset = window - 8; offset <= window + 4; ++offset) {
      bool inside = (uint64_t)offset + w.bytes <= window;
      for (bool write : {false, true}) {
        for (sim::nic::Function *m : models) m->StartRecording();
        ZYL_STATUS status = write ? w.write(offset) : w.read(offset);
        size_t touched = 0;
        for (sim::nic::Function *m : models) touched += m->StopRecording().size();
        char at[48];
        snprintf(at, sizeof at, " at 0x%X (window 0x%X)", offset, window);
        std::string access = what + (write ? " write" : " read") + std::to_string(8 * w.bytes) + at;
        EXPECT_EQ(status, inside ? 0u : kInvalidRegister) << access;
        if (!inside) EXPECT_EQ(touched, 0u) << access;
      }
    }
}

// The layer's 32-bit register entries of an adapter.
Width Layer32(ZYL_ADAPTER *adapter) {
  return {4,
          [adapter](uint32_t offset) {
            uint32_t value = 0;
            return ZylReadMacRegister32(adapter, offset, &value);
          },
          [adapter](uint32_t offset) { return ZylWriteMacRegister32(adapter, offset, 0x5A5A5A5A); }};
}

using feskotest::Fesko;

TEST_F(Fesko, MappedRegisterAccessStaysInsideTheWindow) {
  ASSERT_EQ(Open(), 0u);
  CheckWindowEnd("first 10-gigabit", 0x20000, {Layer32(adapter_)}, {&Model()});
}

TEST(GigabitRegisterWindow, MappedRegisterAccessStaysInsideTheWindow) {
  // The oldest layout, one with the gap below 64 KiB, and a later one.
  for (uint16_t device : {0x1000, 0x1004, 0x10C9}) {
    gigtest::Adapter a("", device);
    ASSERT_EQ(a.status(), 0u) << std::hex << device;
    ZYL_ADAPTER *h = a.handle();
    Width direct = {4,
                    [h](uint32_t offset) {
                      uint32_t value = 0;
                      return _ZylCorlaReadMacRegister32(h, offset, &value);
                    },
                    [h](uint32_t offset) { return _ZylCorlaWriteMacRegister32(h, offset, 0x5A5A5A5A); }};
    char name[24];
    snprintf(name, sizeof name, "gigabit %04X", device);
    CheckWindowEnd(name, 0x20000, {direct}, {&a.f()});
  }
}

TEST(GigabitRegisterWindow, VirtualFunctionAccessStaysInsideItsWindow) {
  // VF 1's window follows VF 0's: a stray access of VF 0 would reach it.
  gigmbx::Board board;
  board.EnableVfs(2);
  quon_hw *hw = board.OpenVf(0);
  ASSERT_NE(hw, nullptr);
  ZYL_ADAPTER *vf = hw->adapter;
  Width direct = {4,
                  [vf](uint32_t offset) {
                    uint32_t value = 0;
                    return _ZylCorlaVirtReadMacRegister32(vf, offset, &value);
                  },
                  [vf](uint32_t offset) { return _ZylCorlaVirtWriteMacRegister32(vf, offset, 0x5A5A5A5A); }};
  CheckWindowEnd("gigabit VF", 0x4000, {direct}, {&board.vfModel(0), &board.vfModel(1)});
}

class TenRegisterWindow : public tentest::Board {};

TEST_F(TenRegisterWindow, MappedRegisterAccessStaysInsideTheWindowOfEachGeneration) {
  for (const tentest::Generation &g : tentest::kGenerations) {
    ZYL_ADAPTER *adapter = Open(g);
    ASSERT_NE(adapter, nullptr) << g.name;
    uint32_t window = g.macType >= 0x30004 ? 0x40000 : 0x20000;
    CheckWindowEnd(std::string("10-gigabit ") + g.name, window, {Layer32(adapter)}, {&Model(g)});
    Release(adapter);
  }
}

using fortytest::Forty;

TEST_F(Forty, MappedRegisterAccessStaysInsideTheWindow) {
  ASSERT_EQ(Open(), 0u);
  CheckWindowEnd("40-gigabit", 0x2000000, {Layer32(adapter)}, {&Fn()});
}

TEST(FastEtherRegisterWindow, MappedRegisterAccessOfEachWidthStaysInsideTheRegisterSet) {
  dembytest::Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ZYL_ADAPTER *a = ad.a;
  std::vector<Width> widths = {
      Layer32(a),
      {2,
       [a](uint32_t offset) {
         uint16_t value = 0;
         return ZylReadMacRegister16(a, offset, &value);
       },
       [a](uint32_t offset) { return ZylWriteMacRegister16(a, offset, 0x5A5A); }},
      {1,
       [a](uint32_t offset) {
         uint8_t value = 0;
         return ZylReadMacRegister8(a, offset, &value);
       },
       [a](uint32_t offset) { return ZylWriteMacRegister8(a, offset, 0x5A); }},
  };
  CheckWindowEnd("10/100", 32, widths, {&ad.F()});
}

}  // namespace
