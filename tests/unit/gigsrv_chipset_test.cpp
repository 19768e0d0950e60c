// The chipset LANs against the gigabit model: parameters and operations
// per generation, making the PHY reachable, the software flag, the
// receive addresses firmware may lock, the PHY configuration from the
// NVM, low-power link-up, EEE and the latency tolerance report.
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

// Assertions inside the lambda still count for the calling test, because it runs to its end before
// the log is closed and read back.
std::string Capture(const std::function<void()> &run) { return gigtest::Messages(run); }

// Reads the model's register store directly, so the check itself adds no lock or page-select
// traffic to a recording. The key puts the page above a five-bit register number: page 768,
// register 25 is 768 * 32 + 25 = 24601, so it never collides with register 25 of page 0.
uint16_t PhyReg(Adapter &a, uint32_t page, uint32_t reg) { return a.model().phy.regs[page << 5 | reg]; }

using gigtest::Frame;
using gigtest::WriteFrames;

// Opens a newer-group chipset LAN with its PHY set up.
struct Newer {
  Adapter a;
  // The PHY id goes into the settings text in decimal, ahead of the caller's own lines. The
  // default id is the one the tests below expect to come up as quon_phy_abrun_b.
  explicit Newer(uint16_t device, const std::string &ini = "", uint32_t phy = 0x01540090)
      : a("gigabit.phy_id = " + std::to_string(phy) + "\n" + ini, device) {
    // The checks are EXPECT because the fatal ASSERT forms return from the enclosing function,
    // which a constructor does not allow. A failure here marks the test failed but lets its body
    // run on.
    EXPECT_EQ(a.status(), 0u);
    // The order matters: the MAC step installs the operations, init_phy_params among them, that
    // the PHY step depends on, and the flash is put in place before the PHY step runs.
    EXPECT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(gigtest::UseGbeFlash(a.hw(), a.f()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  }
};

// Each row opens its own adapter, so nothing set up for one generation can hide a missing setting
// in the next.
TEST(GigsrvChipset, MacParametersAndOperationsPerGeneration) {
  struct Case {
    uint16_t device;
    quon_mac_type type;
    uint16_t rx_addrs;
    // The two quon_pelk8lan_c rows differ in `special` alone, which shows that the flag follows
    // the device id and not the MAC type.
    bool special, newer;
    void (*rar_set)(quon_hw *, uint8_t *, uint32_t);
    void (*mc_list)(quon_hw *, uint8_t *, uint32_t);
  };
  const Case kCases[] = {
      {0x1049, quon_pelk8lan_a, 6, false, false, quon_rar_set_generic, quon_update_mc_addr_list_generic},
      {0x294C, quon_pelk8lan_b, 7, false, false, quon_rar_set_generic, quon_update_mc_addr_list_generic},
      {0xF0FC, quon_pelk8lan_c, 7, true, false, quon_rar_set_generic, quon_update_mc_addr_list_generic},
      {0x10DE, quon_pelk8lan_c, 7, false, false, quon_rar_set_generic, quon_update_mc_addr_list_generic},
      {0x10EA, quon_pelk8lan_d, 7, false, true, quon_rar_set_generic, quon_update_mc_addr_list_generic},
      {0x1502, quon_pelk8lan_e, 5, false, true, quon_rar_set_nesko2lan, quon_update_mc_addr_list_nesko2lan},
      {0x153A, quon_pelk8lan_f, 12, false, true, quon_rar_set_nesko_pym, quon_update_mc_addr_list_nesko2lan},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.device);
    Adapter a("", c.device);
    ASSERT_EQ(a.status(), 0u);
    ASSERT_EQ(a.hw()->mac.type, c.type);
    // Poked before the MAC parameters are initialised, since that is the step that picks the
    // revision up from configuration space.
    a.f().PokeConfig(0x08, 0x020000B3);  // revision 0xB3
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    const quon_mac_info &mac = a.hw()->mac;
    EXPECT_EQ(mac.rx_addr_count, c.rx_addrs);
    EXPECT_EQ(mac.mc_table_size, 32);
    EXPECT_EQ(mac.special_device_id, c.special);
    EXPECT_TRUE(mac.mng_firmware_present && mac.fw_semaphore_present && mac.ifs_adaptive);
    EXPECT_FALSE(mac.mng_subsystem_present);
    EXPECT_EQ(a.hw()->phy.media_type, quon_media_type_copper);
    EXPECT_EQ(mac.ops.rar_set, c.rar_set);
    EXPECT_EQ(mac.ops.update_mc_addr_list, c.mc_list);
    EXPECT_EQ(mac.ops.check_mng_mode, c.newer ? quon_check_mng_mode_neskolan : quon_check_mng_mode_pelk8lan);
    // The newer group turns the poked 0xB3 into 0x03, its low four bits. The older group leaves
    // the field at 0 although the same value is there to read.
    EXPECT_EQ(a.hw()->revision_id, c.newer ? 0x03 : 0x00);
    EXPECT_EQ(quon_pelk8lan_of(a.hw())->ilvr_lock_loss_workaround_enabled, c.type == quon_pelk8lan_a);
    EXPECT_EQ(a.hw()->phy.ops.init_phy_params, c.newer ? quon_init_phy_params_neskolan : quon_init_phy_params_pelk8lan);
  }
}

// Two ids of one family can end differently here: 0x01410CB0 is accepted while 0x01410C20 is
// refused, so a match on the upper bits alone would fail the last row.
TEST(GigsrvChipset, OlderGroupPhyByItsExactId) {
  struct Case {
    uint32_t id;
    int32_t status;
    uint32_t type;
    int32_t (*read)(quon_hw *, uint32_t, uint16_t *);
    uint16_t advertise;
  };
  const Case kCases[] = {
      {0x02A80390, QUON_SUCCESS, quon_phy_vrek_3, quon_read_phy_reg_vrek, 0x2F},
      {0x02A80320, QUON_SUCCESS, quon_phy_ozm, quon_read_phy_reg_vrek, 0x0F},
      // Found by the vrek pair, but this PHY runs on the ozm accessors.
      {0x01410CB0, QUON_SUCCESS, quon_phy_m88_gen2, quon_read_phy_reg_ozm, 0x2F},
      {0x01410C20, QUON_ERR_PHY, quon_phy_unknown, nullptr, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id);
    Adapter a("gigabit.phy_id = " + std::to_string(c.id) + "\n", 0x294C);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_phy_params(a.hw()), c.status);
    // A refused PHY has no accessors worth comparing, so the remaining columns of that row are
    // fillers.
    if (c.status != QUON_SUCCESS) continue;
    EXPECT_EQ(a.hw()->phy.type, c.type);
    EXPECT_EQ(a.hw()->phy.ops.read_reg, c.read);
    EXPECT_EQ(a.hw()->phy.advertise_allowed, c.advertise);
    // Compares two truth values: a locked reader that is set must be the vrek one for
    // quon_phy_vrek_3, and for the other types it must not be the vrek one.
    EXPECT_EQ(a.hw()->phy.ops.read_reg_locked != nullptr && c.type == quon_phy_vrek_3,
              a.hw()->phy.ops.read_reg_locked == quon_read_phy_reg_vrek_locked);
  }
  // With an id of 0 no PHY address is found. The exact status is left open and the logged message
  // is what identifies the failure.
  Adapter none("gigabit.phy_id = 0\n", 0x294C);
  ASSERT_EQ(quon_init_mac_params(none.hw()), QUON_SUCCESS);
  std::string log = Capture([&] { EXPECT_NE(quon_init_phy_params(none.hw()), QUON_SUCCESS); });
  EXPECT_NE(log.find("quon_init_phy_params_pelk8lan: Cannot determine PHY addr. Erroring out\n"), std::string::npos)
      << log;
}

