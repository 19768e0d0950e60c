// The gigabit module's register access beyond plain MAC and PHY registers:
// paged PHY registers (with the page-800 window of the chipset PHY), the
// mPHY of the last server type and its modes, the PF/VF mailbox, the
// second memory window and the PHY's loopback bit.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

// Gives callers indirect access to registers and memory that plain MAC and PHY calls do not reach.
// Paged PHY requests go through one dispatcher that picks a method by PHY type and page; mPHY
// modes are short tables of writes run in order. The mailbox, the second memory window and the PHY
// loopback bit have entry points of their own. The public functions are installed in the adapter's
// operation table, the mPHY ones only for controllers whose table row asks for them. Paged
// accesses change page-select state in the PHY, so their steps must not be interleaved with other
// PHY accesses.
constexpr uint16_t kPage769 = QUON_PORT_CONTROL_PAGE << QUON_PHY_PAGE_SHIFT;
constexpr uint32_t kMbxPolls = 1000;
constexpr uint32_t kSecondaryWindowBytes = 0x4000;
constexpr uint32_t kDebugPage800 = kZylDebugPhyWrite | kZylDebugPhyRead | kZylDebugShared;


// The chipset PHY's registers behind page 800 (or 801), opened through
// the access-enable bits of page 769.
int32_t Page800(quon_hw *hw, uint32_t page, uint32_t reg, uint16_t *value, bool read) {
  int32_t status = quon_acquire_phy(hw);
  if (status != QUON_SUCCESS) {
    ZylMaskedDebugPrint(kDebugPage800, "Couldnt acquire PHY\n");
    return status;
  }
  hw->phy.addr = 1;
  uint16_t enable = 0;
  // Doubles as the gate for the stages below: once it names a failed stage, the later ones are
  // skipped and the status of the failing call is the one returned.
  const char *failure = nullptr;
  // A failed page select ends the sequence as a failed read of the page would.
  status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, kPage769);
  if (status == QUON_SUCCESS) status = quon_read_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, &enable);
  if (status != QUON_SUCCESS) failure = "Couldnt read PHY page 769\n";
  if (!failure && (status = quon_write_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS,
                                                      enable & ~QUON_WAKEUP_ACCESS_HOST_CLEAR)) != QUON_SUCCESS)
    failure = "Couldnt clear PHY page 769 bit 4\n";
  // Built from the value first read, with the host bit still clear, so the other bits of the
  // register keep their settings.
  uint16_t opened = (uint16_t)((enable & ~QUON_WAKEUP_ACCESS_HOST_CLEAR) | QUON_WAKEUP_ACCESS_ENABLE);
  if (!failure && (status = quon_write_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, opened)) != QUON_SUCCESS)
    failure = "Couldnt write PHY page 769 bit 2\n";
  if (!failure) {
    status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, (uint16_t)(page << QUON_PHY_PAGE_SHIFT));
    // Registers on this page are reached indirectly: the register number goes to the address
    // opcode first, and the data opcode then reads or writes that register. Swapping the two would
    // reach whichever register was addressed before.
    if (status == QUON_SUCCESS) status = quon_write_phy_reg_mdic(hw, QUON_WAKEUP_ADDRESS_OPCODE, (uint16_t)reg);
    if (status != QUON_SUCCESS) failure = "Couldnt write address opcode to page 800\n";
  }
  if (!failure) {
    status = read ? quon_read_phy_reg_mdic(hw, QUON_WAKEUP_DATA_OPCODE, value)
                  : quon_write_phy_reg_mdic(hw, QUON_WAKEUP_DATA_OPCODE, *value);
    if (status != QUON_SUCCESS) failure = "Couldnt read data value from page 800\n";
  }
  if (!failure) {
    status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, kPage769);
    // Writes back the value first read, so the host and enable bits both return to what they were
    // before the access.
    if (status == QUON_SUCCESS) status = quon_write_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, enable);
    if (status != QUON_SUCCESS) failure = "Couldnt clear PHY page 769 bit 2\n";
  }
  if (failure) ZylMaskedDebugPrint(kDebugPage800, "%s", failure);
  // Reached from every stage once the PHY has been acquired, failed or not, so the hold never
  // outlasts the call.
  quon_release_phy(hw);
  return status;
}

