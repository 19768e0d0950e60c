// The queue-pair 10-gigabit PHY: identification, MDIO frames, the PHY
// firmware set-up with its heartbeat, and the reset sequences.
#include "sorv_fixture.h"

namespace {

using namespace sorvtest;
using sim::nic::Traced;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

// The writes of MDIO frames through indirect pair 0 (0x50/0x54): the frame,
// one look at the done register, its acknowledgement.
// The done register goes through the function's own pair.
class Frames {
 public:
  // Each function has its own address and data pair eight bytes after the last one's: function 0
  // uses 0x50/0x54, function 1 uses 0x58/0x5C.
  explicit Frames(uint32_t function = 0) : pair_(function * 8) {}
  // One frame is five expected writes. For function 1 the frame itself still goes to 0x50/0x54,
  // while the select and the acknowledgement go to 0x58/0x5C.
  void Frame(uint32_t value) {
    Indirect(0x2084, value, 0);
    out_.push_back(W(0x50 + pair_, 0x21F0));
    Indirect(0x21F0, 1, pair_);
  }
  // Two frames: the first names the register, the second carries the value. Write45(1, 0xC302,
  // 0x000C) gives 0x0006C302, then 0x1006000C. A device of 32 or more spills into the port field:
  // 33 << 18 is 1 << 23 | 1 << 18, port 1 and MMD 1.
  void Write45(uint32_t device, uint32_t reg, uint32_t value, uint32_t address = 0) {
    Frame(reg | 0x20000 | device << 18 | address << 23);
    Frame(device << 18 | 0x10020000 | address << 23 | value);
  }
  // The second frame carries no value. The last write only selects 0x2084 again, so that the
  // result can be read from it; that read is not in a list of writes.
  void Read45(uint32_t device, uint32_t reg) {
    Frame(reg | 0x20000 | device << 18);
    Frame(device << 18 | 0x30020000);
    out_.push_back(W(0x50, 0x2084));
  }
  const std::vector<Traced> &Out() const { return out_; }