// Opens the adapter by hand instead of through Newer, because the blocked row expects PHY setup to
// fail and the recording has to begin just before that setup.
TEST(GigsrvChipset, NewerGroupTogglesLanphypcOnlyWhenItMayAndResetsThePhy) {
  struct Case {
    uint16_t device;
    const char *ini;
    int32_t status;
    bool toggled, reset;
  };
  const Case kCases[] = {
      // MAC type 22 with valid firmware: no toggle, the PHY is still reset.
      {0x10EA, "gigabit.manageability = 1\n", QUON_SUCCESS, false, true},
      {0x10EA, "", QUON_SUCCESS, true, true},
      {0x10EA, "gigabit.phy_reset_blocked = 1\n", QUON_ERR_PHY, false, false},
      // MAC type 23 finds its PHY reachable and needs no toggle.
      {0x1502, "", QUON_SUCCESS, false, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.device) + " " + c.ini);
    Adapter a(std::string("gigabit.phy_id = 0x01540090\n") + c.ini, c.device);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    ASSERT_EQ(gigtest::UseGbeFlash(a.hw(), a.f()), QUON_SUCCESS);
    // Recording starts after the MAC and flash steps, so a QUON_CTRL write made by them cannot be
    // mistaken for a toggle or a reset.
    a.f().StartRecording();
    std::string log = Capture([&] { EXPECT_EQ(quon_init_phy_params(a.hw()), c.status); });
    bool toggled = false, reset = false;
    for (const auto &t : a.f().StopRecording()) {
      // Both pulses go through QUON_CTRL and are told apart by their bits: the override bit marks
      // the LANPHYPC toggle, bit 31 the PHY reset. The bits are looked for in every write, since a
      // later write clears them and the final register value would show neither.
      if (t.write && t.offset == QUON_CTRL && (t.value & QUON_CTRL_LANPHYPC_OVERRIDE)) toggled = true;
      if (t.write && t.offset == QUON_CTRL && (t.value & (1u << 31))) reset = true;
    }
    EXPECT_EQ(toggled, c.toggled);
    EXPECT_EQ(reset, c.reset);
    if (c.status == QUON_SUCCESS) {
      EXPECT_EQ(a.hw()->phy.type, quon_phy_abrun_b);
      EXPECT_EQ(a.hw()->phy.id, 0x01540090u);
      EXPECT_EQ(a.hw()->phy.ops.read_reg, quon_read_phy_reg_svt);
    } else {
      EXPECT_NE(log.find("Required LANPHYPC toggle blocked by Jov\n"), std::string::npos) << log;
    }
    // Checked outside the branches on purpose: the flag must be back after the failing row as well
    // as after the successful ones.
    EXPECT_EQ(a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u) << "the PHY lock is given back";
  }
}

