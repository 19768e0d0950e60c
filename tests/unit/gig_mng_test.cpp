// The manageability host interface against the model's firmware: command
// exchange and its checksum, DHCP information, the cookie, pass-through,
// firmware loading and direct window access.
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;
namespace gb = sim::nic::gigabit;

// Runs the manageability functions against simulated firmware: a test prepares a command or data,
// the function places it in the host window, and the model's commands list shows what arrived and
// whether its checksum held. The configuration text given to Adapter sets the manageability
// hardware, the firmware mode and the faults. The presence flags in hw->mac are separate and set
// by hand, often through Present; a command exchange needs both the configuration and the flags.
const char kManaged[] = "gigabit.manageability = true\ngigabit.fw_mode = 3\n";

void Present(quon_hw *hw) {
  hw->mac.mng_subsystem_present = true;
  hw->mac.mng_firmware_present = true;
}

// A command of `length` bytes whose header carries the right checksum.
std::vector<uint32_t> Command(uint32_t length, uint8_t id) {
  // The header takes 8 bytes, and its length field, low byte first in bytes 6 and 7, counts the
  // data alone: 16 gives 8. length must be at least 8, or the subtraction wraps, and a multiple of
  // 4, or the final copy overruns the dword vector.
  std::vector<uint8_t> bytes(length, 0);
  bytes[0] = id;
  uint16_t data = (uint16_t)(length - 8);
  bytes[6] = (uint8_t)data;
  bytes[7] = (uint8_t)(data >> 8);
  for (uint32_t i = 8; i < length; ++i) bytes[i] = (uint8_t)(i * 7);
  // Computed last, while byte 1 is still zero, so that the finished command sums to zero modulo
  // 256.
  bytes[1] = quon_calculate_checksum(bytes.data(), length);
  std::vector<uint32_t> dwords(length / 4);
  memcpy(dwords.data(), bytes.data(), length);
  return dwords;
}

TEST(GigHostInterface, CommandsOfEveryAllowedLength) {
  Adapter a(kManaged);
  ASSERT_EQ(a.status(), 0u);
  Present(a.hw());
  for (uint32_t length : {12u, 1792u}) {
    std::vector<uint32_t> command = Command(length, 0x31);
    EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), length), QUON_SUCCESS) << length;
    ASSERT_FALSE(a.model().commands.empty());
    EXPECT_TRUE(a.model().commands.back().checksumGood);
    EXPECT_EQ(a.model().commands.back().length, length - 8);
  }
  size_t taken = a.model().commands.size();
  // Zero, not a multiple of 4, and one dword over 1792 are refused before any register access. The
  // buffer's 1800 bytes cover even the longest.
  for (uint32_t length : {0u, 6u, 1796u}) {
    std::vector<uint32_t> buffer(450, 0);
    a.f().StartRecording();
    EXPECT_EQ(quon_host_interface_command(a.hw(), buffer.data(), length), QUON_ERR_HOST_INTERFACE_COMMAND) << length;
    EXPECT_TRUE(SameTrace({}, a.f().StopRecording()));
  }
  EXPECT_EQ(a.model().commands.size(), taken);
}

TEST(GigHostInterface, TheFirmwareRefusesABadChecksumAndATimeoutFails) {
  {
    Adapter a(kManaged);
    ASSERT_EQ(a.status(), 0u);
    Present(a.hw());
    std::vector<uint32_t> command = Command(16, 0x31);
    // Flips bit 0 of byte 4 after the checksum was made. The length field is untouched, so the
    // command arrives whole with a sum that is off by one.
    command[1] ^= 1;
    EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), 16), QUON_ERR_HOST_INTERFACE_COMMAND);
    ASSERT_EQ(a.model().commands.size(), 1u);
    EXPECT_FALSE(a.model().commands[0].checksumGood);
  }
  Adapter a(std::string(kManaged) + "fault.gigabit.hicr_stuck = true\n");
  ASSERT_EQ(a.status(), 0u);
  Present(a.hw());
  std::vector<uint32_t> command = Command(16, 0x31);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), 16), QUON_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_GE(gigtest::NowUs() - start, 500'000u);
  // The next command finds the previous one still pending.
  EXPECT_EQ(quon_mng_enable_host_if(a.hw()), QUON_ERR_HOST_INTERFACE_COMMAND);
}

