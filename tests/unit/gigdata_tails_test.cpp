// The board's view of a gigabit tail write: the queue takes the ring (and
// head write-back address) its registers name at that write, beside what it
// took when it came on, and every one it took must be memory the software
// holds; it keeps them all until it goes off. Every queue the model walks,
// each way, on each kind of register map: the oldest controller's own, the
// PCI and client PCI Express generations' (no queue enables; the client's
// receive queues past 0 under the multiple-queue mode), the server
// generations' (queue enables, queues 4-15 in the second block) and a VF's.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/nic/model.h"

namespace {

constexpr uint32_t kRctl = 0x100, kTctl = 0x400, kUnitEnable = 1u << 1, kMrqc = 0x5818, kMrqcQueues = 1;
constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kTail = 0x18,
                   kQueueControl = 0x28, kWriteBackLow = 0x38, kWriteBackHigh = 0x3C;
constexpr uint32_t kQueueEnable = 1u << 25, kWriteBackEnable = 1u << 0;
constexpr uint32_t kRingBytes = 0x200;
// The PF's per-VF receive and transmit enables.
constexpr uint32_t kVfRxEnable = 0xC8C, kVfTxEnable = 0xC90;
constexpr uint32_t kSriovControl = 0x168, kNumVfs = 0x170, kVfEnableAndMemory = 0x19;

uint32_t RxBase(uint32_t q) { return q < 4 ? 0x2800 + 0x100 * q : 0xC000 + 0x40 * q; }
uint32_t TxBase(uint32_t q) { return q < 4 ? 0x3800 + 0x100 * q : 0xE000 + 0x40 * q; }

struct Generation {
  const char *name;
  uint16_t device;
  bool vf;                      // the case runs on VF 0 of the device
  bool oldest;                  // the oldest controller's own ring registers
  bool queueEnables;            // each queue has its own enable
  bool writeBack;               // transmit queues have a head write-back address
  uint32_t txQueues, rxQueues;  // queues the model walks
  bool rxByMrqc;                // receive queues past 0 walk under the multiple-queue mode
};

constexpr Generation kGenerations[] = {
    {"oldest", 0x1000, false, true, false, false, 1, 1, false},
    {"pci", 0x100E, false, false, false, false, 16, 1, false},
    {"client", 0x10D3, false, false, false, false, 16, 16, true},
    {"server", 0x10C9, false, false, true, true, 16, 16, false},
    {"later server", 0x1521, false, false, true, true, 16, 16, false},
    {"vf", 0x10C9, true, false, true, true, 2, 2, false},
};

// One queue's registers (0: none).
struct Queue {
  uint32_t baseLow, baseHigh, length, tail, writeBackLow, writeBackHigh, control;
};

Queue QueueOf(const Generation &g, uint32_t q, bool transmit) {
  if (g.oldest)
    return transmit ? Queue{0x420, 0x424, 0x428, 0x438, 0, 0, 0} : Queue{0x110, 0x114, 0x118, 0x128, 0, 0, 0};
  uint32_t b = transmit ? TxBase(q) : RxBase(q);
  return Queue{b + kBaseLow,
               b + kBaseHigh,
               b + kLength,
               b + kTail,
               transmit ? b + kWriteBackLow : 0,
               transmit ? b + kWriteBackHigh : 0,
               g.queueEnables ? b + kQueueControl : 0};
}

uint64_t Page() {
  EFI_PHYSICAL_ADDRESS page = 0;
  EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &page), EFI_SUCCESS);
  return page;
}

// The lines of one kind naming what at address, claimed.
size_t Claimed(const char *kind, const std::string &what, uint64_t address) {
  char text[160];
  if (std::string(kind) == "on")
    snprintf(text, sizeof(text), "the %s is on over memory 0x%llx-", what.c_str(), (unsigned long long)address);
  else
    snprintf(text, sizeof(text), "given back while the %s (0x%llx,", what.c_str(), (unsigned long long)address);
  return sim::ClaimSoftwareFaults(text).size();
}

