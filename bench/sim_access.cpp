// Simulated accesses per CPU-second through the board's dispatch: memory
// (a plain register of a network function's register file, the SPI
// controller's status register with its hook, a plain SPI data register),
// I/O ports (the reset control port's hook) and PCI configuration space
// (a plain function, and a network function with its hooks).
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"

namespace {

constexpr uint64_t kNicRegisters = 0xD0000000ull;
constexpr uint32_t kSpiStatus = 0x04, kSpiData = 0x10;
constexpr uint32_t kResetControlPort = 0xCF9;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

volatile uint64_t gSink;

template <typename F>
void Measure(const char *what, long count, F access) {
  double start = CpuSeconds();
  uint64_t sum = 0;
  for (long i = 0; i < count; ++i) sum += access(i);
  double seconds = CpuSeconds() - start;
  gSink = sum;
  printf("%-44s %12.0f accesses per CPU-second\n", what, seconds > 0 ? (double)count / seconds : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
  long count = argc > 1 ? atol(argv[1]) : 20000000;
  if (count <= 0) {
    fprintf(stderr, "usage: sim_access [accesses per case]\n");
    return 2;
  }
  char pattern[] = "/tmp/vexa-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (dir == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  std::ofstream(std::string(dir) + "/board.ini") << "nic.0 = 3:0.0 1234 5678\n";
  std::string error;
  if (!sim::PowerOn(dir, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  uint64_t spi = sim::KeyNumber("spi.bar");

  Measure("memory read, plain register", count, [](long i) { return PhysRead32(kNicRegisters + (uint64_t)(i & 0xFC)); });
  Measure("memory write, plain register", count, [](long i) {
    PhysWrite32(kNicRegisters + (uint64_t)(i & 0xFC), (uint32_t)i);
    return 0;
  });
  Measure("memory read, register-file fast path", count, [spi](long i) { return PhysRead32(spi + kSpiData + (uint64_t)(i & 0x3C)); });
  Measure("memory read, hooked register", count, [spi](long) { return PhysRead32(spi + kSpiStatus); });
  Measure("memory read 16-bit, hooked register", count, [spi](long) { return PhysRead16(spi + kSpiStatus); });
  Measure("port read, hooked register", count, [](long) { return sim::IoRead(kResetControlPort, 1); });
  Measure("configuration read, plain function", count, [](long i) { return sim::PciConfigRead(0, 0, 0, 0, (uint16_t)(i & 0x3C), 4); });
  Measure("configuration read, hooked function", count, [](long i) { return sim::PciConfigRead(0, 3, 0, 0, (uint16_t)(i & 0x3C), 4); });

  sim::PowerOff();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
