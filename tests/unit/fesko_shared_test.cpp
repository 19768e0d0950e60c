// The first 10-gigabit shared hardware code against the controller's model:
// initialisation, optics, filter tables, flow control, the management bus
// and link retraining.
#include "fesko_fixture.h"

namespace {

using namespace feskotest;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

using FeskoShared = Fesko;

TEST_F(FeskoShared, MulticastHashByFilterKind) {
  ASSERT_EQ(Open(), 0u);
  const uint8_t address[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
  // The hash is twelve bits of the last two address bytes taken as 0x3412, shifted right by 4, 3,
  // 2 or 0 for kinds 0 to 3. Kind 0 gives 0x341, and kind 3 gives 0x3412 cut to 0x412.
  const uint32_t expected[] = {0x341, 0x682, 0xD04, 0x412};
  for (uint32_t kind = 0; kind < 4; ++kind) {
    Hw()->multicast_filter_kind = kind;
    EXPECT_EQ(wimba_hash_mc_addr(Hw(), address), expected[kind]) << kind;
  }
  Hw()->multicast_filter_kind = 4;
  EXPECT_EQ(wimba_hash_mc_addr(Hw(), address), 0u);
  // Hash 0x341 splits into register 0x341 >> 5 = 0x1A and bit 0x341 & 31 = 1. Bit 8 is set
  // beforehand to show that the update keeps the other bits of the register.
  Model().Poke(0x0200 + 4 * 0x1A, 0x100);
  wimba_set_multicast_bit(Hw(), 0x341);
  EXPECT_EQ(Reg(0x0200 + 4 * 0x1A), 0x102u) << "bit 1 joins what was set";
}

TEST_F(FeskoShared, MulticastListFillsReceiveAddressesThenTheTable) {
  ASSERT_EQ(Open(), 0u);
  // Each entry is six address bytes and two bytes of padding; the call below gets the count 3 and
  // the padding 2.
  const uint8_t list[3][8] = {{0x01, 0, 0x5E, 0, 0, 1}, {0x01, 0, 0x5E, 0, 0, 2}, {0x01, 0, 0x5E, 0, 0x12, 0x34}};
  Model().Poke(0x0200, 0xFFFFFFFF);
  wimba_mc_addr_list_update(Hw(), &list[0][0], 3, 2);
  EXPECT_EQ(Hw()->multicast_count, 3u);
  // Entry n sits at 0x0180 + 8 * n, and entry 0 is kept for the adapter's own address. The low
  // register holds the first four bytes, lowest first; the high one holds the last two, with bit
  // 31 marking the entry valid.
  EXPECT_EQ(Reg(0x0188), 0x005E0001u);
  EXPECT_EQ(Reg(0x018C), 0x80000100u);
  EXPECT_EQ(Reg(0x0194), 0x80000200u);
  EXPECT_EQ(Reg(0x0200), 0u) << "the table was cleared";
  EXPECT_EQ(Reg(0x0200 + 4 * 0x1A), 0x2u) << "the third address went to the hash table";
}

TEST_F(FeskoShared, InitialisationIdentifiesTheOptics) {
  // Device 1A48 appears twice because its kind also depends on the vendor name read from the
  // optics: 3 for the expected name, 1 for another.
  struct Case {
    const char *device, *extra;
    uint32_t kind;
  } cases[] = {{"1048", "", 4},
               {"1A48", "", 3},
               {"1A48", "firstxg.optics_vendor = OTHER\n", 1},
               {"1B48", "", 2},
               {"109E", "", 0}};
  for (const Case &c : cases) {
    Board(c.extra, c.device);
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
    EXPECT_EQ(adapter_->Started, 1) << c.device;
    EXPECT_EQ(Hw()->optics_kind, c.kind) << c.device << " " << c.extra;
    EXPECT_EQ(Hw()->eeprom_device_id, strtoul(c.device, nullptr, 16));
    EXPECT_EQ(State().opticsResets, 0u) << "the first reset comes before the optics are known";
  }
  // A later initialisation of a kind-4 device also resets its optics.
  EXPECT_EQ(ZylResetAdapter(adapter_), 0u);
  // The loop leaves the 109E board open. Its optics are kind 0, so even a second initialisation
  // does not reset them.
  EXPECT_EQ(State().opticsResets, 0u);
  Board();
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  ASSERT_EQ(ZylResetAdapter(adapter_), 0u);
  EXPECT_EQ(State().opticsResets, 1u);
}

TEST_F(FeskoShared, InitialisationProgramsTheTables) {
  ASSERT_EQ(Open(), 0u);
  // Stale values go into the tables, a spare receive address and a statistics counter, so the
  // zeros below prove that initialisation cleared them.
  Model().Poke(0x0400 + 4 * 7, 0xFF);
  Model().Poke(0x0200 + 4 * 9, 0xFF);
  Model().Poke(0x0188, 0x1234);
  Model().Poke(0x2068, 5);
  ASSERT_TRUE(wimba_init_hw(Hw()));
  EXPECT_EQ(Reg(0x0400 + 4 * 7), 0u);
  EXPECT_EQ(Reg(0x0200 + 4 * 9), 0u);
  EXPECT_EQ(Reg(0x0188), 0u);
  EXPECT_EQ(Reg(0x2068), 0u) << "the statistics were read and so cleared";
  // The address 00 1B 21 F0 0D 00 is stored lowest byte first: 0xF0211B00 in the low register,
  // then 0x000D with the valid bit 31 in the high one.
  EXPECT_EQ(Reg(0x0180), 0xF0211B00u) << "entry 0 holds the EEPROM's address";
  EXPECT_EQ(Reg(0x0184), 0x8000000Du);
  EXPECT_EQ(Hw()->stopped, 0);
  EXPECT_EQ(Hw()->link_is_up, 1);
  // A plain PCI board reads as kind 1 and speed 2; the PCI-X board in a later test gives kind 2
  // and speed 5 at the same width.
  EXPECT_EQ(Hw()->bus_kind, 1u);
  EXPECT_EQ(Hw()->bus_speed, 2u);
  EXPECT_EQ(Hw()->bus_width, 2u);
  // A valid address in the record overrides receive address 0.
  const uint8_t mine[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  memcpy(Hw()->mac_address, mine, 6);
  ASSERT_TRUE(wimba_init_hw(Hw()));
  EXPECT_EQ(Reg(0x0180), 0x33221102u);
  EXPECT_EQ(Reg(0x0184), 0x80005544u);
}

TEST_F(FeskoShared, AMulticastEepromAddressFailsInitialisation) {
  // The first byte, 0x01, has its lowest bit set. That marks a group address, which cannot be an
  // adapter's own.
  Board("firstxg.mac = 0x011B21F00D00\n");
  ASSERT_EQ(Open(), 0u);
  EXPECT_FALSE(wimba_init_hw(Hw()));
  EXPECT_EQ(Hw()->stopped, 1);
  // The start still sets the rings up but skips the control registers.
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  // The start returns 0 even though the hardware failed to initialise, so Started is what tells
  // the two outcomes apart.
  EXPECT_EQ(adapter_->Started, 0);
  EXPECT_NE(Private()->receive.ring, nullptr);
  EXPECT_EQ(Reg(wimba::kTctl), 0u);
}

TEST_F(FeskoShared, BusCodesFromTheStatusRegister) {
  Board("firstxg.pcix = true\n");
  ASSERT_EQ(Open(), 0u);
  wimba_read_bus_info(Hw());
  EXPECT_EQ(Hw()->bus_kind, 2u);
  EXPECT_EQ(Hw()->bus_speed, 5u);
  EXPECT_EQ(Hw()->bus_width, 2u);
}

TEST_F(FeskoShared, FlowControlWritesByMode) {
  ASSERT_EQ(Open(), 0u);
  Hw()->flow_pause_time = 0x680;
  Hw()->flow_low_threshold = 0x100;
  Hw()->flow_high_threshold = 0x200;
  // Adds bit 31 to the low threshold, so 0x100 is written as 0x80000100.
  Hw()->flow_low_flag = 1;
  struct Case {
    uint32_t mode;
    // The writes in their expected order. Only modes 2 and 3 write the pause time to 0x0640. Modes
    // 0 and 1 zero both thresholds, while the unknown mode 7 sets no flow bits but still gets its
    // thresholds.
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {0, {W(0x0000, 0x80), W(0x0108, 0), W(0x0110, 0)}},
      {1, {W(0x0000, 0x08000000), W(0x0108, 0), W(0x0110, 0)}},
      {2, {W(0x0000, 0x10000000), W(0x0640, 0x680), W(0x0108, 0x80000100), W(0x0110, 0x200)}},
      {3, {W(0x0000, 0x18000000), W(0x0640, 0x680), W(0x0108, 0x80000100), W(0x0110, 0x200)}},
      {7, {W(0x0000, 0), W(0x0108, 0x80000100), W(0x0110, 0x200)}},
  };
  for (const Case &c : cases) {
    // Starting from zero, the control value written shows this mode's bits alone and none left by
    // the mode before.
    Model().Poke(wimba::kCtrl, 0);
    Hw()->flow_mode = c.mode;
    Model().StartRecording();
    EXPECT_TRUE(wimba_setup_fc(Hw()));
    EXPECT_TRUE(SameTrace(c.writes, Writes(Model().StopRecording()))) << "mode " << c.mode;
  }
}

TEST_F(FeskoShared, ManagementBusCycles) {
  ASSERT_EQ(Open(), 0u);
  Model().StartRecording();
  wimba_mdio_write(Hw(), 0x0020, 0, 3, 0xBEEF);
  // The data is loaded first, then an address cycle and a write cycle follow. In 0x44030020, bit
  // 30 starts the cycle, bit 26 makes it a write, 3 is the device and 0x0020 the register.
  EXPECT_TRUE(SameTrace({W(0x0760, 0xBEEF), W(0x0758, 0x40030020), W(0x0758, 0x44030020)},
                        Writes(Model().StopRecording())));
  EXPECT_EQ(wimba_mdio_read(Hw(), 0x0020, 0, 3), 0xBEEF);
  // The slots use PHY address 0 and the device chosen last (0 at first).
  uint16_t value = 0;
  Model().StartRecording();
  EXPECT_EQ(ZylReadPhyRegister16(adapter_, 0x0020, &value), 0u);
  // The first write of a read is its address cycle, which carries the device number in bits 16 and
  // up.
  EXPECT_EQ(Writes(Model().StopRecording())[0].value, 0x40000020u) << "device 0 before any choice";
  // Device 2 is refused and device 3 accepted; the choice then applies to the register slots
  // below.
  EXPECT_EQ(ZylFeskoSetPhyDeviceType(adapter_, 2), 1u);
  EXPECT_EQ(ZylFeskoSetPhyDeviceType(adapter_, 3), 0u);
  EXPECT_EQ(ZylGetPhyType(adapter_), 3);
  EXPECT_EQ(ZylWritePhyRegister16(adapter_, 0x21, 0x77), 0u);
  EXPECT_EQ(ZylReadPhyRegister16(adapter_, 0x21, &value), 0u);
  EXPECT_EQ(value, 0x77);
  // Register numbers have 16 bits, so 0x10000 is the first that does not fit.
  EXPECT_EQ(ZylFeskoReadPhyRegister16(adapter_, 0x10000, &value), 1u);
  EXPECT_EQ(ZylFeskoWritePhyRegister16(adapter_, 0x10000, 0), 1u);
  uint32_t id = 5;
  EXPECT_EQ(ZylGetPhyId(adapter_, &id), 0u);
  EXPECT_EQ(id, 0u);
}

TEST_F(FeskoShared, VendorCheckReadsAllFiveNameRegisters) {
  for (const char *extra : {"", "firstxg.optics_vendor = OTHER\n"}) {
    Board(extra, "1A48");
    ASSERT_EQ(Open(), 0u);
    Model().StartRecording();
    const uint32_t result = wimba_identify_xpak_vendor(Hw());
    std::vector<uint32_t> registers;
    // Keeps only the address cycles, whose top six bits are those of 0x40000000. The read cycles
    // that follow start at 0x48000000 and would list every register twice.
    for (const sim::nic::Traced &t : Writes(Model().StopRecording()))
      if (t.offset == 0x0758 && (t.value & 0xFC000000u) == 0x40000000u) registers.push_back(t.value & 0xFFFF);
    EXPECT_EQ(result, *extra ? 1u : 0u) << extra;
    EXPECT_EQ(registers, (std::vector<uint32_t>{0x803A, 0x803B, 0x803C, 0x803D, 0x803E}))
        << "a mismatch does not cut the reads short: " << extra;
  }
}

TEST_F(FeskoShared, OpticsResetIsOneWriteCycleAndOneRead) {
  ASSERT_EQ(Open(), 0u);
  Model().StartRecording();
  wimba_reset_optics(Hw());
  // Bit 15 is written to register 0 of device 1, then the same register is read back: 0x44 in the
  // top byte is the write cycle and 0x48 the read cycle.
  EXPECT_TRUE(SameTrace({W(0x0760, 0x8000), W(0x0758, 0x40010000), W(0x0758, 0x44010000), W(0x0758, 0x40010000),
                         W(0x0758, 0x48010000)},
                        Writes(Model().StopRecording())));
  EXPECT_EQ(State().opticsResets, 1u);
}

TEST_F(FeskoShared, AStuckManagementBusIsNotAnError) {
  Board("fault.firstxg.mdio_stuck = true\n");
  ASSERT_EQ(Open(), 0u);
  // Read data comes back in the upper half of the data register, so 0x12340000 reads as 0x1234;
  // data to be written goes in the lower half.
  Model().Poke(wimba::kMdioData, 0x12340000);
  uint64_t before = Model().NowUs();
  EXPECT_EQ(wimba_mdio_read(Hw(), 1, 0, 1), 0x1234) << "whatever the data register holds";
  EXPECT_LT(Model().NowUs() - before, 1000u) << "ten polls per cycle";
}

TEST_F(FeskoShared, ALinkThatNeverAlignsCostsBoundedRetraining) {
  Board("firstxg.aligned = false\n");
  ASSERT_EQ(Open(), 0u);
  uint64_t before = Model().NowUs();
  EXPECT_FALSE(wimba_retrain_link(Hw()));
  EXPECT_EQ(State().linkResets, 8u);
  uint64_t spent = Model().NowUs() - before;
  // The time is that of thirteen waits of 1800 microseconds, 23400 in all. The upper limit allows
  // one more for each wait and 100 for register access.
  EXPECT_GE(spent, 1800u * 13);
  EXPECT_LT(spent, 1801u * 13 + 100);
  wimba_check_for_link(Hw());
  EXPECT_EQ(Hw()->link_is_up, 0);
}

TEST_F(FeskoShared, LoopbackModesAndBadLinkCheck) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_TRUE(wimba_set_loopback_mode(Hw(), 1));
  EXPECT_NE(Reg(wimba::kCtrl) & wimba::kCtrlMacLoopback, 0u);
  EXPECT_NE(Reg(wimba::kLoopbackControl) & wimba::kLoopbackControlMac, 0u);
  uint32_t control = Reg(wimba::kCtrl);
  // Here 0xFF returns false and touches nothing, although the link reset slot accepts it as a
  // request to leave loopback alone.
  EXPECT_FALSE(wimba_set_loopback_mode(Hw(), 0xFF));
  EXPECT_FALSE(wimba_set_loopback_mode(Hw(), 2));
  EXPECT_EQ(Reg(wimba::kCtrl), control) << "0xFF and other modes change nothing";
  EXPECT_TRUE(wimba_set_loopback_mode(Hw(), 0));
  EXPECT_EQ(Reg(wimba::kCtrl) & wimba::kCtrlMacLoopback, 0u);

  Hw()->optics_kind = wimba_optics_none;
  Model().Poke(0x2190, 1000);
  // This call does not read the counter either: the 1000 is still there for the next check,
  // although reading would have cleared it.
  EXPECT_FALSE(wimba_check_for_bad_link(Hw())) << "only kind-4 optics are checked";
  Hw()->optics_kind = wimba_optics_gantrix;
  EXPECT_TRUE(wimba_check_for_bad_link(Hw()));
  EXPECT_EQ(Hw()->lfc_at_last_check, 1000u);
  EXPECT_FALSE(wimba_check_for_bad_link(Hw())) << "the counters cleared when read";
  EXPECT_EQ(Hw()->lfc_at_last_check, 0u);
}

TEST_F(FeskoShared, AdapterStopOnlyOnce) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  // Switches the receiver on directly in the model, so that the stop has something to turn off.
  Model().SetBits(wimba::kRctl, wimba::kRctlEnable);
  EXPECT_FALSE(wimba_adapter_stop(Hw())) << "the reset leaves bit 26 clear";
  EXPECT_EQ(Hw()->stopped, 1);
  EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, 0u);
  uint32_t resets = State().globalResets;
  // The stopped flag set by the first call makes this one return at once. The flag is also set
  // after an open, which is why the test starts the adapter first.
  EXPECT_FALSE(wimba_adapter_stop(Hw()));
  EXPECT_EQ(State().globalResets, resets) << "an adapter already stopped is left alone";
}

}  // namespace
