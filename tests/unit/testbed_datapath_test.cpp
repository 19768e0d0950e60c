// Frames through descriptor rings in host memory: a loop from a transmit
// ring to a receive ring, with a small descriptor format of the test's own.
#include <gtest/gtest.h>
#include <string.h>

#include "adapter_fixture.h"
#include "platform/sim/nic/datapath.h"

namespace {

using sim::nic::Frame;
using sim::nic::Ring;

// 16-byte descriptors: buffer address, length, flags (end of packet, done).
struct Descriptor {
  uint64_t buffer;
  uint16_t length;
  uint8_t flags;
  uint8_t pad[5];
};
static_assert(sizeof(Descriptor) == 16, "descriptor size");
constexpr uint8_t kEndOfPacket = 1, kDone = 2;

const sim::nic::TxRules kTx{[](const uint8_t *d, sim::nic::TxView *v) {
                              const Descriptor *x = (const Descriptor *)d;
                              *v = {x->buffer, x->length, (x->flags & kEndOfPacket) != 0};
                              return (x->flags & kDone) == 0;
                            },
                            [](uint8_t *d) { ((Descriptor *)d)->flags |= kDone; }};
const sim::nic::RxRules kRx{[](const uint8_t *d, sim::nic::RxView *v) {
                              const Descriptor *x = (const Descriptor *)d;
                              *v = {x->buffer, x->length};
                              return true;
                            },
                            [](uint8_t *d, uint32_t length, bool last) {
                              Descriptor *x = (Descriptor *)d;
                              x->length = (uint16_t)length;
                              x->flags = (uint8_t)(kDone | (last ? kEndOfPacket : 0));
                            }};

class TestbedDatapath : public ::testing::Test {
 protected:
  TestbedDatapath() {
    EFI_PHYSICAL_ADDRESS at = 0xFFFFFFFF;
    EXPECT_EQ(gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &at), EFI_SUCCESS);
    memory_ = (uint8_t *)(uintptr_t)at;
    memset(memory_, 0, 4096);
  }
  ~TestbedDatapath() override { gBS->FreePages((EFI_PHYSICAL_ADDRESS)(uintptr_t)memory_, 1); }
  uint64_t At(size_t offset) const { return (uint64_t)(uintptr_t)(memory_ + offset); }
  Descriptor *Tx(int i) { return (Descriptor *)(memory_ + 16 * i); }
  Descriptor *Rx(int i) { return (Descriptor *)(memory_ + 0x100 + 16 * i); }

  adaptertest::Board board_;
  sim::nic::Function &f_ = *sim::nic::FunctionOf(0);
  uint8_t *memory_ = nullptr;
  Ring tx_{&f_, 0, 4, 16}, rx_{&f_, 0, 4, 16};
};

TEST_F(TestbedDatapath, FramesLoopFromTransmitToReceive) {
  tx_.base = At(0);
  rx_.base = At(0x100);
  for (int i = 0; i < 120; ++i) memory_[0x400 + i] = (uint8_t)i;
  // Frame A in two pieces (10 + 6 bytes), frame B in one (60 bytes).
  *Tx(0) = {At(0x400), 10, 0, {}};
  *Tx(1) = {At(0x40A), 6, kEndOfPacket, {}};
  *Tx(2) = {At(0x410), 60, kEndOfPacket, {}};
  for (int i = 0; i < 4; ++i) *Rx(i) = {At(0x800 + 0x20 * i), 32, 0, {}};

  uint32_t rxHead = 0;
  std::vector<Frame> wire;
  uint32_t txHead = sim::nic::Transmit(f_, tx_, 0, 3, kTx, [&](const Frame &frame) {
    wire.push_back(frame);
    EXPECT_TRUE(sim::nic::Receive(f_, rx_, &rxHead, 3, frame, kRx)) << "three descriptors given";
  });
  EXPECT_EQ(txHead, 3u);
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(wire[0], Frame(memory_ + 0x400, memory_ + 0x410));
  EXPECT_EQ(wire[1], Frame(memory_ + 0x410, memory_ + 0x44C));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Tx(i)->flags & kDone) << i;

  // A in one receive buffer; B over two, the last one marked.
  EXPECT_EQ(rxHead, 3u);
  EXPECT_EQ(Rx(0)->length, 16);
  EXPECT_EQ(Rx(0)->flags, kDone | kEndOfPacket);
  EXPECT_EQ(Rx(1)->length, 32);
  EXPECT_EQ(Rx(1)->flags, kDone);
  EXPECT_EQ(Rx(2)->length, 28);
  EXPECT_EQ(Rx(2)->flags, kDone | kEndOfPacket);
  EXPECT_EQ(memcmp(memory_ + 0x820, memory_ + 0x410, 32), 0);
  EXPECT_EQ(memcmp(memory_ + 0x840, memory_ + 0x430, 28), 0);
}

TEST_F(TestbedDatapath, UnfinishedFramesAndFullRingsWait) {
  tx_.base = At(0);
  rx_.base = At(0x100);
  // The frame's end is not in the ring yet: nothing goes.
  *Tx(0) = {At(0x400), 10, 0, {}};
  *Tx(1) = {At(0x40A), 6, 0, {}};
  int sent = 0;
  EXPECT_EQ(sim::nic::Transmit(f_, tx_, 0, 2, kTx, [&](const Frame &) { ++sent; }), 0u);
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(Tx(0)->flags & kDone);
  // A buffer the device cannot reach stops it too.
  *Tx(0) = {0x1000, 10, kEndOfPacket, {}};
  EXPECT_EQ(sim::nic::Transmit(f_, tx_, 0, 2, kTx, [&](const Frame &) { ++sent; }), 0u);

  // Receive with room for 32 bytes only (head 0, tail 1): a 40-byte frame waits.
  *Rx(0) = {At(0x800), 32, 0, {}};
  uint32_t head = 0;
  EXPECT_FALSE(sim::nic::Receive(f_, rx_, &head, 1, Frame(40, 0xAB), kRx));
  EXPECT_EQ(head, 0u);
  EXPECT_EQ(Rx(0)->flags, 0);
  EXPECT_EQ(memory_[0x800], 0);
}

}  // namespace