TEST(GigHostInterface, WithoutHardwareOrFirmwareNothingIsSent) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  std::vector<uint32_t> command = Command(16, 0x31);
  a.f().StartRecording();
  // While the firmware flag is off the call reports success although nothing was sent, so success
  // alone does not prove delivery.
  EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), 16), QUON_SUCCESS);
  a.hw()->mac.mng_subsystem_present = true;
  EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), 16), QUON_SUCCESS);
  EXPECT_TRUE(SameTrace({}, a.f().StopRecording()));
  a.hw()->mac.mng_firmware_present = true;
  EXPECT_EQ(quon_host_interface_command(a.hw(), command.data(), 16), QUON_ERR_HOST_INTERFACE_COMMAND)
      << "the host interface is not enabled";
  EXPECT_EQ(quon_mng_enable_host_if(a.hw()), QUON_ERR_HOST_INTERFACE_COMMAND);
}

TEST(GigHostInterface, DhcpInformationSumsToZero) {
  Adapter a(kManaged);
  ASSERT_EQ(a.status(), 0u);
  Present(a.hw());
  // 1 and 7 are not whole dwords, yet the header must report the exact byte count and not a padded
  // one.
  for (uint16_t length : {1, 7, 12}) {
    uint8_t data[12];
    for (int i = 0; i < 12; ++i) data[i] = (uint8_t)(0xA0 + i * 13);
    ASSERT_EQ(quon_mng_write_dhcp_info(a.hw(), data, length), QUON_SUCCESS) << length;
    sim::AdvanceNanoseconds(1'000'000);  // the firmware takes it
    ASSERT_FALSE(a.model().commands.empty());
    const gb::HostCommand &c = a.model().commands.back();
    EXPECT_EQ(c.id, 0x40);
    EXPECT_EQ(c.length, length);
    EXPECT_TRUE(c.checksumGood) << length;
  }
}

TEST(GigHostInterface, WindowWritesStayInsideTheWindow) {
  Adapter a(kManaged);
  ASSERT_EQ(a.status(), 0u);
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t sum = 0;
  // 1780 + 4 = 1784 still fits, which is the 1792-byte command limit less the 8-byte header. One
  // byte more is refused.
  EXPECT_EQ(quon_mng_host_if_write(a.hw(), data, 4, 1780, &sum), QUON_SUCCESS);
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(quon_mng_host_if_write(a.hw(), data, 5, 1780, &sum), QUON_ERR_PARAM);
  EXPECT_EQ(quon_mng_host_if_write(a.hw(), data, 0, 0, &sum), QUON_ERR_PARAM);
  // An unaligned start keeps the bytes before it; the tail is zero-padded.
  a.f().Poke(gb::kHostWindow + 8, 0x44332211);
  // Zeroed so that 28 is 1 + 2 + ... + 7 alone, without the kept bytes. Offset 10 falls in the
  // dword at 8, where 11 22 stay and 01 02 follow; 03 to 06 fill the next dword and 07 starts the
  // last.
  sum = 0;
  EXPECT_EQ(quon_mng_host_if_write(a.hw(), data, 7, 10, &sum), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(gb::kHostWindow + 8), 0x02012211u);
  EXPECT_EQ(a.f().Peek(gb::kHostWindow + 12), 0x06050403u);
  EXPECT_EQ(a.f().Peek(gb::kHostWindow + 16), 0x00000007u);
  EXPECT_EQ(sum, 28);
}

