// PHY registers through the MAC's MDIO interface against the model's PHYs,
// the framing chosen by the PHY type, and the link capabilities, PHY
// capability flags and link flags as the firmware reports them.
#include <string>
#include <vector>

#include "adapters/fortygig/yolv_ops.h"
#include "forty_fixture.h"
#include "platform/sim/internal.h"
#include "src/device_i.h"

namespace {

using fortytest::Forty;
using fortytest::Rig;
using fortytest::Status;

// Bit 28 of the MDIO command word is set in a clause 22 frame and clear in a clause 45 one, so the
// tests below tell the framing of a recorded frame by this bit alone.
constexpr uint32_t kClause22 = 1u << 28;

// The line ends in a newline so that further settings can be appended straight after it.
std::string PhyType(int type) { return "fortygig.phy_type = " + std::to_string(type) + "\n"; }

// Opens with the PHY type and lets the module learn it from the link status.
ZYL_STATUS OpenWithPhy(Rig &rig, int type, const std::string &more = "") {
  // Extra settings such as a stuck bus follow the PHY type in the same configuration text.
  ZYL_STATUS status = rig.Open(fortytest::kToolsFlags, PhyType(type) + more);
  if (status == 0) {
    // Marking the link stale makes the next link query refresh the PHY type. Its answer is ignored
    // because only the stored link state matters to the callers.
    rig.Hw()->link_stale = 1;
    yolv_link_is_up(rig.Hw());
  }
  return status;
}

// The write and the read name the same device and register but use opposite clauses, so the value
// does not come back. A clause 45 access takes two frames and a clause 22 access one, which makes
// three either way. Where they fall tells which access used which clause.
TEST_F(Forty, PhyRegistersTakeTheFramingOfTheirPhyType) {
  struct Case {
    int type;
    bool read22;  // reads by clause 22, writes by clause 45; else the other way round
  } cases[] = {{0, true}, {1, true}, {17, true}, {18, true}, {2, false}, {11, false}, {19, false}, {27, false}};
  for (const Case &c : cases) {
    // A new rig for each case starts with no recorded frames and no written PHY registers.
    Rig rig;
    ASSERT_EQ(OpenWithPhy(rig, c.type), 0u);
    ASSERT_EQ(ZylWritePhyRegister16Ex(rig.adapter, 3, 9, 0xBEEF), 0u) << c.type;
    uint16_t value = 0;
    ASSERT_EQ(ZylReadPhyRegister16Ex(rig.adapter, 3, 9, &value), 0u) << c.type;
    std::vector<uint32_t> &frames = rig.Model().mdioFrames;
    if (c.read22) {
      // The write went to device 3 register 9 by clause 45 (address, then
      // write); the read asks clause 22 register 9, a different cell.
      ASSERT_EQ(frames.size(), 3u);
      EXPECT_EQ(frames[0] & kClause22, 0u);
      EXPECT_EQ(frames[2] & kClause22, kClause22);
      // The model keys clause 45 cells by device and register: device 3, register 9 is 0x30009.
      EXPECT_EQ(rig.Model().phy45[(3u << 16) | 9], 0xBEEF);
      EXPECT_EQ(value, 0);
    } else {
      // Here the write is the single clause 22 frame at index 0, and the read's address and data
      // frames follow at 1 and 2.
      ASSERT_EQ(frames.size(), 3u);
      EXPECT_EQ(frames[0] & kClause22, kClause22);
      EXPECT_EQ(rig.Model().phy22[9], 0xBEEF);
      EXPECT_EQ(frames[1] & kClause22, 0u) << "the read's address frame";
      EXPECT_EQ(value, 0);
    }
  }
}

// The functions that name their clause work in both framings on one PHY type, so each value comes
// back from the cell it was written to.
TEST_F(Forty, PhyRegistersReadBackWhatWasWritten) {
  ASSERT_EQ(OpenWithPhy(*this, 0), 0u);
  EXPECT_EQ(_ZylYolvWritePhyRegisterClause22(adapter, 4, 0x1234), 0u);
  uint16_t value = 0;
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause22(adapter, 4, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(_ZylYolvWritePhyRegisterClause45(adapter, 7, 31, 0xCAFE), 0u);
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause45(adapter, 7, 31, &value), 0u);
  EXPECT_EQ(value, 0xCAFE);
  // The short form takes no device number. With type 0 it reads by clause 22, so it finds the
  // 0x1234 written to register 4 above.
  EXPECT_EQ(ZylReadPhyRegister16(adapter, 4, &value), 0u) << "page 1 with clause 22 reads";
  EXPECT_EQ(value, 0x1234);
}

// Each refusal has to come before any frame is sent, hence the checks that the frame list is still
// empty.
TEST_F(Forty, PhyAccessesRefusedBeforeTheBus) {
  ASSERT_EQ(OpenWithPhy(*this, 0), 0u);
  uint16_t value = 0;
  // With 4 in this field, accesses are refused even though their register numbers are in range. It
  // goes back to 0 below, so that the later refusals can only come from the numbers themselves.
  Hw()->func_caps.physical_0063 = 4;
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause22(adapter, 1, &value), 1u);
  EXPECT_EQ(_ZylYolvWritePhyRegisterClause22(adapter, 1, 1), 1u);
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause45(adapter, 1, 1, &value), 1u);
  Hw()->func_caps.physical_0063 = 0;
  // Device and register numbers have five bits each, so 32 is the first value out of range for
  // either.
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause45(adapter, 1, 32, &value), 1u);
  EXPECT_EQ(_ZylYolvWritePhyRegisterClause45(adapter, 32, 1, 1), 1u);
  EXPECT_TRUE(Model().mdioFrames.empty());
  // These types sit just outside the ones accepted above: 12 follows 11, 16 precedes 17 and 28
  // follows 27. No framing is chosen for them, so reads and writes both fail.
  for (int type : {12, 16, 28}) {
    Hw()->link.current.phy_type = (uint32_t)type;
    EXPECT_EQ(ZylReadPhyRegister16Ex(adapter, 1, 1, &value), 1u) << type;
    EXPECT_EQ(ZylWritePhyRegister16Ex(adapter, 1, 1, 1), 1u) << type;
  }
  EXPECT_TRUE(Model().mdioFrames.empty());
}

