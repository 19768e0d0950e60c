// What the 10-gigabit shared code shares with other functions and the
// firmware: the software and SW/FW semaphores, the host-interface command
// channel, the firmware's EEPROM data, and the physical function's side of
// the mailbox, on the register models.
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::SetEepromWord;
using sim::nic::tengig::StateOf;
using tentest::kGenerations;
using testbed::W;

// Drives the module's calls against the register model of the second generation's function and
// judges them by return codes, registers peeked afterwards and recorded accesses. The fixture
// opens the adapter first; the tests then poke registers, EEPROM words or model state into the
// situation they need. Firmware faults come from an extra configuration line instead, because the
// board is built before the adapter is opened. Waits are measured as differences of this clock.
uint64_t NowNs() { return sim::NowNanoseconds(); }

class TenFirmware : public tentest::Board {
 protected:
  TenFirmware(const std::string &extra = "") : tentest::Board(extra) {}
  void SetUp() override {
    adapter_ = Open(kGenerations[1]);
    ASSERT_NE(adapter_, nullptr);
    hw_ = ZylZorbHw(adapter_);
  }
  // Index 1 here and kGenerations[1] in SetUp name the same function; change both together, or
  // pokes miss the function the adapter drives.
  sim::nic::Function &f_ = Model(1);
  ZYL_ADAPTER *adapter_ = nullptr;
  zorb_hw *hw_ = nullptr;
};

TEST_F(TenFirmware, AResourceIsTakenBesideOthersAndGivenBack) {
  f_.Poke(0x10160, 0x1);  // another driver holds the EEPROM
  EXPECT_EQ(zorb_acquire_swfw_sync(hw_, ZORB_GSSR_MAC_CSR_SM), 0);
  // 0x1 | 0x8: taking the second resource adds its own bit and leaves the other driver's.
  EXPECT_EQ(f_.Peek(0x10160), 0x9u);
  EXPECT_EQ(f_.Peek(0x10140) & 0x3u, 0u);  // software semaphore free again
  zorb_release_swfw_sync(hw_, ZORB_GSSR_MAC_CSR_SM);
  EXPECT_EQ(f_.Peek(0x10160), 0x1u);
}

class TenFirmwareHolds : public TenFirmware {
 protected:
  TenFirmwareHolds() : TenFirmware("fault.tengig.firmware_holds = 0x20\n") {}
};

TEST_F(TenFirmwareHolds, AResourceTheFirmwareHoldsTimesOutAfterASecond) {
  uint64_t start = NowNs();
  // The firmware's bit for a resource lies five above the software's, so 0x20 is 0x1 << 5 and
  // blocks the EEPROM.
  EXPECT_EQ(zorb_acquire_swfw_sync(hw_, ZORB_GSSR_EEP_SM), ZORB_ERR_SWFW_SYNC);
  EXPECT_GE(NowNs() - start, 1'000'000'000u);
  EXPECT_EQ(f_.Peek(0x10160), 0x20u);
  EXPECT_EQ(f_.Peek(0x10140) & 0x3u, 0u);
}

TEST_F(TenFirmware, ASemaphoreADeadDriverLeftIsTakenOver) {
  f_.Poke(0x10140, 0x1);  // SMBI held by a driver that does not let go
  uint64_t start = NowNs();
  EXPECT_EQ(zorb_get_eeprom_semaphore(hw_), 0);  // taken over after the release
  EXPECT_GE(NowNs() - start, 100'000'000u);      // 2000 polls of 50 us
  zorb_release_eeprom_semaphore(hw_);
  hw_->mac.skip_semaphores = true;
  f_.Poke(0x10140, 0x3);
  EXPECT_EQ(zorb_get_eeprom_semaphore(hw_), 0);
  zorb_release_eeprom_semaphore(hw_);
  EXPECT_EQ(f_.Peek(0x10140), 0x3u);  // left alone while skipped
}

TEST_F(TenFirmware, HostCommandLengthsAreCheckedBeforeAnyAccess) {
  uint32_t buffer[450] = {};
  f_.StartRecording();
  // Zero is empty, 6 is no whole number of dwords, and 1796 is whole but too long, though still
  // inside the 1800-byte buffer.
  for (uint32_t length : {0u, 6u, 1796u}) EXPECT_EQ(zorb_host_interface_command(hw_, buffer, length), -33) << length;
  EXPECT_TRUE(f_.StopRecording().empty());
}

TEST_F(TenFirmware, AReplyIsReadAsFarAsItsLengthAndTheBufferAllow) {
  // The second byte of the first word, 0x08, is the data length. With the 4-byte header that makes
  // 12, so the fourth word is not needed.
  StateOf(f_).hostReplyOverride = {0x00000811, 0x11111111, 0x22222222, 0x33333333};  // 8 data bytes
  uint32_t buffer[3] = {0x000000AA, 0, 0};
  ASSERT_EQ(zorb_host_interface_command(hw_, buffer, 12), 0);
  EXPECT_EQ(buffer[1], 0x11111111u);
  EXPECT_EQ(buffer[2], 0x22222222u);
  StateOf(f_).hostReplyOverride = {0x00000911, 1, 2, 3};  // 9 bytes do not fit 12
  EXPECT_EQ(zorb_host_interface_command(hw_, buffer, 12), -33);
}

TEST_F(TenFirmware, TheDriverVersionReachesTheFirmwareWithItsChecksum) {
  hw_->bus.func = 1;
  EXPECT_EQ(zorb_set_fw_drv_ver(hw_, 2, 0, 0, 0), 0);
  ASSERT_EQ(StateOf(f_).hostRequests.size(), 1u);
  const std::vector<uint32_t> &request = StateOf(f_).hostRequests[0];
  ASSERT_EQ(request.size(), 3u);
  // The checksum brings the sum of the bytes to zero: 0xDD + 0x05 + 0x01 + 0x02 = 0xE5, and 0x100
  // - 0xE5 = 0x1B.
  EXPECT_EQ(request[0], 0x1B0005DDu);  // command, length 5, checksum 0x1B
  EXPECT_EQ(request[1], 0x00000001u);  // port 1, then the version parts, last first
  EXPECT_EQ(request[2], 0x00000002u);
  EXPECT_EQ(f_.Peek(0x10160) & 0x400u, 0u);
}

TEST(TenFirmwareHost, FaultsOfTheChannelFailTheCommand) {
  for (const char *fault : {"disabled", "silent", "nostatus"}) {
    SCOPED_TRACE(fault);
    // The fault is part of the board's configuration, so each one needs a board and an adapter of
    // its own.
    adaptertest::Board board(tentest::BoardIni(std::string("fault.tengig.host_interface = ") + fault + "\n"));
    ZylDeviceLocation location = adaptertest::PciIo(4, 0, 0);
    ZYL_ADAPTER *adapter = nullptr;
    ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, tentest::kEepromAccess), 0u);
    uint32_t buffer[1] = {0x000000AA};
    // Four bytes is a valid length, so -33 comes from the channel and not from the length check.
    EXPECT_EQ(zorb_host_interface_command(ZylZorbHw(adapter), buffer, 4), -33);
    ZylReleaseAdapter(adapter);
  }
}