TEST(GigHostInterface, HeaderChecksumCoversWhatTheDataAdded) {
  Adapter a(kManaged);
  ASSERT_EQ(a.status(), 0u);
  // The checksum byte holds the data's sum (0x10) before the header is written.
  uint8_t header[8] = {0x40, 0x10, 0, 0, 0, 0, 4, 0};
  a.f().StartRecording();
  // The data sum in byte 1 is folded in: 0x40 + 0x10 + 4 = 0x54, and 0x100 - 0x54 = 0xAC, so
  // header and data together sum to zero. The read of 0x00008 after each write flushes it to the
  // device and belongs to the expected order.
  EXPECT_EQ(quon_mng_write_cmd_header(a.hw(), header), QUON_SUCCESS);
  EXPECT_EQ(header[1], (uint8_t)(0 - 0x40 - 0x10 - 4));
  EXPECT_TRUE(SameTrace({W(0x08800, 0x0000AC40), testbed::R(0x00008, a.f().Peek(0x00008)), W(0x08804, 0x00040000),
                         testbed::R(0x00008, a.f().Peek(0x00008))},
                        a.f().StopRecording()));
}

TEST(GigCookie, FilteringFollowsAValidCookie) {
  // The third case differs from the second by the checksum fault alone: a cookie that fails its
  // checksum is not believed, so its status 0 is ignored and filtering is turned on.
  struct Case {
    const char *keys;
    bool filtering;
  } cases[] = {
      {"gigabit.cookie_status = 1\n", true},
      {"gigabit.cookie_status = 0\n", false},
      {"gigabit.cookie_status = 0\nfault.gigabit.cookie_checksum = true\n", true},
  };
  for (const Case &c : cases) {
    Adapter a(std::string(kManaged) + c.keys);
    ASSERT_EQ(a.status(), 0u);
    Present(a.hw());
    a.hw()->mac.ops.check_mng_mode = quon_check_mng_mode_generic;
    EXPECT_EQ(quon_enable_tx_pkt_filtering(a.hw()), c.filtering) << c.keys;
    EXPECT_EQ(a.hw()->mac.tx_pkt_filtering, c.filtering);
    EXPECT_EQ(a.hw()->mng_info.signature, 0x564C455Au);
  }
  // Without the firmware's own mode there is no filtering.
  Adapter a("gigabit.manageability = true\n");
  ASSERT_EQ(a.status(), 0u);
  Present(a.hw());
  a.hw()->mac.ops.check_mng_mode = quon_check_mng_mode_generic;
  EXPECT_FALSE(quon_enable_tx_pkt_filtering(a.hw()));
}

TEST(GigPassThrough, BySemaphorePresenceAndFirmwareMode) {
  Adapter a("gigabit.manageability = true\ngigabit.fw_mode = 2\n");
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_FALSE(quon_enable_mng_pass_thru(hw)) << "no firmware";
  hw->mac.mng_firmware_present = true;
  hw->mac.fw_semaphore_present = true;
  EXPECT_TRUE(quon_enable_mng_pass_thru(hw));
  a.f().Poke(0x05B30, 1u << 29);
  EXPECT_FALSE(quon_enable_mng_pass_thru(hw));
  // Older controllers: ASF on, SMBus off.
  hw->mac.fw_semaphore_present = false;
  // Bit 29 is still set in 0x05B30, so the answer shows that this path does not depend on it.
  EXPECT_TRUE(quon_enable_mng_pass_thru(hw));
  a.f().Poke(0x05820, (1u << 17) | 3u);
  EXPECT_FALSE(quon_enable_mng_pass_thru(hw));
}

