// The host-interface client against the simulated engine: finding clients,
// connect, flow control, framing and the engine's bad replies.
#include <string.h>

#include <functional>
#include <vector>

#include "engine_fixture.h"
#include "tool/engine/hostif.h"
#include "tool/engine/tokens.h"

namespace {

using enginetest::EngineTest;
using sim::engine::Firmware;
using sim::engine::kFixed;
using sim::engine::kToken;

// The part id request: one token header word.
uint8_t gPartIdRequest[4] = {0x05, 0x10, 0x00, 0x00};

// Connects to the token client, asks for the part id and disconnects;
// returns the first failing status.
int32_t PartIdRoundTrip(uint8_t *reply, uint32_t *length, int32_t *receiveStatus = nullptr) {
  int32_t status = VoskConnectClient(&PuxoClientGuid, &PuxoConnection);
  if (status != 0) return status;
  status = VoskSendMessage(&PuxoConnection, gPartIdRequest, sizeof gPartIdRequest, 5000);
  if (status == 0) {
    status = VoskReceiveMessage(&PuxoConnection, reply, length, 5000);
    if (receiveStatus != nullptr) *receiveStatus = status;
  }
  // The disconnect is tried even when the send or the receive failed, so that the record is not
  // left connected. Its own status is returned only if everything before it went well.
  int32_t closed = VoskDisconnect(&PuxoConnection);
  return status != 0 ? status : closed;
}

// Tests change settings before they call Start, because the engine is built from the settings at
// that moment.
class HostInterfaceTest : public EngineTest {};

TEST_F(HostInterfaceTest, DynamicClientConnectsExchangesWithCreditsAndDisconnects) {
  Firmware &fw = Start();
  ASSERT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), 0);
  EXPECT_EQ(PuxoConnection.initialized, 1u);
  EXPECT_EQ(PuxoConnection.IsFixed, 0);
  EXPECT_EQ(PuxoConnection.FixedAddress, Firmware::Address(kToken));
  EXPECT_EQ(PuxoConnection.MaxMessageLength, settings.maxMessage[kToken]);
  // Every address up to the client's is asked once, then no more.
  EXPECT_EQ(fw.Requests("properties"), Firmware::Address(kToken) + 1u);
  EXPECT_TRUE(fw.Connected(kToken));

  uint8_t reply[64] = {};
  // Goes in as the room in the buffer and comes back as the bytes received: 64 in, 48 out.
  uint32_t length = sizeof reply;
  ASSERT_EQ(VoskSendMessage(&PuxoConnection, gPartIdRequest, 4, 5000), 0);
  ASSERT_EQ(VoskReceiveMessage(&PuxoConnection, reply, &length, 5000), 0);
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(reply[1], kTokenResponseDone);
  ASSERT_EQ(VoskDisconnect(&PuxoConnection), 0);
  EXPECT_EQ(PuxoConnection.initialized, 0u);
  EXPECT_FALSE(fw.Connected(kToken));
  fw.Finish();
  // The message after << is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(fw.Violations().empty()) << fw.Violations().front();
}

TEST_F(HostInterfaceTest, FixedClientHasNoConnectNoFlowControlAndHostAddressZero) {
  Firmware &fw = Start();
  ASSERT_EQ(VoskConnectClient(&FixedClientGuid, &EngineConnection), 0);
  EXPECT_EQ(EngineConnection.IsFixed, 1);
  EXPECT_EQ(EngineConnection.FixedAddress, Firmware::FixedAddress(kFixed));
  // A fixed client needs no connect message, and its record keeps initialized at 0 although the
  // call returned 0. The flag therefore can't tell whether a fixed client was found.
  EXPECT_EQ(EngineConnection.initialized, 0u);
  uint32_t sentBefore = fw.MessagesFromHost();
  uint8_t request[4] = {0x0A, 0x12, 0, 0};
  uint8_t reply[512] = {};
  uint32_t length = 0;
  ASSERT_EQ(VoskFixedMessage(&EngineConnection, request, 4, reply, &length), 0);
  EXPECT_EQ(length, 20u);
  // One message out, nothing but the request: no credit went with it.
  EXPECT_EQ(fw.MessagesFromHost(), sentBefore + 1);
  uint32_t sentBeforeDisconnect = fw.MessagesFromHost();
  EXPECT_EQ(VoskDisconnect(&EngineConnection), 0);
  // Disconnecting a fixed client succeeds without sending anything, so callers may end both kinds
  // of client in the same way.
  EXPECT_EQ(fw.MessagesFromHost(), sentBeforeDisconnect);
  EXPECT_EQ(fw.Requests("connect"), 0u);
  fw.Finish();
  EXPECT_TRUE(fw.Violations().empty()) << fw.Violations().front();
}

