// The 10-gigabit controllers' management buses: an external clause-45 PHY
// behind the MDIO command and data registers, and a pluggable module's
// EEPROM pages on the two-wire bus behind the I2C control register.
#include "platform/sim/nic/tengig/phy.h"

#include <string>

#include "platform/sim/nic/tengig/devices.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

// Simulates the MDIO and two-wire management buses behind a controller's registers. AttachPhy
// loads a PhyModel from the configuration keys that DeclarePhyKeys registers, hangs the module and
// sensor on the bus, and declares the registers whose handlers do the rest. A started MDIO command
// passes through MdioFrame to ReadPhy or WritePhy, while I2C control accesses drive and sample the
// bus lines directly. Everything shares the one PhyModel that PhyOf returns, and delayed effects
// such as leaving reset are scheduled with After.
constexpr uint32_t kMscaRegMask = 0xFFFF;
constexpr uint32_t kMscaDevShift = 16;
constexpr uint32_t kMscaPortShift = 21;
constexpr uint32_t kMscaOpShift = 26;
// Value 2 fits the two-bit field but matches no branch in MdioFrame, so such a frame moves no
// data.
constexpr uint32_t kOpAddress = 0, kOpWrite = 1, kOpRead = 3;
constexpr uint64_t kMdioCycleNs = 2'000;
constexpr uint64_t kPhyResetNs = 20'000'000;  // the PHY leaves reset after 20 ms
constexpr uint64_t kAutonegNs = 15'000;

constexpr uint32_t kDevPma = 1, kDevPhyXs = 4, kDevAn = 7, kDevVendor1 = 30;
constexpr uint16_t kResetBit = 0x8000;
constexpr uint16_t kAnRestart = 1u << 9;
constexpr uint16_t kAnComplete = 1u << 5;
constexpr uint16_t kAnLinkStatus = 1u << 2;
constexpr uint16_t kOvertempAlarm = 1u << 3;
constexpr uint16_t kTnxLinkUp = 1u << 3;
constexpr uint16_t kTnxSpeed1G = 1u << 4;
constexpr uint32_t kPhyI2cCommand = 0xC30A;
constexpr uint32_t kPhyI2cData = 0xC30B;
constexpr uint32_t kPhyI2cStatus = 0xC30C;
constexpr uint16_t kPhyI2cRead = 0x100;
constexpr uint16_t kPhyI2cPassed = 0x1;
constexpr uint16_t kPhyI2cFailed = 0x2;

// Device 1, register 0xC30A gives 0x1C30A. The mask keeps an oversized register number from
// spilling into the device bits.
uint32_t Key(uint32_t device, uint32_t reg) { return device << 16 | (reg & 0xFFFF); }

// Uses find rather than operator[], so reading a register nobody has set gives 0 without adding an
// entry.
uint16_t Stored(PhyModel &p, uint32_t device, uint32_t reg) {
  auto it = p.regs.find(Key(device, reg));
  return it == p.regs.end() ? 0 : it->second;
}

uint16_t ReadPhy(Function &f, uint32_t device, uint32_t reg) {
  PhyModel &p = PhyOf(f);
  // Auto-negotiation status: complete once a restart has run its course,
  // with the link status of the vendor register.
  if (device == kDevAn && reg == 1) {
    // Worked out on each read, so changing register 30.1 shows in 7.1 at once.
    const bool link = (Stored(p, kDevVendor1, 1) & kTnxLinkUp) != 0;
    return (uint16_t)(Stored(p, device, reg) | (p.autonegDone ? kAnComplete : 0) | (link ? kAnLinkStatus : 0));
  }
  return Stored(p, device, reg);
}

