// The gigabit data path on the simulated board: CPU time per frame looped
// through the model's rings in MAC loopback, and the modelled time of an
// EEPROM image write against the least the EEPROM needs (one write cycle
// per changed word, and one for the checksum word).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/gigabit/corla.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace {

constexpr uint64_t kSpiWriteCycleNs = 3'000'000;  // the model's SPI page write cycle
// Picks the write commands out of the opcodes recorded by the model.
constexpr uint8_t kSpiWrite = 0x02;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Writes the board with this one device and starts the platform access layer on it. std::hex
// matters: 0x100E has to reach board.ini as 100e, not as 4110.
bool PowerOn(const std::string &dir, uint16_t device) {
  std::ofstream(dir + "/board.ini") << "nic.0 = 3:0.0 8086 " << std::hex << device << "\n";
  std::string error;
  if (!sim::PowerOn(dir, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  return ZylInitializeOsLayer(gImageHandle, gST) == 0;
}

void PowerOff() {
  ZylReleaseOsLayer();
  sim::PowerOff();
}

// Sends one frame at a time and waits for it to come back before the next, so the CPU figure
// covers a full round trip including the polls. A frame that is lost or altered is counted and the
// loop goes on.
int Loop(const std::string &dir, long frames, long size) {
  if (!PowerOn(dir, 0x100E)) return 1;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  uint32_t rctl = 0;
  // The steps run left to right and stop at the first failure. Register 0x100 is read after the
  // units are on and written back with only bit 0x40 added, which keeps its other bits.
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x80000000u) != 0 || ZylStartAdapter(adapter) != 0 ||
      ZylSetTransmitUnit(adapter, 1) != 0 || ZylSetReceiveUnit(adapter, 1) != 0 ||
      ZylReadMacRegister32(adapter, 0x100, &rctl) != 0 || ZylWriteMacRegister32(adapter, 0x100, rctl | 0x40) != 0) {
    fprintf(stderr, "the gigabit adapter did not start\n");
    return 1;
  }
  std::vector<uint8_t> frame((size_t)size), back(16384);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)i;
  long failed = 0;
  double cpu = CpuSeconds();
  for (long n = 0; n < frames; ++n) {
    // Changes the frame each round, so the previous frame left in the back buffer can't pass for
    // this one. The value wraps after 256 frames.
    frame[0] = (uint8_t)n;
    uint32_t length = 0;
    ZYL_STATUS status = ZylTransmitData(adapter, frame.data(), (uint32_t)size, nullptr);
    for (int poll = 0; status == 0 && poll < 100; ++poll) {
      // The length goes in as the buffer's capacity and comes out as the frame's size, so each
      // poll sets it again. A leftover 16384 can't match a sent frame, as main allows at most
      // 16128 bytes.
      length = (uint32_t)back.size();
      if (ZylReceiveData(adapter, back.data(), &length, nullptr) == 0) break;
      ZylDelayMicroseconds(1);
    }
    // After a failed send the status decides. The lengths are compared before memcmp, so it never
    // reads past the sent frame.
    if (status != 0 || length != (uint32_t)size || memcmp(back.data(), frame.data(), length) != 0) ++failed;
  }
  double seconds = CpuSeconds() - cpu;
  printf("%-44s %12.2f µs CPU per frame (%ld frames of %ld bytes)%s\n", "looped frame, transmit and receive",
         seconds * 1e6 / (double)frames, frames, size, failed != 0 ? " (some FAILED)" : "");
  ZylReleaseAdapter(adapter);
  PowerOff();
  return failed == 0 ? 0 : 1;
}

// Opens a second kind of controller, prepares its EEPROM directly in the model, then times one
// image write through the layer in simulated time.
int ImageWrite(const std::string &dir, uint32_t changed) {
  if (!PowerOn(dir, 0x10C9)) return 1;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  uint32_t size = 0;
  // The size counts 16-bit words. The changed words start at 0x40, so 16 of them need a part of at
  // least 0x50 words.
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x20000000u) != 0 || ZylGetEepromSize(adapter, &size) != 0 ||
      size < 0x40 + changed) {
    fprintf(stderr, "the gigabit EEPROM did not open\n");
    return 1;
  }
  namespace gb = sim::nic::gigabit;
  gb::Eeprom &e = gb::StateOf(*sim::nic::FunctionOf(0)).eeprom;
  // A part whose size word tells its size, and a good checksum: the write
  // needs no detection by trial.
  gb::SetEepromWord(e, 0x12, 0x5011);
  // Words 0 to 0x3F must add up to 0xBABA modulo 65536. If the first 63 give 0xC000, the last
  // becomes 0xFABA, as 0xC000 + 0xFABA = 0x1BABA. Word 0x12 is part of the sum, so it is set
  // before this.
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + gb::EepromWord(e, w));
  gb::SetEepromWord(e, 0x3F, (uint16_t)(0xBABA - sum));
  std::vector<uint16_t> current(size), image;
  for (uint32_t w = 0; w < size; ++w) current[w] = gb::EepromWord(e, w);
  image = current;
  // XOR with a nonzero value makes each of these words differ from its current content, so exactly
  // `changed` words need writing. They lie above the checksummed words, whose sum stays good.
  for (uint32_t i = 0; i < changed; ++i) image[0x40 + i] ^= 0x5A5A;
  // The record of opcodes may already hold writes from opening the adapter. They are counted now
  // and subtracted afterwards.
  size_t writesBefore = 0;
  for (uint8_t op : e.opcodes) writesBefore += op == kSpiWrite;
  uint64_t start = sim::NowNanoseconds();
  ZYL_STATUS status = ZylWriteEepromImage(adapter, image.data(), size, 1, current.data());
  double modelled = (double)(sim::NowNanoseconds() - start) / 1e6;
  size_t writes = 0;
  for (uint8_t op : e.opcodes) writes += op == kSpiWrite;
  writes -= writesBefore;
  // For 16 changed words this is 17 cycles of 3 ms, or 51.0 ms.
  double least = (double)(changed + 1) * kSpiWriteCycleNs / 1e6;
  printf("%-44s %9.1f ms modelled, %zu word writes; the least: %.1f ms, %u writes (%.2fx)%s\n",
         "EEPROM image write", modelled, writes, least, changed + 1, modelled / least,
         status != 0 ? " (FAILED)" : "");
  ZylReleaseAdapter(adapter);
  PowerOff();
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  long frames = argc > 1 ? atol(argv[1]) : 100000;
  long size = argc > 2 ? atol(argv[2]) : 1514;
  long changed = argc > 3 ? atol(argv[3]) : 16;
  // atol gives 0 for text that is no number: that is refused as a frame count or size, but
  // accepted as zero changed words.
  if (frames <= 0 || size < 60 || size > 16128 || changed < 0 || changed > 512) {
    fprintf(stderr, "usage: gig_data [frames] [frame size 60-16128] [changed EEPROM words 0-512]\n");
    return 2;
  }
  char pattern[] = "/tmp/vexa-bench-gigdata-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (dir == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  int status = Loop(std::string(dir) + "", frames, size);
  std::error_code ec;
  // Both boards use the same directory. These files go so that the second board, with another
  // device, doesn't start from what the first one left; a file that isn't there is no error.
  std::filesystem::remove_all(std::string(dir) + "/flash.bin", ec);
  std::filesystem::remove_all(std::string(dir) + "/state.ini", ec);
  if (status == 0) status = ImageWrite(dir, (uint32_t)changed);
  std::filesystem::remove_all(dir, ec);
  return status;
}