TEST_F(HostInterfaceTest, ConnectingAConnectedRecordClosesTheOldClientFirst) {
  Firmware &fw = Start();
  // The token client goes into the record that the fixed client uses next. The second connect has
  // to close the first client before it overwrites the record, or the engine would keep a
  // connection that no record describes.
  ASSERT_EQ(VoskConnectClient(&PuxoClientGuid, &EngineConnection), 0);
  ASSERT_EQ(VoskConnectClient(&FixedClientGuid, &EngineConnection), 0);
  EXPECT_FALSE(fw.Connected(kToken));
  EXPECT_EQ(fw.Requests("disconnect"), 1u);
}

// One row of the connect tests: the name becomes part of the test's name, apply changes the
// settings before the engine starts, and expected is the status the connect must return.
struct ConnectFault {
  const char *name;
  std::function<void(sim::engine::Settings &)> apply;
  int32_t expected;
  // The engine accepted the connect before it went wrong and holds the
  // connection; the host sends no disconnect, and its next connect takes
  // the connection over.
  bool engineHoldsIt = false;
};

class ConnectFaultTest : public EngineTest, public ::testing::WithParamInterface<ConnectFault> {};

TEST_P(ConnectFaultTest, EndsTheConnectWithItsStatusAndSendsNoDisconnect) {
  GetParam().apply(settings);
  Firmware &fw = Start();
  EXPECT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), GetParam().expected);
  EXPECT_EQ(PuxoConnection.initialized, 0u);
  // What the engine holds and what the record says may differ here: the record must read as not
  // connected in all rows, while the engine may already have accepted.
  EXPECT_EQ(fw.Connected(kToken), GetParam().engineHoldsIt);
  EXPECT_EQ(fw.Requests("disconnect"), 0u);
}

// The rows follow the steps of a connect. A fault in the enumeration or the properties makes the
// search end without a match, so all of these give kVoskClientNotFound. From the connect message
// on the client is known: a bad or missing reply gives kVoskBadCommandReply, and a missing first
// credit kVoskFlowControl. In this second group only the refused connect leaves the engine without
// a connection.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectFaultTest,
    ::testing::Values(
        ConnectFault{"ClientAbsent", [](auto &s) { s.faults.absent.insert(kToken); }, kVoskClientNotFound},
        ConnectFault{"EnumerationUnanswered", [](auto &s) { s.faults.noAnswer.insert("enumeration"); },
                     kVoskClientNotFound},
        ConnectFault{"EnumerationWithoutResponseBit", [](auto &s) { s.faults.noResponseBit.insert("enumeration"); },
                     kVoskClientNotFound},
        ConnectFault{"PropertiesShort", [](auto &s) { s.faults.shortReply["properties"] = 20; },
                     kVoskClientNotFound},
        ConnectFault{"PropertiesStatusNotZero", [](auto &s) { s.faults.result["properties"] = 1; },
                     kVoskClientNotFound},
        ConnectFault{"MaximumBelowHeader", [](auto &s) { s.maxMessage[kToken] = 3; }, kVoskClientNotFound},
        ConnectFault{"ConnectRefused", [](auto &s) { s.faults.result["connect"] = 1; }, kVoskBadCommandReply},
        ConnectFault{"ConnectUnanswered", [](auto &s) { s.faults.noAnswer.insert("connect"); },
                     kVoskBadCommandReply, true},
        ConnectFault{"ConnectReplyWithoutResponseBit", [](auto &s) { s.faults.noResponseBit.insert("connect"); },
                     kVoskBadCommandReply, true},
        ConnectFault{"NoCreditAfterConnect", [](auto &s) { s.faults.missingConnectFlowControl = true; },
                     kVoskFlowControl, true}),
    [](const auto &param) { return std::string(param.param.name); });

