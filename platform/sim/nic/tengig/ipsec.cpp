// The IPsec engine's tables: a write of the receive or transmit index
// register with its write bit stores the data registers into the entry it
// names, with its read bit loads the entry into them; either bit reads
// back set while the table works.
#include "platform/sim/nic/tengig/ipsec.h"

#include <memory>

#include "platform/sim/board.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kTxIndex = 0x8900, kTxSalt = 0x8904, kTxKey = 0x8908;
constexpr uint32_t kRxIndex = 0x8E00, kRxAddress = 0x8E04, kRxSpi = 0x8E14, kRxIpIndex = 0x8E18, kRxKey = 0x8E1C,
                   kRxSalt = 0x8E2C, kRxMode = 0x8E30;
constexpr uint32_t kWrite = 1u << 31, kRead = 1u << 30;
constexpr uint64_t kCommandNs = 1'000;

uint32_t IndexOf(uint32_t value) { return (value >> 3) & 0x3FF; }

void Rx(Function &f, uint32_t command) {
  IpsecTables &t = IpsecTablesOf(f);
  const bool write = (command & kWrite) != 0;
  const uint32_t i = IndexOf(command);
  switch ((command >> 1) & 3) {
    case 1:  // the address table has 128 entries; the index wraps
      for (uint32_t w = 0; w < 4; ++w) {
        uint32_t &cell = t.address[i % kIpsecAddressEntries][w];
        if (write) cell = f.Peek(kRxAddress + 4 * w);
        else f.Poke(kRxAddress + 4 * w, cell);
      }
      break;
    case 2:
      if (write) {
        t.spi[i] = {f.Peek(kRxSpi), f.Peek(kRxIpIndex)};
      } else {
        f.Poke(kRxSpi, t.spi[i].spi);
        f.Poke(kRxIpIndex, t.spi[i].addressIndex);
      }
      break;
    case 3:
      if (write) {
        for (uint32_t w = 0; w < 4; ++w) t.rxKey[i].key[w] = f.Peek(kRxKey + 4 * w);
        t.rxKey[i].salt = f.Peek(kRxSalt);
        t.rxKey[i].mode = f.Peek(kRxMode);
      } else {
        for (uint32_t w = 0; w < 4; ++w) f.Poke(kRxKey + 4 * w, t.rxKey[i].key[w]);
        f.Poke(kRxSalt, t.rxKey[i].salt);
        f.Poke(kRxMode, t.rxKey[i].mode);
      }
      break;
    default: break;  // no table selected: nothing moves
  }
}

void Tx(Function &f, uint32_t command) {
  IpsecTables::TxKey &e = IpsecTablesOf(f).txKey[IndexOf(command)];
  if (command & kWrite) {
    for (uint32_t w = 0; w < 4; ++w) e.key[w] = f.Peek(kTxKey + 4 * w);
    e.salt = f.Peek(kTxSalt);
  } else {
    for (uint32_t w = 0; w < 4; ++w) f.Poke(kTxKey + 4 * w, e.key[w]);
    f.Poke(kTxSalt, e.salt);
  }
}

constexpr uint64_t kForeverNs = 1'000'000'000'000'000;  // longer than any test runs

WriteHook Command(uint32_t offset, void (*act)(Function &, uint32_t), bool hangs) {
  return [offset, act, hangs](Function &fn, const Access &a) {
    const uint32_t command = a.value;
    const uint32_t bits = command & (kWrite | kRead);
    if (bits == 0) return;
    if (hangs) {
      fn.HoldBits(offset, bits, kForeverNs);
      return;
    }
    fn.HoldBits(offset, bits, kCommandNs, [&fn, act, command] { act(fn, command); });
  };
}

}  // namespace

IpsecTables &IpsecTablesOf(Function &f) {
  State &s = StateOf(f);
  if (!s.ipsec) s.ipsec = std::make_shared<IpsecTables>();
  return *s.ipsec;
}

void DeclareIpsecKeys() {
  DeclareKey("fault.tengig.ipsec_busy", KeyType::Flag, "no",
             "hamli and later: an IPsec table command never completes");
}

void AttachIpsec(Function &f) {
  IpsecTablesOf(f) = IpsecTables{};
  const bool hangs = KeyFlag("fault.tengig.ipsec_busy");
  f.Declare({
      {.offset = kRxIndex, .name = "IPSRXIDX", .selfClearing = kWrite | kRead,
       .onWrite = Command(kRxIndex, Rx, hangs)},
      {.offset = kTxIndex, .name = "IPSTXIDX", .selfClearing = kWrite | kRead,
       .onWrite = Command(kTxIndex, Tx, hangs)},
  });
}

}  // namespace sim::nic::tengig
