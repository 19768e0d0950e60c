// Decoding of the engine clients' replies: lengths, response bits and the
// fields the commands act on.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "tool/engine/commands.h"
#include "tool/engine/hdcp.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/tokens.h"

namespace {

// Packs each word low byte first, so offsets into a reply can be read off its literal: 0x0000920A
// lies as 0A 92 00 00. The tests that cut replies at odd lengths depend on this order.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) {
    PutLe32(&bytes[at], w);
    at += 4;
  }
  return bytes;
}

TEST(FixedClientReplies, BootMediumReadsWhatDidNotArriveAsZero) {
  BootMediaInfo info;
  // Five words make the 20-byte reply: the header at offset 0, PhysicalData at 8 and LogicalData
  // at 16.
  std::vector<uint8_t> good = Words({0x0000920A, 0, 0x00000102, 0, 2});
  ASSERT_EQ(DecodeBootMediaReply(good.data(), 20, &info), 0);
  // The cast keeps the low byte of 0x102, which is 2; the 1 sits in the byte above it.
  EXPECT_EQ((uint8_t)info.PhysicalData, 2);
  EXPECT_EQ(info.LogicalData, 2u);
  // Every length short of the whole reply: the fields that did not arrive
  // read as zero, as in the zeroed reply buffer.
  for (uint32_t length = 0; length < 20; length++) {
    // Builds the expected fields: the bytes that arrived, padded with zeros to full size. A field
    // cut in the middle keeps its low bytes, so PhysicalData is 0x02 at length 9 and 0x102 at
    // length 10.
    std::vector<uint8_t> arrived(good.begin(), good.begin() + length);
    arrived.resize(20, 0);
    // The fill makes a field the decoder leaves unwritten show up as 0xEE bytes instead of passing
    // for zero.
    memset(&info, 0xEE, sizeof info);
    // The whole reply stays in memory and only the length shrinks, so a decoder that read past the
    // length would pick up real values and fail the comparisons below. Length 0 is accepted too.
    ASSERT_EQ(DecodeBootMediaReply(good.data(), length, &info), 0) << length;
    EXPECT_EQ(info.header, GetLe32(&arrived[0])) << length;
    EXPECT_EQ(info.PhysicalData, GetLe32(&arrived[8])) << length;
    EXPECT_EQ(info.LogicalData, GetLe32(&arrived[16])) << length;
    EXPECT_EQ((uint8_t)info.PhysicalData, length >= 9 ? 2 : 0) << length;
  }
  // The response bit is not looked at.
  std::vector<uint8_t> request = Words({0x0000120A, 0, 0x00000102, 0, 2});
  // This header differs from the good one only in bit 15: byte 1 is 0x12 instead of 0x92.
  EXPECT_EQ(DecodeBootMediaReply(request.data(), 20, &info), 0);
  EXPECT_EQ((uint8_t)info.PhysicalData, 2);
}

TEST(FixedClientReplies, PreparationAndResultReplies) {
  uint8_t result = 0xEE, flags = 0xEE;
  // In memory the word is 20 81 00 89, so the result is byte 3, and the byte pushed after it, at
  // offset 4, holds the flags.
  std::vector<uint8_t> reply = Words({0x89008120});
  reply.push_back(1);
  ASSERT_EQ(DecodeFruloReply(reply.data(), 5, &result, &flags), 0);
  EXPECT_EQ(result, 0x89);
  EXPECT_EQ(flags, 1);
  // A short reply: what did not arrive reads as zero.
  struct {
    uint32_t length;
    uint8_t result, flags;
  } shortCases[] = {{4, 0x89, 0}, {3, 0, 0}, {1, 0, 0}};
  for (auto c : shortCases) {
    // Both outputs start nonzero, so the zeros expected for missing bytes must have been written
    // by the decoder.
    result = flags = 0xEE;
    EXPECT_EQ(DecodeFruloReply(reply.data(), c.length, &result, &flags), 0) << c.length;
    EXPECT_EQ(result, c.result) << c.length;
    EXPECT_EQ(flags, c.flags) << c.length;
  }
  // An empty reply is an error, while a single byte already decodes, with both outputs zero.
  EXPECT_EQ(DecodeFruloReply(reply.data(), 0, &result, &flags), kVoskEngineComm);
  reply[1] = 0x01;  // response bit off: not looked at
  result = flags = 0xEE;
  EXPECT_EQ(DecodeFruloReply(reply.data(), 5, &result, &flags), 0);
  EXPECT_EQ(result, 0x89);
  std::vector<uint8_t> clear = Words({0x05008220});
  ASSERT_EQ(DecodeResultReply(clear.data(), 4, &result), 0);
  EXPECT_EQ(result, 5);
  // The result is byte 3 here as well, but a reply that ends before it is refused, where
  // DecodeFruloReply reads zero.
  EXPECT_EQ(DecodeResultReply(clear.data(), 3, &result), kVoskEngineComm);
}

