// The admin queue against the model's firmware: full send ring, firmware
// errors, the API version check, postponed commands, the receive path and
// the queue's operation slots.
#include "forty_fixture.h"
#include "testbed_trace.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

// Sending overwrites the caller's descriptor with the firmware's answer, so the tests build a new
// one before they send again.
yolv_admin_desc Desc(uint16_t opcode) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  return d;
}

TEST_F(Forty, SendRingHoldsThirtyOneCommandsThenIsFull) {
  ASSERT_EQ(Open(), 0u);
  // A stalled firmware finishes nothing, so each command keeps its slot. The sends must be
  // asynchronous, or the first would wait for an answer.
  Model().stalled = true;
  yolv_admin_cmd_details async = {};
  async.asynchronous = 1;
  // The ring has 32 entries but takes 31 commands: one slot stays free, so that a full ring can be
  // told from an empty one.
  for (int i = 0; i < 31; ++i) {
    yolv_admin_desc d = Desc(0x0622);
    ASSERT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, &async), 0) << i;
  }
  yolv_admin_desc d = Desc(0x0622);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, &async), -56);
  // Cleaning cannot make room, since no command has finished.
  EXPECT_EQ(yolv_clean_send_ring(Hw()), 0);
}

TEST_F(Forty, FirmwareErrorKeepsItsLowByte) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fault.fortygig.error_opcode = 0x0622\nfault.fortygig.error_code = 0x0105\n"),
            0u);
  yolv_admin_desc d = Desc(0x0622);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, nullptr), -53);
  // The firmware's 0x0105 is cut to 0x05 here, while the descriptor keeps all 16 bits.
  EXPECT_EQ(Hw()->last_send_error, 5u);
  EXPECT_EQ(yolv_desc_get16(&d, kYolvDescReturnValue), 0x0105) << "the caller's copy is the firmware's";
  // Through the slot it is the queue's failure status.
  d = Desc(0x0622);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter, &d, sizeof d, nullptr, 0, 0), Status(7));
}

TEST_F(Forty, ApiVersionOtherThanOneZeroIsRefused) {
  // Opening still succeeds with API version 1.1; the refusal shows only in the flags, the ring
  // counts and the cleared length registers.
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.api_minor = 1\n"), 0u);
  EXPECT_EQ(Ai().aq_ready, 0);
  EXPECT_EQ(Ai().aq_usable, 0);
  EXPECT_EQ(Hw()->send_ring.count, 0);
  EXPECT_EQ(Hw()->receive_ring.count, 0);
  EXPECT_EQ(Fn().Peek(kYolvAdminToolsRegisters.send_len), 0u) << "both rings are disabled again";
  EXPECT_EQ(Fn().Peek(kYolvAdminToolsRegisters.receive_len), 0u);
  // Set up by hand it is the shared code's -65.
  Hw()->receive_entries = Hw()->send_entries = 32;
  EXPECT_EQ(yolv_setup_admin_queue(Hw()), -65);
  EXPECT_EQ(Hw()->send_ring.count, 0);
}

TEST_F(Forty, PostponedCommandWaitsForTheNextTail) {
  ASSERT_EQ(Open(), 0u);
  // Drops the commands recorded while opening, so that the later checks see this test's commands
  // alone.
  Taken();
  yolv_admin_cmd_details postponed = {};
  postponed.asynchronous = postponed.postpone = 1;
  yolv_admin_desc first = Desc(0x0618);
  uint32_t tail = Fn().Peek(Hw()->send_ring.tail_register);
  // The descriptor is placed in the ring but the tail register is not moved, so the firmware does
  // not know of it yet.
  ASSERT_EQ(yolv_send_admin_command(Hw(), &first, nullptr, 0, &postponed), 0);
  EXPECT_EQ(Fn().Peek(Hw()->send_ring.tail_register), tail);
  EXPECT_TRUE(Taken().empty());
  yolv_admin_desc second = Desc(0x0622);
  // Its tail write covers both slots, and the firmware takes them in ring order.
  ASSERT_EQ(yolv_send_admin_command(Hw(), &second, nullptr, 0, nullptr), 0);
  EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{0x0618, 0x0622}));
  // Through the slot an asynchronous command is postponed too, its cookie kept.
  yolv_admin_desc slot = Desc(0x0618);
  yolv_desc_put32(&slot, kYolvDescCookieLow, 0xC00C1E);
  ASSERT_EQ(ZylSendAdminQueueCommand(adapter, &slot, sizeof slot, nullptr, 0, 1), 0u);
  EXPECT_TRUE(Taken().empty());
  yolv_admin_desc fourth = Desc(0x0622);
  ASSERT_EQ(yolv_send_admin_command(Hw(), &fourth, nullptr, 0, nullptr), 0);
  std::vector<sim::nic::fortygig::Command> taken = Taken();
  ASSERT_EQ(taken.size(), 2u);
  // The low cookie word starts at byte 12, lowest byte first: 0x1E, 0x0C, 0xC0 give 0xC00C1E.
  EXPECT_EQ(taken[0].raw[12] | taken[0].raw[13] << 8 | taken[0].raw[14] << 16, 0xC00C1E);
  // Postponing without asynchronous is refused.
  yolv_admin_cmd_details bad = {};
  // A synchronous send would wait for a command the firmware has not been told about.
  bad.postpone = 1;
  yolv_admin_desc third = Desc(0x0622);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &third, nullptr, 0, &bad), -5);
}