// Only the status byte and the GUID decide; the client's address is the
// one the reply names.
TEST_F(HostInterfaceTest, PropertiesReplyIsTakenAsTheEngineSentIt) {
  settings.faults.noResponseBit.insert("properties");
  Start();
  EXPECT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), 0);
  EXPECT_EQ(VoskDisconnect(&PuxoConnection), 0);
}

TEST_F(HostInterfaceTest, PropertiesReplyNamingAnotherAddressLeadsThere) {
  settings.faults.wrongAddress.insert(kToken);
  Start();
  EXPECT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), kVoskBadCommandReply);
  // The record takes the address from the reply, here one above the address that was asked, and
  // the connect then goes to that address and fails.
  EXPECT_EQ(PuxoConnection.FixedAddress, Firmware::Address(kToken) + 1);
}

TEST_F(HostInterfaceTest, AlreadyConnectedStatusCountsAsConnected) {
  // Status 2 is accepted like 0, while status 1 in the table above is a refusal.
  settings.faults.result["connect"] = 2;
  Start();
  EXPECT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), 0);
  EXPECT_EQ(PuxoConnection.initialized, 1u);
}

TEST_F(HostInterfaceTest, WithoutTheProtocolEveryStepFailsWith22) {
  // Makes the fixture's Locate answer EFI_NOT_FOUND. The later calls run on a record that was
  // never connected, and the missing protocol must still be the status they report.
  world_.installed = false;
  Start();
  uint8_t buffer[8] = {};
  uint32_t length = 0;
  EXPECT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), kVoskNoEngineDevice);
  EXPECT_EQ(VoskSendMessage(&PuxoConnection, buffer, 4, 0), kVoskNoEngineDevice);
  EXPECT_EQ(VoskReceiveMessage(&PuxoConnection, buffer, &length, 0), kVoskNoEngineDevice);
  EXPECT_EQ(VoskDisconnect(&PuxoConnection), kVoskNoEngineDevice);
}

TEST_F(HostInterfaceTest, RefusedDisconnectGives36) {
  settings.faults.result["disconnect"] = 1;
  Start();
  ASSERT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), 0);
  EXPECT_EQ(VoskDisconnect(&PuxoConnection), kVoskDisconnectFailed);
  // After a refused disconnect the record still counts as connected.
  EXPECT_EQ(PuxoConnection.initialized, 1u);
}

// Bytes of a disconnect reply that did not arrive read as zero: only the
// first byte and the status byte decide.
TEST_F(HostInterfaceTest, ShortDisconnectReplyIsReadAsTheZeroedBufferGives) {
  for (uint32_t length : {1u, 3u, 4u}) {
    // Each round starts a new engine with one fault, but the record is carried over. It must come
    // out of the disconnect cleared, or the next connect would begin with a connected record.
    settings = sim::engine::Settings{};
    settings.faults.shortReply["disconnect"] = length;
    Start();
    ASSERT_EQ(VoskConnectClient(&PuxoClientGuid, &PuxoConnection), 0) << length;
    EXPECT_EQ(VoskDisconnect(&PuxoConnection), 0) << length;
    EXPECT_EQ(PuxoConnection.initialized, 0u) << length;
  }
}