TEST(FixedClientReplies, GroupResultCodesMapToToolStatuses) {
  struct {
    int32_t code, status;
  } cases[] = {{0, 0}, {2, 508}, {3, 509}, {7, 513}, {11, 517}, {9, kVoskNoMessage}, {255, kVoskNoMessage}};
  // The nonzero codes that map here come out as code plus 506, yet 9 gives kVoskNoMessage and not
  // 515, so the mapping cannot be replaced by that sum.
  for (auto c : cases) EXPECT_EQ(MapMcaResult(c.code), c.status) << c.code;
  EXPECT_STREQ(McaResultText(24), "General Error");
  EXPECT_STREQ(McaResultText(23), "Unknown status");
}

TEST(TokenReplies, HeaderWordCountsPayloadWords) {
  EXPECT_EQ(EncodeTokenHeader(kTokenGetPartId, 0), 0x00001005u);
  EXPECT_EQ(EncodeTokenHeader(kTokenDelete, 0), 0x00001605u);
  // The second argument is in bytes and the header's upper half holds words, rounded up: 5 bytes
  // give 2, and 9000 bytes give 2250, or 0x8CA.
  EXPECT_EQ(EncodeTokenHeader(kTokenWrite, 5), 0x00021505u);
  EXPECT_EQ(EncodeTokenHeader(kTokenWrite, 9000), 0x08CA1505u);
  // Bit 31 is the response flag, 0x00B the length of 11, and byte 1 the response code 0x10.
  TokenReplyHeader h = DecodeTokenHeader(0x800B1005);
  EXPECT_EQ(h.RespCode, 0x10);
  EXPECT_EQ(h.Len, 11);
  EXPECT_EQ(h.response, 1);
}

TEST(TokenReplies, WriteAndDeleteOutcomes) {
  std::vector<uint8_t> done = Words({0x80011005, 0});
  std::vector<uint8_t> failed = Words({0x80011105, 7});
  EXPECT_EQ(CheckWriteTokenReply(done.data(), 8), 0);
  EXPECT_EQ(CheckWriteTokenReply(failed.data(), 8), kVoskWriteTokenFailed);
  // A status word that did not arrive reads as zero.
  EXPECT_EQ(CheckWriteTokenReply(done.data(), 4), 0);
  // The write check goes by the status word: with only the header received, even response code
  // 0x11 passes. One more byte brings in the 7, and the reply fails.
  EXPECT_EQ(CheckWriteTokenReply(failed.data(), 4), 0);
  EXPECT_EQ(CheckWriteTokenReply(failed.data(), 5), kVoskWriteTokenFailed);
  EXPECT_EQ(CheckDeleteTokenReply(done.data(), 8), 0);
  EXPECT_EQ(CheckDeleteTokenReply(failed.data(), 8), kVoskEraseTokenFailed);
  // A delete reply cut inside its header: the response code is byte 1.
  EXPECT_EQ(CheckDeleteTokenReply(done.data(), 1), kVoskEraseTokenFailed);
  EXPECT_EQ(CheckDeleteTokenReply(done.data(), 2), 0);
  EXPECT_EQ(CheckDeleteTokenReply(done.data(), 3), 0);
  // Only the response code counts for a delete.
  std::vector<uint8_t> odd = Words({0x00FF1005, 0xFFFFFFFF});
  // Byte 1 is 0x10, which is enough for success although the response bit is clear and the status
  // word is all ones.
  EXPECT_EQ(CheckDeleteTokenReply(odd.data(), 8), 0);
}

