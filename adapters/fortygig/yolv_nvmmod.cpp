// The flash as NVM modules: each found through a Shadow RAM pointer word,
// read, erased and written through the firmware's NVM commands in 4 KB
// chunks while flash ownership is held.
#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"
#include "adapters/fortygig/yolv_osdep.h"

static const char kSource[] = "..\\adapters\\module5\\yolv_flash";

constexpr uint32_t kChunk = 4096;
constexpr uint32_t kWaitStepMs = 100;
constexpr uint32_t kWaitLimitMs = 200000;
constexpr int32_t kRenewMargin = 200000;  // timer units: 400 ms
constexpr uint32_t kComboModules = 12;

enum SizeKind : uint8_t { kFixed, kFromWord, kNoSize };
struct ModuleRow {
  bool supported;
  bool has_pointer;
  uint8_t pointer;
  SizeKind size_kind;
  uint32_t size;  // fixed size, or the Shadow RAM word holding it in 4 KB units
};
// Indexed by module type.
constexpr ModuleRow kModules[] = {
    {.supported = true, .has_pointer = true, .pointer = 0, .size_kind = kFixed, .size = 4096},  // type 0
    {.supported = true, .has_pointer = true, .pointer = 3, .size_kind = kFixed, .size = 4096},  // type 1
    {.supported = true, .has_pointer = true, .pointer = 4, .size_kind = kFixed, .size = 4096},  // type 2
    {.supported = true, .has_pointer = true, .pointer = 9, .size_kind = kFixed, .size = 4096},  // type 3
    {.supported = true, .has_pointer = true, .pointer = 7, .size_kind = kFixed, .size = 4096},  // type 4
    {.supported = true, .has_pointer = true, .pointer = 14, .size_kind = kFixed, .size = 4096},  // type 5
    {.supported = true, .has_pointer = true, .pointer = 15, .size_kind = kFixed, .size = 4096},  // type 6
    {.supported = true, .has_pointer = true, .pointer = 5, .size_kind = kFixed, .size = 0x80000},  // type 7
    {.supported = true, .has_pointer = true, .pointer = 12, .size_kind = kFixed, .size = 0x80000},  // type 8
    {.supported = true, .has_pointer = true, .pointer = 11, .size_kind = kFixed, .size = 0x80000},  // type 9
    {.supported = false, .has_pointer = false, .pointer = 0, .size_kind = kNoSize, .size = 0},  // type 10
    {.supported = true, .has_pointer = true, .pointer = 61, .size_kind = kFixed, .size = 4096},  // type 11
    {.supported = false, .has_pointer = false, .pointer = 0, .size_kind = kNoSize, .size = 0},  // type 12
    {.supported = true, .has_pointer = true, .pointer = 64, .size_kind = kFromWord, .size = 65},  // type 13
    {.supported = true, .has_pointer = true, .pointer = 70, .size_kind = kFromWord, .size = 71},  // type 14
    {.supported = false, .has_pointer = true, .pointer = 68, .size_kind = kFromWord, .size = 69},  // type 15
    {.supported = false, .has_pointer = true, .pointer = 66, .size_kind = kFromWord, .size = 67},  // type 16
};
constexpr uint32_t kModuleTypes = sizeof(kModules) / sizeof(kModules[0]);
constexpr uint32_t kTypeAreaSmall = 14;  // erase area of types 1-6
constexpr uint32_t kTypeAreaLarge = 13;  // erase area of types 7-9

static bool HasEraseArea(uint32_t type) { return type >= 1 && type <= 9; }

// Timer units left on the ownership grant, negative once it has lapsed.
// The timer is 32 bits wide: the difference is taken in 32 bits, so it
// stays right when the timer wraps during a grant.
static int32_t OwnershipRemaining(yolv_hw *hw) {
  return (int32_t)((uint32_t)hw->nvm.semaphore_expiry - (uint32_t)yolv_read_timer(hw));
}

static ZYL_STATUS ReadFailed(void) { return ZylStatus(kZylWordFlashReadFailed); }
static ZYL_STATUS WriteFailed(void) { return ZylStatus(kZylWordFlashWriteFailed); }

// An offset as a pointer word states it: in 4 KB sectors when bit 15 is set.
static uint32_t PointerToOffset(uint16_t value) {
  if (value & kYolvSrPointerInSectors) return (uint32_t)(value & kYolvSrPointerValueMask) * kChunk;
  return value;
}

bool _ZylYolvIsFlashModuleSupported(ZYL_ADAPTER *, uint32_t type) {
  return type < kModuleTypes && kModules[type].supported;
}