// A PHY lock the reachability check cannot take back after its slow-mode
// read is not released again; the PHY counts as unreachable, so the toggle
// still runs and the PHY reset, which takes its own lock, answers.
int gAcquires = 0, gReleases = 0;
// The operations are plain function pointers and cannot carry state, so the originals and the
// counters live at file scope for the two wrappers below.
int32_t (*gAcquire)(quon_hw *);
void (*gRelease)(quon_hw *);
// Once the lock is let go, the firmware keeps it.
int32_t LostAfterRelease(quon_hw *hw) {
  // Counted before the outcome is decided, so refused attempts are included in the total.
  ++gAcquires;
  return gReleases > 0 ? QUON_ERR_CONFIG : gAcquire(hw);
}
void CountedRelease(quon_hw *hw) {
  ++gReleases;
  gRelease(hw);
}

TEST(GigsrvChipset, ALockNotRetakenIsNotReleased) {
  Newer n(0x1502);
  quon_hw *hw = n.a.hw();
  // The originals must be saved before the wrappers go in. Saved afterwards, each wrapper would
  // call itself without end.
  gAcquire = hw->phy.ops.acquire, gRelease = hw->phy.ops.release;
  hw->phy.ops.acquire = LostAfterRelease, hw->phy.ops.release = CountedRelease;
  // Cleared after Newer has finished its own setup, so the counts cover just the call under test.
  gAcquires = gReleases = 0;
  hw->phy.id = 0x01540050;  // not the id the PHY answers: the check falls back to slow mode
  n.a.f().StartRecording();
  EXPECT_EQ(quon_init_phy_workarounds_neskolan(hw), QUON_ERR_CONFIG) << "the PHY reset's lock, still held elsewhere";
  bool toggled = false;
  for (const auto &t : n.a.f().StopRecording())
    if (t.write && t.offset == QUON_CTRL && (t.value & QUON_CTRL_LANPHYPC_OVERRIDE)) toggled = true;
  // The first acquire succeeds and is released, which brings gReleases to 1; from then on each
  // acquire is refused. At least one refused attempt must follow, and a release after it would
  // raise gReleases to 2 and fail the next check.
  EXPECT_GE(gAcquires, 2);
  EXPECT_EQ(gReleases, 1) << "only the lock the check let go of";
  EXPECT_TRUE(toggled);
}

TEST(GigsrvChipset, LanphypcToggleSequence) {
  Adapter a("", 0x10EA);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  // Read before the toggle, because the expected trace is built from it: bit 16 is added for one
  // write and then the register must return to exactly this value.
  uint32_t ctrl = a.f().Peek(QUON_CTRL);
  a.f().StartRecording();
  uint64_t start = gigtest::NowUs();
  quon_toggle_lanphypc_nesko_pym(a.hw());
  // Times are in microseconds, so the toggle has to take at least 50 ms. There is no upper limit,
  // since a busy machine can stretch the delay.
  EXPECT_GE(gigtest::NowUs() - start, 50000u);
  EXPECT_TRUE(testbed::SameTrace({W(QUON_LANPHYPC_CTRL, 1u << 27), W(QUON_CTRL, ctrl | 1u << 16), W(QUON_CTRL, ctrl)},
                                 testbed::Writes(a.f().StopRecording()), &a.f()));
}