TEST_F(TenFirmware, FirmwareDataWordsOrWhatMeansAbsent) {
  SetEepromWord(f_, 0x28, 0x50);  // SAN MAC pointer
  // The words run 0x1101, 0x2201 up to 0x6601. An address takes three words, low byte first, so
  // the second starts at 0x4401 as bytes 01 44.
  for (uint32_t w = 0; w < 6; ++w) SetEepromWord(f_, 0x50 + w, (uint16_t)(0x1100 * (w + 1) + 1));
  f_.Poke(0x8, 1u << 2);  // LAN function 1: its address follows the first's
  uint8_t san[6] = {};
  EXPECT_EQ(zorb_get_san_mac_addr_generic(hw_, san), 0);
  const uint8_t second[6] = {0x01, 0x44, 0x01, 0x55, 0x01, 0x66};
  EXPECT_EQ(memcmp(san, second, 6), 0);
  // A pointer of 0xFFFF means no address: reading succeeds with FF bytes, while writing has no
  // place and fails.
  SetEepromWord(f_, 0x28, 0xFFFF);
  EXPECT_EQ(zorb_get_san_mac_addr_generic(hw_, san), 0);
  const uint8_t absent[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(san, absent, 6), 0);
  EXPECT_EQ(zorb_set_san_mac_addr_generic(hw_, san), ZORB_ERR_NO_SAN_ADDR_PTR);
  uint16_t wwnn = 0, wwpn = 0;
  SetEepromWord(f_, 0x27, 0x60);
  // Word 0x27 points to this block; bit 0 of its first word marks the prefixes as present, at
  // offsets 7 and 8.
  SetEepromWord(f_, 0x60, 1);
  SetEepromWord(f_, 0x67, 0x2000);
  SetEepromWord(f_, 0x68, 0x3000);
  EXPECT_EQ(zorb_get_wwn_prefix_generic(hw_, &wwnn, &wwpn), 0);
  EXPECT_EQ(wwnn, 0x2000);
  EXPECT_EQ(wwpn, 0x3000);
  zorb_nvm_version version;
  // The structure is not initialised, so the zeros expected below must be written by the call.
  SetEepromWord(f_, 0x17, 0);
  zorb_get_nvm_version(hw_, &version);
  EXPECT_EQ(version.or_valid, 0);
  EXPECT_EQ(version.or_build, 0);
}

