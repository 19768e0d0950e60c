// The serial EEPROM behind the EEPROM control register's pins: the shared
// SPI part (READ, WRITE, WREN, RDSR; 8 address bits with the ninth in the
// opcode, or 16; a write page within which a burst wraps; a busy time after
// each write), with every command it saw kept for the tests.
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kWriteCycleNs = 5'000'000;  // the part programs for 5 ms

}  // namespace

void AttachSpiEeprom(Function &f) {
  State &s = f.State<State>();
  s.spi = std::make_shared<SpiEeprom>(&s.eeprom, (int)s.addressBits, s.pageBytes, kWriteCycleNs);
  Function *fp = &f;
  s.spi->OnCommand([fp](const SpiEeprom::Command &c) {
    fp->State<State>().spiLog.push_back({c.opcode, c.address, c.dataBytes});
  });
}

// Chip select is active low; the part drives data out on the falling edge.
void SpiPinsWritten(Function &f, uint32_t eec) {
  SpiEeprom &part = *f.State<State>().spi;
  part.Drive((eec & kEecCs) == 0, (eec & kEecSk) != 0, (eec & kEecDi) != 0);
  if (part.DataOut())
    f.SetBits(kEec, kEecDo);
  else
    f.ClearBits(kEec, kEecDo);
}

}  // namespace sim::nic::tengig