TEST_F(HostInterfaceTest, CreditBeforeTheReplyIsDroppedAndTheLateOneDoesNotUpsetTheDisconnect) {
  settings.faults.extraFlowControl = true;
  Firmware &fw = Start();
  // A length of 0 lets the receive write up to the client's maximum, so the buffer has to be that
  // large.
  std::vector<uint8_t> reply(settings.maxMessage[kToken]);
  uint32_t length = 0;  // the client's maximum
  ASSERT_EQ(PartIdRoundTrip(reply.data(), &length), 0);
  EXPECT_EQ(length, 48u);
  // Shows that the token reply was delivered and not the credit before it, whose first byte would
  // be 0x08.
  EXPECT_EQ(reply[0], 0x05);
  fw.Finish();
  EXPECT_TRUE(fw.Violations().empty()) << fw.Violations().front();
}

TEST_F(HostInterfaceTest, SlowReplyAfterACreditIsWaitedForOnceMore) {
  settings.faults.extraFlowControl = true;
  // 20 seconds is past the 5-second timeout of the receive but within the longer second wait. The
  // clock is virtual, so the test itself doesn't take that long. The check at the end wants 5 + 40
  // = 45 seconds: the second wait runs its full time even though the reply is ready earlier.
  settings.faults.replyDelayNs = 20ull * 1000 * 1000 * 1000;
  Start();
  uint8_t reply[64] = {};
  uint32_t length = sizeof reply;
  EXPECT_EQ(PartIdRoundTrip(reply, &length), 0);
  EXPECT_EQ(length, 48u);
  // One read timed out, then the 40-second wait.
  EXPECT_GE(world_.clock, 45ull * 1000 * 1000 * 1000);
}

TEST_F(HostInterfaceTest, ReplyLaterThanTheRetryIsACommunicationError) {
  settings.faults.extraFlowControl = true;
  // 60 seconds lies beyond the 5 + 40 that the receive spends in total, so the second read finds
  // nothing either.
  settings.faults.replyDelayNs = 60ull * 1000 * 1000 * 1000;
  Start();
  uint8_t reply[64] = {};
  uint32_t length = sizeof reply;
  EXPECT_EQ(PartIdRoundTrip(reply, &length), kVoskEngineComm);
}

TEST_F(HostInterfaceTest, MissingCreditAfterAReplyStillDeliversIt) {
  settings.faults.missingReplyFlowControl = true;
  Start();
  uint8_t reply[64] = {};
  uint32_t length = sizeof reply;
  int32_t receiveStatus = -1;
  PartIdRoundTrip(reply, &length, &receiveStatus);
  // A failing status doesn't mean that nothing came: the reply and its length are filled in
  // although the credit after it is missing. A caller that needs the data has to look at them
  // despite the status.
  EXPECT_EQ(receiveStatus, kVoskFlowControl);
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(reply[1], kTokenResponseDone);
}

TEST_F(HostInterfaceTest, UnansweredRequestIsACommunicationError) {
  settings.faults.noAnswer.insert("part_id");
  Start();
  uint8_t reply[64] = {};
  uint32_t length = sizeof reply;
  EXPECT_EQ(PartIdRoundTrip(reply, &length), kVoskEngineComm);
}

TEST_F(HostInterfaceTest, ReplyLongerThanTheBufferIsRefusedNotOverrun) {
  settings.faults.oversize.insert("part_id");
  Start();
  // A buffer exactly as large as asked: a copy past it would show under the
  // address sanitizer, and the canary behind it must stay.
  uint8_t reply[40 + 4];
  memset(reply, 0xCC, sizeof reply);
  // Smaller than even the normal 48-byte answer. The four bytes behind these 40 belong to the
  // array, so an overrun shows in the check of reply[40] without a sanitizer too.
  uint32_t length = 40;
  EXPECT_EQ(PartIdRoundTrip(reply, &length), kVoskEngineComm);
  EXPECT_EQ(reply[40], 0xCC);
}

TEST_F(HostInterfaceTest, FixedExchangeThatDeliversNothingGives28) {
  settings.faults.shortReply["boot_medium"] = 0;
  Start();
  ASSERT_EQ(VoskConnectClient(&FixedClientGuid, &EngineConnection), 0);
  uint8_t request[4] = {0x0A, 0x12, 0, 0};
  uint8_t reply[512];
  uint32_t length = 0;
  EXPECT_EQ(VoskFixedMessage(&EngineConnection, request, 4, reply, &length), kVoskEngineComm);
  // A null record is refused with a status of its own, which keeps a caller's mistake apart from
  // an engine that doesn't answer.
  EXPECT_EQ(VoskFixedMessage(nullptr, request, 4, reply, &length), kVoskMissingArgument);
}