TEST(TokenReplies, PartIdFieldsComeFromABufferThatHoldsThem) {
  // PartId takes bytes 28 to 39, Nonce 40 to 43 and TimeBase 44 to 47, so 48 is the shortest
  // length that holds them all.
  std::vector<uint8_t> reply(48, 0);
  PutLe32(&reply[8], 1);
  for (int i = 0; i < 12; ++i) reply[28 + i] = (uint8_t)(0xA0 + i);
  PutLe32(&reply[40], 0x11223344);
  PutLe32(&reply[44], 0x55667788);
  PartIdReply pid;
  ASSERT_EQ(DecodePartIdReply(reply.data(), 48, &pid), 0);
  EXPECT_EQ(pid.ReqFlags, 1u);
  EXPECT_EQ(pid.PartId[11], 0xAB);
  EXPECT_EQ(pid.Nonce, 0x11223344u);
  EXPECT_EQ(pid.TimeBase, 0x55667788u);
  // A buffer that ends before the last field is not read.
  EXPECT_EQ(DecodePartIdReply(reply.data(), 47, &pid), kVoskEngineComm);
}

TEST(HdcpReplies, ProvisionReplyMustEchoTheRequest) {
  struct Case {
    HdcpRxHeader header;
    int32_t expected;
  } cases[] = {
      {{kHdcpApiVersion, kHdcpCommandProvision, 0, 0}, 0},
      {{kHdcpApiVersion, kHdcpCommandProvision, kHdcpStatusCertificateFailed, 0}, kVoskHdcpCertificate},
      {{kHdcpApiVersion, kHdcpCommandProvision, kHdcpStatusAfterEom, 0}, kVoskHdcpAfterEom},
      {{kHdcpApiVersion, kHdcpCommandProvision, kHdcpStatusWrongSubject, 0}, kVoskHdcpUnexpected},
      {{kHdcpApiVersion, kHdcpCommandProvision | 0x80000000u, 0, 0}, kVoskHdcpUnexpected},
      {{kHdcpApiVersion + 1, kHdcpCommandProvision, 0, 0}, kVoskHdcpUnexpected},
      {{kHdcpApiVersion, kHdcpCommandProvision, 0, 4}, kVoskHdcpUnexpected},
  };
  // The command must come back exactly as sent, so one with its top bit set is refused, as is a
  // nonzero fourth field. Statuses without an error of their own end as kVoskHdcpUnexpected.
  for (const Case &c : cases) EXPECT_EQ(CheckHdcpProvisionReply(&c.header), c.expected) << c.header.command_id;
}

TEST(HdcpReplies, StatusReplyAndItsData) {
  struct Case {
    HdcpRxHeader header;
    uint32_t length;
    int32_t expected;
  } cases[] = {
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, kHdcpStatusDataLength}, kHdcpStatusReplyLength, 0},
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, kHdcpHeaderLength, 0},
      {{kHdcpApiVersion, kHdcpCommandStatus, kHdcpStatusNotProvisioned, kHdcpStatusDataLength},
       kHdcpStatusReplyLength, kVoskHdcpNotProvisioned},
      {{kHdcpApiVersion, kHdcpCommandStatus, kHdcpStatusInvalidFunction, 0}, kHdcpHeaderLength,
       kVoskHdcpUnexpected},
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 12}, 28, kVoskHdcpUnexpected},
      // Only the header is examined, not whether the data it announces came.
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, kHdcpStatusDataLength}, 100, 0},
      // A header cut short: the missing byte counts as zero.
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, 15, 0},
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, 12, 0},
      // Cut inside or before the status field: no answer to trust.
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, 11, kVoskHdcpUnexpected},
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, 8, kVoskHdcpUnexpected},
      {{kHdcpApiVersion, kHdcpCommandStatus, 0, 0}, 1, kVoskHdcpUnexpected},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> reply(kHdcpStatusReplyLength, 0);
    EncodeHdcpHeader(c.header, reply.data());
    // The status field is bytes 8 to 11, which makes 12 the shortest accepted length. The data
    // length must be zero or kHdcpStatusDataLength: 12 is refused even with 28 bytes received.
    EXPECT_EQ(CheckHdcpStatusMessage(reply.data(), c.length), c.expected) << c.length;
  }
}