ZYL_STATUS _ZylYolvGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *size) {
  if (size == nullptr || type >= kModuleTypes) return kZylInvalidParameter;
  const ModuleRow &row = kModules[type];
  if (row.size_kind == kFixed) {
    *size = row.size;
    return 0;
  }
  if (row.size_kind != kFromWord) return kZylInvalidParameter;
  uint16_t word = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, row.size, &word);
  *size = status == 0 ? (uint32_t)word * kChunk : 0;
  return status;
}

ZYL_STATUS _ZylYolvGetModulePointerWord(ZYL_ADAPTER *adapter, uint32_t type, uint8_t *pointer) {
  if (pointer == nullptr || !_ZylYolvIsFlashModuleSupported(adapter, type)) return kZylInvalidParameter;
  *pointer = kModules[type].pointer;
  return 0;
}

ZYL_STATUS _ZylYolvGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *offset) {
  if (offset == nullptr || !_ZylYolvIsFlashModuleSupported(adapter, type)) return kZylInvalidParameter;
  if (type == kZylYolvModuleShadowRam) {
    *offset = 0;
    return 0;
  }
  uint16_t word = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, kModules[type].pointer, &word);
  if (status != 0) return status;
  *offset = PointerToOffset(word);
  return 0;
}

ZYL_STATUS _ZylYolvReadFlashModule(ZYL_ADAPTER *adapter, uint32_t type, uint32_t offset, void *buffer,
                                   uint32_t length) {
  if (!ZylIsFlashModuleSupported(adapter, type) || buffer == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashModuleSize(adapter, type, &size);
  if (status != 0) return status;
  // A read that starts at or past the end would read nothing: refused.
  if (offset >= size) return kZylInvalidParameter;
  uint8_t pointer = 0;
  status = _ZylYolvGetModulePointerWord(adapter, type, &pointer);
  if (status != 0) return status;
  memset(buffer, 0xFF, length);
  if (size - offset < length) {
    length = size - offset;
    ZylMaskedDebugPrint(kYolvDebugFlash,
                        "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d", length);
  }
  status = ZylAcquireFlashOwnership(adapter, 0);
  if (status != 0) return status;
  yolv_hw *hw = ZylYolvHw(adapter);
  uint8_t *bytes = static_cast<uint8_t *>(buffer);
  uint64_t end = (uint64_t)offset + length;
  for (uint64_t p = offset; p < end; p += kChunk) {
    bool last = p + kChunk >= end;
    uint32_t chunk = last ? (uint32_t)(end - p) : kChunk;
    if (yolv_aq_read_nvm(hw, pointer, (uint32_t)p, (uint16_t)chunk, bytes + (p - offset), last, nullptr) !=
        kYolvSuccess) {
      status = ReadFailed();
      break;
    }
  }
  ZylReleaseFlashOwnership(adapter);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvReadFlashModule returned %x\n", status);
  return status;
}

// Takes events until the firmware reports the NVM command `opcode` done
// (and, for an update, the chunk named); other events are dropped.
struct Completion {
  uint16_t opcode;
  bool match_chunk;
  uint8_t pointer;
  uint32_t offset;
  uint16_t length;
};

static bool Matches(const Completion &want, const yolv_admin_desc &d) {
  if (yolv_desc_get16(&d, kYolvDescOpcode) != want.opcode) return false;
  if (!want.match_chunk) return true;
  return yolv_desc_get8(&d, 17) == want.pointer && yolv_desc_get32(&d, 20) == want.offset &&
         yolv_desc_get16(&d, 18) == want.length;
}

ZYL_STATUS _ZylYolvWaitForNvmUpdateCompletion(ZYL_ADAPTER *adapter, uint8_t pointer, uint32_t offset,
                                              uint16_t length) {
  yolv_hw *hw = ZylYolvHw(adapter);
  Completion want = {kYolvOpUpdateNvm, true, pointer, offset, length};
  uint32_t waited = 0;
  uint16_t pending = 0;
  do {
    yolv_admin_event event;
    memset(&event, 0, sizeof event);
    yolv_status status = yolv_receive_admin_event(hw, &event, &pending);
    if (status == kYolvSuccess) {
      if (Matches(want, event.desc)) return 0;
    } else if (status == kYolvErrQueueEmpty) {
      pending = 0;
      yolv_msec_delay(kWaitStepMs);
      waited += kWaitStepMs;
    } else {
      ZylMaskedDebugPrint(kYolvDebugFlashEeprom, "%s - error on AQ %x\n", "_ZylYolvWaitForNvmUpdateCompletion",
                          status);
    }
  } while (pending != 0 || waited < kWaitLimitMs);
  return ZylYolvStatusAdminQueueFailed();
}

// Erases sectors from the start of the module the pointer word names and
// waits for the firmware to report the erase done; ownership is held for it.
static ZYL_STATUS EraseSectors(ZYL_ADAPTER *adapter, uint8_t pointer, uint32_t sectors) {
  // The sector count field holds 16 bits.
  if (sectors > 0xFFFF) return kZylInvalidParameter;
  ZYL_STATUS status = ZylAcquireFlashOwnership(adapter, 1);
  if (status != 0) return status;
  yolv_hw *hw = ZylYolvHw(adapter);
  if (yolv_aq_erase_nvm(hw, pointer, 0, (uint16_t)sectors, true, nullptr) != kYolvSuccess) {
    ZylReleaseFlashOwnership(adapter);
    return WriteFailed();
  }
  status = WriteFailed();
  for (uint32_t waited = 0; waited < kWaitLimitMs;) {
    yolv_admin_event event;
    memset(&event, 0, sizeof event);
    if (yolv_receive_admin_event(hw, &event, nullptr) == kYolvSuccess &&
        yolv_desc_get16(&event.desc, kYolvDescOpcode) == kYolvOpEraseNvm) {
      status = yolv_desc_get16(&event.desc, kYolvDescReturnValue) == 0 ? 0 : WriteFailed();
      break;
    }
    yolv_msec_delay(kWaitStepMs);
    waited += kWaitStepMs;
  }
  ZylReleaseFlashOwnership(adapter);
  return status;
}

ZYL_STATUS _ZylYolvEraseFlashModule(ZYL_ADAPTER *adapter, uint32_t type) {
  if (!ZylIsFlashModuleSupported(adapter, type)) return kZylInvalidParameter;
  if (!HasEraseArea(type)) return kZylInvalidParameter;
  uint32_t area = type <= 6 ? kTypeAreaSmall : kTypeAreaLarge;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashModuleSize(adapter, area, &size);
  if (status != 0) return status;
  uint8_t pointer = 0;
  status = _ZylYolvGetModulePointerWord(adapter, area, &pointer);
  if (status != 0) return status;
  status = EraseSectors(adapter, pointer, size / kChunk);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvEraseFlashModule returned %x\n", status);
  return status;
}

// Erases only the sectors of one module: its erase area holds its
// neighbours too, which an update must keep.
static ZYL_STATUS EraseOwnSectors(ZYL_ADAPTER *adapter, uint32_t type) {
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashModuleSize(adapter, type, &size);
  uint8_t pointer = 0;
  if (status == 0) status = _ZylYolvGetModulePointerWord(adapter, type, &pointer);
  if (status != 0) return status;
  return EraseSectors(adapter, pointer, size / kChunk);
}

ZYL_STATUS _ZylYolvWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t type, const void *data, uint32_t *count) {
  if (!ZylIsFlashModuleSupported(adapter, type) || data == nullptr || count == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashModuleSize(adapter, type, &size);
  if (status != 0) return status;
  if (*count > size) return kZylInvalidParameter;
  uint8_t pointer = 0;
  status = _ZylYolvGetModulePointerWord(adapter, type, &pointer);
  if (status != 0) return status;
  status = ZylAcquireFlashOwnership(adapter, 1);
  if (status != 0) return status;
  yolv_hw *hw = ZylYolvHw(adapter);
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  uint32_t c = *count;
  for (uint32_t p = 0; p < c; p += kChunk) {
    if (OwnershipRemaining(hw) < kRenewMargin) {
      ZylReleaseFlashOwnership(adapter);
      if (ZylAcquireFlashOwnership(adapter, 1) != 0) {
        status = WriteFailed();
        break;
      }
    }
    bool last = (uint64_t)p + kChunk >= c;
    uint16_t chunk = (uint16_t)(last ? c - p : kChunk);
    if (yolv_aq_update_nvm(hw, pointer, p, chunk, const_cast<uint8_t *>(bytes + p), last, nullptr) !=
        kYolvSuccess) {
      status = WriteFailed();
      break;
    }
    // The completion names the pointer word the update carried: waiting
    // for any other would wait out the whole limit for every chunk.
    status = _ZylYolvWaitForNvmUpdateCompletion(adapter, pointer, p, chunk);
    if (status != 0) break;
  }
  ZylReleaseFlashOwnership(adapter);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvWriteFlashModule returned %x\n", status);
  return status;
}

ZYL_STATUS _ZylYolvUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t type, uint32_t offset, const void *data,
                                     uint32_t count) {
  if (!ZylIsFlashModuleSupported(adapter, type) || data == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashModuleSize(adapter, type, &size);
  if (status != 0) return status;
  if (offset >= size || count > size - offset) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return kZylInvalidParameter;
  }
  uint8_t *work = nullptr;
  const void *write = data;
  uint32_t write_count = count;
  if (offset != 0) {
    work = static_cast<uint8_t *>(ZylAllocateMemory(size, kSource, __LINE__));
    if (work == nullptr) return ZylStatusAllocationFailed();
    memset(work, 0xFF, size);
    status = ZylReadFlashModule(adapter, type, 0, work, size);
    if (status == 0) {
      memcpy(work + offset, data, count);
      write = work;
      write_count = size;
    }
  }
  // Every module but the Shadow RAM area is erased first. One with an erase
  // area loses only its own sectors, not its neighbours'; one without an
  // erase area cannot be erased, and its update fails.
  if (status == 0 && type != kZylYolvModuleShadowRam)
    status = HasEraseArea(type) ? EraseOwnSectors(adapter, type) : kZylInvalidParameter;
  if (status == 0) status = _ZylYolvWriteFlashModule(adapter, type, write, &write_count);
  ZylFreeMemory(work, kSource, __LINE__);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvUpdateFlashModule returned %x\n", status);
  return status;
}

