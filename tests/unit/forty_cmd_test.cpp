// The admin-queue command layer: what each wrapper puts in the descriptor
// (as the firmware took it), its argument checks and what it copies back;
// capability parsing and filter control; the switch commands.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;
using sim::nic::fortygig::Command;

// Calls the shared code's admin-queue wrappers on an opened adapter and compares three things: the
// status returned, the descriptor the simulated firmware received, and the values copied back. A
// test makes one call, then collects the recorded command with Last. Where a call must be refused
// unsent, it checks that Taken is empty. Collecting drains the record, so a command left
// uncollected would be counted against the next call. The capability and filter tests also feed
// hand-made input straight to the parser and compare fields or registers.
uint16_t Flags(const Command &c) { return c.flags; }
// Reads two descriptor bytes, low byte first; at is a byte offset, not a word index. Bytes 00 82
// at offset 18 give 0x8200, which is 512 | 0x8000.
uint16_t Word(const Command &c, int at) { return (uint16_t)(c.raw[at] | c.raw[at + 1] << 8); }

class FortyCmd : public Forty {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(), 0u);
    // Drops whatever the open itself sent, so that the first Last() of a test counts that test's
    // command alone.
    Taken();
  }
  // Drains the whole record, so a missing or extra command fails here and not in a later check. An
  // empty record yields a zeroed Command, because back() on an empty vector is undefined.
  Command Last() {
    std::vector<Command> t = Taken();
    EXPECT_EQ(t.size(), 1u);
    return t.empty() ? Command{} : t.back();
  }
};

TEST_F(FortyCmd, BufferFlagsFollowDirectionAndLength) {
  static uint8_t record[kYolvPhyCapabilitiesSize];
  // A missing record is refused before anything is sent, unlike the commands further down that go
  // out without a buffer.
  EXPECT_EQ(yolv_aq_get_phy_capabilities(Hw(), nullptr, nullptr), -5);
  EXPECT_TRUE(Taken().empty());
  memset(record, 0, sizeof record);
  ASSERT_EQ(yolv_aq_get_phy_capabilities(Hw(), record, nullptr), 0);
  // The record reaches past byte 0x213 (531), so it exceeds 512 bytes and gets 0x0200. The bit
  // 0x0400, seen below where the firmware reads the buffer, is absent because here it fills it.
  EXPECT_EQ(Flags(Last()), 0x6000 | 0x1000 | 0x0200);
  EXPECT_EQ(record[0], 0x08) << "the PHY types the board reports";
  EXPECT_EQ(record[5], 0xA5);
  // The sum 0x2B3 is cut to the byte 0xB3. Checking an offset this far in shows that the copy runs
  // beyond the first 512 bytes.
  EXPECT_EQ(record[0x213], (uint8_t)(0xA0 + 0x213));

  // 512 bytes: no large-buffer flag; 513: both.
  static uint8_t buffer[513];
  uint16_t out1, out2;
  ASSERT_EQ(yolv_aq_cmd_0a00(Hw(), 1, 2, buffer, 512, &out1, &out2, nullptr), 0);
  EXPECT_EQ(Flags(Last()), 0x7000);
  ASSERT_EQ(yolv_aq_cmd_0a00(Hw(), 1, 2, buffer, 513, &out1, &out2, nullptr), 0);
  Command c = Last();
  EXPECT_EQ(Flags(c), 0x7200);
  // The shift binds tighter than the or: 1 << 2 is 4, and with 2 the byte is 6.
  EXPECT_EQ(c.raw[16], (uint8_t)(2 | 1 << 2));

  // A MAC/VLAN element goes out as 16 bytes the firmware reads.
  uint8_t element[16] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(yolv_aq_add_mac_vlan_filters(Hw(), 512, element, 1, nullptr), 0);
  c = Last();
  EXPECT_EQ(Flags(c), 0x7400);
  EXPECT_EQ(c.buffer, std::vector<uint8_t>(element, element + 16));
  // The id 512 goes out with its top bit set, as 0x8200.
  EXPECT_EQ(Word(c, 18), 512 | 0x8000);
  // 127 VLAN elements: 1016 bytes, large.
  static uint8_t vlans[127 * 8];
  // 127 elements of 8 bytes make 1016, over the 512 limit, so 0x0200 joins the 0x7400 of a buffer
  // the firmware reads.
  ASSERT_EQ(yolv_aq_add_vlan_filters(Hw(), 512, vlans, 127, nullptr), 0);
  c = Last();
  EXPECT_EQ(Flags(c), 0x7600);
  EXPECT_EQ(c.dataLength, 1016);
  EXPECT_EQ(yolv_aq_remove_vlan_filters(Hw(), 512, vlans, 0, nullptr), -5);

  // A block of 8-byte words the firmware reads: large past 512 bytes too.
  static uint8_t words[65 * 8];
  // The two rows sit on either side of the limit: 64 * 8 = 512 stays small, 65 * 8 = 520 is large.
  struct Block {
    uint16_t count, flags;
  } blocks[] = {{64, 0x7400}, {65, 0x7600}};
  for (const Block &b : blocks) {
    yolv_aq_cmd_ff06(Hw(), words, b.count, nullptr);
    c = Last();
    EXPECT_EQ(Flags(c), b.flags) << b.count;
    EXPECT_EQ(c.dataLength, b.count * 8) << b.count;
  }
  // A length that does not fit the 16-bit field is refused unsent.
  EXPECT_EQ(yolv_aq_cmd_0204(Hw(), vlans, 4096, nullptr, nullptr), -26);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(yolv_aq_remove_mac_vlan_filters(nullptr, 512, element, 1, nullptr), -5);
}