 private:
  // The order matters: the value goes to whichever register the address write selected last.
  void Indirect(uint32_t reg, uint32_t value, uint32_t pair) {
    out_.push_back(W(0x50 + pair, reg));
    out_.push_back(W(0x54 + pair, value));
  }
  uint32_t pair_;
  std::vector<Traced> out_;
};

using SorvPhy = Sorv;

TEST_F(SorvPhy, TheTenGigabitFirmwareSetUpWritesItsSequence) {
  struct Case {
    uint32_t type;
    // The three values that differ between the two types; the rest of the sequence is common to
    // both.
    uint16_t c302, c319, r27;
  } cases[] = {{4, 0x000C, 0x0008, 0x0001}, {3, 0x0004, 0x0038, 0x0013}};
  for (const Case &c : cases) {
    Board("qp10g.phy_type = " + std::to_string(c.type) + "\n");
    ASSERT_EQ(Open(0, 0), 0u);
    _ZylSorvIdentifyPhy(adapter_);
    Frames e;
    e.Write45(1, 0x0000, 0x8000);
    e.Write45(1, 0xC300, 0x0000);
    e.Write45(1, 0xC316, 0x000A);
    e.Write45(1, 0xC318, 0x0052);
    e.Write45(1, 0xC302, c.c302);
    e.Write45(1, 0xC319, c.c319);
    e.Write45(3, 0x0027, c.r27);
    e.Write45(1, 0xC31A, 0x0098);
    e.Write45(3, 0x0026, 0x0E00);
    e.Write45(1, 0xD006, 0x0007);
    e.Write45(1, 0xD007, 0x000A);
    e.Write45(1, 0xD008, 0x0009);
    e.Write45(3, 0x0028, 0xA528);
    e.Write45(1, 0xC300, 0x0002);
    e.Read45(3, 0xD7EE);  // the heartbeat, twice
    e.Read45(3, 0xD7EE);
    sim::nic::Function &f = Model();
    // Recording starts after the identification, so the trace holds the set-up's own frames and
    // nothing from before.
    f.StartRecording();
    EXPECT_EQ(_ZylSorv10gbPhyFw(adapter_), 0u) << c.type;
    EXPECT_TRUE(SameTrace(e.Out(), Writes(f.StopRecording()))) << c.type;
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

TEST_F(SorvPhy, TheTypeNineResetWritesItsSequenceOnItsPort) {
  Board("qp10g.phy_type = 9\n");
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(1, 0, &second), 0u);
  others_.push_back(second);
  _ZylSorvIdentifyPhy(second);
  // Device, register and value, in the order expected. 0xD006 to 0xD008 appear twice, before and
  // after 0xC300 is set to 2, so a changed order would leave other final values.
  const uint16_t steps[][3] = {
      {1, 0x0000, 0x8000}, {1, 0xC300, 0x0000}, {1, 0xC302, 0x000C}, {1, 0xC316, 0x000A}, {1, 0xC318, 0x0052},
      {1, 0xC31A, 0x0080}, {3, 0x0026, 0x0E00}, {1, 0xC319, 0x0010}, {3, 0x0027, 0x0013}, {1, 0xD006, 0x0007},
      {1, 0xD007, 0x000A}, {1, 0xD008, 0x0009}, {3, 0x0028, 0xA528}, {3, 0x0022, 0x406D}, {3, 0x0023, 0x0020},
      {1, 0xC300, 0x0002}, {1, 0xD006, 0x000B}, {1, 0xD007, 0x0003}, {1, 0xD008, 0x0004},
  };
  Frames e(1);
  for (const auto &s : steps) e.Write45(32 + s[0], s[1], s[2]);  // function 1's port
  e.Read45(32 + 3, 0xD7EE);
  e.Read45(32 + 3, 0xD7EE);
  sim::nic::Function &f = Model(1);
  f.StartRecording();
  EXPECT_EQ(_ZylSorvResetPhy(second), 0u);
  EXPECT_TRUE(SameTrace(e.Out(), Writes(f.StopRecording())));
}

TEST_F(SorvPhy, IdentificationTakesTheFunctionsByte) {
  // Function 0 takes the high byte of the word and function 1 the low one: 0x0204 is type 2 for
  // the first and type 4 for the second. The byte is not always the type itself, as 0x0C gives
  // type 10.
  struct Case {
    uint8_t function;
    uint16_t typeWord;
    int32_t type;
    bool external, clause22;
  } cases[] = {
      {1, 0x0204, 4, true, false},
      {0, 0x0204, 2, false, true},
      {0, 0x0C00, 10, true, false},
      {1, 0x0005, 5, false, true},
  };
  for (const Case &c : cases) {
    Board();
    State(c.function).eeprom[29 + 0x0C] = c.typeWord;
    // The address word splits the same way: 3 for function 0, 0 for function 1.
    State(c.function).eeprom[29 + 0x38] = 0x0300;
    ZYL_ADAPTER *a = nullptr;
    ASSERT_EQ(Open(c.function, 0, &a), 0u);
    EXPECT_EQ(_ZylSorvIdentifyPhy(a), 0u);
    ZylSorvPhyInfo &phy = _ZylSorvPrivate(a)->Phy;
    EXPECT_EQ(phy.Type, c.type) << std::hex << c.typeWord;
    EXPECT_EQ(phy.External != 0, c.external) << std::hex << c.typeWord;
    EXPECT_EQ(phy.Clause22 != 0, c.clause22) << std::hex << c.typeWord;
    EXPECT_EQ(phy.Address, c.function == 0 ? 3u : 0u);
    EXPECT_EQ(ZylGetPhyType(a), (int32_t)phy.Address) << "the PHY-type slot answers the PHY address";
    ZylReleaseAdapter(a);
  }
}

TEST_F(SorvPhy, Clause45FramesAddressTheFunctionsPort) {
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(1, 0, &second), 0u);
  others_.push_back(second);
  _ZylSorvIdentifyPhy(second);
  sim::nic::Function &f = Model(1);
  f.StartRecording();
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(second, 35, 0xD7EE, &value), 0u);
  auto trace = Writes(f.StopRecording());
  // Entry 0 selects 0x2084 and entry 1 is the address frame, so both must exist before the check
  // below indexes them.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[1], W(0x54, 0xD7EEu | 0x20000u | 35u << 18)) << "port 1, MMD 3";
  EXPECT_EQ(ZylReadPhyRegister16Ex(second, 35, 0xD7EE, nullptr), 1u);
}

// A device argument carries port x 32 + MMD in ten bits; one past them
// would land on the operation bits and turn a read into a write. Such a
// device is refused before any frame goes out; the identifier stays.
TEST_F(SorvPhy, ADeviceNumberPastItsTenBitsIsRefusedBeforeAnyFrame) {
  ASSERT_EQ(Open(0, 0), 0u);
  ASSERT_EQ(_ZylSorvIdentifyPhy(adapter_), 0u);
  struct Case {
    // 0x400 << 18 is bit 28, which makes an address frame 0x1002xxxx, a write. 0x10001 << 18 loses
    // its top bit in 32 bits and would pass for device 1.
    uint32_t device;
    ZYL_STATUS status;
  } cases[] = {{1, 0}, {32 + 1, 0}, {0x3FF, 0}, {0x400, 1}, {0x401, 1}, {0x10001, 1}, {0xFFFFFFFF, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device);
    sim::nic::Function &f = Model();
    uint16_t value = 0;
    f.StartRecording();
    EXPECT_EQ(ZylReadPhyRegister16Ex(adapter_, c.device, 2, &value), c.status);
    // The write is tried only with refused devices: an accepted one would change PHY registers,
    // and device 1 register 2 must still read 0x0043 below.
    if (c.device > 0x3FF) EXPECT_EQ(ZylWritePhyRegister16Ex(adapter_, c.device, 2, 0x1234), c.status);
    auto trace = f.StopRecording();
    // This trace is not filtered down to writes, so a refused call may not even read a register.
    if (c.status != 0) EXPECT_TRUE(trace.empty()) << "no frame";
    EXPECT_EQ(sim::nic::qp10g::PhyPeek(f, 0, 1, 2), 0x0043);
  }
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(adapter_, 1, 2, &value), 0u);
  EXPECT_EQ(value, 0x0043);
}

