// The gigabit module's IPsec context descriptor on the controller with the
// IPsec engine, the NVM-id hooks of the module block, and the largest frame
// the layer's packet loading lets through.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "adapters/gigabit/corla_txrx.h"
#include "gigdata_fixture.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kTxRxFlag = 0x80000000, kNvmFlag = 0x20000000;
constexpr uint32_t kOffloadIpsec = 0x8000;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003;

// A started adapter on the IPsec controller (MAC id 62) with typed
// transmit descriptors; what goes out lands in the model's wire record.
struct Ipsec : gigdata::Open {
  explicit Ipsec(uint16_t device = 0x10C9) : gigdata::Open(device, kTxRxFlag) {
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ZylStartAdapter(handle), 0u);
    EXPECT_EQ(ZylSetTxDescriptorType(handle, 1), 0u);
  }
  // The caller's table: the entries' modes, entry `current` selected.
  void Table(const std::vector<uint32_t> &modes, uint8_t current) const {
    std::vector<ZylIpSecSaEntry> entries(ZylGetIpsecSaCount(handle));
    ASSERT_GT(entries.size(), modes.size());
    for (size_t i = 0; i < modes.size(); ++i) entries[i].Mode = modes[i];
    ZylIpsecSaHeader header = {};
    header.Entries = entries.data();
    header.Configuration[2] = current;  // the current entry
    ASSERT_EQ(ZylSetIpsecSaTable(handle, &header), 0u);
  }
  void Parameters(uint8_t ipv4, uint8_t l4Type, uint8_t trailer) const {
    ZylCorlaOffloadParameters p = {};
    p.MacHeaderLength = 14;
    p.IpHeaderLength = 20;
    p.Ipv4 = ipv4;
    p.L4Type = l4Type;
    p.IpsecTrailer = trailer;
    memcpy(handle->ParameterBlock, &p, sizeof(p));
  }
  std::vector<uint32_t> Descriptor(uint32_t index) const {
    std::vector<uint32_t> d(4);
    memcpy(d.data(), _ZylCorlaTxQueue(handle, 0)->Ring + 16 * index, 16);
    return d;
  }
};

// The context names the selected association and carries its mode, the
// header kinds and lengths and the trailer; the engine then sends the frame
// alone, the context carrying no data.
TEST(Gigdata2Ipsec, ContextDescriptorAheadOfTheData) {
  struct Case {
    uint32_t mode;
    uint8_t ipv4, l4Type;
    uint32_t d2;  // context D2 below the kind bits
  } cases[] = {
      {2, 1, 1, 1u << 14 | 1u << 13 | 1u << 11 | 1u << 10 | 0x1C},  // ESP: authenticate and encrypt
      {1, 1, 0, 1u << 13 | 1u << 10 | 0x1C},                          // authentication only, UDP
      {0, 0, 2, 0x1C},                                                // no mode, IPv6, SCTP
  };
  for (const Case &c : cases) {
    Ipsec a;
    a.Table({0, 0, 0, c.mode}, 3);
    ASSERT_EQ(ZylSetChecksumOffload(a.handle, kOffloadIpsec), 0u);
    a.Parameters(c.ipv4, c.l4Type, 0x1C);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    std::vector<uint8_t> frame(80);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(i * 3);
    ASSERT_EQ(ZylTransmitDataAndWait(a.handle, frame.data(), 80, 0, nullptr), 0u) << c.mode;

    std::vector<uint32_t> context = a.Descriptor(0), data = a.Descriptor(1);
    EXPECT_EQ(context[0], 20u | 14u << 9) << "IP header length, then the MAC header's";
    EXPECT_EQ(context[1], 3u) << "the selected association";
    EXPECT_EQ(context[2], 0x20200000u | c.d2) << std::hex << context[2];
    EXPECT_EQ(data[2], 0x2B300000u | 80);
    EXPECT_EQ(data[3] & ~1u, 80u << 14 | 1u << 10) << "the data asks for the engine";
    ASSERT_EQ(a.model().traffic.wire.size(), 1u);
    EXPECT_EQ(a.model().traffic.wire[0], frame);
  }
}

// Controllers without the engine refuse the packet before anything reaches
// the ring.
TEST(Gigdata2Ipsec, OtherControllersWriteNoDescriptor) {
  Ipsec a(0x150E);  // MAC id 64
  a.handle->OffloadFlags = kOffloadIpsec;
  std::vector<uint8_t> frame(60, 1);
  EXPECT_EQ(ZylTransmitData(a.handle, frame.data(), 60, nullptr), kNotImplemented);
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->NextToUse, 0u);
  EXPECT_EQ(a.Descriptor(0), std::vector<uint32_t>(4, 0));
}

// The module block carries the two hooks; they reach words 0x42 and 0x43,
// and the id reads back only when word 0x43 marks it valid.
TEST(Gigdata2NvmId, HooksInTheModuleBlock) {
  gigdata::Open a(0x10C9, kNvmFlag);
  ASSERT_EQ(a.status, 0u);
  ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(a.handle);
  ASSERT_NE(hooks, nullptr);
  ASSERT_NE(hooks->GetNvmId32, nullptr);
  ASSERT_NE(hooks->SetNvmId32, nullptr);
  struct {
    uint32_t id, read;
  } cases[] = {{0x8ABC1234, 0x8ABC1234}, {0x1ABC1234, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(hooks->SetNvmId32(a.handle, c.id), 0u);
    EXPECT_EQ(gb::EepromWord(a.model().eeprom, 0x42), c.id & 0xFFFF);
    EXPECT_EQ(gb::EepromWord(a.model().eeprom, 0x43), c.id >> 16);
    uint32_t id = 7;
    EXPECT_EQ(hooks->GetNvmId32(a.handle, &id), 0u);
    EXPECT_EQ(id, c.read) << std::hex << c.id;
  }
  // A handle that is no adapter's is not followed; the hooks answer 0
  // whatever happens.
  uint32_t id = 7;
  EXPECT_EQ(hooks->GetNvmId32(nullptr, &id), 0u);
  EXPECT_EQ(hooks->SetNvmId32(nullptr, 1), 0u);
  EXPECT_EQ(id, 7u);
}

// The largest frame follows the packet buffer's split: the packet loading
// takes a frame of exactly that size and refuses one byte more.
TEST(Gigdata2FrameSize, PacketLoadingTakesTheLargestFrame) {
  struct {
    uint16_t device;
    uint32_t largest;
  } cases[] = {
      {0x105E, 16367},  // MAC id 20: 32 KB receive, 16 KB transmit
      {0x10F5, 9216},   // chipset LAN: 10 KB receive, capped at 9,216
      {0x1521, 9216},   // MAC id 65: the split is not consulted, the cap holds
  };
  for (auto &c : cases) {
    gigdata::Open a(c.device, kTxRxFlag);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    uint32_t size = 0;
    EXPECT_EQ(ZylGetPacketBufferSizes(a.handle, &size), 0u);
    EXPECT_EQ(size, c.largest) << std::hex << c.device;
    std::vector<uint8_t> frames(2 * (c.largest + 1), 0x5A);
    uint32_t count = 2;
    EXPECT_EQ(ZylLoadPackets(a.handle, 0, frames.data(), 2 * c.largest, c.largest, &count), 0u) << std::hex << c.device;
    EXPECT_EQ(count, 2u);
    count = 2;
    EXPECT_EQ(ZylLoadPackets(a.handle, 0, frames.data(), 2 * (c.largest + 1), c.largest + 1, &count),
              kZylInvalidParameter);
  }
}

}  // namespace
