// A simulated board with a 1 MiB flash, held in memory and powered on in the
// test process, and the tool's SPI controller state brought up against it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"
#include "src/efi/zylos.h"
#include "tests/unit/console_io.h"
#include "tool/spi/controller.h"
#include "tool/spi/parts.h"
#include "tool/state.h"

namespace spitest {

constexpr uint32_t kBar = 0xFE010000;
constexpr uint32_t kFlashSize = 0x100000;
// The default 1 MiB layout: BIOS from 0x70000 to the end.
constexpr uint32_t kBiosBase = 0x70000;

inline const char *PartsText() {
  return "VXF-1M,0x5A4014,0x800000,4096,0x20,64,0\n"
         "VXF-512K,0x5A4013,0x400000,4096,0x20,64,0\n"
         "VXB-512K,0x5B4013,0x400000,65536,0xD8,64,1\n";
}

class SpiBoard : public testio::ConsoleTest {
 protected:
  void SetUp() override {
    testio::ConsoleTest::SetUp();
    GlobalContext.Prompt = 0;
    GlobalContext.FruloPrepared = 1;  // no engine requests in these tests
  }
  void TearDown() override {
    Stop();
    FreeFlashPartsList();
    testio::ConsoleTest::TearDown();
  }

  // Powers the board on with extra board.ini lines and starts the
  // controller; the status of its initialisation.
  int32_t Start(const std::string &ini = "", const char *parts = PartsText()) {
    std::string id = ini.find("flash.jedec_id") == std::string::npos ? "flash.jedec_id = 0x5A4014\n" : "";
    Stop();
    board_.ini = "flash.size = 0x100000\n" + id + ini;
    std::string error;
    EXPECT_TRUE(sim::PowerOn(&board_, &error)) << error;
    gST = sim::SystemTable();
    gImageHandle = sim::ImageHandle();
    gBS = gST->BootServices;
    gRT = gST->RuntimeServices;
    layer_ = ZylInitializeOsLayer(gImageHandle, gST) == 0;
    // BIOS write enable, as the tool sets it before a write.
    sim::PciConfigWrite(0, 0, 13, 2, 0xDC, 4, 1);
    std::string text = parts;
    EXPECT_EQ(LoadFlashPartsText(reinterpret_cast<const uint8_t *>(text.data()), (uint32_t)text.size()), 0);
    StartCapture();
    int32_t status = SpiControllerInit(kBar);
    init_ = Captured();
    base_ = sim::spi::Counts();
    return status;
  }

  void Stop() {
    if (layer_) ZylReleaseOsLayer();
    layer_ = false;
    sim::PowerOff();
  }

  // Counts since the controller started.
  sim::spi::CycleCounts Since() const {
    sim::spi::CycleCounts c = sim::spi::Counts();
    return {c.read - base_.read, c.write - base_.write, c.erase - base_.erase, c.id - base_.id,
            c.other - base_.other, c.bytesRead - base_.bytesRead, c.bytesProgrammed - base_.bytesProgrammed,
            c.erasedBlocks - base_.erasedBlocks, 0};
  }

  std::vector<uint8_t> Flash(uint32_t address, uint32_t length) const {
    const uint8_t *d = sim::spi::FlashData();
    return std::vector<uint8_t>(d + address, d + address + length);
  }

  // A fresh board: the default image, no state.
  void Forget() {
    board_.flash.clear();
    board_.state.clear();
  }

  sim::MemoryBoard board_;
  std::string init_;
  sim::spi::CycleCounts base_{};
  bool layer_ = false;
};

// Bytes that differ from what the default image holds anywhere.
inline std::vector<uint8_t> Pattern(uint32_t length, uint32_t seed) {
  std::vector<uint8_t> v(length);
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < length; i++) {
    x = x * 1664525u + 1013904223u;
    v[i] = (uint8_t)(x >> 24);
  }
  return v;
}

}  // namespace spitest
