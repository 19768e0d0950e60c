/*
 * Builds a register row whose read hook lays the part's output line and busy state over the stored
 * value, and whose write hook settles the grant before anything else, so a single write can both
 * gain the grant and move the pins.
 */
#include "platform/sim/nic/fla_pins.h"

namespace sim::nic {

Register FlaPinsRegister(uint32_t offset, const char *name, uint32_t reset,
                         std::function<SerialFlashPart &(Function &)> partOf, bool grant, bool stuck) {
  return Register{
      .offset = offset,
      .name = name,
      .reset = reset,
      .readOnly = ~(kFlaClock | kFlaSelect | kFlaDataIn | kFlaRequest | kFlaErase),
      .selfClearing = kFlaErase,
      .onRead =
          [partOf](Function &fn, const Access &a) {
            SerialFlashPart &part = partOf(fn);
            uint32_t v = a.value & ~(kFlaDataOut | kFlaBusy);
            if (part.line) v |= kFlaDataOut;
            if (part.Busy(fn.NowNs())) v |= kFlaBusy;
            return v;
          },
      .onWrite =
          [partOf, offset, grant, stuck](Function &fn, const Access &a) {
            SerialFlashPart &part = partOf(fn);
            if ((a.value & kFlaRequest) != 0 && grant)
              fn.SetBits(offset, kFlaGrant);
            else
              fn.ClearBits(offset, kFlaGrant);
            // An erase needs no grant, and the return keeps that write's pin levels from the part.
            // While the part is busy the bit is ignored and the pins are handled as usual.
            if ((a.value & kFlaErase) != 0 && !part.Busy(fn.NowNs())) {
              part.EraseChip(fn.NowNs(), stuck ? UINT64_MAX : SerialFlashPart::kChipEraseNs);
              return;
            }
            if ((fn.Peek(offset) & kFlaGrant) != 0)
              part.Pins(fn.NowNs(), (a.value & kFlaSelect) == 0, (a.value & kFlaClock) != 0,
                        (a.value & kFlaDataIn) != 0);
          },
  };
}

}  // namespace sim::nic
