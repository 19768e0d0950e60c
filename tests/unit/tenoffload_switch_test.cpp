// The 10-gigabit offload switch and the offload bits of a transmit, on the
// register model.
#include <gtest/gtest.h>

#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;

class TenOffload : public tentest::Board {
 protected:
  ZYL_ADAPTER *Open(int g, uint32_t flags = tentest::kEepromAccess) { return Board::Open(kGenerations[g], flags); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
  // A started adapter whose transmit queue 0 uses advanced descriptors.
  ZYL_ADAPTER *Advanced(int g) {
    ZYL_ADAPTER *a = Open(g, kHardware);
    EXPECT_EQ(ZylStartAdapter(a), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(a, 1), 0u);
    EXPECT_EQ(ZylSetTxDescriptorType(a, 1), 0u);
    return a;
  }
  static void SetParameters(ZYL_ADAPTER *a, const ZylZorbOffloadParameters &p) {
    memcpy(a->ParameterBlock, &p, sizeof(p));
  }
  struct Result {
    ZYL_STATUS status;
    ZylZorbDescriptor data, context;
    uint8_t send;
  };
  static Result Describe(ZYL_ADAPTER *a, uint32_t flags) {
    a->OffloadFlags = flags;
    Result r = {};
    r.status = _ZylZorbSetupOffloadInDescriptors(a, 0, &r.data, &r.context, &r.send);
    return r;
  }
};

ZylZorbOffloadParameters TcpIpv4() {
  ZylZorbOffloadParameters p = {};
  p.PacketKind = 0x10;
  p.MacHeaderLength = 14;
  p.IpHeaderLength = 20;
  p.IpVersion = 1;
  p.L4HeaderLength = 20;
  p.L4Type = 1;
  p.MaximumSegmentSize = 1460;
  p.PayloadLength = 3000;
  p.EspTrailerLength = 12;
  p.FcoeLength = 40;
  return p;
}

TEST_F(TenOffload, SwitchTurnsFeaturesOnAndOff) {
  ZYL_ADAPTER *a = Open(1, kHardware);  // with the link-encryption defaults
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x4), 0u);
  EXPECT_EQ(F(1).Peek(0x4240) & 1, 1u);
  EXPECT_EQ(ZylGetOffloadFlags(a), 0x4u);
  // Scaling on, then off again.
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x1000004), 0u);
  EXPECT_EQ(F(1).Peek(0x5818) & 0x338000, 0x338000u);
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x4), 0u);
  EXPECT_EQ(F(1).Peek(0x5818), 0u);
  // Receive offloads set their registers.
  F(1).Poke(0x12000, 2);
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x20004), 0u);
  EXPECT_EQ(F(1).Peek(0x12000), 1u);
  EXPECT_EQ(F(1).Peek(0x5480) & 0x110, 0x110u);
  EXPECT_EQ(F(1).Peek(0x4240) & 3, 3u);
  // The two security engines together are refused after both set-ups
  // ran, also when another offload is switched off at the same time.
  F(1).Poke(0x8808, 0);
  EXPECT_EQ(ZylSetChecksumOffload(a, 0xC004), 0xC86A8001u);
  EXPECT_EQ(F(1).Peek(0x8A04) & 3, 2u);
  EXPECT_EQ(F(1).Peek(0x8808), 0x15u);
  EXPECT_EQ(ZylGetOffloadFlags(a), 0u);
  // An offload that needs no set-up at all answers that nothing is supported.
  a->OffloadFlags = 0;
  EXPECT_EQ(a->Operations.SetChecksumOffload(a, 0x100), 0xC86A2026u);
  // The traffic-class layout records the eight-buffer flag through the switch.
  uint32_t count = 0;
  ASSERT_EQ(ZylSetFifoSize(a, 1, &count), 0u);
  EXPECT_EQ(ZylGetOffloadFlags(a), 0x100000u);
}

