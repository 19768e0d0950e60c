// The gigabit shared code's identification and set-up: the device-id
// table, the module's MAC ids and device check, the set-up that installs a
// generation's operations, and the wrappers' answers for empty slots.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/module0.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "pal_board.h"
#include "src/registry.h"

namespace {

// A zeroed record with a register window that the set-up accepts; no
// register is reached by these tests.
struct Record {
  quon_hw hw;
  uint8_t window[16];
  // Zeroing leaves every operation slot null and the timeouts and delays at 0, which the tests of
  // empty slots rely on. The register base points into the record's own window, so a copied Record
  // would still point at the original's.
  Record() {
    memset(&hw, 0, sizeof(hw));
    hw.reg_base = window;
  }
};

// Every id the family drives has its own name; one generation's ids share
// the generation's words, and an id of no row falls to the catch-all.
TEST(GigDeviceTable, EveryIdIsNamedByItsGeneration) {
  auto name = [](uint16_t device) {
    ZylDeviceIds ids = {0x8086, device, 0x8086, 0x0000, 0};
    uint32_t length = 0;
    return std::string(_ZylMatchAdapterName(&ids, &length, ZylCorlaNameTable, ZylCorlaNameTableRows));
  };
  // These are three rows more than the 160 ids of the shared table, so a change to either table
  // needs its own count updated.
  ASSERT_EQ(ZylCorlaNameTableRows, 163u);
  // Maps each MAC type to the words first seen for it. Two types with the same words are not
  // reported.
  std::map<uint32_t, std::string> generation;
  for (uint32_t i = 0; i < quon_device_table_rows; ++i) {
    const uint16_t device = quon_device_table[i].device_id;
    const std::string n = name(device);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(n.rfind("Gigabit adapter, ", 0), 0u) << std::hex << device << ": " << n;
    // The generation's part is everything before the medium.
    const std::string head = n.substr(0, n.find(',', strlen("Gigabit adapter, ")));
    // emplace inserts only when the type is new. Otherwise it returns the earlier entry, and this
    // id's words must equal that one. The comma search above starts behind the prefix because the
    // prefix holds a comma itself.
    auto [at, fresh] = generation.emplace(quon_device_table[i].type, head);
    if (!fresh) {
      EXPECT_EQ(at->second, head) << std::hex << device;
    }
    bool vf = quon_device_table[i].type == quon_vf_a || quon_device_table[i].type == quon_vf_b;
    // The comparison works both ways: a virtual function has to say so, and no other id may.
    EXPECT_EQ(n.find("virtual function") != std::string::npos, vf) << n;
  }
  EXPECT_EQ(name(0x10BE), name(0x10F5));  // known to the shared code under another id
  EXPECT_EQ(name(0x1002), "Unknown Device");
}

TEST(GigDeviceTable, HoldsEveryIdOnceAndMapsTheNamedCases) {
  std::set<uint16_t> ids;
  // insert reports false in second when the id is already in the set, which is how a duplicate row
  // shows up.
  for (uint32_t i = 0; i < quon_device_table_rows; ++i) {
    EXPECT_TRUE(ids.insert(quon_device_table[i].device_id).second) << std::hex << quon_device_table[i].device_id;
    // The range check relies on quon_dunsa and quon_vf_b being the lowest and highest types in the
    // enumeration.
    EXPECT_GE(quon_device_table[i].type, quon_dunsa);
    EXPECT_LE(quon_device_table[i].type, quon_vf_b);
  }
  EXPECT_EQ(ids.size(), 160u);

  // The last case expects quon_undefined because the record starts out zeroed and a failed lookup
  // does not write the type.
  struct Case {
    uint16_t id;
    int32_t status;
    quon_mac_type type;
  } cases[] = {
      {0x1000, QUON_SUCCESS, quon_dunsa},      {0x10F5, QUON_SUCCESS, quon_pelk8lan_b},
      {0x294C, QUON_SUCCESS, quon_pelk8lan_b}, {0x0436, QUON_SUCCESS, quon_yamsi_c},
      {0xF0F3, QUON_SUCCESS, quon_tobri_d},    {0x1F45, QUON_SUCCESS, quon_yamsi_e},
      {0x1002, QUON_ERR_MAC_INIT, quon_undefined},
  };
  for (const Case &c : cases) {
    Record r;
    r.hw.device_id = c.id;
    EXPECT_EQ(quon_set_mac_type(&r.hw), c.status) << std::hex << c.id;
    EXPECT_EQ(r.hw.mac.type, c.type) << std::hex << c.id;
  }
  // An unknown id leaves the type as it was.
  Record r;
  // A type other than the zeroed one is needed here to tell "left alone" from "reset to
  // undefined".
  r.hw.mac.type = quon_ivtor;
  r.hw.device_id = 0x1002;
  EXPECT_EQ(quon_set_mac_type(&r.hw), QUON_ERR_MAC_INIT);
  EXPECT_EQ(r.hw.mac.type, quon_ivtor);
}

// A 64-byte configuration header with the given ids.
struct Header {
  uint8_t bytes[64] = {};
  // Configuration space is little-endian, so vendor 0x8086 is stored as 86 then 80. Bytes not set
  // here stay 0.
  Header(uint16_t vendor, uint16_t device) {
    bytes[0] = (uint8_t)vendor;
    bytes[1] = (uint8_t)(vendor >> 8);
    bytes[2] = (uint8_t)device;
    bytes[3] = (uint8_t)(device >> 8);
  }
};

// The two answers are independent: the foreign vendor's 0x1000 is refused, yet its MAC id is 1,
// because the id lookup goes by device alone. A caller must not take a nonzero MAC id for support.
TEST(GigModuleIds, DeviceCheckAndMacIds) {
  struct Case {
    uint16_t vendor, device;
    bool supported;
    uint8_t macId;
  } cases[] = {
      {0x8086, 0x10BE, true, 51},  // looked up as 0x10F5
      {0x8086, 0xFF20, true, 60},  // looked up as 0xF0E0
      {0x8086, 0x1002, false, 0},  {0x1234, 0x1000, false, 1},  // a known id of another vendor
      {0x8086, 0x1520, true, 66},  {0x8086, 0x10CA, true, 63},  {0x8086, 0x100F, true, 8},
      {0x8086, 0x1026, true, 8},   {0x8086, 0x1010, true, 8},   {0x8086, 0x1079, true, 8},
      {0x8086, 0x1000, true, 1},   {0x8086, 0x1532, true, 69},
  };
  for (const Case &c : cases) {
    Header h(c.vendor, c.device);
    // The second argument is an optional record; null means that the caller wants only the answer.
    EXPECT_EQ(_ZylCorlaIsDeviceSupported(h.bytes, nullptr), c.supported) << std::hex << c.device;
    EXPECT_EQ(_ZylCorlaGetMacIdFromPci(h.bytes, nullptr), c.macId) << std::hex << c.device;
  }
  EXPECT_FALSE(_ZylCorlaIsDeviceSupported(nullptr, nullptr));

  // Every MAC type has its id, and the module's own record keeps the substituted id.
  for (uint32_t t = quon_dunsa; t <= quon_vf_b; ++t) EXPECT_NE(_ZylCorlaMacIdOfType((quon_mac_type)t), 0) << t;
  EXPECT_EQ(_ZylCorlaMacIdOfType(quon_num_macs), 0);
  Record r;
  Header h(0x8086, 0x10BE);
  // Offset 8 holds the revision, 0x2C the subsystem vendor and 0x2E the subsystem device, the last
  // two low byte first: 34 12 reads as 0x1234.
  h.bytes[8] = 3;
  h.bytes[0x2C] = 0x86;
  h.bytes[0x2D] = 0x80;
  h.bytes[0x2E] = 0x34;
  h.bytes[0x2F] = 0x12;
  EXPECT_EQ(_ZylCorlaGetMacIdFromPci(h.bytes, &r.hw), 51);
  EXPECT_EQ(r.hw.device_id, 0x10F5);
  EXPECT_EQ(r.hw.revision_id, 3);
  EXPECT_EQ(r.hw.subsystem_vendor_id, 0x8086);
  EXPECT_EQ(r.hw.subsystem_device_id, 0x1234);

  for (uint16_t id : {0x10CA, 0x1520, 0x152D, 0x152F}) EXPECT_TRUE(_ZylCorlaIsVfDeviceId(id)) << std::hex << id;
  // 0x10C9 is one below the virtual function 0x10CA, so the check has to go by exact ids.
  EXPECT_FALSE(_ZylCorlaIsVfDeviceId(0x10C9));
}

TEST(GigModuleIds, TheRegistryOffersGigabitFunctionsToModuleZero) {
  paltest::Board board;
  // One function matches in vendor and device, one has an unknown device id, and one has a known
  // device id under a foreign vendor. The locations below repeat the buses 3, 4 and 5.
  board.Start("nic.0 = 3:0.0 8086 10c9\nnic.1 = 4:0.0 8086 1002\nnic.2 = 5:0.0 1234 1000\n");
  ZylDeviceLocation gigabit = ZylMakePlainLocation(0, 3, 0, 0);
  ZylDeviceLocation unknown = ZylMakePlainLocation(0, 4, 0, 0);
  ZylDeviceLocation foreign = ZylMakePlainLocation(0, 5, 0, 0);
  EXPECT_TRUE(ZylIsDeviceSupported(&gigabit));
  EXPECT_EQ(ZylGetDeviceModuleIndex(&gigabit), 0);
  EXPECT_FALSE(ZylIsDeviceSupported(&unknown));
  EXPECT_FALSE(ZylIsDeviceSupported(&foreign));
}

// Each record has one thing wrong, which shows the order of the checks: the id comes first, then
// the register window, and only then are slots filled.
TEST(GigSetup, RefusesUnknownIdsAndMissingRegisters) {
  Record unknown;
  unknown.hw.device_id = 0x1002;
  EXPECT_EQ(quon_setup_init_funcs(&unknown.hw, true), QUON_ERR_MAC_INIT);
  EXPECT_EQ(unknown.hw.mac.ops.init_mac_params, nullptr) << "no slot is touched";

  Record unmapped;
  unmapped.hw.reg_base = nullptr;
  unmapped.hw.device_id = 0x10C9;
  EXPECT_EQ(quon_setup_init_funcs(&unmapped.hw, true), QUON_ERR_CONFIG);
  EXPECT_EQ(unmapped.hw.mac.type, quon_yamsi_b) << "the type is set before the window is checked";
  EXPECT_EQ(unmapped.hw.nvm.ops.read, nullptr);
}

TEST(GigSetup, InstallsTheDefaultsAndRunsTheParameterSetUpOnlyWhenAsked) {
  Record r;
  r.hw.device_id = 0x100E;
  ASSERT_EQ(quon_setup_init_funcs(&r.hw, false), QUON_SUCCESS);
  EXPECT_EQ(r.hw.mac.type, quon_tirvo_a);
  EXPECT_EQ(r.hw.nvm.spi_page_delay_ms, 0u) << "the NVM set-up did not run";
  EXPECT_EQ(r.hw.mac.ops.rar_set, quon_rar_set_generic);
  EXPECT_EQ(r.hw.mac.ops.get_mac_addr, quon_get_mac_addr_generic);
  EXPECT_EQ(r.hw.mac.ops.set_lan_id, quon_set_lan_id_multi_port_pcie);
  // Some operations have no default and stay null, while others, such as the PHY and mailbox ones
  // below, get a function that does nothing. Code that calls a slot directly has to know which
  // kind it is.
  EXPECT_EQ(r.hw.mac.ops.id_led_init, nullptr);
  EXPECT_EQ(r.hw.mac.ops.acquire_swfw_sync, nullptr);
  EXPECT_EQ(r.hw.nvm.ops.reload, quon_reload_nvm_generic);
  EXPECT_EQ(r.hw.nvm.ops.get_protected_blocks, nullptr);
  EXPECT_EQ(r.hw.phy.ops.read_reg, quon_null_read_reg);
  EXPECT_EQ(r.hw.mbx.ops.check_for_msg, quon_null_mbx_check_for_flag);

  // The parameter set-ups run; without a board the PHY answers no id.
  EXPECT_EQ(quon_setup_init_funcs(&r.hw, true), QUON_ERR_PHY);
  EXPECT_EQ(r.hw.nvm.spi_page_delay_ms, 10u);
  EXPECT_EQ(quon_init_mbx_params(&r.hw), QUON_SUCCESS) << "the default mailbox set-up does nothing";
}

// Returns a code other than QUON_ERR_CONFIG, so a result passed on from the slot can be told from
// the wrapper's own answer to an empty one.
int32_t Fails(quon_hw *) { return QUON_ERR_PHY; }

TEST(GigSetup, ParameterWrappersReportEmptyAndFailingSlots) {
  Record r;
  r.hw.device_id = 0x10C9;
  // Passing false installs the slots without running them, which lets the test replace some before
  // the wrappers are called.
  ASSERT_EQ(quon_setup_init_funcs(&r.hw, false), QUON_SUCCESS);
  r.hw.mac.ops.init_mac_params = nullptr;
  EXPECT_EQ(quon_init_mac_params(&r.hw), QUON_ERR_CONFIG);
  r.hw.phy.ops.init_phy_params = Fails;
  EXPECT_EQ(quon_init_phy_params(&r.hw), QUON_ERR_PHY);
  r.hw.nvm.ops.init_nvm_params = nullptr;
  EXPECT_EQ(quon_init_nvm_params(&r.hw), QUON_ERR_CONFIG);
  EXPECT_EQ(r.hw.nvm.spi_page_delay_ms, 10u) << "the page delay is set before the slot is looked at";
}

// The record is never set up, so all slots are null. The null buffers are acceptable only because
// no operation runs. The answers differ by wrapper: some report a configuration error, others
// count a missing operation as nothing to do and report success.
TEST(GigWrappers, EmptySlotsAnswerAsTheirOperationsDo) {
  Record r;
  quon_hw *hw = &r.hw;
  EXPECT_EQ(quon_check_for_link(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_reset_hw(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_init_hw(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_setup_link(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_get_speed_and_duplex(hw, nullptr, nullptr), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_read_nvm(hw, 0, 1, nullptr), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_update_nvm_checksum(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_get_protected_blocks(hw, nullptr, nullptr, 0, nullptr, 0), QUON_ERR_CONFIG);
  EXPECT_FALSE(quon_check_mng_mode(hw));
  EXPECT_EQ(quon_setup_led(hw), QUON_SUCCESS);
  EXPECT_EQ(quon_check_reset_block(hw), QUON_SUCCESS);
  EXPECT_EQ(quon_write_nvm(hw, 0, 1, nullptr), QUON_SUCCESS) << "an empty write reports success";
  // The preset value shows that success here does not mean a value was delivered.
  uint16_t value = 0x5A5A;
  EXPECT_EQ(quon_read_phy_reg(hw, 1, &value), QUON_SUCCESS);
  EXPECT_EQ(value, 0x5A5A) << "the value is left unwritten";
  quon_rar_set(hw, nullptr, 0);  // nothing to run
  quon_clear_vfta(hw);
}

// The slots are plain function pointers and cannot carry state, so the count lives at file scope
// and is set to 0 before use.
int gSetupLinkRuns = 0;
int32_t CountingSetupLink(quon_hw *) {
  ++gSetupLinkRuns;
  return QUON_ERR_PHY;
}

TEST(GigWrappers, PowerUpRunsTheLinkSetUpWithoutAPowerUpOperation) {
  Record r;
  r.hw.mac.ops.setup_link = CountingSetupLink;
  gSetupLinkRuns = 0;
  // With no power-up operation the wrapper falls back to the link set-up, runs it once and passes
  // its result on.
  EXPECT_EQ(quon_power_up_phy(&r.hw), QUON_ERR_PHY);
  EXPECT_EQ(gSetupLinkRuns, 1);
}

int gChecks = 0, gWrites = 0;
int32_t NeverAcknowledged(quon_hw *, uint16_t) {
  ++gChecks;
  return QUON_ERR_MBX;
}
int32_t CountingWrite(quon_hw *, uint32_t *, uint16_t, uint16_t) {
  ++gWrites;
  return QUON_SUCCESS;
}

// The posted write sends the message and then polls for the acknowledgement at most timeout times.
// With timeout 3 that is one write and three checks, after which the timeout is set to 0 and
// further posted calls fail at once until someone sets it again.
TEST(GigMailbox, PostedWriteWaitsABoundedTimeForTheAcknowledgement) {
  Record r;
  r.hw.device_id = 0x10C9;
  ASSERT_EQ(quon_setup_init_funcs(&r.hw, false), QUON_SUCCESS);
  quon_mbx_info &mbx = r.hw.mbx;
  EXPECT_EQ(mbx.ops.write_posted, quon_write_posted_mbx);
  mbx.ops.write = CountingWrite;
  mbx.ops.check_for_ack = NeverAcknowledged;
  uint32_t message[2] = {};
  gChecks = gWrites = 0;
  EXPECT_EQ(mbx.ops.write_posted(&r.hw, message, 2, 0), QUON_ERR_MBX) << "timeout 0: nothing is written";
  EXPECT_EQ(gWrites, 0);
  mbx.timeout = 3;
  EXPECT_EQ(mbx.ops.write_posted(&r.hw, message, 2, 0), QUON_ERR_MBX);
  EXPECT_EQ(gWrites, 1);
  EXPECT_EQ(gChecks, 3);
  EXPECT_EQ(mbx.timeout, 0u) << "a time-out disables the posted operations";
  // The time-out above left 0 behind, so the timeout must be set again or the next write would be
  // refused before its empty check slot matters.
  mbx.timeout = 5;
  mbx.ops.check_for_ack = nullptr;
  EXPECT_EQ(mbx.ops.write_posted(&r.hw, message, 2, 0), QUON_SUCCESS) << "no check: no wait";
  // A missing read operation is an error, unlike the missing acknowledgement check just above.
  mbx.ops.read = nullptr;
  EXPECT_EQ(mbx.ops.read_posted(&r.hw, message, 2, 0), QUON_ERR_MBX);
}

TEST(GigManageability, ChecksumIsTheTwosComplementOfTheByteSum) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03};
  // The bytes add up to 6, and 0x100 - 6 is 0xFA; adding the checksum to the bytes then gives 0 in
  // eight bits. A null buffer or a zero length gives 0.
  EXPECT_EQ(quon_calculate_checksum(bytes, 3), 0xFA);
  EXPECT_EQ(quon_calculate_checksum(nullptr, 3), 0);
  EXPECT_EQ(quon_calculate_checksum(bytes, 0), 0);
}

}  // namespace