// ---------------------------------------------------------------- encoding

TEST(HostBusEncoding, PropertiesReplyIsReadAsTheEngineSentIt) {
  // The bytes that matter here: address at 1, status at 2 and the maximum message length in the
  // four bytes from 24, low byte first.
  uint8_t good[28] = {0x85, 9, 0};
  good[22] = 0;
  PutLe32(good + 24, 4096);
  ClientProperties p;
  ASSERT_TRUE(ParsePropertiesReply(good, 28, &p));
  EXPECT_EQ(p.address, 9);
  EXPECT_EQ(p.maxMessageLength, 4096u);

  struct Case {
    const char *what;
    std::function<void(uint8_t *)> spoil;
    uint32_t length;
    bool usable;
    uint8_t address;
  } cases[] = {
      {"no response byte", [](uint8_t *r) { r[0] = 0x05; }, 28, true, 9},
      {"another address", [](uint8_t *r) { r[1] = 10; }, 28, true, 10},
      {"status", [](uint8_t *r) { r[2] = 1; }, 28, false, 0},
      // The maximum sizes every reply buffer; a header must fit.
      {"maximum below a header", [](uint8_t *r) { PutLe32(r + 24, 3); }, 28, false, 0},
      // Bytes not sent read as zero: here the maximum.
      {"short", [](uint8_t *) {}, 25, false, 0},
  };
  for (const Case &c : cases) {
    uint8_t reply[28];
    memcpy(reply, good, sizeof reply);
    c.spoil(reply);
    // The vector is exactly as long as the message, so a sanitizer would see a read past its end.
    // In the short case 4096 is sent as 00 10 00 00 and byte 24 is the last to arrive; the rest
    // reads as zero, which makes the maximum 0, less than a header.
    std::vector<uint8_t> sent(reply, reply + c.length);
    ClientProperties q = {};
    EXPECT_EQ(ParsePropertiesReply(sent.data(), c.length, &q), c.usable) << c.what;
    if (c.usable) EXPECT_EQ(q.address, c.address) << c.what;
  }
}

TEST(HostBusEncoding, HeadersAndFlowControl) {
  EXPECT_EQ(EncodeEngineHeader(0x0A, 0x12), 0x0000120Au);
  EXPECT_EQ(EncodeEngineHeader(0x20, 0x01), 0x00000120u);
  // Taken apart: 0x0A in the low byte is the group; the next byte, 0x92, is command 0x12 with the
  // response bit 0x80 set; the top byte 7 is the result.
  EngineMessageHeader h = DecodeEngineHeader(0x0700920Au);
  EXPECT_EQ(h.group_id, 0x0A);
  EXPECT_EQ(h.command, 0x12);
  EXPECT_EQ(h.is_response, 1);
  EXPECT_EQ(h.result, 7);
  // A credit is recognized by its first byte and its exact length of 8. A ninth byte or the
  // response bit must rule it out, or the receive would drop a real message as a credit.
  uint8_t fc[8] = {0x08, 9, 1};
  EXPECT_TRUE(IsFlowControlMessage(fc, 8));
  EXPECT_FALSE(IsFlowControlMessage(fc, 9));
  fc[0] = 0x88;
  EXPECT_FALSE(IsFlowControlMessage(fc, 8));
  uint8_t guid[16];
  GuidToBytes(PuxoClientGuid, guid);
  const uint8_t expected[16] = {0xA7, 0xE5, 0x2E, 0x08, 0x25, 0x7C, 0x0A, 0x47,
                                0x96, 0x43, 0x0C, 0x06, 0xF0, 0x46, 0x6E, 0xA1};
  EXPECT_EQ(memcmp(guid, expected, 16), 0);
}

}  // namespace