TEST_F(FortyCmd, NvmOffsetLimit) {
  uint8_t byte;
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), 0);
  // Removes the command that took NVM ownership, so the check below sees the refused read alone.
  Taken();
  EXPECT_EQ(yolv_aq_read_nvm(Hw(), 0, 0x1000000, 1, &byte, true, nullptr), -5);
  EXPECT_TRUE(Taken().empty());
  // 0xFFFFFF is sent: the firmware refuses the place, not the layer.
  EXPECT_EQ(yolv_aq_read_nvm(Hw(), 0, 0xFFFFFF, 1, &byte, true, nullptr), -53);
  Command c = Last();
  EXPECT_EQ(c.raw[16], 1) << "last-command flag";
  // The offset travels in three bytes, low byte first, which makes 0xFFFFFF the largest that fits;
  // 0x1000000 would need a fourth.
  EXPECT_EQ(c.raw[20] | c.raw[21] << 8 | c.raw[22] << 16, 0xFFFFFF);
}

// Without a caller's buffer a command still goes out, with no buffer
// address and no data length: the firmware finds nothing to fill or read.
TEST_F(FortyCmd, CommandsWithoutABufferStillGoOut) {
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessWrite), 0);
  Taken();
  struct Case {
    uint16_t opcode;
    // The NVM rows expect -53, the status for a command the firmware answered with an error, which
    // shows that they were sent and not refused beforehand.
    int status;
  } cases[] = {{0x0200, 0}, {0x0204, 0}, {0x0701, -53}, {0x0703, -53}};
  for (const Case &c : cases) {
    // No row expects -1, so a row added without a matching switch branch fails at the status
    // check.
    int status = -1;
    switch (c.opcode) {
      case 0x0200: status = yolv_aq_get_switch_config(Hw(), nullptr, 512, nullptr); break;
      case 0x0204: status = yolv_aq_cmd_0204(Hw(), nullptr, 4, nullptr, nullptr); break;
      case 0x0701: status = yolv_aq_read_nvm(Hw(), 0, 0, 2, nullptr, false, nullptr); break;
      case 0x0703: status = yolv_aq_update_nvm(Hw(), 0, 0, 2, nullptr, false, nullptr); break;
    }
    EXPECT_EQ(status, c.status) << std::hex << c.opcode;
    Command sent = Last();
    EXPECT_EQ(sent.opcode, c.opcode);
    // The lengths passed above, such as 512 for 0x0200, must not reach the descriptor when there
    // is no buffer.
    EXPECT_EQ(sent.dataLength, 0);
    // Bytes 24 to 31 hold the buffer address; the or of the four words is zero only if each one
    // is.
    EXPECT_EQ(Word(sent, 24) | Word(sent, 26) | Word(sent, 28) | Word(sent, 30), 0) << "no buffer address";
  }
  yolv_release_nvm(Hw());
}

TEST_F(FortyCmd, ResourceTimeComesBackOnlyOnSuccessOrBusy) {
  // The other owner holds the resource for 5000 ms on the model's clock, which counts nanoseconds.
  Model().nvm.otherUntilNs = Fn().NowNs() + 5000 * 1000000ull;
  uint64_t time = 77;
  EXPECT_EQ(yolv_aq_request_resource(Hw(), 1, 2, 0, &time, nullptr), -53);
  // Both failures in this test return -53, so the firmware's own code, 12, is what tells busy from
  // the rest.
  EXPECT_EQ(Hw()->last_send_error, 12u);
  EXPECT_EQ(time, 4990u) << "busy: how long the other owner keeps it (the send waited 10 ms)";
  time = 77;
  EXPECT_EQ(yolv_aq_request_resource(Hw(), 9, 2, 0, &time, nullptr), -53);
  EXPECT_EQ(time, 77u) << "any other failure leaves it";
  Model().nvm.otherUntilNs = 0;
  EXPECT_EQ(yolv_aq_request_resource(Hw(), 1, 2, 0, &time, nullptr), 0);
  EXPECT_EQ(time, 18000u);
}

