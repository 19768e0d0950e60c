// The client controllers' flash behind a protected interface (EECD bit 25
// says it is there): a part that keeps its id to itself and takes only
// erase opcodes of its own, on the FLA pins as in the controller's commits.
// Setting EECD bit 19 commits the 4 KB Shadow RAM (the EEPROM words) into
// an NVM bank; the commit erases the bank first with the sector-erase
// opcode software left in FLOP (bits 15:8; bit 16: 4 KB sectors, else
// 256-byte steps). EECD bit 8 tells that a bank holds a valid NVM image.
//
// Hosted C++: the standard library is fine here.
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {

struct ProtectedFlash {
  bool stuck = false;  // an injected fault: a commit never ends
  uint32_t commits = 0;
};

namespace {

constexpr uint32_t kFlop = 0x103C;
constexpr uint32_t kFlopSectorShift = 8, kFlopFourK = 1u << 16;
constexpr uint32_t kEecdCommit = 1u << 19;
constexpr uint32_t kEecdProtected = 1u << 25;
constexpr uint32_t kBankBytes = 4096;
constexpr uint32_t kSmallStep = 256;
// A bank is valid when its signature byte (high byte of word 0x12) has
// bits 7:6 = 01b.
constexpr uint32_t kSignatureByte = 0x25;
constexpr uint8_t kSignatureMask = 0xC0, kSignatureValid = 0x40;

// The sector-erase opcodes a part takes, by its maker byte, and what each
// erases: a small and a large sector; parts of other makers take the common
// 4/32/64 KB opcodes.
struct MakerErase {
  uint8_t maker, opcode;
  uint32_t bytes;
};
constexpr MakerErase kMakerErases[] = {
    {0xBF, 0x20, 0x1000}, {0xBF, 0x52, 0x8000},   //
    {0x9D, 0xD7, 0x1000}, {0x9D, 0xD8, 0x10000},  //
    {0x20, 0xDB, 0x100},  {0x20, 0xD8, 0x10000},  //
    {0x1F, 0x81, 0x100},  {0x1F, 0x52, 0x8000},
};

uint32_t EraseBytes(uint32_t jedec, uint8_t opcode) {
  const uint8_t maker = (uint8_t)(jedec >> 16);
  bool listed = false;
  for (const MakerErase &m : kMakerErases) {
    if (m.maker != maker) continue;
    if (m.opcode == opcode) return m.bytes;
    listed = true;
  }
  return listed ? 0 : SerialFlashPart::SectorEraseBytes(opcode);
}

bool BankValid(const NvmFlash &p, uint32_t bank) {
  const uint32_t at = bank * kBankBytes + kSignatureByte;
  return at < p.array.size() && (p.array[at] & kSignatureMask) == kSignatureValid;
}

void ShowValid(Function &f, const NvmFlash &p) {
  if (BankValid(p, 0) || BankValid(p, 1))
    f.SetBits(kEecd, kEecdPresent);
  else
    f.ClearBits(kEecd, kEecdPresent);
}

// The bank the commit writes: the one that does not hold the valid image.
uint32_t TargetBank(const NvmFlash &p) { return BankValid(p, 0) && !BankValid(p, 1) ? 1 : 0; }

// One commit as the controller latched it: FLOP's opcodes and the Shadow
// RAM's bytes.
struct Commit {
  uint32_t flop;
  std::vector<uint8_t> shadow;

  uint32_t Step() const { return (flop & kFlopFourK) != 0 ? kBankBytes : kSmallStep; }
  uint32_t Sector(const NvmFlash &p) const { return EraseBytes(p.jedecId, (uint8_t)(flop >> kFlopSectorShift)); }

  // The part's time: the erases it takes, then the bank's pages.
  uint64_t Ns(const NvmFlash &p) const {
    const uint32_t sector = Sector(p);
    const uint64_t erases = sector != 0 ? kBankBytes / Step() : 0;
    return erases * (SerialFlashPart::kSectorEraseNs * sector / kBankBytes) +
           SerialFlashPart::kPageProgramNs * (kBankBytes / SerialFlashPart::kPageBytes);
  }

  // Erases the bank in steps, then programs it (programming only clears
  // bits).
  void Apply(NvmFlash &p) const {
    const uint32_t start = TargetBank(p) * kBankBytes;
    const uint32_t sector = Sector(p);
    for (uint32_t at = start; at < start + kBankBytes && sector != 0; at += Step()) {
      p.EraseRange(at / sector * sector, sector);
      ++p.sectorErases;
    }
    for (uint32_t i = 0; i < kBankBytes && start + i < p.array.size(); ++i) p.array[start + i] &= shadow[i];
    p.programmedBytes += kBankBytes;
  }
};

}  // namespace

void DeclareProtectedFlashKeys() {
  DeclareKey("gigabit.protected_flash", KeyType::Flag, "0",
             "8086:108C and 8086:10D3 with gigabit.client_flash and gigabit.nvm_flash: the part sits behind the "
             "controller's protected interface (EECD bit 25): it does not answer the id read and takes only its own "
             "sector-erase opcode; setting EECD bit 19 "
             "commits the 4 KB Shadow RAM into an NVM bank, erased first with FLOP's sector-erase opcode; EECD bit 8: "
             "a bank holds a valid image");
  DeclareKey("fault.gigabit.commit_stuck", KeyType::Flag, "0",
             "with gigabit.protected_flash: a Shadow RAM commit never ends (EECD bit 19 stays set)");
}

void AttachProtectedFlash(Function &f) {
  State &s = StateOf(f);
  if (!KeyFlag("gigabit.protected_flash") || !ClientFlash(f) || !s.nvmFlash) return;
  s.protectedFlash = std::make_shared<ProtectedFlash>();
  s.protectedFlash->stuck = KeyFlag("fault.gigabit.commit_stuck");
  NvmFlash &p = *s.nvmFlash;
  p.answersId = false;
  p.eraseBytes = [jedec = p.jedecId](uint8_t opcode) { return EraseBytes(jedec, opcode); };
  // The Shadow RAM is one bank.
  if (s.eeprom.bytes.size() < kBankBytes) s.eeprom.bytes.resize(kBankBytes, 0xFF);
}

void PowerUpProtectedFlash(Function &f) {
  State &s = StateOf(f);
  if (!s.protectedFlash) return;
  f.SetBits(kEecd, kEecdProtected);
  ShowValid(f, *s.nvmFlash);
}

bool CommitShadowRam(Function &f) {
  State &s = StateOf(f);
  if (!s.protectedFlash) return false;
  ++s.protectedFlash->commits;
  if (s.protectedFlash->stuck) return true;
  // The bank's bytes land when the commit ends.
  const Eeprom &e = s.eeprom;
  Commit c{f.Peek(kFlop), std::vector<uint8_t>(kBankBytes, 0xFF)};
  for (uint32_t i = 0; i < kBankBytes && i < e.bytes.size(); ++i) c.shadow[i] = e.bytes[i];
  NvmFlash *p = s.nvmFlash.get();
  Function *fp = &f;
  f.After(c.Ns(*p), [fp, p, c] {
    c.Apply(*p);
    ShowValid(*fp, *p);
    fp->ClearBits(kEecd, kEecdCommit);
  });
  return true;
}

uint32_t ShadowRamCommits(Function &f) {
  State &s = StateOf(f);
  return s.protectedFlash ? s.protectedFlash->commits : 0;
}

}  // namespace sim::nic::gigabit
