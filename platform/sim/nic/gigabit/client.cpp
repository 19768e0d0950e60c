// The client PCI Express generations' part of the gigabit model: an NVM
// flash behind the controller, strapped in EECD, whose update bit stays
// set while the controller commits the EEPROM words to the flash.
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kClientCommitNs = 30'000'000;  // a commit takes 30 ms
constexpr uint32_t kEecdFlashBehind = 3u << 15;
constexpr uint32_t kEecdClientUpdate = 1u << 19;

}  // namespace

bool ClientFlash(const Function &f) {
  if (!KeyFlag("gigabit.client_flash")) return false;
  return MacTypeIn(f, kTypeClientFlashFirst, kTypeClientLast);
}

void DeclareClientKeys() {
  DeclareKey("gigabit.client_flash", KeyType::Flag, "0",
             "the client PCI Express controllers 8086:108C and 8086:10D3 keep their NVM in a flash behind the "
             "controller (EECD bits 16:15) instead of a serial EEPROM");
  DeclareProtectedFlashKeys();
}

void PowerUpClient(Function &f) {
  if (ClientFlash(f)) f.SetBits(kEecd, kEecdFlashBehind);
  PowerUpProtectedFlash(f);
}

// Setting the update bit starts a commit; the bit reads set until it ends.
void ClientEecdWrite(Function &f, uint32_t value) {
  if (!ClientFlash(f) || (value & kEecdClientUpdate) == 0 || (f.Peek(kEecd) & kEecdClientUpdate)) return;
  f.SetBits(kEecd, kEecdClientUpdate);
  StateOf(f).flashUpdates++;
  if (CommitShadowRam(f)) return;
  f.After(kClientCommitNs, [&f] { f.ClearBits(kEecd, kEecdClientUpdate); });
}

}  // namespace sim::nic::gigabit