TEST_F(FortyCmd, SwitchCommandArguments) {
  uint16_t out = 0;
  EXPECT_EQ(yolv_aq_cmd_0230(Hw(), 0, 5, 0, false, &out, nullptr), -5);
  ASSERT_EQ(yolv_aq_cmd_0230(Hw(), 0, 0, 7, false, &out, nullptr), 0);
  Command c = Last();
  // No argument passed is 5, so the wrapper makes up this word itself.
  EXPECT_EQ(Word(c, 20), 0x5);
  EXPECT_EQ(c.raw[22], 7);
  uint8_t buffer[68] = {};
  EXPECT_EQ(yolv_aq_element_record_command(Hw(), 1, buffer, 64, 0x0409, nullptr), -5);
  ASSERT_EQ(yolv_aq_cmd_0419(Hw(), 3, buffer, nullptr), 0);
  c = Last();
  // This wrapper takes no length from the caller and sends 68, so the buffer must be at least that
  // large.
  EXPECT_EQ(c.dataLength, 68);
  EXPECT_EQ(Flags(c), 0x7000);
  yolv_words4 words;
  ASSERT_EQ(yolv_aq_cmd_025a(Hw(), true, nullptr, 1, 2, 3, 4, &words, nullptr), 0);
  c = Last();
  EXPECT_EQ(c.opcode, 0x025A);
  // The null pointer is accepted with true, and the six bytes from 16 to 21 then stay zero.
  for (int i = 16; i < 22; ++i) EXPECT_EQ(c.raw[i], 0) << i;
  EXPECT_EQ(Word(c, 28), 4);
  EXPECT_EQ(yolv_aq_cmd_025a(Hw(), false, nullptr, 1, 2, 0, 4, &words, nullptr), -5);
  ASSERT_EQ(yolv_aq_set_promiscuous_bits01(Hw(), 0, true, false, nullptr), 0);
  c = Last();
  EXPECT_EQ(Word(c, 16), 1);
  // Word 16 carries the values, 1 for on and off, while word 18 names both bits (3), so the off is
  // sent as a change too.
  EXPECT_EQ(Word(c, 18), 3);
}

TEST_F(FortyCmd, AlternateReadsAndMacAddress) {
  ASSERT_EQ(yolv_aq_alternate_write(Hw(), 0x10, 0xAABB, 0x20, 0xCCDD), 0);
  uint32_t first = 0, second = 0x1234;
  ASSERT_EQ(yolv_aq_alternate_read(Hw(), 0x10, 0xFFFFFFFFu, &first, &second), 0);
  EXPECT_EQ(first, 0xAABBu);
  EXPECT_EQ(second, 0x1234u) << "address 1 of all ones never writes the second out";
  ASSERT_EQ(yolv_aq_alternate_read(Hw(), 0x10, 0x20, &first, &second), 0);
  EXPECT_EQ(second, 0xCCDDu);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadAltRam32(adapter, 0x20, &value), 0u);
  EXPECT_EQ(value, 0xCCDDu);
  // The read form of 0x0106 copies whatever the status.
  Model().errorOpcode = 0x0106;
  Model().errorCode = 5;
  uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(yolv_aq_mac_address_read_write(Hw(), false, mac, nullptr), -53);
  // The same forced error, seen through the layer, comes back as the layer's own status and not as
  // -53.
  EXPECT_EQ(ZylReadAdapterMacAddress(adapter, mac), fortytest::Status(0x2019));
}

TEST_F(FortyCmd, LinkQueriesAndMediaTable) {
  EXPECT_EQ(yolv_link_is_up(Hw()), 1);
  // The first query clears the stale mark, which is why the second call answers from the stored
  // status.
  EXPECT_EQ(Hw()->link_stale, 0);
  EXPECT_EQ(Taken().size(), 1u);
  EXPECT_EQ(yolv_link_is_up(Hw()), 1);
  EXPECT_TRUE(Taken().empty()) << "a fresh status is not asked for again";
  struct Case {
    uint32_t phy;
    uint32_t media;
  } cases[] = {{0, 2}, {18, 2}, {4, 4}, {26, 4}, {17, 1}, {7, 0}, {16, 0}, {11, 3}, {2, 3}, {27, 0}};
  for (const Case &c : cases) {
    Hw()->link.current.phy_type = c.phy;
    EXPECT_EQ(yolv_get_media_type(Hw()), c.media) << c.phy;
  }
  Model().errorOpcode = 0x0607;
  Model().errorCode = 5;
  // Marking the status stale forces a new query, which the model now fails; the link then counts
  // as down although it was last seen up.
  Hw()->link_stale = 1;
  EXPECT_EQ(yolv_link_is_up(Hw()), 0);
  EXPECT_EQ(yolv_get_media_type(Hw()), 0u);
}