// The type alone is not enough, since only some PHY ids of this type use the paging scheme; both
// must match.
bool PagedM88(const quon_hw *hw) {
  return hw->phy.type == quon_phy_m88 && quon_phy_id_properties(hw->phy.id).paged_m88;
}

// Reads and writes share this dispatcher, and the value is the destination or the source. The
// tests run from the most specific case to the most general: the page-800 window, the M88 scheme,
// one particular PHY id, then the common paged access.
ZYL_STATUS PagedAccess(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t *value, bool read) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (hw->phy.type == quon_phy_m88_gen2 && (page == 800 || page == 801)) {
    int32_t status = Page800(hw, page, reg, value, read);
    if (status == QUON_SUCCESS)
      ZylMaskedDebugPrint(kZylDebugPhyRead, read ? "Read PHY Register Page %d, offset 0x%08x = 0x%04x\n"
                                            : "Write PHY Register Page %d, offset 0x%08x = 0x%04x\n",
                          (int)page, reg, *value);
    else
      ZylMaskedDebugPrint(kZylDebugPhyRead, read ? "FAILED to read PHY Register Page %d, offset 0x%08x\n"
                                            : "FAILED to write PHY Register Page %d, offset 0x%08x\n",
                          (int)page, reg);
    return (ZYL_STATUS)status;
  }
  if (PagedM88(hw)) {
    // This scheme has 32 registers to a page. Registers 0 to 28 are paged by one select register
    // and 29 to 31 by another, each with its own page mask, so register 20 and register 30 depend
    // on different selects.
    if (reg >= 32) return 1;
    uint32_t select = reg <= 28 ? QUON_M88_PAGE_SELECT : QUON_M88_EXT_PAGE;
    uint16_t bits = (uint16_t)(reg <= 28 ? page & QUON_M88_PAGE_MASK : page & QUON_M88_EXT_PAGE_MASK), saved = 0;
    ZYL_STATUS status = ZylReadPhyRegister16(adapter, select, &saved);
    if (status == 0) status = ZylWritePhyRegister16(adapter, select, bits);
    if (status != 0) return status;
    status = read ? ZylReadPhyRegister16(adapter, reg, value) : ZylWritePhyRegister16(adapter, reg, *value);
    // The earlier page is put back even when the access failed, since unpaged accesses that follow
    // would otherwise land on the wrong page. The status returned is that of the access itself.
    ZylWritePhyRegister16(adapter, select, saved);
    return status;
  }
  if (hw->phy.type == quon_phy_zelp && hw->phy.id == 0x01410C00) {
    // This PHY takes page and register as one number, with the page above the register bits, so no
    // separate page select is needed here.
    uint32_t number = page << QUON_ZELP_PAGE_SHIFT | (reg & 0xFFFF);
    return read ? ZylReadPhyRegister16(adapter, number, value) : ZylWritePhyRegister16(adapter, number, *value);
  }
  return read ? ZylReadPagedPhyRegister(adapter, page, reg, value) : ZylWritePagedPhyRegister(adapter, page, reg, *value);
}

// Turns any failure of the shared mPHY code into one of two module statuses, one for reads and one
// for writes, and logs it under the matching mask.
ZYL_STATUS MphyFailed(bool read) {
  if (read) {
    ZylMaskedDebugPrint(0xC0, "Could not read mPHY data\n");
    return ZylStatus(kZylWordMphyReadFailed);
  }
  ZylMaskedDebugPrint(0x140, "Could not write mPHY data\n");
  return ZylStatus(kZylWordMphyWriteFailed);
}

// One write of an mPHY set-up script: to a MAC register or to an mPHY register.
struct MphyWrite {
  bool mac;
  uint32_t address, value;
};

// Runs a script's writes in order, stopping at the first failure.
template <uint32_t N>
ZYL_STATUS RunMphyScript(ZYL_ADAPTER *adapter, const MphyWrite (&script)[N]) {
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < N && status == 0; ++i)
    status = script[i].mac ? ZylWriteMacRegister32(adapter, script[i].address, script[i].value)
                           : ZylWriteMphyRegister(adapter, script[i].address, script[i].value);
  return status;
}