TEST(QueryReplies, RuleDataIsBoundedByTheReplyAndTheCallersBuffer) {
  std::vector<uint8_t> reply(9 + 8, 0);
  reply[8] = 4;
  reply[9] = 0x11;
  uint8_t data[4] = {};
  // Byte 8 counts the data bytes that follow from offset 9, so 13 bytes hold exactly the four
  // announced.
  EXPECT_EQ(DecodeCapabilityRuleData(reply.data(), 13, data, 4), 0);
  EXPECT_EQ(data[0], 0x11);
  reply[8] = 0;
  EXPECT_EQ(DecodeCapabilityRuleData(reply.data(), 13, data, 4), 49);
  reply[8] = 5;
  // Five bytes would end at 14, past the 13 received, and also overflow the caller's four. The
  // reply's bound wins; with 17 received, only the caller's buffer is too small and the answer is
  // 52.
  EXPECT_EQ(DecodeCapabilityRuleData(reply.data(), 13, data, 4), kVoskManagementComm);
  EXPECT_EQ(DecodeCapabilityRuleData(reply.data(), 17, data, 4), 52);
  EXPECT_EQ(DecodeCapabilityRuleData(reply.data(), 8, data, 4), kVoskManagementComm);
}

TEST(QueryReplies, WcodEntryIsFoundOnlyWithinTheReply) {
  // Lays out a count at offset 20 and 48-byte entries from 24, each with a four-byte name and
  // values at 16 and 24 that carry the entry's index, so a result shows which entry it came from.
  auto list = [](std::vector<const char *> names, uint32_t count) {
    std::vector<uint8_t> reply(24 + names.size() * 48, 0);
    PutLe32(&reply[20], count);
    for (size_t i = 0; i < names.size(); ++i) {
      memcpy(&reply[24 + i * 48], names[i], 4);
      PutLe32(&reply[24 + i * 48 + 16], (uint32_t)(0x100 + i));
      PutLe32(&reply[24 + i * 48 + 24], (uint32_t)(0x200 + i));
    }
    return reply;
  };
  uint32_t first = 7, second = 7;
  bool found = true;
  std::vector<uint8_t> none = list({"FTPR", "NFTP"}, 2);
  EXPECT_EQ(FindWcodPartition(none.data(), (uint32_t)none.size(), &first, &second, &found), 0);
  EXPECT_FALSE(found);
  // Without a match the outputs keep what the caller put there; only found is written.
  EXPECT_EQ(first, 7u);
  std::vector<uint8_t> two = list({"FTPR", "WCOD", "WCOD"}, 3);
  FindWcodPartition(two.data(), (uint32_t)two.size(), &first, &second, &found);
  EXPECT_TRUE(found);
  // The first match wins: entry 1 gives 0x101, where the second WCOD entry would give 0x102.
  EXPECT_EQ(first, 0x101u);
  EXPECT_EQ(second, 0x201u);
  // A count past the bytes received reaches no further than they do.
  std::vector<uint8_t> lying = list({"FTPR"}, 1000);
  first = 7;
  // The buffer is 72 bytes, one entry, so a search that followed the count of 1000 would run off
  // its end.
  FindWcodPartition(lying.data(), (uint32_t)lying.size(), &first, &second, &found);
  EXPECT_FALSE(found);
}

}  // namespace