// Clause 22 has five bits of register number: one of 32 or more would
// spill into the port and operation fields of the command.
TEST_F(Forty, ClauseTwentyTwoRegistersEndAtThirtyOne) {
  // Register 31 is the last valid one. Shifted into place at bit 16, 32 would set bit 21, the
  // lowest port bit, and 0x400 would reach bit 26, above the port field. 0x10000 would turn into
  // register 0 if it were cut to 16 bits before the check.
  struct Case {
    uint32_t reg;
    ZYL_STATUS status;
  } cases[] = {{0, 0}, {31, 0}, {32, 1}, {0x3F, 1}, {0x400, 1}, {0xFFFF, 1}, {0x10000, 1}};
  for (const Case &c : cases) {
    for (int type : {0, 2}) {  // clause 22 reads, then clause 22 writes
      Rig rig;
      ASSERT_EQ(OpenWithPhy(rig, type), 0u);
      uint16_t value = 0;
      ZYL_STATUS status = type == 0 ? ZylReadPhyRegister16(rig.adapter, c.reg, &value)
                                    : ZylWritePhyRegister16(rig.adapter, c.reg, 0xBEEF);
      EXPECT_EQ(status, c.status) << c.reg << " type " << type;
      std::vector<uint32_t> &frames = rig.Model().mdioFrames;
      if (c.status != 0) {
        EXPECT_TRUE(frames.empty()) << c.reg << " type " << type;
        // Clause 22 cells are keyed with the port above the five register bits, so a spilled 32
        // would have landed in port 1, register 0.
        EXPECT_EQ(rig.Model().phy22.count(1u << 5), 0u) << "port 1's register 0 is not this port's";
        continue;
      }
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ((frames[0] >> 16) & 0x1F, c.reg);
      EXPECT_EQ((frames[0] >> 21) & 0x1F, 0u) << "port 0";
    }
  }
}

TEST_F(Forty, PhyAccessFailsWhenTheBusStaysBusy) {
  Rig rig;
  ASSERT_EQ(OpenWithPhy(rig, 0, "fault.fortygig.mdio_stuck = 1\n"), 0u);
  uint16_t value = 0;
  EXPECT_EQ(_ZylYolvReadPhyRegisterClause22(rig.adapter, 1, &value), 1u);
  EXPECT_EQ(_ZylYolvWritePhyRegisterClause45(rig.adapter, 1, 1, 1), 1u);
  // The value written was 1, so a 0 here shows that the access gave up before loading its data.
  EXPECT_EQ(rig.Fn().Peek(0x8819C), 0u) << "the write never reached the data register";
}