// The last server type's mPHY scripts, with the values the part takes: the
// GbE mode, the alternative mode, and the loopback over the GbE mode.
constexpr MphyWrite kMphyGbeMode[] = {
    {true, QUON_MPHY_MODE, 0x00820000},
    {false, 0x40000000, 0x000100C0},
    {false, 0x4000000A, 0x00000800},
    {false, 0x40000004, 0x00600060},
};
constexpr MphyWrite kMphyAltMode[] = {
    {true, QUON_MPHY_MODE, 0x00830000},
    {false, 0x40000015, 0x13061A20},
    {false, 0x40000024, 0x1E00001C},
    {true, QUON_SCTL, 0x50000000},
};
constexpr MphyWrite kMphyLoopback[] = {
    {false, 0x00000004, 0x00600770},
    {true, QUON_SCTL, 0x50000000},
};

// The single word marks the start of a longer array. A message takes 4 + 4 * Length bytes, so a
// length of 3 needs a 16-byte record from the caller.
struct MailboxMessage {
  uint16_t Function;
  uint16_t Length;  // 32-bit words
  uint32_t Words[1];
};

}  // namespace

ZYL_STATUS _ZylCorlaReadPhyRegisterPaged(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t *value) {
  return PagedAccess(adapter, page, reg, value, true);
}

// The value arrives by copy, and its address lets the write use the same dispatcher as the read.
ZYL_STATUS _ZylCorlaWritePhyRegisterPaged(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t value) {
  return PagedAccess(adapter, page, reg, &value, false);
}

ZYL_STATUS _ZylCorlaReadMphyRegister(ZYL_ADAPTER *adapter, uint32_t address, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  return quon_read_phy_reg_mphy(_ZylCorlaHw(adapter), address, value) == QUON_SUCCESS ? 0 : MphyFailed(true);
}

ZYL_STATUS _ZylCorlaWriteMphyRegister(ZYL_ADAPTER *adapter, uint32_t address, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return quon_write_phy_reg_mphy(_ZylCorlaHw(adapter), address, value) == QUON_SUCCESS ? 0 : MphyFailed(false);
}

ZYL_STATUS _ZylCorlaSetMphyGbeMode(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return RunMphyScript(adapter, kMphyGbeMode);
}

ZYL_STATUS _ZylCorlaSetMphyAltMode(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return RunMphyScript(adapter, kMphyAltMode);
}

ZYL_STATUS _ZylCorlaSetMphyLoopbackMode(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylGetMphyGbeMode(adapter);
  return status != 0 ? status : RunMphyScript(adapter, kMphyLoopback);
}

// A missing record and any refusal by the shared code, an over-long message included, are all
// reported as a timeout, so the status does not tell them apart.
ZYL_STATUS _ZylCorlaWriteMailbox(ZYL_ADAPTER *adapter, void *record) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  auto *m = (MailboxMessage *)record;
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The size check keeps a long message out of the next VF's buffer.
  if (m == nullptr || quon_write_mbx(hw, m->Words, m->Length, m->Function) != QUON_SUCCESS)
    return ZylStatus(kZylWordTimeout);
  return 0;
}

// The caller fills in the function and the number of words to read, and provides room for that
// many. The message words are written into the same record.
ZYL_STATUS _ZylCorlaReadMailbox(ZYL_ADAPTER *adapter, void *record) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  auto *m = (MailboxMessage *)record;
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (m != nullptr) {
    // Waits 1 ms after each miss, so 1000 polls last at least about a second before the timeout.
    // The call blocks for that time.
    for (uint32_t i = 0; i < kMbxPolls; ++i) {
      // Each VF has its own bit in this register, VF 3 being 0x8. The mask keeps the shift within
      // a 32-bit word.
      if (ZylGetMacRegister32(adapter, QUON_MBVFICR) & (1u << (m->Function & 31))) {
        if (quon_read_mbx(hw, m->Words, m->Length, m->Function) == QUON_SUCCESS) return 0;
        // Once the message is signalled it is read only once: a failed read leaves the loop and
        // returns the timeout status instead of polling on.
        break;
      }
      ZylDelayMilliseconds(1);
    }
  }
  return ZylStatus(kZylWordTimeout);
}

