// The server controllers' additions to the gigabit model: the link mode
// the board straps into CTRL_EXT, the per-port configuration-done bits,
// and the I2C command register with a pluggable module behind it.
#include <string>

#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kI2cByteNs = 100'000;  // one byte over the two-wire bus: 100 us
constexpr uint32_t kModuleBytes = 512;    // the module's two identification pages
constexpr uint32_t kI2cPhyShift = 24, kI2cPhyMask = 0x7, kI2cRegMask = 0xFF;
constexpr uint8_t kCopperCompliance = 0x08;  // 1000BASE-T
constexpr uint32_t kSerdesControl = 0x00024, kAnalogA = 0x05B44, kAnalogB = 0x05B48, kAnalogC = 0x05B4C;
constexpr uint32_t kAnalogReady = 1u << 31;

struct ModuleKind {
  const char *name;
  uint8_t identifier;  // byte 0: 3 a pluggable module, 2 one soldered down
  uint8_t compliance;  // byte 6: Ethernet compliance codes
};
constexpr ModuleKind kModules[] = {
    {"none", 0, 0},          {"1000base-sx", 3, 0x01}, {"1000base-lx", 3, 0x02}, {"1000base-t", 3, 0x08},
    {"100base-fx", 3, 0x20}, {"soldered-t", 2, 0x08},  {"unknown", 3, 0x80},
};

const ModuleKind *FindModule(const std::string &name) {
  for (const ModuleKind &m : kModules)
    if (name == m.name) return &m;
  return nullptr;
}

}  // namespace

void DeclareServerKeys() {
  DeclareGbeFlashKeys();
  DeclareFlashlessKeys();
  DeclareKey("gigabit.link_mode", KeyType::Number, "0",
             "server controllers: the link mode strapped in CTRL_EXT bits 23:22 (0 internal PHY, 1 1000BASE-KX, "
             "2 SGMII, 3 SerDes)");
  LimitKey("gigabit.link_mode", 0, 3);
  DeclareKey("gigabit.sfp", KeyType::Text, "none",
             "server controllers: the pluggable module on the I2C bus: none, 1000base-sx, 1000base-lx, 1000base-t, "
             "100base-fx, soldered-t (a 1000BASE-T module soldered down) or unknown (compliance codes the driver "
             "does not know)");
  CheckKey("gigabit.sfp", [](const std::string &value) -> const char * {
    return FindModule(value) ? nullptr
                             : "is not none, 1000base-sx, 1000base-lx, 1000base-t, 100base-fx, soldered-t or unknown";
  });
}

void AttachServer(Function &f) {
  State &s = StateOf(f);
  AttachFlashless(f);
  const ModuleKind *module = FindModule(KeyText("gigabit.sfp"));
  s.module.clear();
  if (module != nullptr && module->identifier != 0) {
    s.module.assign(kModuleBytes, 0);
    s.module[0] = module->identifier;
    s.module[6] = module->compliance;
  }
  s.linkMode = (uint32_t)KeyNumber("gigabit.link_mode");
  if (IsServer(f)) {
    // The analog blocks' 8-bit control registers take an index and a
    // byte and report ready at once.
    auto ready = [](Function &fn, const Access &a) { fn.Poke(a.offset, a.value | kAnalogReady); };
    f.Declare({
        {.offset = kSerdesControl, .name = "SerDes control", .onWrite = ready},
        {.offset = kAnalogA, .name = "analog control A", .onWrite = ready},
        {.offset = kAnalogB, .name = "analog control B", .onWrite = ready},
        {.offset = kAnalogC, .name = "analog control C", .onWrite = ready},
    });
  }
  f.Declare({
      // The manageability firmware sets each port's configuration-done bit
      // once it has read that port's settings.
      {.offset = kEemngctl, .name = "EEMNGCTL", .reset = kCfgDoneAllPorts, .readOnly = kCfgDoneAllPorts},
      // A command runs on the two-wire bus only while the interface is
      // enabled in CTRL_EXT; a read returns the module's byte at the offset
      // in bits 24:16, and a bus with nothing on it answers with the error
      // bit. The module's identification bytes are read-only.
      {.offset = kI2ccmd,
       .name = "I2CCMD",
       .readOnly = kI2cReady | kI2cError,
       .onWrite =
           [](Function &fn, const Access &a) {
             fn.ClearBits(kI2ccmd, kI2cReady | kI2cError);
             if ((fn.Peek(kCtrlExt) & kCtrlExtI2cEnable) == 0) return;
             uint32_t command = a.value;
             fn.After(kI2cByteNs, [&fn, command] {
               const State &st = StateOf(fn);
               uint32_t offset = (command >> kI2cOffsetShift) & kI2cOffsetMask;
               uint32_t value = command & ~(kI2cReady | kI2cError);
               uint32_t phyAddress = (command >> kI2cPhyShift) & kI2cPhyMask;
               const Phy &phy = StateOf(fn).phy;
               bool copper = !st.module.empty() && (st.module[6] & kCopperCompliance);
               if (copper && phy.id != 0 && phyAddress != 0 && phyAddress == phy.address) {
                 // A copper module carries its PHY, reached with the PHY's
                 // address in bits 26:24 and the register in 23:16; the data
                 // travels most significant byte first.
                 uint32_t reg = (command >> kI2cOffsetShift) & kI2cRegMask;
                 if (command & kI2cRead) {
                   uint16_t data = PhyRegisterRead(fn, reg);
                   value = (value & ~0xFFFFu) | (uint16_t)(data << 8 | data >> 8);
                 } else {
                   uint16_t data = (uint16_t)command;
                   PhyRegisterWrite(fn, reg, (uint16_t)(data << 8 | data >> 8));
                 }
               } else if (st.module.empty()) {
                 value |= kI2cError;
               } else if (command & kI2cRead) {
                 value = (value & ~0xFFFFu) | st.module[offset % kModuleBytes];
               }
               fn.Poke(kI2ccmd, value | kI2cReady);
             });
           }},
  });
}

void PowerUpServer(Function &f) {
  PowerUpFlashless(f);
  uint32_t mode = StateOf(f).linkMode << kCtrlExtLinkModeShift;
  f.Poke(kCtrlExt, (f.Peek(kCtrlExt) & ~kCtrlExtLinkModeMask) | mode);
}

}  // namespace sim::nic::gigabit