TEST(GigFirmwareLoad, PagesAndTheRestart) {
  Adapter a("gigabit.manageability = true\n", 0x1533);
  ASSERT_EQ(a.status(), 0u);
  for (uint32_t bytes : {1024u, 2048u}) {
    std::vector<uint32_t> image(bytes / 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = 0xC0DE0000u + (uint32_t)i;
    a.f().StartRecording();
    ASSERT_EQ(quon_load_firmware(a.hw(), image.data(), bytes), QUON_SUCCESS) << bytes;
    std::vector<sim::nic::Traced> pages;
    for (const sim::nic::Traced &t : Writes(a.f().StopRecording()))
      if (t.offset == 0x08F40) pages.push_back(t);
    // The image goes out in pages of 1024 bytes, and the page register takes 0x10000 plus the byte
    // offset, so 2048 bytes need 0x10000 and 0x10400.
    std::vector<sim::nic::Traced> expected = {W(0x08F40, 0x10000)};
    if (bytes == 2048) expected.push_back(W(0x08F40, 0x10400));
    EXPECT_TRUE(SameTrace(expected, pages));
    EXPECT_EQ(a.model().firmwareImage, image);
    // Wipes what the first load's restart left in both registers, so that the second pass starts
    // from a clear state.
    a.f().Poke(gb::kResetStatus, 0);
    a.f().ClearBits(gb::kHicr, gb::kHicrFwReset | gb::kHicrFwResetEnable);
  }
  std::vector<uint32_t> image(4, 0);
  // The image has just 16 bytes, so the length must be rejected before the data is read: 6 is not
  // a multiple of 4 and 0x10004 is too large.
  EXPECT_EQ(quon_load_firmware(a.hw(), image.data(), 6), QUON_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(quon_load_firmware(a.hw(), image.data(), 0x10004), QUON_ERR_INVALID_ARGUMENT);
}

TEST(GigFirmwareLoad, RefusedBeforeTheFlashlessGenerationsAndWhenTheResetNeverEnds) {
  {
    Adapter a("gigabit.manageability = true\n");
    ASSERT_EQ(a.status(), 0u);
    uint32_t image[4] = {};
    EXPECT_EQ(quon_load_firmware(a.hw(), image, 16), QUON_ERR_CONFIG);
  }
  Adapter a("gigabit.manageability = true\n", 0x1533);
  ASSERT_EQ(a.status(), 0u);
  a.f().Poke(gb::kResetStatus, 0);
  uint32_t image[4] = {};
  // Without a firmware that restarts, the done bit never comes.
  a.f().Declare({{.offset = gb::kHicr, .name = "HICR", .reset = 0, .readOnly = 0}});
  // Poked after the new declaration, whose reset value is 0. The enable and memory base bits let
  // the load get as far as waiting for the restart, which then times out after at least a second.
  a.f().Poke(gb::kHicr, gb::kHicrEnable | gb::kHicrMemoryBase);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_load_firmware(a.hw(), image, 16), QUON_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_GE(gigtest::NowUs() - start, 1'000'000u);
}

TEST(GigFlex, BytesOfTheWindow) {
  Adapter a(kManaged);
  ASSERT_EQ(a.status(), 0u);
  Present(a.hw());
  uint8_t out[3] = {0xAA, 0xBB, 0xCC};
  EXPECT_EQ(quon_flex_write(a.hw(), 0x11, out, 3), QUON_SUCCESS);
  uint8_t in[3] = {};
  EXPECT_EQ(quon_flex_read(a.hw(), 0x11, in, 3), QUON_SUCCESS);
  EXPECT_EQ(memcmp(in, out, 3), 0);
  // Two bytes from 2047 would end one past 2048.
  EXPECT_EQ(quon_flex_read(a.hw(), 2047, in, 2), QUON_ERR_PARAM);
  EXPECT_EQ(quon_flex_read(a.hw(), 0, in, 0), QUON_ERR_PARAM);
  a.hw()->mac.mng_firmware_present = false;
  // Missing firmware gives different codes for write and read, so a caller cannot test both for
  // one value.
  EXPECT_EQ(quon_flex_write(a.hw(), 0, out, 1), QUON_ERR_MAC_INIT);
  EXPECT_EQ(quon_flex_read(a.hw(), 0, in, 1), QUON_ERR_HOST_INTERFACE_COMMAND);
}

}  // namespace
