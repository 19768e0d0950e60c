// The physical function's side of the virtual functions: how many the
// function offers, its mailbox, and the interrupt throttling per vector.
#include "adapters/tengig/zorb_i.h"
#include "src/pciexp_i.h"

namespace {

constexpr uint32_t kVfCountDword = ZORB_PCIE_SRIOV_TOTAL_VFS / 4;
constexpr uint32_t kMailboxPolls = 1000;
constexpr uint32_t kMailboxPollMs = 5;
constexpr uint32_t kMaxInterval = 511;
constexpr uint32_t kVectors = 128;

// The caller's message: VF number, length in words, the words.
struct MailboxMessage {
  uint16_t Vf;
  uint16_t Length;
  uint32_t Words[1];
};

}  // namespace

uint32_t _ZylZorbGetNumOfSupportedVfs(ZYL_ADAPTER *adapter) {
  if (adapter->MacType <= kZylZorbMacGorsi) return 0;
  uint32_t dword = 0;
  if (ZylReadPciExConfigDword(&adapter->Location, kVfCountDword, &dword) != 0) return 0;
  return dword >> 16;
}

ZYL_STATUS _ZylZorbWriteMailbox(ZYL_ADAPTER *adapter, void *message) {
  if (message == nullptr) return 1;
  auto *m = static_cast<MailboxMessage *>(message);
  if (m->Vf >= kZylZorbMaxVfs) return 1;
  return zorb_write_mbx(ZylZorbHw(adapter), m->Words, m->Length, m->Vf) == ZORB_SUCCESS ? 0
                                                                                        : ZylStatus(kZylWordTimeout);
}

// Waits about 5 s for the virtual function's request bit, then reads.
ZYL_STATUS _ZylZorbReadMailbox(ZYL_ADAPTER *adapter, void *message) {
  if (message == nullptr) return 1;
  auto *m = static_cast<MailboxMessage *>(message);
  if (m->Vf >= kZylZorbMaxVfs) return 1;
  zorb_hw *hw = ZylZorbHw(adapter);
  // Sixteen virtual functions per cause register, requests in the low half.
  const uint32_t cause = ZORB_MBVFICR(m->Vf / 16), bit = 1u << (m->Vf % 16);
  for (uint32_t i = 0; i < kMailboxPolls; ++i) {
    if (ZORB_READ_REG(hw, cause) & bit) {
      // The request is taken up by this read (the bit clears when written):
      // left set, the next read would take the same message for a new one.
      ZORB_WRITE_REG(hw, cause, bit);
      return zorb_read_mbx(hw, m->Words, m->Length, m->Vf) == ZORB_SUCCESS ? 0 : ZylStatus(kZylWordTimeout);
    }
    ZylDelayMilliseconds(kMailboxPollMs);
  }
  return ZylStatus(kZylWordTimeout);
}

ZYL_STATUS _ZylZorbSetInterruptThrottleRate(ZYL_ADAPTER *adapter, uint32_t vector, uint32_t interval) {
  zorb_hw *hw = ZylZorbHw(adapter);
  if (hw->mac.type == zorb_mac_bolsk && hw->mac.no_phy) interval = interval > kMaxInterval / 3 ? kMaxInterval : interval * 3;
  // The registers of vectors 24 and up sit in a second bank at the same stride.
  if (vector >= kVectors) return kZylInvalidParameter;
  uint32_t at = ZORB_EITR(vector);
  ZORB_WRITE_REG(hw, at, (interval << ZORB_EITR_INTERVAL_SHIFT) & ZORB_EITR_INTERVAL_MASK);
  return 0;
}

void _ZylZorbSetPfMailboxSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetInterruptThrottleRate = _ZylZorbSetInterruptThrottleRate;
  if (adapter->MacType <= kZylZorbMacGorsi) return;
  t->GetNumOfSupportedVfs = _ZylZorbGetNumOfSupportedVfs;
  t->WriteMailbox = _ZylZorbWriteMailbox;
  t->ReadMailbox = _ZylZorbReadMailbox;
}