// ------------------------------------------------------------ mailbox
TEST_F(TenFirmware, TheEventsOfAFunctionSitInItsRegisterOfSixteen) {
  sim::nic::tengig::PostFromVf(f_, 17, {0x1, 0x2});
  // Function 17 is register 17 / 16 = 1, bit 17 % 16 = 1. Acknowledgements use the upper half: bit
  // 1 + 16 = 17.
  EXPECT_EQ(f_.Peek(0x714), 1u << 1);
  EXPECT_EQ(zorb_check_for_msg(hw_, 17), 0);
  EXPECT_EQ(zorb_check_for_msg(hw_, 17), ZORB_ERR_MBX);
  sim::nic::tengig::AckFromVf(f_, 17);
  EXPECT_EQ(f_.Peek(0x714), 1u << 17);
  EXPECT_EQ(zorb_check_for_ack(hw_, 17), 0);
  EXPECT_EQ(f_.Peek(0x714), 0u);
  EXPECT_EQ(hw_->mbx.stats.reqs, 1u);
  EXPECT_EQ(hw_->mbx.stats.acks, 1u);
}

TEST_F(TenFirmware, MessagesFitTheSixteenWordBuffer) {
  uint32_t message[20];
  for (uint32_t i = 0; i < 20; ++i) message[i] = 0xA0 + i;
  EXPECT_EQ(zorb_write_mbx(hw_, message, 17, 5), ZORB_ERR_MBX);
  EXPECT_TRUE(StateOf(f_).toVf[5].empty());
  EXPECT_EQ(zorb_write_mbx(hw_, message, 16, 5), 0);
  ASSERT_EQ(StateOf(f_).toVf[5].size(), 1u);
  EXPECT_EQ(StateOf(f_).toVf[5][0][15], 0xAFu);
  sim::nic::tengig::PostFromVf(f_, 5, std::vector<uint32_t>(16, 0x77));
  uint32_t read[20] = {};
  f_.StartRecording();
  EXPECT_EQ(zorb_read_mbx(hw_, read, 20, 5), 0);
  std::vector<sim::nic::Traced> writes = testbed::Writes(f_.StopRecording());
  EXPECT_EQ(read[15], 0x77u);
  EXPECT_EQ(read[16], 0u);  // cut to the mailbox
  // 0x4B14 is 0x4B00 + 4 * 5. Writing 0x8 claims the buffer; 0x2 acknowledges the message and
  // gives the buffer up.
  EXPECT_TRUE(testbed::SameTrace({W(0x4B14, 0x8), W(0x4B14, 0x2)}, writes));
}

TEST_F(TenFirmware, ABufferTheFunctionHoldsIsNotWritten) {
  StateOf(f_).vfHoldsBuffer[3] = true;
  uint32_t message[2] = {1, 2};
  f_.StartRecording();
  EXPECT_EQ(zorb_write_mbx(hw_, message, 2, 3), ZORB_ERR_MBX);
  EXPECT_TRUE(testbed::SameTrace({W(0x4B0C, 0x8)}, testbed::Writes(f_.StopRecording())));
  EXPECT_EQ(hw_->mbx.stats.msgs_tx, 0u);
}

// The virtual function's status bits clear when read; a check keeps the
// ones it did not consume for the next check.
TEST_F(TenFirmware, TheVirtualFunctionSideKeepsIndicationsItHasNotConsumed) {
  zorb_hw vf;
  memset(&vf, 0, sizeof(vf));
  vf.back = adapter_;
  zorb_init_mbx_params_vf(&vf);
  f_.Poke(0x2FC, 0x30);  // message waiting and acknowledged
  EXPECT_EQ(zorb_check_for_msg(&vf, 0), 0);
  // With the register emptied, the acknowledgement found next can only be the one the first check
  // set aside.
  f_.Poke(0x2FC, 0);
  EXPECT_EQ(zorb_check_for_ack(&vf, 0), 0);
  EXPECT_EQ(zorb_check_for_ack(&vf, 0), ZORB_ERR_MBX);
  EXPECT_EQ(vf.mbx.stats.reqs, 1u);
  EXPECT_EQ(vf.mbx.stats.acks, 1u);
}

TEST(TenMailboxResets, EachGenerationShowsResetsWhereItKeepsThem) {
  adaptertest::Board board(tentest::BoardIni());
  for (int g : {1, 2}) {
    SCOPED_TRACE(kGenerations[g].name);
    ZylDeviceLocation location = adaptertest::PciIo(kGenerations[g].bus, 0, 0);
    ZYL_ADAPTER *adapter = nullptr;
    ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, tentest::kEepromAccess), 0u);
    sim::nic::Function &f = *sim::nic::FunctionOf(kGenerations[g].nic);
    sim::nic::tengig::ResetVf(f, 40);
    // Function 40 is bit 40 % 32 = 8 of the second register, whose address differs by generation.
    uint32_t shown = g == 1 ? 0x1C0 : 0x704;
    EXPECT_EQ(f.Peek(shown), 1u << 8);
    EXPECT_EQ(zorb_check_for_rst(ZylZorbHw(adapter), 40), 0);
    EXPECT_EQ(f.Peek(shown), 0u);
    EXPECT_EQ(zorb_check_for_rst(ZylZorbHw(adapter), 40), ZORB_ERR_MBX);
    ZylReleaseAdapter(adapter);
  }
}

}  // namespace
