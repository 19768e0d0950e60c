// The gigabit flash on the simulated board: a whole image through each
// path it takes (a discrete controller's flash window with erases over the
// FLA pins, sabro's flash software interface, sabro's protected view
// module by module, the chipset LAN's GbE region of the platform flash,
// erased and written through the region's slots, a client controller's
// protected part, and an older generation's parallel part) against the
// least the part needs.
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/flash_bench.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/parallel_flash_part.h"
#include "platform/sim/spi_sim.h"

namespace {

constexpr uint32_t kSector = 4096;

// Opens the one adapter of a board, runs `body` on it and powers off.
template <typename Body>
bool WithAdapter(const std::string &ini, const char *device, uint32_t flags, Body body) {
  std::string dir = BenchPowerOn("gig_flash", ini.c_str());
  if (dir.empty()) return false;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &adapter, flags);
  if (status != 0) {
    fprintf(stderr, "the gigabit adapter %s did not open\n", device);
  } else {
    status = body(adapter);
    ZylReleaseAdapter(adapter);
  }
  BenchPowerOff(dir);
  return status == 0;
}

bool Serial(const char *name, const char *device, const char *more = "", uint32_t flags = 0x60000000u) {
  std::string ini = std::string("nic.0 = 3:0.0 8086 ") + device + "\n" + more;
  if (ini.find("nvm_flash") == std::string::npos) ini += "gigabit.nvm_flash = 0xC22415\n";
  return WithAdapter(ini, device, flags, [name](ZYL_ADAPTER *adapter) {
    return BenchFlashImageWrite(adapter, *sim::nic::gigabit::NvmFlashOf(*sim::nic::FunctionOf(0)), name);
  });
}

// The GbE region takes no whole image through the layer's image write
// (its part is no identified serial part): the image goes through the
// region's own slots, both NVM banks erased and then byte by byte.
ZYL_STATUS GbeWrite(ZYL_ADAPTER *adapter, const uint8_t *image, uint32_t size) {
  ZYL_STATUS status = ZylEraseFlashImage(adapter);
  for (uint32_t i = 0; i < size && status == 0; ++i) status = ZylWriteFlash8(adapter, i, image[i]);
  return status;
}

// The least is each of the region's sectors erased once and each image
// byte programmed once, in the platform flash's time.
bool GbeRegion(const char *name, const char *device) {
  std::string ini = std::string("nic.0 = 3:0.0 8086 ") + device + "\n";
  return WithAdapter(ini, device, 0xE0000000u, [name](ZYL_ADAPTER *adapter) {
    sim::nic::gigabit::GbeFlash &gbe = sim::nic::gigabit::StateOf(*sim::nic::FunctionOf(0)).gbe;
    gbe.erases.clear();
    gbe.programmed = 0;
    std::vector<uint8_t> image = BenchWholeImage(adapter);
    BenchFlashRun run = BenchTimedWrite(adapter, image.data(), (uint32_t)image.size(), GbeWrite);
    uint64_t sectors = (run.size + kSector - 1) / kSector;
    double least =
        (double)(sectors * sim::spi::kEraseNsPer4K + (uint64_t)run.size * sim::spi::kProgramNsPer64 / 64) / 1e9;
    char madeOf[128];
    snprintf(madeOf, sizeof(madeOf), "%llu 4 KB erases, %u bytes; the layer: %zu erases, %llu bytes",
             (unsigned long long)sectors, run.size, gbe.erases.size(), (unsigned long long)gbe.programmed);
    BenchPrintFlashFigures(name, run, least, madeOf);
    return run.status;
  });
}

// Sabro's protected view takes a combined image module by module: the
// option ROM, then the firmware, which the controller authenticates (1 s
// on the board, and a 200 ms wait before the first look).
bool Modules() {
  const char *ini =
      "nic.0 = 3:0.0 8086 1533\ngigabit.nvm_flash = 0xC22415\ngigabit.flash_protected_view = 1\n"
      "gigabit.sabro_modules = 10,30,10\n";
  return WithAdapter(ini, "1533", 0x60000000u, [](ZYL_ADAPTER *adapter) {
    sim::nic::gigabit::NvmFlash &flash = *sim::nic::gigabit::NvmFlashOf(*sim::nic::FunctionOf(0));
    // The flash's own layout with a new option ROM and firmware.
    std::vector<uint8_t> image(flash.array.begin(), flash.array.begin() + 0x40000);
    for (uint32_t i = 0x2000; i < 0x20000; ++i) image[i] = (uint8_t)(i * 3 + 1);
    return BenchFlashImageWriteOf(adapter, flash, "sabro protected view by modules (1533)", image.data(),
                                  (uint32_t)image.size(), 1.0);
  });
}

// The parallel part behind an older generation's window: the least is one
// chip erase and each image byte programmed once.
bool Parallel(const char *name, const char *device) {
  std::string ini = std::string("nic.0 = 3:0.0 8086 ") + device + "\ngigabit.parallel_flash = 0xBFD5\n";
  return WithAdapter(ini, device, 0x60000000u, [name](ZYL_ADAPTER *adapter) {
    std::vector<uint8_t> image = BenchWholeImage(adapter);
    BenchFlashRun run = BenchTimedWrite(adapter, image.data(), (uint32_t)image.size());
    using Part = sim::nic::ParallelFlashPart;
    double least = (double)(Part::kEraseNs + (uint64_t)run.size * Part::kProgramNs) / 1e9;
    char madeOf[96];
    snprintf(madeOf, sizeof(madeOf), "1 chip erase, %u bytes", run.size);
    BenchPrintFlashFigures(name, run, least, madeOf);
    return run.status;
  });
}

}  // namespace

int main() {
  bool window = Serial("flash window and FLA pins (105e)", "105e");
  bool interface = Serial("sabro flash software interface (1533)", "1533");
  bool modules = Modules();
  bool gbe = GbeRegion("chipset LAN GbE region (1502)", "1502");
  // The client controller's part behind its protected interface, found by
  // trial; the whole-image write erases over the pins.
  bool trial = Serial("protected part found by trial (108c)", "108c",
                      "gigabit.client_flash = 1\ngigabit.protected_flash = 1\ngigabit.nvm_flash = 0xBF2514\n",
                      0xE0000000u);
  bool parallel = Parallel("parallel part behind the flash window (1004)", "1004");
  return window && interface && modules && gbe && trial && parallel ? 0 : 1;
}