// A refused set-up stays the answer whatever set-up succeeds after it, and
// the adapter then holds no flags: both security engines at once, or the
// flow filters without a filter table.
TEST_F(TenOffload, ARefusalStaysTheAnswerWhateverFollows) {
  ZYL_ADAPTER *a = Open(1, kHardware);
  a->OffloadCapabilities |= 0x10000000;  // the tag tests of the later revision
  // Each offload whose set-up comes after a refused one succeeds alone.
  const uint32_t later[] = {0x40000, 0x4000000, 0x80000, 0x800000, 0x100000, 0x10000, 0x1000000, 0x10000000};
  for (uint32_t flag : later) {
    a->OffloadFlags = 0;
    EXPECT_EQ(ZylSetChecksumOffload(a, flag), 0u) << std::hex << flag;
  }
  struct Case {
    uint32_t old, wanted;
  } cases[] = {
      {0, 0xC000 | 0x40000},   {0, 0xC000 | 0x4000000}, {0, 0xC000 | 0x80000},     {0, 0xC000 | 0x800000},
      {0, 0xC000 | 0x100000},  {0, 0xC000 | 0x10000},   {0, 0xC000 | 0x1000000},   {0, 0xC000 | 0x10000000},
      {0, 0x159DC000},         {0x10, 0x1C000},         {0, 0x2000000 | 0x10000000},
  };
  for (const Case &c : cases) {
    a->OffloadFlags = c.old;
    EXPECT_EQ(ZylSetChecksumOffload(a, c.wanted), 0xC86A8001u) << std::hex << c.wanted;
    EXPECT_EQ(ZylGetOffloadFlags(a), 0u) << std::hex << c.wanted;
  }
}

TEST_F(TenOffload, SwitchRunsTuplesAndBcn) {
  ZYL_ADAPTER *a = Open(1, kHardware);  // the defaults give a tuple table
  F(1).Poke(0xE000, 0x55);
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x4080000), 0u);
  EXPECT_EQ(F(1).Peek(0xE000), 0u);  // the default entry clears filter 0
  EXPECT_EQ(F(1).Peek(0x8B00), 0x88860000u);
  ASSERT_EQ(ZylSetChecksumOffload(a, 0), 0u);
  EXPECT_EQ(F(1).Peek(0x4A90) & 0xFF, 0u);
}

TEST_F(TenOffload, DescriptorBitsPerOffload) {
  ZYL_ADAPTER *a = Advanced(1);
  SetParameters(a, TcpIpv4());
  // Checksums: TCP over IPv4.
  Result r = Describe(a, 0x4);
  ASSERT_EQ(r.status, 0u);
  EXPECT_EQ(r.data.Dword[3], 0x200u);
  EXPECT_EQ(r.data.Dword[2] & 0x2000000, 0x2000000u);
  EXPECT_EQ(r.context.Dword[2], 0x20200C00u);
  EXPECT_EQ(r.context.Dword[0], 14u << 9 | 20u);
  EXPECT_EQ(r.send, 1u);
  // Segmentation.
  r = Describe(a, 0x2000);
  EXPECT_EQ(r.data.Dword[2], 0x82000000u);
  EXPECT_EQ(r.data.Dword[3], 0x300u | 3000u << 14);
  EXPECT_EQ(r.context.Dword[3], 1460u << 16 | 20u << 8);
  // Time stamps alone: no context.
  r = Describe(a, 0x10000);
  EXPECT_EQ(r.data.Dword[2], 0x80000u);
  EXPECT_EQ(r.send, 0u);
  // Link encryption needs the enabled word; without it the context still goes.
  r = Describe(a, 0x4000);
  EXPECT_EQ(r.data.Dword[2], 0u);
  EXPECT_EQ(r.send, 1u);
  ZylZorbOffloadParameters p = TcpIpv4();
  p.MacsecEnabled = 1;
  SetParameters(a, p);
  r = Describe(a, 0x4000);
  EXPECT_EQ(r.data.Dword[2], 0x40000u);
  EXPECT_EQ(r.send, 0u);
  // SCTP CRC; FCoE CRC returns its own status.
  p.PacketKind = 0x20;
  SetParameters(a, p);
  r = Describe(a, 0x200000);
  EXPECT_EQ(r.context.Dword[2], 0x20201400u);
  EXPECT_EQ(r.data.Dword[3], 0x200u);
  r = Describe(a, 0x800000);
  EXPECT_EQ(r.context.Dword[0], 32u | 0x3800u);
  EXPECT_EQ(r.context.Dword[1], 0x5400u);
  EXPECT_EQ(r.data.Dword[3], 0x80u | 32u << 14);
  // IPsec: the current association's mode 2 sets ESP and encryption.
  ASSERT_EQ(_ZylSetDefaultIpsecSaTable(a), 0u);
  static_cast<ZylIpSecSaEntry *>(a->IpsecSaTable.Entries)[0].Mode = 2;
  r = Describe(a, 0x8000);
  ASSERT_EQ(r.status, 0u);
  EXPECT_EQ(r.data.Dword[3], 0x400u);
  EXPECT_EQ(r.context.Dword[2], 0x20206C00u | 12u);
  // A legacy queue has no offloads.
  ASSERT_EQ(ZylSetTxDescriptorType(a, 0), 0u);
  EXPECT_EQ(Describe(a, 0x4).status, 0xC86A0003u);
}

