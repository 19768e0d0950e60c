// The bolsk and cundo controllers' shadow RAM in front of flash: a flash
// update request copies it to flash and reports done; cundo's flash
// software interface presence and size registers (flash.cpp answers its
// commands); and cundo's DMA-coalescing registers and receive packet-buffer
// sizes.
#include "platform/sim/nic/tengig/shadow.h"

#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kFlashUpdateNs = 2'000'000;  // a commit takes 2 ms
constexpr uint32_t kRxPbSizeReset = 384u << 10;  // one 384 KB buffer after reset

}  // namespace

ShadowState &ShadowOf(Function &f) {
  State &s = StateOf(f);
  if (!s.shadow) s.shadow = std::make_shared<ShadowState>();
  return *s.shadow;
}

void ShadowEecWritten(Function &f, uint32_t eec) {
  // A request while the last update runs is dropped; otherwise the shadow
  // RAM goes to flash and done comes back.
  if ((eec & kEecFlup) == 0) return;
  ShadowState &sh = ShadowOf(f);
  if ((f.Peek(kEec) & kEecFludone) == 0 && sh.updating) return;
  sh.updating = true;
  f.ClearBits(kEec, kEecFludone);
  f.After(kFlashUpdateNs, [&f] {
    ShadowState &st = ShadowOf(f);
    st.updating = false;
    ++st.flashUpdates;
    st.flash = StateOf(f).eeprom;
    f.ClearBits(kEec, kEecFlup);
    f.SetBits(kEec, kEecFludone);
  });
}

void DeclareShadowKeys() {
  DeclareKey("tengig.flash_second_sector", KeyType::Flag, "no",
             "bolsk and cundo: the second flash sector is valid (EEPROM control bit 25)");
  DeclareKey("tengig.flash_software_writes", KeyType::Flag, "yes",
             "cundo: words are written through the flash software interface (0x1001C bit 6)");
  DeclareKey("fault.tengig.flash_software_refuses", KeyType::Flag, "no",
             "cundo: the flash software interface accepts no command");
}

void AttachShadowRam(Function &f, bool cundo) {
  ShadowState &sh = ShadowOf(f);
  sh.flash = StateOf(f).eeprom;
  f.SetBits(kEec, kEecFludone | (KeyFlag("tengig.flash_second_sector") ? kEecSec1Valid : 0));
  if (!cundo) return;
  sh.flswPresent = KeyFlag("tengig.flash_software_writes");
  sh.flswRefuse = KeyFlag("fault.tengig.flash_software_refuses");
  std::vector<Register> rows = {
      {.offset = kEecExtra, .name = "FLSW_PRESENT", .reset = sh.flswPresent ? kFlswPresent : 0u,
       .readOnly = 0xFFFFFFFFu},
      // The interface's control and data registers are flash.cpp's.
      {.offset = kFlswSize, .name = "FLSWSIZE"},
      {.offset = kDmacr, .name = "DMACR"},
      {.offset = kDmacCtrl, .name = "DMACCTRL"},
      {.offset = kDmcTh0, .name = "DMCTH", .count = 8},
      {.offset = kRxPbSize0, .name = "RXPBSIZE", .reset = kRxPbSizeReset, .count = 8},
  };
  f.Declare(rows);
}

}  // namespace sim::nic::tengig