TEST_F(Forty, SendChecksBufferSizeAndQueueState) {
  ASSERT_EQ(Open(), 0u);
  // One byte over the limit: 4096 bytes are accepted, 4097 give -26.
  static uint8_t big[4097];
  yolv_admin_desc d = Desc(0x0A00);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, big, sizeof big - 1, nullptr), 0);
  d = Desc(0x0A00);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, big, (uint16_t)sizeof big, nullptr), -26);
  // The cookie of the details lands in the descriptor.
  yolv_admin_cmd_details cookie = {};
  cookie.cookie = 0x1122334455667788ull;
  d = Desc(0x0622);
  ASSERT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, &cookie), 0);
  EXPECT_EQ(yolv_desc_get32(&d, kYolvDescCookieHigh), 0x11223344u);
  EXPECT_EQ(yolv_desc_get32(&d, kYolvDescCookieLow), 0x55667788u);
  ASSERT_EQ(ZylShutdownAdminQueue(adapter), 0u);
  d = Desc(0x0622);
  // The same stopped queue gives -32 from the shared code and Status(5) through the slot, and a
  // second shutdown fails as well.
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, nullptr), -32);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter, &d, sizeof d, nullptr, 0, 0), Status(5));
  EXPECT_EQ(ZylShutdownAdminQueue(adapter), Status(7));
  // Without a receive ring the queue reads as empty, and a completion wait
  // runs its limit out.
  yolv_admin_event event = {};
  EXPECT_EQ(yolv_receive_admin_event(Hw(), &event, nullptr), -57);
  EXPECT_EQ(_ZylYolvWaitForNvmUpdateCompletion(adapter, 0, 0, 16), Status(7));
}

TEST_F(Forty, InitializeSlotRestartsOnlyForAnotherSize) {
  ASSERT_EQ(Open(), 0u);
  // 32 is the size already running, so the call is refused without stopping the queue.
  EXPECT_EQ(ZylInitializeAdminQueue(adapter, 32), Status(0x1006));
  EXPECT_EQ(Ai().aq_ready, 1) << "the running queue is left alone";
  // Sizes the ring registers cannot hold fail the set-up.
  for (uint32_t n : {0u, 1025u}) {
    EXPECT_EQ(_ZylYolvInitializeAdminQueue(adapter, n), Status(0x1006)) << n;
    EXPECT_EQ(Ai().aq_ready, 0) << n;
  }
  // The failed set-ups left the queue down, so this one starts from nothing and the new size takes
  // effect.
  ASSERT_EQ(ZylInitializeAdminQueue(adapter, 16), 0u);
  EXPECT_EQ(Hw()->send_ring.count, 16);
  // The top bit enables the ring and the low bits hold its 16 entries.
  EXPECT_EQ(Fn().Peek(kYolvAdminToolsRegisters.send_len), 0x80000010u);
  yolv_admin_desc d = Desc(0x0622);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter, &d, sizeof d, nullptr, 0, 0), 0u);
  // A wrong descriptor size is answered with a plain 1, not a Status value.
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter, &d, 16, nullptr, 0, 0), 1u);
}