// A window the open did not map (an open through the configuration
// window, no such BAR) has nothing to read or write: refused, so that a
// caller does not take its own value for the window's.
ZYL_STATUS _ZylCorlaReadSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->SecondaryBase == 0) return ZylStatus(kZylWordFeatureNotEnabled);
  // The index counts 32-bit registers, so index 3 is at byte 12. The caller keeps it within the
  // window: 0x4000 bytes hold indexes 0 to 4095. A null value pointer skips the read and still
  // returns success.
  if (value != nullptr) *value = ZylReadAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index);
  return 0;
}

ZYL_STATUS _ZylCorlaWriteSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->SecondaryBase == 0) return ZylStatus(kZylWordFeatureNotEnabled);
  ZylWriteAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index, value);
  return 0;
}

// The size comes from the controller's table row, not from the mapping. A nonzero result therefore
// does not prove that the window is mapped; the read and write check that themselves.
uint32_t _ZylCorlaGetSecondaryWindowSize(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return 0;
  return ZylCorlaMacRowOf(adapter->MacType).secondaryWindow ? kSecondaryWindowBytes : 0;
}

// Only media type 0 with a known PHY is handled, since the loopback bit sits at a different page
// and register by PHY type: page 2, register 21, or page 0, register 20. Anything else is reported
// as not implemented before the PHY is touched.
ZYL_STATUS _ZylCorlaSetPhyLoopbackBit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint32_t page, reg;
  if (ZylGetMediaType(adapter) == 0 && (hw->phy.type == quon_phy_m88_gen2 || hw->phy.type == quon_phy_oxu)) {
    page = 2, reg = 21;
  } else if (ZylGetMediaType(adapter) == 0 && ZylCorlaMacRowOf(adapter->MacType).m88LoopbackBitPage0 &&
             hw->phy.type == quon_phy_m88) {
    page = 0, reg = 20;
  } else {
    return ZylStatusNotImplemented();
  }
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  // The structure states its own size before the call, so the clearing above must come first.
  state.Size = sizeof(state);
  ZylGetLinkState(adapter, &state);
  // Turning loopback on is refused while any loopback mode is active, but turning it off is let
  // through in every state.
  if (enable && state.LoopbackMode != 0) return ZylStatusNotImplemented();
  uint16_t value = 0;
  ZylReadPhyRegister16Ex(adapter, page, reg, &value);
  // Only the loopback bit changes; the other bits of the register are written back as they were
  // read.
  value = enable ? (uint16_t)(value | QUON_M88_LOOPBACK) : (uint16_t)(value & ~QUON_M88_LOOPBACK);
  return ZylWritePhyRegister16Ex(adapter, page, reg, value);
}

ZYL_STATUS _ZylCorlaGetBusInfo(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  (void)quon_get_bus_info(hw);
  // Comes after the shared query so that, on controllers marked for it, the function number from
  // the adapter's PCI location is the one that stays.
  if (ZylCorlaMacRowOf(adapter->MacType).busFunctionFromLocation) hw->bus.func = (uint16_t)ZylLocationFunction(&adapter->Location);
  return 0;
}

// The MAC type must be known before this runs, because its table row decides whether the mPHY
// slots are filled. On other controllers those slots keep whatever they held.
void _ZylCorlaFillAccessSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.ReadPhyRegister16Ex = _ZylCorlaReadPhyRegisterPaged;
  op.WritePhyRegister16Ex = _ZylCorlaWritePhyRegisterPaged;
  op.WriteMailbox = _ZylCorlaWriteMailbox;
  op.ReadMailbox = _ZylCorlaReadMailbox;
  op.ReadSecondaryWindow32 = _ZylCorlaReadSecondaryWindow32;
  op.WriteSecondaryWindow32 = _ZylCorlaWriteSecondaryWindow32;
  op.GetSecondaryWindowSize = _ZylCorlaGetSecondaryWindowSize;
  op.SetPhyLoopback = _ZylCorlaSetPhyLoopbackBit;
  if (ZylCorlaMacRowOf(adapter->MacType).mphySlots) {
    op.ReadMphyRegister = _ZylCorlaReadMphyRegister;
    op.WriteMphyRegister = _ZylCorlaWriteMphyRegister;
    op.SetMphyGbeMode = _ZylCorlaSetMphyGbeMode;
    op.GetMphyGbeMode = _ZylCorlaSetMphyAltMode;
    op.SetMphyGbeModeEx = _ZylCorlaSetMphyLoopbackMode;
  }
}