void WritePhy(Function &f, uint32_t device, uint32_t reg, uint16_t value) {
  PhyModel &p = PhyOf(f);
  // Logged before the special cases, so the list holds the raw value, including bits that later
  // clear themselves.
  p.writes.push_back({Key(device, reg), value});
  if (device == kDevPhyXs && reg == 0 && (value & kResetBit) != 0) {
    // Reset: the bit reads back set until the PHY comes out of reset.
    p.regs[Key(device, reg)] = value;
    // Only the reset bit drops after the delay; the register's other bits and all other registers
    // keep their values. When stuck, no timer is set and the bit reads back set until a later
    // write replaces it.
    if (!p.resetStuck)
      f.After(kPhyResetNs, [&f] { PhyOf(f).regs[Key(kDevPhyXs, 0)] &= (uint16_t)~kResetBit; });
    return;
  }
  // A command without the read bit falls through to the plain store at the end and fetches
  // nothing.
  if (device == kDevPma && reg == kPhyI2cCommand && (value & kPhyI2cRead) != 0) {
    // The PHY's own two-wire master fetches a module byte for the MAC.
    const uint8_t address = (uint8_t)((value >> 8) & 0xFE);
    const uint8_t offset = (uint8_t)value;
    // Every address but 0xA0 picks the diagnostic page here; the next line turns away those that
    // are not 0xA2.
    const std::vector<uint8_t> &page = address == 0xA0 ? p.module : p.diag;
    // The pages are empty when no module is plugged in, so this test also guards the index below.
    // A filled page has 256 bytes, which covers any 8-bit offset.
    const bool answered = !p.i2cNack && (address == 0xA0 || address == 0xA2) && !page.empty();
    // The byte travels in the upper half of the data register: 0x03 reads as 0x0300. Data and
    // status are ready as soon as the command is written.
    p.regs[Key(kDevPma, kPhyI2cData)] = answered ? (uint16_t)(page[offset] << 8) : 0;
    p.regs[Key(kDevPma, kPhyI2cStatus)] = answered ? kPhyI2cPassed : kPhyI2cFailed;
    p.regs[Key(device, reg)] = value;
    return;
  }
  if (device == kDevAn && reg == 0) {
    // Restart clears itself; the negotiation completes a little later.
    p.regs[Key(device, reg)] = (uint16_t)(value & ~kAnRestart);
    if ((value & kAnRestart) != 0) {
      // Completion drops at once, so a poll right after the restart sees it unfinished; with the
      // stuck fault it stays that way.
      p.autonegDone = false;
      if (!p.autonegStuck) f.After(kAutonegNs, [&f] { PhyOf(f).autonegDone = true; });
    }
    return;
  }
  p.regs[Key(device, reg)] = value;
}

// One MDIO frame: an address cycle latches the register for the port's
// device, a write or read cycle moves the data. Nobody answers at an empty
// port address: the pulled-up bus reads all ones.
void MdioFrame(Function &f, uint32_t command) {
  PhyModel &p = PhyOf(f);
  // Counts every frame, address cycles and empty ports included.
  ++p.mdioCycles;
  // Command 0x0C010000 decodes as register field 0, device 1, port 0, operation 3, a read.
  const uint32_t reg = command & kMscaRegMask;
  const uint32_t device = (command >> kMscaDevShift) & 0x1F;
  const uint32_t port = (command >> kMscaPortShift) & 0x1F;
  const uint32_t op = (command >> kMscaOpShift) & 3;
  // The port field is five bits wide, so kNoPhy (32) can never match and every port then looks
  // empty.
  const bool present = (int)port == p.address;
  // Each port and device pair keeps its own latch: port 2, device 7 uses slot 71. Data cycles
  // leave it in place, so repeated reads hit the same register; a pair never addressed uses
  // register 0.
  const uint32_t latch = port << 5 | device;
  if (op == kOpAddress) {
    p.latched[latch] = (uint16_t)reg;
  } else if (op == kOpWrite) {
    // Write data comes from the low half of MSRWD, so it must be there before the command starts.
    if (present) WritePhy(f, device, p.latched[latch], (uint16_t)f.Peek(kMsrwd));
  } else if (op == kOpRead) {
    uint16_t value = present ? ReadPhy(f, device, p.latched[latch]) : 0xFFFF;
    // Read data lands in the upper half and the write data below survives: 0x00001234 becomes
    // 0xABCD1234 after reading 0xABCD.
    f.Poke(kMsrwd, (f.Peek(kMsrwd) & 0xFFFF) | (uint32_t)value << 16);
  }
}

