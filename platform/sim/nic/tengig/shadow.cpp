// The bolsk and cundo controllers' shadow RAM in front of flash: a flash
// update request copies it to flash and reports done; cundo also writes
// words through its flash software interface; and cundo's DMA-coalescing
// registers and receive packet-buffer sizes.
#include "platform/sim/nic/tengig/shadow.h"

#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kFlashUpdateNs = 2'000'000;  // a commit takes 2 ms
constexpr uint64_t kFlswWordNs = 5'000;
constexpr uint32_t kFlswCommandShift = 24;
constexpr uint32_t kFlswCommandMask = 0xFu << kFlswCommandShift;
constexpr uint32_t kFlswWrite = 1;
constexpr uint32_t kFlswAddressMask = 0x00FFFFFF;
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
      // A write command is accepted unless the region is protected; the
      // length goes first, then the data word, each ending with done.
      {.offset = kFlswCtl,
       .name = "FLSWCTL",
       .readOnly = kFlswAccepted | kFlswDone,
       .onWrite =
           [](Function &fn, const Access &a) {
             ShadowState &st = ShadowOf(fn);
             fn.ClearBits(kFlswCtl, kFlswAccepted | kFlswDone);
             const uint32_t command = (a.value & kFlswCommandMask) >> kFlswCommandShift;
             if (st.flswRefuse || command != kFlswWrite) return;
             fn.SetBits(kFlswCtl, kFlswAccepted);
             st.pendingByte = a.value & kFlswAddressMask;
             st.pending = true;
             fn.After(kFlswWordNs, [&fn] { fn.SetBits(kFlswCtl, kFlswDone); });
           }},
      {.offset = kFlswData,
       .name = "FLSWDATA",
       .onWrite =
           [](Function &fn, const Access &a) {
             ShadowState &st = ShadowOf(fn);
             if (!st.pending) return;
             st.pending = false;
             fn.ClearBits(kFlswCtl, kFlswDone);
             const uint32_t word = st.pendingByte / 2;
             const uint16_t value = (uint16_t)a.value;
             st.flswWords.push_back({word, value});
             if (FailsWord(fn, word)) return;  // never done, nothing written
             fn.After(kFlswWordNs, [&fn, word, value] {
               SetEepromWord(fn, word, value);
               fn.SetBits(kFlswCtl, kFlswDone);
             });
           }},
      {.offset = kFlswSize, .name = "FLSWSIZE"},
      {.offset = kDmacr, .name = "DMACR"},
      {.offset = kDmacCtrl, .name = "DMACCTRL"},
      {.offset = kDmcTh0, .name = "DMCTH", .count = 8},
      {.offset = kRxPbSize0, .name = "RXPBSIZE", .reset = kRxPbSizeReset, .count = 8},
  };
  f.Declare(rows);
}

}  // namespace sim::nic::tengig