TEST_F(Forty, ReceivePathEmptyFullAndCutEvents) {
  ASSERT_EQ(Open(), 0u);
  yolv_admin_event event = {};
  uint8_t message[8];
  event.message = message;
  // The length goes in as the room in the buffer and comes back as the bytes copied, so it has to
  // be set again before the next receive.
  event.length = sizeof message;
  uint16_t ntc = Hw()->receive_ring.next_to_clean;
  EXPECT_EQ(yolv_receive_admin_event(Hw(), &event, nullptr), -57);
  EXPECT_EQ(Hw()->receive_ring.next_to_clean, ntc);

  // An event longer than the caller's buffer is cut to it.
  std::vector<uint8_t> text = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t params[8] = {0, 0x40, 0, 0, 0, 0, 0, 0};
  sim::nic::fortygig::PostEvent(Fn(), 0x0703, 0, params, text);
  sim::nic::fortygig::PostEvent(Fn(), 0x0702, 0, params);
  uint16_t pending = 0;
  // Eight of the twelve bytes fit. The second event stays in the ring and is the one counted as
  // pending.
  ASSERT_EQ(yolv_receive_admin_event(Hw(), &event, &pending), 0);
  EXPECT_EQ(event.length, sizeof message);
  EXPECT_EQ(memcmp(message, text.data(), sizeof message), 0);
  EXPECT_EQ(yolv_desc_get16(&event.desc, kYolvDescOpcode), 0x0703);
  EXPECT_EQ(pending, 1);

  // An event with the error flag: -53 and its return code kept.
  sim::nic::fortygig::PostEvent(Fn(), 0x0703, 0x0009, params);
  event.length = sizeof message;
  // The 0x0702 event posted earlier is still ahead in the ring, so it has to be taken before the
  // failing one is reached.
  ASSERT_EQ(yolv_receive_admin_event(Hw(), &event, &pending), 0);
  EXPECT_EQ(yolv_receive_admin_event(Hw(), &event, &pending), -53);
  EXPECT_EQ(Hw()->last_receive_error, 9u);
  EXPECT_EQ(pending, 0);
}

TEST_F(Forty, ReceivedLengthIsBoundedByTheRingBuffer) {
  ASSERT_EQ(Open(), 0u);
  // A firmware that claims more data than the slot's buffer holds.
  uint8_t params[8] = {};
  sim::nic::fortygig::PostEvent(Fn(), 0x0703, 0, params, std::vector<uint8_t>(16, 0xAB));
  // The slot the next receive will read. Its length is overwritten in ring memory after posting,
  // as the event itself carries just 16 bytes.
  uint32_t slot = Hw()->receive_ring.next_to_clean;
  yolv_desc_put16(&Hw()->receive_ring.desc[slot], kYolvDescDataLength, 0xFFFF);
  std::vector<uint8_t> out(0x10000, 0);
  uint8_t desc[32];
  ASSERT_EQ(ZylSendAdminQueueCommandEx(adapter, desc, sizeof desc, out.data(), (uint32_t)out.size(), nullptr), 0u);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[4096], 0) << "nothing past the 4 KiB buffer was copied";

  sim::nic::fortygig::PostEvent(Fn(), 0x0703, 0, params, std::vector<uint8_t>(16, 0xAB));
  slot = Hw()->receive_ring.next_to_clean;
  yolv_desc_put16(&Hw()->receive_ring.desc[slot], kYolvDescDataLength, 0xFFFF);
  yolv_admin_event event = {};
  event.message = out.data();
  // With the caller's room and the claimed length both 0xFFFF, the 4096 can come only from the
  // ring buffer's size.
  event.length = 0xFFFF;
  ASSERT_EQ(yolv_receive_admin_event(Hw(), &event, nullptr), 0);
  EXPECT_EQ(event.length, 4096);
}