TEST(GigsrvChipset, SoftwareFlagHeldOrUnexpectedlyFree) {
  {
    Adapter held("fault.gigabit.swflag_held = 1\n", 0x10EA);
    uint64_t start = gigtest::NowUs();
    std::string log = Capture([&] { EXPECT_EQ(quon_acquire_swflag_pelk8lan(held.hw()), QUON_ERR_CONFIG); });
    // The caller must keep trying for at least 100 ms before it gives up with QUON_ERR_CONFIG.
    EXPECT_GE(gigtest::NowUs() - start, 100000u);
    EXPECT_NE(log.find("quon_acquire_swflag_pelk8lan: SW has already locked the resource.\n"), std::string::npos)
        << log;
  }

  Adapter a("", 0x10EA);
  ASSERT_EQ(quon_acquire_swflag_pelk8lan(a.hw()), QUON_SUCCESS);
  EXPECT_NE(a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
  quon_release_swflag_pelk8lan(a.hw());
  EXPECT_EQ(a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
  // The second release is deliberate. The flag is already clear, which is the state the release
  // has to notice and report instead of passing over in silence.
  std::string log = Capture([&] { quon_release_swflag_pelk8lan(a.hw()); });
  EXPECT_NE(log.find("quon_release_swflag_pelk8lan: Semaphore unexpectedly released by sw/fw/hw\n"), std::string::npos)
      << log;
}

TEST(GigsrvChipset, ReceiveAddressesUnderTheFirmwaresLock) {
  uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // The address is packed with its first byte lowest: 02 11 22 33 becomes 0x33221102, and 44 55
  // becomes 0x5544 with the valid bit added.
  const uint32_t low = 0x33221102, high = 0x5544 | QUON_RAH_AV;
  struct Case {
    uint32_t lock;
    std::vector<uint32_t> written;  // indices 1-11 that take the address
  };
  // Lock 0 leaves every index open, lock 1 closes all above index 0, and lock 3 still lets indices
  // 1 to 3 through.
  const Case kCases[] = {{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {3, {1, 2, 3}}, {1, {}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lock);
    Adapter a("gigabit.rar_lock = " + std::to_string(c.lock) + "\n", 0x153A);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    std::string log = Capture([&] {
      // Runs one past the last entry: this MAC has 12 entries, numbered 0 to 11, so index 12 must
      // produce the error message and not a write beyond the table.
      for (uint32_t i = 1; i < 13; ++i) a.hw()->mac.ops.rar_set(a.hw(), mac, i);
    });
    for (uint32_t i = 1; i < 12; ++i) {
      bool expect = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
      // Entries are 8 bytes apart, so index 3 sits at 0x5418 and 0x541C. Both halves must match
      // for an entry to count as written, and a locked index must not match.
      EXPECT_EQ(a.f().Peek(0x5400 + 8 * i) == low && a.f().Peek(0x5404 + 8 * i) == high, expect) << i;
    }
    EXPECT_NE(log.find("Failed to write receive address at index 12\n"), std::string::npos) << "out of range";
  }
  // Type 23 keeps its entries above the first in the shared registers;
  // an all-zero address at index 0 leaves no valid bit.
  Adapter b("", 0x1502);
  ASSERT_EQ(quon_init_mac_params(b.hw()), QUON_SUCCESS);
  b.hw()->mac.ops.rar_set(b.hw(), mac, 2);
  // In the layout used by the loop above, index 2 would be at 0x5410. Here it must land at 0x5440.
  EXPECT_EQ(b.f().Peek(0x5440), low);
  EXPECT_EQ(b.f().Peek(0x5444), high);
  uint8_t zero[6] = {};
  b.hw()->mac.ops.rar_set(b.hw(), zero, 0);
  EXPECT_EQ(b.f().Peek(0x5400), 0u);
  EXPECT_EQ(b.f().Peek(0x5404), 0u);
}

TEST(GigsrvChipset, MulticastTableAndReceiveAddressesReachThePhysWakeupRegisters) {
  Newer n(0x153A);
  quon_hw *hw = n.a.hw();
  // Two six-byte multicast addresses back to back, 01:00:5E:00:00:01 and 01:00:5E:7F:FF:FA; the
  // count passed below is in addresses, not bytes.
  uint8_t list[12] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01, 0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA};
  hw->mac.ops.update_mc_addr_list(hw, list, 2);
  const gb::Phy &p = n.a.model().phy;
  int set = 0;
  for (uint32_t i = 0; i < 32; ++i) {
    uint32_t entry = hw->mac.mc_table_copy[i];
    set += entry != 0;
    // Each 32-bit table entry is split over two 16-bit wakeup registers, low half first: entry 0
    // uses 128 and 129, entry 31 uses 190 and 191. The lookup tests for presence first, so a low
    // half that was never written shows up as 0xDEAD in the failure text.
    EXPECT_EQ(p.wakeup.count((uint16_t)(128 + 2 * i)) ? p.wakeup.at((uint16_t)(128 + 2 * i)) : 0xDEAD, (uint16_t)entry);
    EXPECT_EQ(p.wakeup.at((uint16_t)(129 + 2 * i)), (uint16_t)(entry >> 16));
  }
  // The two addresses must fall into different entries. This also keeps the loop above from
  // passing on a table that is entirely zero.
  EXPECT_EQ(set, 2);
  // Receive addresses take four wakeup registers per entry from 16 on: the two halves of the low
  // word, the address part of the high word, then the valid mark. Entry 15 ends at 16 + 4 * 15 + 3
  // = 79, well below the multicast table at 128.
  quon_copy_rx_addrs_to_phy_pelk8lan(hw);
  uint32_t low = n.a.f().Peek(0x5400), high = n.a.f().Peek(0x5404);
  EXPECT_EQ(n.a.model().phy.wakeup.at(16), (uint16_t)low);
  EXPECT_EQ(n.a.model().phy.wakeup.at(17), (uint16_t)(low >> 16));
  EXPECT_EQ(n.a.model().phy.wakeup.at(18), (uint16_t)high);
  EXPECT_EQ(n.a.model().phy.wakeup.at(19), 0x8000);
  EXPECT_EQ(n.a.model().phy.wakeup.at(16 + 4 * 15 + 3), 0) << "an empty entry is not valid";
  EXPECT_EQ(n.a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
}

// A fixed NVM for the LCD configuration run.
uint16_t gNvm[64];
// The offset wraps at 64 words, so a read at any offset stays inside the array. The array keeps
// its contents between tests; a test that installs this reader has to fill the words it relies on
// itself.
int32_t ReadFixedNvm(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data) {
  for (uint16_t i = 0; i < words; ++i) data[i] = gNvm[(offset + i) % 64];
  return QUON_SUCCESS;
}

TEST(GigsrvChipset, LcdConfigurationFromTheNvmRunsOnlyWhenEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Adapter a("gigabit.phy_id = 0x02A80390\n", 0x104A);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
    a.hw()->nvm.ops.read = ReadFixedNvm;
    // A run of two pairs at word 2 x 0x10: a page word, then a register.
    gNvm[0x20] = 0x0020, gNvm[0x21] = 31, gNvm[0x22] = 0x1234, gNvm[0x23] = 5;
    a.f().Poke(QUON_EXTCNF_CTRL, 0x10u << 16);
    a.f().Poke(QUON_EXTCNF_SIZE, 2u << 16);
    // The disabled case sets the newer group's enable bit instead of clearing the register, so it
    // also proves that this older device does not react to the wrong bit.
    a.f().Poke(QUON_FEXTNVM, enabled ? QUON_FEXTNVM_SW_CONFIG : QUON_FEXTNVM_SW_CONFIG_NEWER);
    a.f().StartRecording();
    EXPECT_EQ(quon_sw_lcd_config_pelk8lan(a.hw()), QUON_SUCCESS);
    std::vector<Frame> frames = WriteFrames(a.f().StopRecording());
    // PHY offset 0x25: page 0x20 through register 31, then register 5.
    std::vector<Frame> expected;
    // In each NVM pair the data comes first and the register second. The pair for register 31 is
    // held back as the page and causes no frame of its own; it shows up as the 0x20 in the 0x0025
    // written ahead of register 5.
    if (enabled) expected = {{1, 31, 0x0025}, {1, 5, 0x1234}};
    EXPECT_EQ(frames, expected);
  }
}

TEST(GigsrvChipset, OemBitsAndLowPowerLinkUp) {
  {
  Newer n(0x10EA, "gigabit.manageability = 1\n");
  quon_hw *hw = n.a.hw();
  n.a.f().Poke(QUON_FEXTNVM, QUON_FEXTNVM_SW_CONFIG_NEWER);
  // This setting asks for gigabit off outside D0. The call with false must therefore set
  // GBE_DISABLE, and the call with true must take it away again; low-power link-up is not asked
  // for and stays clear.
  n.a.f().Poke(QUON_PHY_CTRL, 0x0008);
  EXPECT_EQ(quon_oem_bits_config_pelk8lan(hw, false), QUON_SUCCESS);
  uint16_t oem = PhyReg(n.a, 768, 25);
  EXPECT_NE(oem & QUON_OEM_BITS_GBE_DISABLE, 0);
  EXPECT_EQ(oem & QUON_OEM_BITS_LPLU, 0);
  EXPECT_EQ(oem & QUON_OEM_BITS_RESTART_AN, 0) << "type 22 restarts autonegotiation only in D0";
  EXPECT_EQ(quon_oem_bits_config_pelk8lan(hw, true), QUON_SUCCESS);
  // Masking both bits and comparing with one checks two things at once: the restart is requested
  // and the gigabit disable is gone.
  EXPECT_EQ(PhyReg(n.a, 768, 25) & (QUON_OEM_BITS_GBE_DISABLE | QUON_OEM_BITS_RESTART_AN), QUON_OEM_BITS_RESTART_AN);

  EXPECT_EQ(hw->phy.ops.set_d3_lplu_state(hw, true), QUON_SUCCESS);
  EXPECT_NE(PhyReg(n.a, 768, 25) & QUON_OEM_BITS_LPLU, 0);
  // In this group the D3 and D0 calls steer the same LPLU bit, so the D0 call with false clears
  // what the D3 call has just set.
  EXPECT_EQ(hw->phy.ops.set_d0_lplu_state(hw, false), QUON_SUCCESS);
  EXPECT_EQ(PhyReg(n.a, 768, 25) & QUON_OEM_BITS_LPLU, 0);
  }
  // The older group keeps its LPLU in the MAC; D3 only for the usual advertisements.
  Adapter old("gigabit.phy_id = 0x02A80320\n", 0x294C);
  ASSERT_EQ(quon_init_mac_params(old.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_init_phy_params(old.hw()), QUON_SUCCESS);
  old.hw()->phy.autoneg_advertised = 0x0E;
  // An advertisement of 0x0E does not qualify. The call still reports success, so the untouched
  // register is the only sign that nothing was done.
  EXPECT_EQ(quon_set_d3_lplu_state_pelk8lan(old.hw(), true), QUON_SUCCESS);
  EXPECT_EQ(old.f().Peek(QUON_PHY_CTRL), 0u);
  old.hw()->phy.autoneg_advertised = 0x0F;
  EXPECT_EQ(quon_set_d3_lplu_state_pelk8lan(old.hw(), true), QUON_SUCCESS);
  EXPECT_EQ(old.f().Peek(QUON_PHY_CTRL), QUON_PHY_CTRL_NOND0A_LPLU);
  EXPECT_EQ(quon_set_d0_lplu_state_pelk8lan(old.hw(), true), QUON_SUCCESS);
  EXPECT_EQ(old.f().Peek(QUON_PHY_CTRL), QUON_PHY_CTRL_NOND0A_LPLU) << "the ozm PHY has no D0 LPLU";
}

TEST(GigsrvChipset, ForcingWaitsForTheLinkWithTheFamilysMessage) {
  struct Case {
    uint32_t phy;
    const char *line;
  };
  // The PHY with id 0x02A80320, typed quon_phy_ozm above, is expected to log under the oxu
  // function's name.
  const Case kCases[] = {
      {0x02A80390, "quon_phy_force_speed_duplex_vrek: Waiting for forced speed/duplex link on VREK phy.\n"},
      {0x02A80320, "quon_phy_force_speed_duplex_oxu: Waiting for forced speed/duplex link on OXU phy.\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.phy);
    Adapter a("gigabit.phy_id = " + std::to_string(c.phy) + "\n", 0x294C);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
    quon_hw *hw = a.hw();
    hw->mac.autoneg = false;
    hw->mac.forced_link_mode = 0x08;  // 100 Mb/s full duplex
    // Forcing succeeds with or without the wait, so the message is what shows whether the wait was
    // entered.
    for (bool wait : {false, true}) {
      hw->phy.wait_for_autoneg = wait;
      std::string log = Capture([&] { EXPECT_EQ(hw->phy.ops.force_speed_duplex(hw), QUON_SUCCESS); });
      EXPECT_EQ(log.find(c.line) != std::string::npos, wait) << log;
    }
  }
}

TEST(GigsrvChipset, PhyResetRunsThePostResetConfiguration) {
  Newer n(0x1502);
  quon_hw *hw = n.a.hw();
  // Everything the reset is to apply has to be in place before the call: the enable bit, the D0
  // low-power setting, the SMBus address from bit 17 up, and the NVM run.
  n.a.f().Poke(QUON_FEXTNVM, QUON_FEXTNVM_SW_CONFIG_NEWER);
  n.a.f().Poke(QUON_PHY_CTRL, QUON_PHY_CTRL_D0A_LPLU);
  n.a.f().Poke(QUON_SMBUS_CTRL, 0x49u << 17);
  hw->nvm.ops.read = ReadFixedNvm;
  n.a.f().Poke(QUON_EXTCNF_CTRL, 0x10u << 16);
  // A run of one pair, starting at word 2 * 0x10 = 0x20.
  n.a.f().Poke(QUON_EXTCNF_SIZE, 1u << 16);
  gNvm[0x20] = 0xABCD, gNvm[0x21] = 0x19;  // register 25 of page 0
  ASSERT_EQ(hw->phy.ops.phy_hw_reset(hw), QUON_SUCCESS);
  EXPECT_EQ(PhyReg(n.a, 0, 25), 0xABCD) << "the NVM's configuration word";
  uint16_t smb = PhyReg(n.a, 768, 26);
  EXPECT_EQ(smb & 0x7F, 0x49);
  // 0x0280 is bits 7 and 9, just above the seven address bits checked before.
  EXPECT_EQ(smb & 0x0280, 0x0280) << "address valid and PEC";
  uint16_t oem = PhyReg(n.a, 768, 25);
  // The LPLU bit comes from the D0A setting poked into QUON_PHY_CTRL above, and the restart makes
  // the link negotiate again under it.
  EXPECT_EQ(oem & (QUON_OEM_BITS_LPLU | QUON_OEM_BITS_RESTART_AN), QUON_OEM_BITS_LPLU | QUON_OEM_BITS_RESTART_AN);
  EXPECT_EQ(n.a.model().phy.emi.at(QUON_EMI_NESKO2_SETTING), QUON_EMI_NESKO2_SETTING_VALUE);
  EXPECT_EQ(n.a.f().Peek(QUON_EXTCNF_CTRL) & (QUON_EXTCNF_CTRL_GATE_PHY_CFG | QUON_EXTCNF_CTRL_SWFLAG), 0u)
      << "ungated without valid firmware, and the flag given back";
}

TEST(GigsrvChipset, ABlockedPhyResetTouchesNeitherThePhyNorItsConfiguration) {
  // The device matters: 0x1502 reaches its PHY without a LANPHYPC toggle, so setup succeeds even
  // with resets blocked. On 0x10EA the same setting makes setup fail with QUON_ERR_PHY.
  Newer n(0x1502, "gigabit.phy_reset_blocked = 1\n");
  n.a.f().Poke(QUON_FEXTNVM, QUON_FEXTNVM_SW_CONFIG_NEWER);
  n.a.f().Poke(QUON_PHY_CTRL, QUON_PHY_CTRL_D0A_LPLU);
  n.a.f().StartRecording();
  // A blocked reset counts as success, so a caller cannot tell from the status that no reset took
  // place.
  EXPECT_EQ(n.a.hw()->phy.ops.phy_hw_reset(n.a.hw()), QUON_SUCCESS);
  // Writes to QUON_EXTCNF_CTRL are let through because the lock flag and the configuration gate
  // both live there.
  for (const auto &t : n.a.f().StopRecording()) EXPECT_FALSE(t.write && t.offset != QUON_EXTCNF_CTRL) << t.offset;
  EXPECT_EQ(PhyReg(n.a, 768, 25), 0);
}

TEST(GigsrvChipset, EeeFromBothSidesAbilities) {
  struct Case {
    uint32_t partner;
    uint16_t lpi, ability;
  };
  // The register value is the shared ability moved up by 12 bits: 6 becomes 0x6000 and 2 becomes
  // 0x2000. A partner without EEE leaves both at 0.
  const Case kCases[] = {{6, 0x6000, 6}, {4, 0x4000, 4}, {2, 0x2000, 2}, {0, 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.partner);
    Newer n(0x153A, "gigabit.eee_partner = " + std::to_string(c.partner) + "\n", 0x015400A0);
    ASSERT_EQ(n.a.hw()->phy.type, quon_phy_abrun_c);
    // The partner's ability is known only once autonegotiation has finished, so calling earlier
    // would not test the combination of both sides.
    ZylDelayMilliseconds(400);  // autonegotiation with the partner
    EXPECT_EQ(quon_set_eee_neskolan(n.a.hw()), QUON_SUCCESS);
    EXPECT_EQ(PhyReg(n.a, 772, 20), c.lpi);
    EXPECT_EQ(quon_pelk8lan_of(n.a.hw())->eee_partner_ability, c.ability);
  }
  Newer svt(0x10EA, "", 0x004DD040);
  EXPECT_EQ(quon_set_eee_neskolan(svt.a.hw()), QUON_SUCCESS) << "not this PHY's business";
}

// Fixes the link at 1000 Mb/s, so the latency figures below do not depend on the state of the
// model's link.
int32_t Gigabit(quon_hw *, uint16_t *speed, uint16_t *duplex) {
  *speed = 1000;
  *duplex = 2;
  return QUON_SUCCESS;
}

TEST(GigsrvChipset, LatencyToleranceAndObff) {
  Adapter a("", 0x153A);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  quon_hw *hw = a.hw();
  a.f().Poke(QUON_PBA, 26);
  // Both halves hold a platform maximum. 0x08B9 equals the value worked out for this buffer and
  // frame size, so the limit does not lower it in the first run.
  a.f().PokeConfig(0xA8, 0x08B9u << 16 | 0x08B9);
  hw->mac.ops.get_link_up_info = Gigabit;
  std::string log = Capture([&] { EXPECT_EQ(quon_platform_pm_nesko_pym(hw, true), QUON_ERR_CONFIG); });
  EXPECT_NE(log.find("max_frame_size not set.\n"), std::string::npos);
  hw->mac.max_frame_size = 1522;
  ASSERT_EQ(quon_platform_pm_nesko_pym(hw, true), QUON_SUCCESS);
  // 0x08B9 fits a 26 KB buffer less two frames: 26624 - 3044 = 23580 bytes last 188640 ns at 1000
  // Mb/s, which rounds up to 185 (0xB9) units of 1024 ns, with scale 2 above the low ten bits.
  EXPECT_EQ(a.f().Peek(QUON_LTRV), 0xC0008000u | 0x08B9u << 16 | 0x08B9u);
  // 185 * 1024 ns is 189440 ns, or 23680 bytes at this speed. That counts as 23 KB, and 26 - 23
  // leaves a mark of 3.
  EXPECT_EQ(a.f().Peek(QUON_SVT) & 0x1F, 3u);
  EXPECT_EQ(a.f().Peek(QUON_SVCR) & 0x1001u, 0x1001u);
  // The platform allows less: its maximum is used and decoded.
  a.f().PokeConfig(0xA8, 0x0880u << 16 | 0x0800);
  ASSERT_EQ(quon_platform_pm_nesko_pym(hw, true), QUON_SUCCESS);
  // The value comes from the upper half, 0x0880. The lower half, 0x0800, would have left these ten
  // bits at 0.
  EXPECT_EQ(a.f().Peek(QUON_LTRV) & 0x3FF, 0x080u);
  // The low ten bits hold 128, and the scale above them is 2, which stands for units of 32 * 32 =
  // 1024 ns.
  EXPECT_EQ(quon_decode_ltr_latency(0x0880), 128u * 1024);
  // 131072 ns at 1000 Mb/s is 16384 bytes, so 16 KB come off the 26 KB buffer.
  EXPECT_EQ(a.f().Peek(QUON_SVT) & 0x1F, 26u - 16);
  ASSERT_EQ(quon_platform_pm_nesko_pym(hw, false), QUON_SUCCESS);
  // Switching off clears both latencies along with bits 31 and 15; bit 30 alone remains.
  EXPECT_EQ(a.f().Peek(QUON_LTRV), 0x40000000u);
  EXPECT_EQ(a.f().Peek(QUON_SVT) & 0x1F, 0u);
  // The platform maximum is still 16 KB worth of time, so the mark would be 60 - 16 = 44, more
  // than the 31 that its five bits can hold.
  a.f().Poke(QUON_PBA, 60);
  log = Capture([&] { EXPECT_EQ(quon_platform_pm_nesko_pym(hw, true), QUON_ERR_CONFIG); });
  EXPECT_NE(log.find("Invalid high water mark"), std::string::npos) << log;

  a.f().Poke(QUON_SVCR, 0x1234);
  EXPECT_EQ(hw->mac.ops.set_obff_timer(hw, 1000), QUON_SUCCESS);
  // The timer goes in from bit 16 up, and the low half must keep the 0x1234 it held before.
  EXPECT_EQ(a.f().Peek(QUON_SVCR), 256u << 16 | 0x1234);
}

}  // namespace