// Case by case: ring A (held) named when the queue comes on and at a tail
// write sees nothing. Ring B (given back) named at a tail write is noted,
// and again at the next (the queue took it); ring C (held) taken at a tail
// write, then the registers made to name A again, is in use while the
// queue stays on: given back under it, it is noted. Off, the queue lets go;
// a tail write then takes nothing.
TEST(GigdataTails, ATailWriteTakesAndChecksTheRingItsRegistersNameNow) {
  for (const Generation &g : kGenerations) {
    for (bool transmit : {false, true}) {
      for (uint32_t q = 0; q < (transmit ? g.txQueues : g.rxQueues); ++q) {
        SCOPED_TRACE(testing::Message() << g.name << (transmit ? " transmit" : " receive") << " queue " << q);
        paltest::Board board;
        char line[64];
        snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\nflash.size = 0x80000\n", g.device);
        board.PowerOn(line);
        sim::nic::Function &pf = *sim::nic::FunctionOf(0);
        sim::nic::Function *f = &pf;
        if (g.vf) {
          pf.ConfigWrite(kNumVfs, 4, 1);
          pf.ConfigWrite(kSriovControl, 4, kVfEnableAndMemory);
          ASSERT_EQ(pf.Vfs().size(), 1u);
          f = pf.Vfs()[0];
        }
        const Queue r = QueueOf(g, q, transmit);
        auto point = [&](uint64_t ring) {
          f->Write(r.baseLow, 4, (uint32_t)ring);
          f->Write(r.baseHigh, 4, (uint32_t)(ring >> 32));
          f->Write(r.length, 4, ring != 0 ? kRingBytes : 0);
        };
        const std::string ring = std::string(transmit ? "transmit" : "receive") + " ring of queue " + std::to_string(q);
        // The write-back page is taken beside the rings and given back at
        // once: one taken after C is given back may be C's own page, which
        // the queue still holds, and giving that back is a fault of its own.
        uint64_t a = Page(), b = Page(), c = Page(), word = Page();
        ASSERT_EQ(gBS->FreePages(b, 1), EFI_SUCCESS);
        ASSERT_EQ(gBS->FreePages(word, 1), EFI_SUCCESS);

        point(a);
        if (r.control != 0) f->Write(r.control, 4, kQueueEnable);
        if (!transmit && q > 0 && g.rxByMrqc) f->Write(kMrqc, 4, kMrqcQueues);
        pf.Write(transmit ? kTctl : kRctl, 4, kUnitEnable);
        if (g.vf) pf.Write(transmit ? kVfTxEnable : kVfRxEnable, 4, 1);
        f->Write(r.tail, 4, 1);
        EXPECT_EQ(Claimed("on", ring, a), 0u) << "a held ring";

        point(b);
        EXPECT_EQ(Claimed("on", ring, b), 0u) << "registers alone hand nothing";
        f->Write(r.tail, 4, 2);
        EXPECT_EQ(Claimed("on", ring, b), 1u) << "handed a tail";
        point(a);
        f->Write(r.tail, 4, 3);
        EXPECT_EQ(Claimed("on", ring, b), 1u) << "still taken";
        EXPECT_EQ(Claimed("on", ring, a), 0u);

        // A queue off and on again lets go of B; then C is taken at a tail.
        if (r.control != 0)
          f->Write(r.control, 4, 0);
        else
          pf.Write(transmit ? kTctl : kRctl, 4, 0);
        if (r.control != 0)
          f->Write(r.control, 4, kQueueEnable);
        else
          pf.Write(transmit ? kTctl : kRctl, 4, kUnitEnable);
        point(c);
        f->Write(r.tail, 4, 4);
        point(a);
        ASSERT_EQ(gBS->FreePages(c, 1), EFI_SUCCESS);
        EXPECT_EQ(Claimed("given", ring, c), 1u) << "taken at the tail write";

        // A head write-back address given back, named at a tail write.
        if (transmit && g.writeBack) {
          f->Write(r.writeBackLow, 4, (uint32_t)word | kWriteBackEnable);
          f->Write(r.writeBackHigh, 4, (uint32_t)(word >> 32));
          f->Write(r.tail, 4, 5);
          EXPECT_EQ(Claimed("on", "head write-back of queue " + std::to_string(q), word), 1u);
          EXPECT_EQ(Claimed("on", ring, c), 1u) << "C, given back, is still taken";
          f->Write(r.writeBackLow, 4, 0);
        }

        // Off: nothing is taken, and a tail write takes nothing.
        if (r.control != 0) f->Write(r.control, 4, 0);
        pf.Write(transmit ? kTctl : kRctl, 4, 0);
        point(b);
        f->Write(r.tail, 4, 6);
        ASSERT_EQ(gBS->FreePages(a, 1), EFI_SUCCESS);
      }
    }
  }
}

}  // namespace