std::vector<uint8_t> ModuleBytes(const std::string &kind) {
  std::vector<uint8_t> b(256, 0);
  b[0] = (uint8_t)KeyNumber("tengig.sfp_identifier");
  // Compliance bytes and cable technology by module kind.
  if (kind == "sr") b[3] = 0x10;
  if (kind == "lr") b[3] = 0x20;
  if (kind == "er") b[3] = 0x80;
  // The comma joins both assignments into one statement, so both depend on the kind.
  if (kind == "sr-sx") b[3] = 0x10, b[6] = 0x01;
  if (kind == "1g-sx") b[6] = 0x01;
  if (kind == "1g-lx") b[6] = 0x02;
  if (kind == "1g-t") b[6] = 0x08;
  // Cable kinds are marked only in byte 8; compliance bytes 3 and 6 stay zero.
  if (kind == "passive") b[8] = 0x04;
  if (kind == "active") b[8] = 0x08;
  // Stored high byte first: 0x001B21 becomes 0x00, 0x1B, 0x21.
  const uint64_t oui = KeyNumber("tengig.sfp_oui");
  b[37] = (uint8_t)(oui >> 16);
  b[38] = (uint8_t)(oui >> 8);
  b[39] = (uint8_t)oui;
  b[60] = (uint8_t)KeyNumber("tengig.sfp_cable_spec");
  return b;
}

// The board's address, else a copper port's PHY at its usual address.
int DefaultPhyAddress(Function &f) {
  const std::string value = KeyText("tengig.phy_address");
  uint64_t address = kNoPhy;
  // A number set by the board wins whatever the device's media; 32 removes the PHY even from a
  // copper port.
  if (value != "device") {
    ParseNumber(value, &address);
    return (int)address;
  }
  const DeviceDefaults *defaults = DefaultsOf(f.ids().deviceId);
  return defaults != nullptr && defaults->media == Media::Copper ? kCopperPhyAddress : kNoPhy;
}

}  // namespace

// Creates the model on first use, so tests and register handlers may call it in any order and
// reach the same object.
PhyModel &PhyOf(Function &f) {
  State &s = StateOf(f);
  if (!s.phy) s.phy = std::make_shared<PhyModel>();
  return *s.phy;
}

// Goes through ReadPhy, so it includes the computed auto-negotiation bits a driver would see.
uint16_t PhyRegister(Function &f, uint32_t device, uint32_t reg) { return ReadPhy(f, device, reg); }
// Stores directly: unlike WritePhy it logs nothing, starts no timer and clears no bit.
void SetPhyRegister(Function &f, uint32_t device, uint32_t reg, uint16_t value) {
  PhyOf(f).regs[Key(device, reg)] = value;
}

