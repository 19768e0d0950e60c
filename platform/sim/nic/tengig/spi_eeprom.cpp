// The serial EEPROM behind the EEPROM control register's pins: the shared
// SPI part (READ, WRITE, WREN, RDSR; 8 address bits with the ninth in the
// opcode, or 16; a write page within which a burst wraps; a busy time after
// each write), with every command it saw kept for the tests.
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kWriteCycleNs = 5'000'000;  // the part programs for 5 ms
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiNinthAddressBit = 0x08;  // with 8 address bits, the ninth rides in the opcode

}  // namespace

void AttachSpiEeprom(Function &f) {
  State &s = f.State<State>();
  s.spi = std::make_shared<SpiEeprom>(&s.eeprom, (int)s.addressBits, s.pageBytes, kWriteCycleNs);
  Function *fp = &f;
  s.spi->OnCommand([fp](const SpiEeprom::Command &c) {
    State &st = fp->State<State>();
    st.spiLog.push_back({c.opcode, c.address, c.dataBytes});
    // Told before the part takes a write's bytes: one that reaches the
    // failing word is undone after it (see SpiPinsWritten).
    for (uint32_t byte : c.written)
      if (FailsWord(*fp, byte / 2)) st.failedWrite = true;
  });
}

// Chip select is active low; the part drives data out on the falling edge.
void SpiPinsWritten(Function &f, uint32_t eec) {
  State &s = f.State<State>();
  SpiEeprom &part = *s.spi;
  std::vector<uint16_t> before;
  if (s.failingWord < s.eeprom.size() && (eec & kEecCs) != 0) before = s.eeprom;
  const uint64_t writes = part.Writes();
  part.Drive((eec & kEecCs) == 0, (eec & kEecSk) != 0, (eec & kEecDi) != 0);
  if (s.failedWrite) {
    // A write that reaches the failing word never ends and changes
    // nothing: the part stays busy, as the driver finds before its next
    // command. One the part did not take (not enabled, or busy) acted on
    // no word.
    s.failedWrite = false;
    if (part.Writes() != writes) {
      if (!before.empty()) s.eeprom = before;
      part.StuckBusy(true);
    }
  }
  if (part.DataOut())
    f.SetBits(kEec, kEecDo);
  else
    f.ClearBits(kEec, kEecDo);
}

}  // namespace sim::nic::tengig