TEST_F(Forty, LinkCapabilitiesAndPhyCapabilityFlags) {
  uint32_t flags = 0;
  {
    Rig rig;
    // The speed byte 0x1E has bits 1 to 4 set, and each gives one capability: 0x02 gives 0x8, 0x04
    // gives 0x20, 0x08 gives 0x80 and 0x10 gives 0x800. The reset test below uses the same pairs
    // the other way round.
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "fortygig.link_speeds = 0x1E\nfortygig.phy_types = 0x2000E\n"), 0u);
    EXPECT_EQ(ZylGetLinkCapabilities(rig.adapter, &flags), 0u);
    EXPECT_EQ(flags, 0x8u | 0x20 | 0x80 | 0x800);
    EXPECT_EQ(ZylGetPhyCapabilityFlags(rig.adapter, &flags), 0u);
    EXPECT_EQ(flags, 0x200u | 0x80 | 0x800 | 0x4);
  }
  {
    Rig rig;
    // Both queries depend on command 0x0600, so a single failing opcode makes both fail.
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "fault.fortygig.error_opcode = 0x0600\nfault.fortygig.error_code = 1\n"),
              0u);
    EXPECT_EQ(ZylGetLinkCapabilities(rig.adapter, &flags), Status(7));
    EXPECT_EQ(ZylGetPhyCapabilityFlags(rig.adapter, &flags), Status(7));
  }
  {
    Rig rig;
    // This device answers with an error yet still writes the output: 2 for the capabilities, then
    // 0 over that 2 for the PHY flags.
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "", "154B"), 0u);
    EXPECT_EQ(ZylGetLinkCapabilities(rig.adapter, &flags), Status(3));
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(ZylGetPhyCapabilityFlags(rig.adapter, &flags), Status(3));
    EXPECT_EQ(flags, 0u);
  }
}

TEST_F(Forty, LinkFlagsGiveFlowControlAndFullLink) {
  // Bit 0 is the link itself. Bit 5 (0x20) adds 2 to the flow control, while bit 6 (0x40) adds 1
  // and also marks the full link: 0x61 has both and gives 3 and 1, 0x21 gives 2 and 0.
  struct Case {
    int flags;
    uint32_t flow;
    uint8_t full;
  } cases[] = {{0x61, 3, 1}, {0x21, 2, 0}, {0x41, 1, 1}, {0x01, 0, 0}};
  for (const Case &c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "fortygig.link_flags = " + std::to_string(c.flags) + "\n"), 0u);
    ZylLinkState state = {};
    state.Size = sizeof state;
    ASSERT_EQ(ZylGetLinkState(rig.adapter, &state), 0u);
    EXPECT_EQ(state.LinkEstablished, 1) << c.flags;
    EXPECT_EQ(state.LinkFlowControl, c.flow) << c.flags;
    EXPECT_EQ(state.MediaPresent, c.full) << c.flags;
  }
}

TEST_F(Forty, LoopbackModeThroughTheFirmware) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fault.fortygig.error_opcode = 0x0618\nfault.fortygig.error_code = 2\n"), 0u);
  // Commands sent while opening are dropped here, so the list read later holds only the loopback
  // request.
  Taken();
  EXPECT_EQ(yolv_set_loopback_mode(Hw(), 3), -62);
  std::vector<sim::nic::fortygig::Command> taken = Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].opcode, 0x0618);
  EXPECT_EQ(taken[0].raw[16] | taken[0].raw[17] << 8, 1 << 3);
  // Mode n is sent as bit n of a 16-bit word, so 16 has no bit. The result is the same -62 as the
  // firmware's refusal above, and only the empty command list tells the two apart.
  EXPECT_EQ(yolv_set_loopback_mode(Hw(), 16), -62) << "beyond the word";
  EXPECT_TRUE(Taken().empty());
}

// The pointer leads into the caller's vector and lasts no longer than it. A temporary may be
// passed only when the result is just compared with null.
const sim::nic::fortygig::Command *Find(const std::vector<sim::nic::fortygig::Command> &taken, uint16_t opcode) {
  for (const auto &c : taken)
    if (c.opcode == opcode) return &c;
  return nullptr;
}