void DeclarePhyKeys() {
  DeclareKey("tengig.phy_address", KeyType::Text, "device",
             "MDIO address of the 10-gigabit external PHY (0-31; 32: no PHY on the bus; device: 0 on a copper port, "
             "else none)");
  // A check returns null to accept a value, or the message that rejects it.
  CheckKey("tengig.phy_address", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return value == "device" || (ParseNumber(value, &n) && n <= (uint64_t)kNoPhy) ? nullptr
                                                                                   : "is not 0-32 or device";
  });
  DeclareKey("tengig.phy_id", KeyType::Number, "0x00A19410",
             "10-gigabit PHY identifier: register 1.2 in bits 31:16, 1.3 (with its revision bits) in 15:0");
  LimitKey("tengig.phy_id", 0, 0xFFFFFFFF);
  DeclareKey("tengig.phy_speeds", KeyType::Number, "0x0031",
             "10-gigabit PHY speed ability register 1.4 (bit 0 10 Gb/s, bit 4 1 Gb/s, bit 5 100 Mb/s)");
  LimitKey("tengig.phy_speeds", 0, 0xFFFF);
  DeclareKey("tengig.phy_ext_ability", KeyType::Number, "0x0024",
             "10-gigabit PHY extended ability register 1.11 (bit 2 10GBASE-T, bit 5 1000BASE-T)");
  LimitKey("tengig.phy_ext_ability", 0, 0xFFFF);
  DeclareKey("tengig.phy_firmware", KeyType::Number, "0x0102", "10-gigabit PHY firmware version (30.0xB and 30.0x20)");
  LimitKey("tengig.phy_firmware", 0, 0xFFFF);
  DeclareKey("tengig.phy_link", KeyType::Text, "10g", "10-gigabit copper PHY link: 10g, 1g or down");
  CheckKey("tengig.phy_link", [](const std::string &value) -> const char * {
    return value == "10g" || value == "1g" || value == "down" ? nullptr : "is not 10g, 1g or down";
  });
  DeclareKey("fault.tengig.mdio_silent", KeyType::Flag, "no", "10-gigabit MDIO cycles never complete");
  DeclareKey("fault.tengig.phy_reset_stuck", KeyType::Flag, "no", "the 10-gigabit PHY never leaves reset");
  DeclareKey("fault.tengig.phy_autoneg", KeyType::Flag, "no", "10-gigabit PHY auto-negotiation never completes");
  DeclareKey("fault.tengig.phy_overtemp", KeyType::Flag, "no", "the 10-gigabit PHY raises its over-temperature alarm");
  DeclareKey("tengig.sfp", KeyType::Text, "sr",
             "10-gigabit pluggable module: none, sr, lr, er, sr-sx, 1g-sx, 1g-lx, 1g-t, passive, active");
  CheckKey("tengig.sfp", [](const std::string &value) -> const char * {
    // Each kind but "none" has its own line in ModuleBytes; a new kind needs adding in both
    // places.
    for (const char *k : {"none", "sr", "lr", "er", "sr-sx", "1g-sx", "1g-lx", "1g-t", "passive", "active"})
      if (value == k) return nullptr;
    return "is not a module kind";
  });
  DeclareKey("tengig.sfp_identifier", KeyType::Number, "3", "pluggable module identifier byte 0 (3: SFP)");
  LimitKey("tengig.sfp_identifier", 0, 255);
  DeclareKey("tengig.sfp_oui", KeyType::Number, "0x001B21", "pluggable module vendor OUI (bytes 37-39)");
  LimitKey("tengig.sfp_oui", 0, 0xFFFFFF);
  DeclareKey("tengig.sfp_cable_spec", KeyType::Number, "4", "pluggable module byte 60 (bit 2: limiting active cable)");
  LimitKey("tengig.sfp_cable_spec", 0, 255);
  DeclareKey("fault.tengig.i2c_nack", KeyType::Flag, "no", "the pluggable module never acknowledges its address");
  DeclareKey("fault.tengig.i2c_clock_hold", KeyType::Flag, "no", "the pluggable module holds the I2C clock low");
}