ZYL_STATUS _ZylYolvGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t type, const void *image, uint32_t length,
                                           void **module, uint32_t *size) {
  ZYL_STATUS status = kZylInvalidParameter;
  uint8_t pointer = 0;
  if (image != nullptr && module != nullptr && ZylIsFlashModuleSupported(adapter, type)) {
    status = _ZylYolvGetModulePointerWord(adapter, type, &pointer);
    if (status == 0) {
      uint64_t offset = 0;
      const uint8_t *bytes = static_cast<const uint8_t *>(image);
      if (type != kZylYolvModuleShadowRam) {
        uint64_t at = 2ull * pointer;
        // The pointer word itself must lie inside the image.
        if (at + 2 > length) {
          status = kZylInvalidParameter;
        } else {
          offset = PointerToOffset((uint16_t)(bytes[at] | bytes[at + 1] << 8));
        }
      }
      if (status == 0 && offset > length) status = kZylInvalidParameter;
      if (status == 0) {
        *module = const_cast<uint8_t *>(bytes + offset);
        uint32_t module_size = 0;
        status = ZylGetFlashModuleSize(adapter, type, &module_size);
        if (size != nullptr) *size = module_size;
      }
    }
  }
  if (status != 0)
    ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvGetModuleFromComboImage returned %x\n", status);
  return status;
}