TEST_F(Forty, ResetLinkAsksTheFirmwareForTheFirstSpeed) {
  // With auto-negotiation on, the advertised bits choose the speed and the forced ones are not
  // used; with it off, the reverse holds. One speed is sent even if several bits are set: 0x880
  // gives 0x08, for its 0x80, and not 0x10 as well. A forced value of 0 sends no speed.
  struct Case {
    uint8_t autoNeg;
    uint32_t advertised, forced;
    uint8_t speed, flags;
  } cases[] = {
      {1, 0x28, 0, 0x02, 0x02},  // 100 Mb/s and 1 Gb/s: the first match only
      {1, 0x20, 0, 0x04, 0x02},
      {1, 0x880, 0, 0x08, 0x02},
      {0, 0x20, 0x800, 0x10, 0x00},
      {0, 0x20, 0, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags), 0u);
    rig.Taken();
    ZylLinkSettings settings = {};
    settings.Size = sizeof settings;
    settings.AutoNegEnabled = c.autoNeg;
    settings.AutoNegAdvertisedSpeedDuplex = c.advertised;
    settings.ForcedSpeedDuplex = c.forced;
    ZylLinkState state = {};
    state.Size = sizeof state;
    ASSERT_EQ(ZylResetLink(rig.adapter, &settings, &state), 0u) << c.advertised;
    // Taking the commands empties the list, so it is kept here and searched twice.
    std::vector<sim::nic::fortygig::Command> taken = rig.Taken();
    const sim::nic::fortygig::Command *set = Find(taken, 0x0601);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->raw[16 + 4], c.speed) << std::hex << c.advertised;
    EXPECT_EQ(set->raw[16 + 5], c.flags);
    EXPECT_NE(Find(taken, 0x0605), nullptr) << "auto-negotiation restarted";
    EXPECT_EQ(rig.adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex, c.advertised) << "kept as the current settings";
    EXPECT_EQ(state.LinkEstablished, 1);
  }
}

TEST_F(Forty, ResetLinkLoopbackModes) {
  // Mode 1 clears bit 19 of the MAC control register and sets bit 15, turning 0x80000 into 0x8000.
  // Modes 0 and 2 leave the register alone.
  struct Case {
    uint32_t mode;
    uint32_t before, after;
  } cases[] = {{1, 0x80000, 0x8000}, {2, 0x80000, 0x80000}, {0, 0x80000, 0x80000}};
  for (const Case &c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags), 0u);
    rig.Fn().Poke(0x1E2000, c.before);
    ZylLinkSettings settings = {};
    settings.Size = sizeof settings;
    settings.LoopbackMode = c.mode;
    EXPECT_EQ(ZylResetLink(rig.adapter, &settings, nullptr), 0u);
    EXPECT_EQ(rig.Fn().Peek(0x1E2000), c.after) << c.mode;
  }
}

// A refused link request ends the reset; a refused restart of
// auto-negotiation still lets the MAC loopback step run.
TEST_F(Forty, ResetLinkFailures) {
  struct Case {
    uint16_t opcode;
    uint32_t after;  // MAC control after a reset asking for loopback 1
  } cases[] = {{0x0601, 0x80000}, {0x0605, 0x8000}};
  for (const Case &c : cases) {
    // The outcome must not depend on whether the settings are passed in or taken from the adapter.
    for (bool withSettings : {false, true}) {
      Rig rig;
      ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "fault.fortygig.error_opcode = " + std::to_string(c.opcode) +
                                                     "\nfault.fortygig.error_code = 1\n"),
                0u);
      rig.Fn().Poke(0x1E2000, 0x80000);
      ZylLinkSettings settings = {};
      settings.Size = sizeof settings;
      settings.LoopbackMode = 1;
      rig.adapter->LinkSettings = settings;  // what a reset without settings asks again
      EXPECT_EQ(ZylResetLink(rig.adapter, withSettings ? &settings : nullptr, nullptr), Status(7)) << c.opcode;
      EXPECT_EQ(rig.Fn().Peek(0x1E2000), c.after) << c.opcode << " settings " << withSettings;
    }
  }
  // Without settings the current ones are fetched into a record of their
  // own: without memory for it nothing is asked of the firmware.
  {
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags), 0u);
    rig.Taken();
    // Shrinking the pool to what is already in use makes the next allocation fail. The rig must be
    // open by then, and the size is restored at once because another rig is opened below.
    sim::PoolSetSize(sim::PoolInUse());
    ZYL_STATUS status = ZylResetLink(rig.adapter, nullptr, nullptr);
    sim::PoolSetSize(0x7FF00000);  // the board's default
    EXPECT_EQ(status, Status(0x2013));
    EXPECT_EQ(Find(rig.Taken(), 0x0601), nullptr);
  }
  Rig fixed;
  ASSERT_EQ(fixed.Open(fortytest::kToolsFlags, "", "154B"), 0u);
  fixed.Taken();
  ZylLinkState state = {};
  state.Size = sizeof state;
  EXPECT_EQ(ZylResetLink(fixed.adapter, nullptr, &state), 0u);
  EXPECT_TRUE(fixed.Taken().empty()) << "no firmware link on this device";
  EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
}

}  // namespace