void AttachPhy(Function &f) {
  PhyModel &p = PhyOf(f);
  p.address = DefaultPhyAddress(f);
  p.mdioSilent = KeyFlag("fault.tengig.mdio_silent");
  p.resetStuck = KeyFlag("fault.tengig.phy_reset_stuck");
  p.autonegStuck = KeyFlag("fault.tengig.phy_autoneg");
  const uint64_t id = KeyNumber("tengig.phy_id");
  // The default 0x00A19410 splits into 0x00A1 in register 1.2 and 0x9410 in 1.3.
  SetPhyRegister(f, kDevPma, 2, (uint16_t)(id >> 16));
  SetPhyRegister(f, kDevPma, 3, (uint16_t)id);
  SetPhyRegister(f, kDevPma, 4, (uint16_t)KeyNumber("tengig.phy_speeds"));
  SetPhyRegister(f, kDevPma, 11, (uint16_t)KeyNumber("tengig.phy_ext_ability"));
  SetPhyRegister(f, kDevPma, 0x9005, KeyFlag("fault.tengig.phy_overtemp") ? kOvertempAlarm : 0);
  const uint16_t firmware = (uint16_t)KeyNumber("tengig.phy_firmware");
  SetPhyRegister(f, kDevVendor1, 0xB, firmware);
  SetPhyRegister(f, kDevVendor1, 0x20, firmware);
  const std::string link = KeyText("tengig.phy_link");
  // Register 30.1 gets 0x08 for 10g, 0x18 for 1g and 0 for down.
  SetPhyRegister(f, kDevVendor1, 1,
                 link == "10g" ? kTnxLinkUp : link == "1g" ? (uint16_t)(kTnxLinkUp | kTnxSpeed1G) : (uint16_t)0);
  // A PHY that comes up with its link has negotiated it.
  p.autonegDone = link != "down" && !p.autonegStuck;

  const std::string kind = KeyText("tengig.sfp");
  // Without a module both pages stay empty, which makes the PHY's own fetch report failure.
  if (kind != "none") {
    p.module = ModuleBytes(kind);
    p.diag.assign(256, 0);
    p.i2cNack = KeyFlag("fault.tengig.i2c_nack");
    // A silent module keeps its pages but is not attached to the bus; WritePhy tests the same flag
    // for the PHY's route.
    if (!p.i2cNack) {
      // The handlers hold a reference to the model that owns the bus, so they use the live page: a
      // byte written here is also what the PHY's fetch returns.
      p.bus.Attach(0xA0, {.read = [&p](uint8_t at) { return p.module[at]; },
                          .write = [&p](uint8_t at, uint8_t value) { p.module[at] = value; }});
      p.bus.Attach(0xA2, {.read = [&p](uint8_t at) { return p.diag[at]; },
                          .write = [&p](uint8_t at, uint8_t value) { p.diag[at] = value; }});
    }
  }
  // The board's thermal sensor: one temperature register per sensor index,
  // limits stored as written.
  const uint8_t temperatures[][2] = {{0x00, 40}, {0x01, 41}, {0x23, 42}, {0x2A, 43}};
  for (const auto &t : temperatures) p.sensor[t[0]] = t[1];
  // Attached whether or not a module is present, since the sensor belongs to the board.
  p.bus.Attach(0xF8, {.read = [&p](uint8_t at) { return p.sensor[at]; },
                      .write = [&p](uint8_t at, uint8_t value) { p.sensor[at] = value; }});
  p.bus.HoldClock(KeyFlag("fault.tengig.i2c_clock_hold"));

  f.Declare({
      {.offset = kMsca,
       .name = "MSCA",
       // Start runs the frame; the hardware clears it when the frame is done.
       .onWrite =
           [](Function &fn, const Access &a) {
             // Writing the command without the start bit only stores it.
             if ((a.value & kMscaStart) == 0) return;
             MdioFrame(fn, a.value);
             // The frame has already taken effect; only the start bit lingers for 2 microseconds.
             // In the silent case it never clears, so a driver polling it times out.
             if (!PhyOf(fn).mdioSilent) fn.After(kMdioCycleNs, [&fn] { fn.ClearBits(kMsca, kMscaStart); });
           }},
      {.offset = kMsrwd, .name = "MSRWD"},
      {.offset = kI2cctl,
       .name = "I2CCTL",
       .reset = kI2cClkOut | kI2cDataOut,
       .readOnly = kI2cClkIn | kI2cDataIn,
       // The out bits drive the open-drain lines; the in bits read them.
       .onRead =
           [](Function &fn, const Access &a) {
             I2cBus &bus = PhyOf(fn).bus;
             // The out bits come from the last write, the in bits from the lines themselves, so a
             // device pulling data low shows even while the data out bit is 1.
             return (fn.Peek(a.offset) & (kI2cClkOut | kI2cDataOut)) | (bus.Clock() ? kI2cClkIn : 0) |
                    (bus.Data() ? kI2cDataIn : 0);
           },
       .onWrite = [](Function &fn,
                     const Access &a) { PhyOf(fn).bus.Drive((a.value & kI2cClkOut) != 0, (a.value & kI2cDataOut) != 0); }},
  });
}

}  // namespace sim::nic::tengig