// ------------------------------------------------------------ capabilities
struct Element {
  uint16_t id;
  uint32_t number, logical, physical;
};

// Packs each element into 32 bytes as the firmware lists them: id at 0, number at 4, logical at 8,
// physical at 12, the rest zero.
std::vector<uint8_t> Elements(std::initializer_list<Element> list) {
  std::vector<uint8_t> out;
  for (const Element &e : list) {
    uint8_t b[32] = {};
    memcpy(b, &e.id, 2);
    memcpy(b + 4, &e.number, 4);
    memcpy(b + 8, &e.logical, 4);
    memcpy(b + 12, &e.physical, 4);
    out.insert(out.end(), b, b + 32);
  }
  return out;
}

TEST_F(FortyCmd, CapabilityParseRules) {
  yolv_hw_capabilities &caps = Hw()->func_caps;
  // Clears what the open discovered, so the values checked below can come from this list alone.
  memset(&caps, 0, sizeof caps);
  std::vector<uint8_t> list = Elements({{0x0041, 10, 0, 3},
                                        {0x0041, 20, 0, 4},
                                        {0x0012, 0, 0, 0},
                                        {0x0014, 2, 0, 0},
                                        {0x0015, 1, 0, 0},
                                        {0x0061, 1, 0, 30},
                                        {0x0061, 1, 0, 29},
                                        {0x0063, 2, 7, 7},
                                        {0x7777, 1, 1, 1}});
  // The parser takes a count of elements, not bytes, so 9 must match the list. The code 0x000A
  // makes it fill func_caps.
  yolv_parse_capabilities(Hw(), list.data(), 9, 0x000A);
  // The id 0x0041 is listed twice, and the later element replaces the earlier: 20 and 4, not 10
  // and 3.
  EXPECT_EQ(caps.num_rx_qp, 20u);
  EXPECT_EQ(caps.base_queue, 4u);
  EXPECT_EQ(caps.flag_0012, 0);
  // A number of 2 does not set the flag; 0x0015 with number 1 does.
  EXPECT_EQ(caps.flag_0014, 0);
  EXPECT_EQ(caps.flag_0015, 1);
  // The physical number of the element is the index of the flag.
  EXPECT_EQ(caps.flags_0061[29], 1);
  EXPECT_EQ(caps.physical_0063, 0u) << "0x0063 counts only with number 1";
  EXPECT_EQ(caps.parse_mark, 5);
  uint8_t buffer[64];
  uint16_t length = 0;
  EXPECT_EQ(yolv_aq_discover_capabilities(Hw(), buffer, sizeof buffer, &length, 0x000C, nullptr), -5);
  EXPECT_TRUE(Taken().empty());
  // Too small a buffer: the firmware says how much it needs.
  EXPECT_EQ(yolv_aq_discover_capabilities(Hw(), buffer, sizeof buffer, &length, 0x000A, nullptr), -53);
  EXPECT_EQ(length, 4 * 32);
}

TEST_F(FortyCmd, FilterControlRangesAndCapacity) {
  yolv_filter_control_settings s = {};
  s.size_a = 11;
  EXPECT_EQ(yolv_set_filter_control(Hw(), &s), -5);
  EXPECT_EQ(yolv_set_filter_control(Hw(), nullptr), -5);
  s.size_a = 10;
  s.size_b = 9;
  EXPECT_EQ(yolv_validate_filter_control(Hw(), &s), -26) << "1,310,720 entries exceed the room";
  // The room is now exactly 1048576 + 262144 = 1,310,720 entries, so a request that fills it
  // completely is accepted.
  Fn().Poke(kYolvCapacityAb, 1048576 + 262144);
  EXPECT_EQ(yolv_validate_filter_control(Hw(), &s), 0);
  s = {};
  s.size_c = 1;
  s.size_d = 3;
  s.mode = 1;
  s.enable_19 = 1;
  // Presets an enable bit the settings do not mention, which must survive, and the low five bits,
  // which must be cleared since size_a and size_b are zero.
  Fn().Poke(kYolvPfqfCtl0, kYolvFilterEnable17 | 0x1F);
  ASSERT_EQ(yolv_set_filter_control(Hw(), &s), 0);
  EXPECT_EQ(Fn().Peek(kYolvPfqfCtl0),
            kYolvFilterEnable17 | kYolvFilterEnable19 | kYolvFilterMode | 1u << 10 | 3u << 14);
}

}  // namespace