TEST_F(Forty, ReceiveSlotAndCleanSlot) {
  ASSERT_EQ(Open(), 0u);
  uint8_t desc[32];
  // Preset so that the 0 checked below shows the count is written even when the event carries an
  // error.
  uint16_t pending = 7;
  EXPECT_EQ(ZylSendAdminQueueCommandEx(adapter, desc, sizeof desc, nullptr, 0, &pending), Status(7)) << "empty";
  uint8_t params[8] = {};
  sim::nic::fortygig::PostEvent(Fn(), 0x0702, 0x0003, params);
  EXPECT_EQ(ZylSendAdminQueueCommandEx(adapter, desc, sizeof desc, nullptr, 0, &pending), Status(7)) << "error flag";
  EXPECT_EQ(pending, 0);
  // A slot is handed back by writing its index to the tail, and the event used slot 0.
  EXPECT_EQ(Fn().Peek(Hw()->receive_ring.tail_register), 0u) << "the slot went back to the firmware";
  EXPECT_EQ(ZylProcessAdminQueueEvents(adapter), 0u);
}

}  // namespace

namespace {

using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

// Programming, disabling and re-enabling the rings are register writes only.
TEST_F(Forty, RingProgrammingTraces) {
  // These flags put the queue on the PF registers; the other tests that look at registers find it
  // on the tools set.
  ASSERT_EQ(Open(0x80000000u), 0u);
  const yolv_admin_register_set &pf = kYolvAdminPfRegisters;
  // Re-enabling must program the same ring memory again, so the addresses are taken before the
  // rings are disabled.
  uint64_t send = Hw()->send_ring.desc_physical, receive = Hw()->receive_ring.desc_physical;
  Fn().StartRecording();
  yolv_disable_admin_queue(Hw());
  yolv_reenable_admin_queue(Hw());
  // Each base address is written before the length, whose top bit turns the ring on; the other way
  // round a ring could run on an old base. 0x80000020 is that bit plus 32 entries, and the receive
  // tail of 31 gives the firmware all slots but one. The lengths are written once more at the end.
  EXPECT_TRUE(SameTrace({W(pf.send_len, 0), W(pf.receive_len, 0),
                         W(pf.send_bah, send >> 32), W(pf.send_bal, (uint32_t)send), W(pf.send_len, 0x80000020u),
                         W(pf.receive_bah, receive >> 32), W(pf.receive_bal, (uint32_t)receive),
                         W(pf.receive_len, 0x80000020u), W(pf.receive_tail, 31),
                         W(pf.send_len, 0x80000020u), W(pf.receive_len, 0x80000020u)},
                        Writes(Fn().StopRecording())));
  // The firmware still answers on the re-enabled rings.
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, 0x0622);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, nullptr), 0);
}

}  // namespace

namespace {

// The descriptor dump of an event whose firmware length exceeds the slot's
// buffer shows the buffer and no more.
TEST_F(Forty, DescriptorDumpStaysInsideTheBuffer) {
  ASSERT_EQ(Open(), 0u);
  uint8_t params[8] = {};
  sim::nic::fortygig::PostEvent(Fn(), 0x0703, 0, params, std::vector<uint8_t>(20, 0x11));
  // The event holds 20 bytes, but its descriptor now claims 65535.
  yolv_desc_put16(&Hw()->receive_ring.desc[Hw()->receive_ring.next_to_clean], kYolvDescDataLength, 0xFFFF);
  ASSERT_EQ(ZylOpenDebugLogFile("dump.log"), 0u);
  // This mask bit turns on the descriptor dump; it is set around the one receive so that nothing
  // else is logged.
  ZylSetDebugLogMask(0x40);
  yolv_admin_event event = {};
  ASSERT_EQ(yolv_receive_admin_event(Hw(), &event, nullptr), 0);
  ZylSetDebugLogMask(0);
  // Closing comes before reading, so that buffered text has reached the file.
  ZylCloseDebugLogFile();
  std::string log = paltest::ReadText(board.File("dump.log"));
  // The header shows the length as the firmware gave it; only the dumped bytes are limited.
  EXPECT_NE(log.find("AQ CMD: opcode 0x0703, flags 0x1000, datalen 0xFFFF, retval 0x0000\n"), std::string::npos);
  EXPECT_NE(log.find("\t0x0000  11111111 11111111 11111111 11111111\n"), std::string::npos);
  size_t lines = 0;
  // Counts dump lines by the offset that starts each; the header line has no such tab. At 16 bytes
  // a line, 4096 bytes make 256 lines, where the claimed length would make 4096.
  for (size_t at = log.find(": \t0x"); at != std::string::npos; at = log.find(": \t0x", at + 1)) ++lines;
  EXPECT_EQ(lines, 4096u / 16);
}

}  // namespace