TEST_F(TenOffload, TransmitSendsTheContextFirst) {
  ZYL_ADAPTER *a = Advanced(1);
  SetParameters(a, TcpIpv4());
  ASSERT_EQ(ZylSetChecksumOffload(a, 0x4), 0u);
  uint8_t frame[60] = {};
  ASSERT_EQ(ZylTransmitDataAndWait(a, frame, sizeof(frame), 0, nullptr), 0u);
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(a, 0);
  ZylZorbDescriptor context, data;
  memcpy(&context, q->Ring, sizeof(context));
  memcpy(&data, q->Ring + sizeof(context), sizeof(data));
  EXPECT_EQ(context.Dword[2] & 0xFFFFFF00, 0x20200C00u);
  EXPECT_EQ(data.Dword[3] & 0x200, 0x200u);
  EXPECT_EQ(data.Dword[2] & 0x2000000, 0x2000000u);
  EXPECT_EQ(q->Next, 2u);
}

// The flags a reset leaves (0x50) with no packet kind: the frame goes
// alone, with no empty context descriptor ahead of it.
TEST_F(TenOffload, WithoutAPacketKindNoContextGoesAhead) {
  ZYL_ADAPTER *a = Advanced(1);
  SetParameters(a, ZylZorbOffloadParameters{});
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(a, 0);
  for (uint32_t flags : {0x50u, 0x4u, 0x2000u}) {
    a->OffloadFlags = flags;
    uint32_t before = q->Next;
    uint8_t frame[60] = {1};
    EXPECT_EQ(ZylTransmitDataAndWait(a, frame, sizeof(frame), 0, nullptr), 0u) << std::hex << flags;
    EXPECT_EQ(q->Next, before + 1) << std::hex << flags;
    ZylZorbDescriptor d;
    memcpy(&d, q->Ring + before * sizeof(d), sizeof(d));
    EXPECT_NE(d.Dword[0] | d.Dword[1], 0u) << std::hex << flags;  // the frame's buffer
    EXPECT_EQ(d.Dword[2] & 0xFFFF, 60u) << std::hex << flags;
  }
}

TEST_F(TenOffload, ASegmentedFrameKeepsThePayloadLengthOfItsSetUp) {
  ZYL_ADAPTER *a = Advanced(1);
  SetParameters(a, TcpIpv4());
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(a, 0);
  // Sends a 60-byte frame and gives back its data descriptor, the last one
  // placed (its context descriptor goes ahead of it).
  auto send = [&](uint32_t flags) {
    a->OffloadFlags = flags;
    uint8_t frame[60] = {};
    EXPECT_EQ(ZylTransmitDataAndWait(a, frame, sizeof(frame), 0, nullptr), 0u) << std::hex << flags;
    ZylZorbDescriptor d;
    memcpy(&d, q->Ring + (q->Next - 1) * sizeof(d), sizeof(d));
    EXPECT_EQ(d.Dword[2] & 0xFFFF, 60u);
    return d.Dword[3] >> 14;
  };
  // Segmentation (either switch): the payload length is the caller's, not
  // the length of the buffer handed over.
  EXPECT_EQ(send(0x2000), 3000u);
  EXPECT_EQ(send(0x20000), 3000u);
  // Checksums alone: the payload is the frame.
  EXPECT_EQ(send(0x4), 60u);
  // A frame of another kind under the segmentation switch is not segmented.
  ZylZorbOffloadParameters p = TcpIpv4();
  p.PacketKind = 0x1;
  SetParameters(a, p);
  EXPECT_EQ(send(0x2000), 60u);
}

// Under FCoE CRC offload a frame without an FCoE length carries no payload
// length in its data descriptor; with one, the payload is the frame.
TEST_F(TenOffload, FcoeWithoutItsLengthLeavesThePayloadLengthOut) {
  ZYL_ADAPTER *a = Advanced(1);
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(a, 0);
  struct Case {
    uint32_t flags;
    uint16_t fcoeLength;
    uint32_t payload;
  } cases[] = {{0x800000, 0, 0}, {0x800000, 0x100, 60}, {0x4, 0, 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fcoeLength);
    ZylZorbOffloadParameters p = {};
    p.FcoeLength = c.fcoeLength;
    SetParameters(a, p);
    a->OffloadFlags = c.flags;
    uint8_t frame[60] = {};
    ASSERT_EQ(ZylTransmitDataAndWait(a, frame, sizeof(frame), 0, nullptr), 0u);
    ZylZorbDescriptor d;
    memcpy(&d, q->Ring + (q->Next - 1) * sizeof(d), sizeof(d));
    EXPECT_EQ(d.Dword[2] & 0xFFFF, 60u);
    EXPECT_EQ(d.Dword[3] >> 14, c.payload) << std::hex << c.flags;
  }
}

}  // namespace