static ZYL_STATUS WriteCombo(ZYL_ADAPTER *adapter, const void *image, uint32_t length, ZylProgressCallback progress,
                             uint32_t first) {
  struct Placed {
    uint32_t type;
    void *module;
    uint32_t size;
  };
  Placed placed[kComboModules];
  uint32_t count = 0;
  bool small = false, large = false;
  ZYL_STATUS status = 0;
  // Every module is found in the image, and lies whole inside it, before
  // the flash is touched.
  for (uint32_t type = first; type < kComboModules && status == 0; ++type) {
    if (!ZylIsFlashModuleSupported(adapter, type)) continue;
    Placed &p = placed[count];
    p.type = type;
    status = _ZylYolvGetModuleFromComboImage(adapter, type, image, length, &p.module, &p.size);
    if (status == 0 &&
        (uint64_t)(static_cast<const uint8_t *>(p.module) - static_cast<const uint8_t *>(image)) + p.size > length)
      status = kZylInvalidParameter;
    if (status != 0) {
      ZylMaskedDebugPrint(kYolvDebugFlash, "Error: Problem updating module %x\n", type);
      break;
    }
    small |= type >= 1 && type <= 6;
    large |= type >= 7 && type <= 9;
    ++count;
  }
  // Each erase area goes once, before its modules are written: a module's
  // own erase would take the neighbours written before it.
  if (status == 0 && small) status = _ZylYolvEraseFlashModule(adapter, 1);
  if (status == 0 && large) status = _ZylYolvEraseFlashModule(adapter, 7);
  for (uint32_t i = 0; i < count && status == 0; ++i) {
    status = _ZylYolvWriteFlashModule(adapter, placed[i].type, placed[i].module, &placed[i].size);
    if (status != 0) {
      ZylMaskedDebugPrint(kYolvDebugFlash, "Error: Problem updating module %x\n", placed[i].type);
      break;
    }
    if (progress != nullptr) progress((uint8_t)(placed[i].type * 100 / kComboModules), 0);
  }
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugFlash, "Error: _ZylYolvWriteSharedFlashImage returned %x\n", status);
  return status;
}

ZYL_STATUS _ZylYolvWriteSharedFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                         ZylProgressCallback progress) {
  return WriteCombo(adapter, image, length, progress, 0);
}

ZYL_STATUS _ZylYolvWriteSharedFlashImageNoShadowRam(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                                    ZylProgressCallback progress) {
  return WriteCombo(adapter, image, length, progress, 1);
}