// The PHY address is an EEPROM byte; only its low five bits reach the port
// field, so a byte of 32 or more neither turns the frame into another
// operation nor writes the PHY.
TEST_F(SorvPhy, APhyAddressByteBeyondThePortFieldKeepsTheOperation) {
  Board();
  State().eeprom[29 + 0x38] = 0x2100;  // function 0 takes the high byte: 0x21
  ASSERT_EQ(Open(0, 0), 0u);
  ASSERT_EQ(_ZylSorvIdentifyPhy(adapter_), 0u);
  // The identification keeps the whole byte; the cut to five bits shows only in the frame, where
  // 0x21 becomes port 1. Uncut, 0x21 << 23 would also set bit 28, the write operation.
  ASSERT_EQ(Private()->Phy.Address, 0x21u);
  sim::nic::Function &f = Model();
  f.StartRecording();
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(adapter_, 1, 2, &value), 0u);
  auto trace = Writes(f.StopRecording());
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[1], W(0x54, 2u | 0x20000u | 1u << 18 | 1u << 23)) << "an address frame on port 1";
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(f, 0, 1, 2), 0x0043);
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(f, 1, 1, 2), 0);
}

TEST_F(SorvPhy, ACopperPhyIgnoresTheDevice) {
  Board("qp10g.phy_type = 2\nqp10g.phy_address = 1\n");
  ASSERT_EQ(Open(0, 0), 0u);
  // The model files this PHY's registers under 0x20 in place of an MMD. The read below names
  // device 7 and still gets this value.
  sim::nic::qp10g::PhyPoke(Model(), 1, 0x20, 9, 0x0F00);
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(adapter_, 7, 9, &value), 0u);
  EXPECT_EQ(value, 0x0F00);
  EXPECT_EQ(ZylWritePhyRegister16(adapter_, 4, 0x01E1), 0u);
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 1, 0x20, 4), 0x01E1);
  // The copper set-up: reset (self-clearing), then registers 0x19, 4 and 9.
  EXPECT_EQ(_ZylSorv1gbPhyFw(adapter_), 0u);
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 1, 0x20, 0x19), 0xFFEE);
  // The set-up replaces both values left above: 0x01E1 in register 4 and 0x0F00 in register 9.
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 1, 0x20, 4), 0xC001);
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 1, 0x20, 9), 0x0E00);
  EXPECT_EQ(_ZylSorvSetupPhyCopper(adapter_, true), kNotImplemented);
}

TEST_F(SorvPhy, FirmwareFailuresAreReported) {
  Board("fault.qp10g.heartbeat_stopped = true\n");
  ASSERT_EQ(Open(0, 0), 0u);
  _ZylSorvIdentifyPhy(adapter_);
  // Time is taken from the simulated clock, so the bounds below measure the waits of the set-up,
  // not the speed of the host: at least 800 ms and under 900.
  uint64_t before = sim::NowNanoseconds();
  EXPECT_EQ(_ZylSorv10gbPhyFw(adapter_), kAdapterInitFailed);
  uint64_t ms = (sim::NowNanoseconds() - before) / 1'000'000;
  EXPECT_GE(ms, 690u + 10u * 11u);
  EXPECT_LT(ms, 900u);
  ZylReleaseAdapter(adapter_);
  adapter_ = nullptr;

  Board("fault.qp10g.mdio_silent = true\n");
  ASSERT_EQ(Open(0, 0), 0u);
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(adapter_, 1, 2, &value), kTimeout);
}

TEST_F(SorvPhy, TheIdentifierAndTheFirmwareResetOfAnExternalPhy) {
  Board("qp10g.phy_firmware = false\n");
  ASSERT_EQ(Open(0, 0), 0u);
  uint32_t id = 0;
  EXPECT_EQ(ZylGetPhyId(adapter_, &id), 0u);
  // The upper half is 0x0043, the value the tests above read from register 2 of MMD 1. The
  // revision is reported apart from the identifier.
  EXPECT_EQ(id, 0x0043A400u);
  EXPECT_EQ(Private()->Phy.Revision, 1u);
  // No heartbeat: the set-up starts the firmware, which reports ready.
  EXPECT_EQ(_ZylSorvResetPhy(adapter_), 0u);
  // The board started with this flag false, so the reset itself must have brought the firmware up.
  EXPECT_TRUE(State().phyFirmware);
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 0, 1, 0xC314), 0x0063);
}

}  // namespace
