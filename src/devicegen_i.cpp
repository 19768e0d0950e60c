// The adapter handle table, the adapter record's allocation, and the
// firmware's network drivers around an open adapter.
#include "src/devicegen_i.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/device_i.h"
#include "src/pciexp_i.h"
#include "src/registry.h"
#include "src/zylpci.h"

// A null slot is free. A record's index here also selects its entries in gArrays and gRefused, so
// a record must not move to another slot while it is held.
ZYL_ADAPTER *ZylAdapterHandleTable[kZylAdapterHandleCount];

// An entry is zeroed when its slot is handed out, not when the record is freed.
static ZylAdapterArrays gArrays[kZylAdapterHandleCount];

// Records whose open was refused. They stay in the table until the caller
// gives them back, and the slots behind them are half set up: only their
// release may reach them.
static bool gRefused[kZylAdapterHandleCount];

// The search compares pointer values and does not read through the handle, so a pointer to a
// record already freed can be asked about. Null is turned away first because it would match a free
// slot.
static int32_t EntryOf(const void *handle) {
  if (handle == nullptr) return -1;
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i)
    if (ZylAdapterHandleTable[i] == handle) return (int32_t)i;
  return -1;
}

// The result points into static storage tied to the slot, so it must not be kept past the record's
// release: the next record in that slot gets the same entry.
ZylAdapterArrays *_ZylGetAdapterArrays(const ZYL_ADAPTER *adapter) {
  int32_t entry = EntryOf(adapter);
  return entry >= 0 ? &gArrays[entry] : nullptr;
}

// Adapters that asked for the firmware's network drivers to be stopped.
static ZYL_ADAPTER *gDriverStoppers[kZylAdapterHandleCount];

// The records are forgotten here, not freed. gArrays is left as it is, since _ZylAllocateAdapter
// zeroes the entry it hands out.
void ZylClearAdapterHandleTable(void) {
  memset(ZylAdapterHandleTable, 0, sizeof(ZylAdapterHandleTable));
  memset(gDriverStoppers, 0, sizeof(gDriverStoppers));
  memset(gRefused, 0, sizeof(gRefused));
}

// A record whose open was refused still counts as valid here. Code that needs a usable adapter has
// to ask ZylIsAdapterOpen instead.
bool ZylIsAdapterHandleValid(const void *handle, const char *file, uint32_t line) {
  (void)file;
  (void)line;
  return EntryOf(handle) >= 0;
}

bool ZylIsAdapterOpen(const void *handle) {
  int32_t entry = EntryOf(handle);
  return entry >= 0 && !gRefused[entry];
}

// For a handle in the table, exactly one of this and ZylIsAdapterOpen is true. For a handle
// outside it, both are false.
bool _ZylIsOpenRefused(const void *handle) {
  int32_t entry = EntryOf(handle);
  return entry >= 0 && gRefused[entry];
}

// A record that is not in the table is ignored, so the mark can be set only after
// _ZylAllocateAdapter has stored the record.
void _ZylSetOpenRefused(const ZYL_ADAPTER *adapter, bool refused) {
  int32_t entry = EntryOf(adapter);
  if (entry >= 0) gRefused[entry] = refused;
}

// Records with a refused open count as holding their function too, because they stay in the table
// until they are released.
bool _ZylIsFunctionHeld(const ZylDeviceLocation *location) {
  if (location == nullptr) return false;
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) {
    const ZYL_ADAPTER *held = ZylAdapterHandleTable[i];
    if (held != nullptr && held->Location.Packed == location->Packed &&
        ZylLocationKind(&held->Location) == ZylLocationKind(location))
      return true;
  }
  return false;
}

// Takes the lowest free slot and puts a zeroed record in it. On failure *handle is null, so the
// caller need not clear it beforehand. A full table and a failed record allocation give the same
// status.
ZYL_STATUS _ZylAllocateAdapter(const ZylDeviceLocation *location, ZYL_ADAPTER **handle) {
  ZYL_STATUS failed = ZylStatusAdapterInitFailed();
  if (handle == nullptr) return kZylInvalidParameter;
  *handle = nullptr;
  uint32_t index = 0;
  while (index < kZylAdapterHandleCount && ZylAdapterHandleTable[index] != nullptr) ++index;
  if (index == kZylAdapterHandleCount) return failed;

  ZYL_ADAPTER *adapter = static_cast<ZYL_ADAPTER *>(ZylAllocateMemory(sizeof(ZYL_ADAPTER), __FILE__, __LINE__));
  if (adapter == nullptr) return failed;
  // Other methods read zero as "not there yet": a null OsRecord, a null pool table, and a CSR
  // window with zero indexes.
  memset(adapter, 0, sizeof(*adapter));
  // Without its module block the record is still made: the modules look
  // for a null block.
  adapter->ModuleBlock = ZylAllocateMemory(kZylModuleBlockSize, __FILE__, __LINE__);
  if (adapter->ModuleBlock != nullptr) memset(adapter->ModuleBlock, 0, kZylModuleBlockSize);
  // Without a location the field stays zero.
  if (location != nullptr) memcpy(&adapter->Location, location, sizeof(adapter->Location));
  ZylAdapterHandleTable[index] = adapter;
  // The slot may have served an earlier record whose arrays were left behind at its release.
  memset(&gArrays[index], 0, sizeof(gArrays[index]));
  gRefused[index] = false;
  *handle = adapter;
  return 0;
}

// Gives back the module block and the record itself. Memory reached through other fields, such as
// the transmit-buffer pool, must be released before, as its pointers go with the record. A pointer
// the table does not hold is ignored.
void _ZylFreeAdapter(ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) {
    // Without the null test, a null adapter would match the first free slot and be read through.
    if (ZylAdapterHandleTable[i] != adapter || adapter == nullptr) continue;
    ZylFreeMemory(adapter->ModuleBlock, __FILE__, __LINE__);
    ZylFreeMemory(adapter, __FILE__, __LINE__);
    ZylAdapterHandleTable[i] = nullptr;
    gRefused[i] = false;
    return;
  }
}

void _ZylClearFunctionTable(ZYL_ADAPTER *adapter) {
  if (adapter != nullptr) memset(&adapter->Operations, 0, sizeof(adapter->Operations));
}

// The OS record receives a snapshot, so a later change to the register addresses or the MAC type
// needs another call. An adapter without an OS record counts as success.
ZYL_STATUS _ZylFillOsRecord(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr || adapter->OsRecord == nullptr) return 0;
  ZylOsAdapterRecord *os = adapter->OsRecord;
  os->MacType = adapter->MacType;
  memcpy(&os->Location, &adapter->Location, sizeof(os->Location));
  os->RegisterPhysical = adapter->RegisterPhysical;
  os->RegisterBase = adapter->RegisterBase;
  os->IoPortBase = adapter->IoPortBase;
  return 0;
}

// ------------------------------------------------------------ network drivers
// The protocol the firmware's network drivers install so that an
// application can take their devices for a while.
ZYL_STATUS _ZylCallDriverStopProtocol(EFI_HANDLE agent, uint8_t stop) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // The firmware allocates the handle array and the caller has to free it. Finding no instance is
  // reported as an error status.
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDriverStopProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) {
    ZylMaskedDebugPrint(kZylTraceDriverStop, "LocateHandleBuffer returns %x\n", (unsigned)status);
    // Firmware without such drivers is a normal case, so the caller gets success.
    return 0;
  }
  ZylMaskedDebugPrint(kZylTraceDriverStop, "Found %d instances of the driver stop protocol\n", (int)count);
  // A failure on one instance is traced and the loop goes on, so one stubborn driver does not keep
  // the others from being called.
  for (UINTN i = 0; i < count; ++i) {
    EFI_DRIVER_STOP_PROTOCOL *protocol = nullptr;
    // GET_PROTOCOL just fetches the interface. It takes no exclusive hold and disconnects no
    // driver.
    status = gBS->OpenProtocol(handles[i], &gEfiDriverStopProtocolGuid, reinterpret_cast<VOID **>(&protocol), agent,
                               nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
    // A stop value of 1 stops the driver, and any other value starts it.
    if (EFI_ERROR(status) || protocol == nullptr) {
      ZylMaskedDebugPrint(kZylTraceDriverStop, "Open protocol returns %x\n", (unsigned)status);
    } else if (stop == 1) {
      status = protocol->StopDriver(protocol);
      ZylMaskedDebugPrint(kZylTraceDriverStop, "StopDriver returns %x\n", (unsigned)status);
    } else {
      status = protocol->StartDriver(protocol);
      ZylMaskedDebugPrint(kZylTraceDriverStop, "StartDriver returns %x\n", (unsigned)status);
    }
    status = gBS->CloseProtocol(handles[i], &gEfiDriverStopProtocolGuid, agent, nullptr);
    if (EFI_ERROR(status)) ZylMaskedDebugPrint(kZylTraceDriverStop, "Close protocol returns %x\n", (unsigned)status);
  }
  // This frees the array of handles. The handles in it belong to the firmware.
  gBS->FreePool(handles);
  return 0;
}

static uint32_t CountDriverStoppers(void) {
  uint32_t count = 0;
  for (ZYL_ADAPTER *adapter : gDriverStoppers)
    if (adapter != nullptr) ++count;
  return count;
}

// Null is a useful argument: it finds the first free slot, which is how _ZylStopUefiNetworkDrivers
// gets one.
static int32_t FindDriverStopper(const ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i)
    if (gDriverStoppers[i] == adapter) return (int32_t)i;
  return -1;
}

// Works as a count of holders. If adapters A and B both ask, the drivers are stopped once, for A.
// When A gives them back nothing happens, and when B does they are started again.
ZYL_STATUS _ZylStopUefiNetworkDrivers(ZYL_ADAPTER *adapter) {
  // Records the handle table no longer holds (the layer's start cleared it)
  // hold the drivers no more.
  for (ZYL_ADAPTER *&stopper : gDriverStoppers)
    if (stopper != nullptr && !ZylIsAdapterHandleValid(stopper, __FILE__, __LINE__)) stopper = nullptr;
  if (adapter == nullptr || FindDriverStopper(adapter) >= 0) return 0;
  // After the sweep above, the entries are distinct records of the handle table, which has the
  // same number of slots. An adapter in that table that is not yet listed therefore finds a free
  // slot.
  int32_t free = FindDriverStopper(nullptr);
  if (free < 0) return 0;
  // This has to be read before the adapter is entered, or the count could not be zero and the
  // drivers would not be stopped.
  bool first = CountDriverStoppers() == 0;
  gDriverStoppers[free] = adapter;
  if (first) return _ZylCallDriverStopProtocol(ZylGetImageHandle(), 1);
  return 0;
}

// An adapter that did not ask for the stop, or has already given it back, changes nothing, so a
// release path may call this without checking. The result is true on each path.
bool _ZylStartUefiNetworkDrivers(ZYL_ADAPTER *adapter) {
  int32_t index = adapter == nullptr ? -1 : FindDriverStopper(adapter);
  if (index < 0) return true;
  // The slot is emptied before counting so that the last holder sees a count of zero and starts
  // the drivers.
  gDriverStoppers[index] = nullptr;
  if (CountDriverStoppers() == 0) _ZylCallDriverStopProtocol(ZylGetImageHandle(), 0);
  return true;
}

// ------------------------------------------------------------ transmit-buffer pool
ZYL_STATUS _ZylFreeTransmitBuffers(ZYL_ADAPTER *adapter) {
  // The pool's lock is not taken, so no queue may still be using the pool. Calling this again on
  // an emptied pool is harmless, because the pointers and the count are reset at the end.
  if (adapter == nullptr) return kZylInvalidParameter;
  ZylMaskedDebugPrint(kZylTraceDma, "_ZylFreeTransmitBuffers Freeing TX buffers.\n");
  ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  if (pool.Entries != nullptr) {
    // Buffers are freed up to Count and no further, so Count must already match the buffers held
    // when this runs.
    for (uint32_t i = 0; i < pool.Count; ++i)
      ZylFreeDeviceDmaMemory(adapter, pool.Entries[i].Buffer, __FILE__, __LINE__);
    ZylFreeMemory(pool.Entries, __FILE__, __LINE__);
  }
  if (pool.ModuleOwned != nullptr) ZylFreeMemory(pool.ModuleOwned, __FILE__, __LINE__);
  pool.ModuleOwned = nullptr;
  pool.Entries = nullptr;
  pool.Count = 0;
  pool.Cursor = 0;
  return 0;
}

// A pool that keeps fewer buffers than this is no use to a transmit path.
constexpr uint32_t kMinimumTransmitBuffers = 8;

// A nonzero status does not always mean there is no pool. If 64 buffers are asked for and the 21st
// fails, 20 are kept and the "allocated less" status comes back with a usable pool. If the 6th
// fails, the 5 made are freed and the pool is empty. The minimum matters only after a failure: a
// request for 4 that succeeds in full is accepted.
ZYL_STATUS _ZylAllocateTransmitBuffers(ZYL_ADAPTER *adapter, uint32_t count, uint32_t size, uint32_t alignment) {
  ZYL_STATUS failed = ZylStatusAllocationFailed();
  if (adapter == nullptr || count == 0) return kZylInvalidParameter;
  ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  // A pool allocated before is given back first: its table may be too
  // small for this count, and its buffers would be lost.
  if (pool.Entries != nullptr) _ZylFreeTransmitBuffers(adapter);
  // The product is formed in 64 bits because the allocator is given a 32-bit size, and a wrapped
  // product would yield a table too small for the loop below.
  uint64_t bytes = (uint64_t)count * sizeof(ZylTransmitBufferEntry);
  if (bytes > 0xFFFFFFFFu) return failed;
  pool.Entries = static_cast<ZylTransmitBufferEntry *>(ZylAllocateMemory((uint32_t)bytes, __FILE__, __LINE__));
  if (pool.Entries == nullptr) return failed;
  // Zero in UseCount and Owner marks an entry as free.
  memset(pool.Entries, 0, (size_t)bytes);
  ZYL_STATUS status = 0;
  uint32_t kept = 0;
  for (; kept < count; ++kept) {
    ZylTransmitBufferEntry &entry = pool.Entries[kept];
    entry.Buffer = ZylAllocateDeviceDmaMemory(adapter, size, alignment, &entry.Physical, __FILE__, __LINE__);
    if (entry.Buffer == nullptr) {
      status = failed;
      ZylMaskedDebugPrint(kZylTraceDma, "_ZylAllocateTransmitBuffers: Buffer allocation Failed\n");
      break;
    }
    memset(entry.Buffer, 0, size);
  }
  if (status != 0) {
    if (kept < kMinimumTransmitBuffers) {
      // _ZylFreeTransmitBuffers goes by Count, so it must be set first or the buffers made so far
      // would be lost.
      pool.Count = kept;
      _ZylFreeTransmitBuffers(adapter);
      kept = 0;
    } else {
      status = ZylStatus(kZylWordAllocatedLess);
      ZylMaskedDebugPrint(kZylTraceDma,
                          "_ZylAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d "
                          "buffers\n",
                          (int)kept);
    }
  }
  // After a partial allocation the table has more entries than Count. The extra ones hold no
  // buffer, and the other pool methods stop at Count.
  pool.Count = kept;
  pool.Cursor = 0;
  pool.BufferSize = size;
  return status;
}

// Returns the index of a buffer now held by the queue with one use, or 0xFFFFFFFF when there is no
// pool or no free buffer. Each success needs a matching _ZylReleaseTransmitBuffer.
uint32_t _ZylAcquireTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (adapter == nullptr) return 0xFFFFFFFFu;
  ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  if (pool.Entries == nullptr || pool.Count == 0) return 0xFFFFFFFFu;
  ZylAcquireSpinLock(&pool.Lock);
  uint32_t start = pool.Cursor % pool.Count;
  uint32_t taken = 0xFFFFFFFFu;
  // One full round from the cursor, wrapping at the end: with Count 4 and a start of 2, the order
  // is 2, 3, 0, 1.
  for (uint32_t visited = 0, i = start; visited < pool.Count; ++visited, i = (i + 1) % pool.Count) {
    if (pool.Entries[i].UseCount != 0) continue;
    // The owner is stored as queue plus one so that zero can mean "no owner"; queue 0 is stored as
    // 1.
    pool.Entries[i].Owner = queue + 1;
    pool.Entries[i].UseCount = 1;
    // The cursor moves one past the start of the search, not past the buffer taken. With Count 4,
    // a start of 2 and buffers 2 and 3 busy, buffer 0 is taken and the cursor becomes 3. If
    // nothing is free it stays.
    pool.Cursor = (start + 1) % pool.Count;
    taken = i;
    break;
  }
  ZylReleaseSpinLock(&pool.Lock);
  return taken;
}

// Turns an index from a caller into an entry if it lies in the pool and belongs to that queue. A
// free buffer has owner 0 and matches no queue number below 0xFFFFFFFF, so it can be neither
// referenced nor released.
static ZylTransmitBufferEntry *OwnedEntry(ZYL_ADAPTER *adapter, uint32_t index, uint32_t queue) {
  if (adapter == nullptr) return nullptr;
  ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  if (pool.Entries == nullptr || index >= pool.Count || pool.Entries[index].Owner != queue + 1) return nullptr;
  return &pool.Entries[index];
}

// Adds a use to a buffer the queue already holds. Each one needs its own release before the buffer
// is free again.
ZYL_STATUS _ZylReferenceTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t index, uint32_t queue) {
  ZylTransmitBufferEntry *entry = OwnedEntry(adapter, index, queue);
  if (entry == nullptr) return kZylInvalidParameter;
  ZylAcquireSpinLock(&adapter->TransmitBufferPool.Lock);
  ++entry->UseCount;
  ZylReleaseSpinLock(&adapter->TransmitBufferPool.Lock);
  return 0;
}

// Drops one use. After one acquire and one reference the count is 2: the first release leaves 1
// and keeps the owner, the second reaches 0 and clears it. On success *index becomes 0xFFFFFFFF,
// which OwnedEntry rejects, so a holder of several uses must keep the index elsewhere.
ZYL_STATUS _ZylReleaseTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t *index, uint32_t queue) {
  if (index == nullptr) return kZylInvalidParameter;
  ZylTransmitBufferEntry *entry = OwnedEntry(adapter, *index, queue);
  if (entry == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = kZylInvalidParameter;
  ZylAcquireSpinLock(&adapter->TransmitBufferPool.Lock);
  if (entry->UseCount != 0) {
    if (--entry->UseCount == 0) entry->Owner = 0;
    *index = 0xFFFFFFFFu;
    status = 0;
  }
  ZylReleaseSpinLock(&adapter->TransmitBufferPool.Lock);
  return status;
}

// Takes every buffer back from its queue without freeing memory. No lock is taken, so acquires and
// releases must have stopped. The cursor is reset even when there is no pool and the result is an
// error status.
ZYL_STATUS _ZylResetTransmitBuffers(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return kZylInvalidParameter;
  ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  for (uint32_t i = 0; pool.Entries != nullptr && i < pool.Count; ++i) {
    pool.Entries[i].UseCount = 0;
    pool.Entries[i].Owner = 0;
  }
  pool.Cursor = 0;
  if (pool.Entries == nullptr || pool.Count == 0)
    return ZylStatus(kZylWordAdapterStartRequired);
  return 0;
}

// The count is taken without the lock, so it is a momentary figure. _ZylAcquireTransmitBuffer can
// still find nothing free afterwards.
uint32_t _ZylGetFreeTransmitBufferCount(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr || adapter->TransmitBufferPool.Entries == nullptr) return 0;
  uint32_t free = 0;
  for (uint32_t i = 0; i < adapter->TransmitBufferPool.Count; ++i)
    if (adapter->TransmitBufferPool.Entries[i].UseCount == 0) ++free;
  return free;
}

// The scarcer resource sets the answer: 100 descriptors and 32 free buffers give 32. If the
// descriptor query fails, *count is left unchanged.
ZYL_STATUS _ZylGetTransmitResourceCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  uint32_t descriptors = 0;
  ZYL_STATUS status = ZylGetTransmitDescriptorCountOnQueue(adapter, queue, &descriptors);
  if (status != 0) return status;
  uint32_t buffers = _ZylGetFreeTransmitBufferCount(adapter);
  *count = descriptors < buffers ? descriptors : buffers;
  return 0;
}

// ------------------------------------------------------------ descriptors
static uint32_t DescriptorSize(uint32_t type) { return type > 3 ? 32 : 16; }

// The address comes back unchanged and the type is not used.
void *_ZylMapDescriptorMemory(void *address, uint32_t) { return address; }

// The caller must go on with the returned pointer, which is either the descriptor itself or the
// local copy. The local buffer needs 16 bytes for types up to 3 and 32 bytes above that. If the
// descriptor is null, local comes back unfilled.
void *_ZylReadDescriptor(void *descriptor, void *local, uint32_t type, uint8_t inPlace) {
  if (inPlace == 1 && ZylCanAccessDmaMemoryDirectly()) return descriptor;
  if (descriptor != nullptr && local != nullptr) memcpy(local, descriptor, DescriptorSize(type));
  return local;
}

void _ZylWriteDescriptor(void *descriptor, const void *source, uint32_t type, uint8_t inPlace) {
  // This is the same test as in _ZylReadDescriptor. When it holds, the caller was given the
  // descriptor itself and has already changed it in place, so there is nothing to copy.
  if (inPlace == 1 && ZylCanAccessDmaMemoryDirectly()) return;
  void *from = _ZylMapDescriptorMemory(const_cast<void *>(source), type);
  if (descriptor != nullptr && from != nullptr) memcpy(descriptor, from, DescriptorSize(type));
}

void _ZylPrintDescriptor(const void *descriptor, uint32_t type) {
  if (descriptor == nullptr) return;
  uint32_t w[8] = {};
  // The short form fills w[0] to w[3], and the branch for it below prints no more than those.
  memcpy(w, descriptor, DescriptorSize(type));
  constexpr uint32_t kMask = 0x20;
  if (type > 3) {
    ZylMaskedDebugPrint(kMask, " PartOne.LowDword:\t%08X LowPart.HighDword:\t%08X\n", w[0], w[1]);
    ZylMaskedDebugPrint(kMask, " PartTwo.LowDword:\t%08X HighPart.HighDword:\t%08X\n", w[2], w[3]);
    ZylMaskedDebugPrint(kMask, " PartThree.LowDword:\t%08X PartThree.HighDword:\t%08X\n", w[4], w[5]);
    ZylMaskedDebugPrint(kMask, " PartFour.LowDword:\t%08X PartFour.HighDword:\t%08X\n", w[6], w[7]);
    return;
  }
  ZylMaskedDebugPrint(kMask, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", w[0], w[1]);
  ZylMaskedDebugPrint(kMask, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", w[2], w[3]);
}

// ------------------------------------------------------------ CSR window
// Registers through an address/data register pair in configuration space:
// address, data, then the address again without the access bits.
static ZYL_STATUS CsrAccess(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value, bool write) {
  if (adapter == nullptr || value == nullptr) return kZylInvalidParameter;
  uint32_t mask = write ? kZylTraceRegisterWrite : kZylTraceRegisterRead;
  ZylCsrWindow &window = adapter->CsrWindow;
  // The address and the data go out in separate configuration accesses. The lock keeps another
  // access through this adapter's window from changing the address between them.
  ZylAcquireSpinLock(&window.Lock);
  // A freshly made record has zeros here, so the window is refused until its two indexes and the
  // access bits are set.
  if (window.AddressIndex == 0 || window.DataIndex == 0 || window.AccessBits == 0) {
    ZylMaskedDebugPrint(mask, "Improper PCI I/O registers configuration\n");
    ZylReleaseSpinLock(&window.Lock);
    return kZylInvalidParameter;
  }
  ZylDeviceLocation location = adapter->Location;
  ZYL_STATUS status = ZylWritePciExConfigDword(&location, window.AddressIndex, offset | window.AccessBits);
  if (status != 0) {
    ZylMaskedDebugPrint(mask, "Setting address for the CSR register #%08X failed (#%08X)\n", offset, status);
  } else {
    status = write ? ZylWritePciExConfigDword(&location, window.DataIndex, *value)
                   : ZylReadPciExConfigDword(&location, window.DataIndex, value);
    if (status != 0)
      ZylMaskedDebugPrint(mask,
                          write ? "Setting new value for the CSR register #%08X failed (#%08X)\n"
                                : "Reading the CSR register #%08X value failed (#%08X)\n",
                          offset, status);
    // The address is restored even when the data access failed, so the access bits do not stay
    // set. With access bits 0x80000000 and offset 0x100, the address register gets 0x80000100 and
    // then 0x100.
    ZYL_STATUS cleared = ZylWritePciExConfigDword(&location, window.AddressIndex, offset & ~window.AccessBits);
    if (cleared != 0) {
      ZylMaskedDebugPrint(mask,
                          write ? "Clearing PCI I/O enable flag flaied (#%08X)\n"
                                : "Clearing PCI I/O enable flag failed (#%08X)\n",
                          cleared);
      // A failed restore replaces the status of the data access. A read can therefore have stored
      // its value and still return an error.
      status = cleared;
    }
  }
  ZylReleaseSpinLock(&window.Lock);
  return status;
}

ZYL_STATUS _ZylReadMacRegisterViaConfigSpace(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  return CsrAccess(adapter, offset, value, false);
}

ZYL_STATUS _ZylWriteMacRegisterViaConfigSpace(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return CsrAccess(adapter, offset, &value, true);
}

// ------------------------------------------------------------ MSI and MSI-X
constexpr uint8_t kMsiCapability = 0x05;
constexpr uint8_t kMsixCapability = 0x11;

// The adapter's whole extended configuration space.
static const uint8_t *ReadConfigImage(ZYL_ADAPTER *adapter, uint8_t *image) {
  // The status of the read below is dropped and the callers' buffers are static. Zeroing first
  // keeps an earlier adapter's bytes from showing wherever the read stores nothing.
  memset(image, 0, kZylExtendedConfigBytes);
  ZylDeviceLocation location = adapter->Location;
  ZylReadPciExConfigDwords(&location, reinterpret_cast<uint32_t *>(image), kZylExtendedConfigDwords);
  return image;
}

// The status tells whether the arguments were usable. Whether the adapter has the capability is in
// *found, so a result of 0 with *found 0 is a normal answer.
ZYL_STATUS _ZylGenericGetMsiCapability(ZYL_ADAPTER *adapter, uint32_t *offset, uint8_t *found) {
  if (adapter == nullptr || offset == nullptr || found == nullptr) return kZylInvalidParameter;
  *offset = 0;
  *found = 0;
  // One static buffer serves all adapters, so calls must not overlap.
  static uint8_t image[kZylExtendedConfigBytes];
  uint32_t at = 0;
  if (_ZylFindCapabilityInConfigImage(ReadConfigImage(adapter, image), kMsiCapability, &at) != nullptr) {
    *offset = at;
    *found = 1;
  }
  return 0;
}

ZYL_STATUS _ZylGenericGetMsixCapability(ZYL_ADAPTER *adapter, uint32_t *mask, uint64_t *tableBar,
                                        uint32_t *tableOffset, uint32_t *offset, uint8_t *found) {
  if (adapter == nullptr || mask == nullptr || tableBar == nullptr || tableOffset == nullptr || offset == nullptr ||
      found == nullptr)
    return kZylInvalidParameter;
  *mask = 0;
  *tableBar = 0;
  *tableOffset = 0;
  *offset = 0;
  *found = 0;
  static uint8_t image[kZylExtendedConfigBytes];
  uint32_t at = 0;
  const uint8_t *capability = _ZylFindCapabilityInConfigImage(ReadConfigImage(adapter, image), kMsixCapability, &at);
  if (capability == nullptr) return 0;
  uint32_t tableRegister;
  // The dword after the capability's first one holds the table offset and, in its low three bits,
  // the BAR indicator. The mask keeps the read aligned and inside the 4 KB space. With the
  // capability at 0x70 the read is at 0x74, and a value of 0x2003 there means BAR 3 and table
  // offset 0x2000.
  memcpy(&tableRegister, image + ((at + 4) & 0xFFC), 4);
  // The indicator's dword of the header, whatever it names, and the next
  // one for the high half of a 64-bit type; both lie inside the image.
  uint32_t bar = tableRegister & 0x7;
  *tableOffset = tableRegister & ~0x7u;
  uint32_t low;
  memcpy(&low, image + kZylPciBar0 + 4 * bar, 4);
  uint64_t value = low;
  // A nonzero memory type is taken as a 64-bit BAR, whose upper half sits in the next dword. The
  // value handed out is the raw register, low type bits included, so a caller that wants the
  // address has to mask them off.
  if (((low >> kZylPciBarMemoryTypeShift) & kZylPciBarMemoryTypeMask) != 0) {
    uint32_t high;
    memcpy(&high, image + kZylPciBar0 + 4 * (bar + 1), 4);
    value |= (uint64_t)high << 32;
  }
  *tableBar = value;
  *offset = at;
  *found = 1;
  *mask = ZylGetInterruptMask(adapter);
  return 0;
}

// ------------------------------------------------------------ EEPROM image into a buffer
ZYL_STATUS _ZylWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageWords, uint8_t copyAll,
                                        uint16_t *buffer, uint32_t bufferWords) {
  if (adapter == nullptr) return kZylInvalidParameter;
  if (image == nullptr || buffer == nullptr) return ZylStatus(kZylWordEepromImageBad);
  // The shorter of the two sizes bounds the copy, so neither array is passed.
  uint32_t words = imageWords < bufferWords ? imageWords : bufferWords;
  // The size word is handled in the caller's image, and before the copy, so that what this call
  // changes there also reaches the buffer.
  ZylUpdateEepromSizeWord(adapter, image, words, nullptr);
  // Without copy-all the buffer keeps its MAC address (words 0 to 2).
  uint32_t first = copyAll ? 0 : 3;
  // With an image of 64 words, a buffer of 32 and no copy-all, words 3 to 31 are copied. With 3
  // words or fewer, nothing is.
  for (uint32_t i = first; i < words; ++i) buffer[i] = image[i];
  return 0;
}

// ------------------------------------------------------------ generic OTP
static ZYL_STATUS OtpFeatureMissing(void) { return ZylStatus(kZylWordFeatureNotEnabled); }

// Hands the status back unchanged so that it can wrap a return value. Success prints nothing.
static ZYL_STATUS OtpTrace(ZYL_STATUS status) {
  if (status != 0) {
    const char *text = ZylGetStatusText(status);
    ZylMaskedDebugPrint(kZylTraceEeprom, "%08x - %s\n", status, text != nullptr ? text : "");
  }
  return status;
}

ZYL_STATUS _ZylGetOtpSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter _ZylGetOtpSize funtion\n");
  if (adapter == nullptr || size == nullptr) return kZylInvalidParameter;
  uint8_t available = 0;
  ZYL_STATUS status = ZylIsOtpAvailable(adapter, &available);
  if (status != 0) return status;
  // The query can succeed and still say there is no OTP, so the flag is checked apart from the
  // status.
  if (available != 1) return OtpFeatureMissing();
  *size = (uint32_t)adapter->OtpInfo.SizeInWords * adapter->OtpInfo.BytesPerWord;
  return 0;
}

// Bytes per lock unit, an 8-bit product (0 for a product of 256).
static uint32_t OtpUnitBytes(const ZylOtpInfo &otp) { return (uint8_t)(otp.BytesPerWord * otp.WordsPerLockUnit); }

// *done and *lockCount are outputs and are not read as limits: bytes must hold the whole OTP, and
// locks one entry for each unit begun. With 128 bytes and units of 8, that is 128 bytes and 16
// locks. On a failure inside the loop they tell how far it got.
ZYL_STATUS _ZylReadOtp(ZYL_ADAPTER *adapter, uint8_t *bytes, uint32_t *done, uint8_t *locks, uint32_t *lockCount) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter _ZylReadOtp funtion\n");
  if (adapter == nullptr || bytes == nullptr || done == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetOtpSize(adapter, &size);
  if (status != 0) return OtpTrace(status);
  const uint32_t width = adapter->OtpInfo.BytesPerWord, unit = OtpUnitBytes(adapter->OtpInfo);
  uint32_t word = 0, i = 0, lockIndex = 0;
  for (; i < size; ++i) {
    // A lock unit of 0 bytes cannot be stepped through: refused only where
    // locks are asked for.
    if (width != 4 || (locks != nullptr && unit == 0)) {
      status = OtpFeatureMissing();
      break;
    }
    // A word is fetched at its first byte and then taken apart lowest byte first: 0x44332211 gives
    // 11, 22, 33, 44.
    if (i % width == 0 && (status = ZylReadOtp32(adapter, i, &word)) != 0) break;
    bytes[i] = (uint8_t)(word >> (8 * (i % width)));
    // The null test has to come first, because the unit may be 0 when no locks are asked for. If
    // the lock query fails, byte i is already stored but not counted in *done.
    if (locks != nullptr && i % unit == 0) {
      if ((status = ZylGetOtpLockBit(adapter, i, &locks[lockIndex])) != 0) break;
      ++lockIndex;
    }
  }
  *done = i;
  if (lockCount != nullptr) *lockCount = lockIndex;
  return OtpTrace(status);
}

// The mirror of _ZylReadOtp, with the same buffer sizes. It stops at the first failure, and words
// already programmed stay programmed, as OTP cannot be erased.
ZYL_STATUS _ZylWriteOtp(ZYL_ADAPTER *adapter, uint8_t *bytes, uint32_t *done, uint8_t *locks, uint32_t *lockCount) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter _ZylWriteOtp funtion\n");
  if (adapter == nullptr || bytes == nullptr || done == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetOtpSize(adapter, &size);
  if (status != 0) return OtpTrace(status);
  const uint32_t width = adapter->OtpInfo.BytesPerWord, unit = OtpUnitBytes(adapter->OtpInfo);
  uint32_t word = 0, i = 0, lockIndex = 0;
  for (; i < size; ++i) {
    // A lock unit of 0 bytes cannot be stepped through: refused only where
    // locks are asked for.
    if (width != 4 || (locks != nullptr && unit == 0)) {
      status = OtpFeatureMissing();
      break;
    }
    word |= (uint32_t)bytes[i] << (8 * (i % width));
    // The word is complete at its last byte: at i = 7 it goes to offset 4. The size is a whole
    // number of words, so no partial word is left at the end.
    if (i % width == width - 1) {
      if ((status = ZylWriteOtp32(adapter, i & ~3u, word)) != 0) break;
      word = 0;
    }
    // The lock comes at the unit's last byte, after the word holding that byte has been written,
    // so all of the unit's data is in place before it is locked.
    if (locks != nullptr && i % unit == unit - 1) {
      if ((status = ZylSetOtpLockBit(adapter, i, locks[lockIndex])) != 0) break;
      ++lockIndex;
    }
  }
  *done = i;
  if (lockCount != nullptr) *lockCount = lockIndex;
  return OtpTrace(status);
}

// The tail of the OTP that the search leaves out.
constexpr uint32_t kOtpReservedTail = 16;

// Reports the length in bytes of the first run of free words, not the total and not the longest
// run. A word is free when its unit is unlocked and its bytes are all zero. On any failure after
// the argument check, *available stays 0.
ZYL_STATUS _ZylGetAvailableOtpSize(ZYL_ADAPTER *adapter, uint32_t *available) {
  ZylMaskedDebugPrint(kZylTraceEntry, "_Enter ZylGetAvailableOtpSize funtion\n");
  if (adapter == nullptr || available == nullptr) return kZylInvalidParameter;
  *available = 0;
  uint32_t size = 0;
  const uint32_t width = adapter->OtpInfo.BytesPerWord, unit = OtpUnitBytes(adapter->OtpInfo);
  // The zero tests guard the divisions below.
  if (ZylGetOtpSize(adapter, &size) != 0 || size == 0 || width == 0 || unit == 0)
    return OtpTrace(OtpFeatureMissing());
  uint32_t units = size / unit;
  uint8_t *bytes = static_cast<uint8_t *>(ZylAllocateMemory(size, __FILE__, __LINE__));
  // The extra entry is for a unit cut short by the end of the OTP. With 100 bytes and units of 8,
  // the division gives 12, but _ZylReadOtp stores 13 locks.
  uint8_t *locks = static_cast<uint8_t *>(ZylAllocateMemory(units + 1, __FILE__, __LINE__));
  ZYL_STATUS status = ZylStatusAllocationFailed();
  if (bytes != nullptr && locks != nullptr) {
    uint32_t length = size, lockLength = units;
    status = ZylReadOtp(adapter, bytes, &length, locks, &lockLength);
  }
  if (status == 0) {
    uint32_t searched = size > kOtpReservedTail ? size - kOtpReservedTail : 0;
    uint32_t run = 0;
    bool running = false;
    // With words of 4 and units of 8: if unit 0 is locked, the search goes on at 8. If the word at
    // 8 is used, it moves to 12. If the words from 12 to 36 are free and the one at 40 is used,
    // the run ends at 28 bytes.
    for (uint32_t at = 0; at + width <= searched;) {
      bool locked = locks[at / unit] == 1;
      bool used = locked;
      for (uint32_t b = 0; b < width && !used; ++b) used = bytes[at + b] != 0;
      if (used) {
        // A used word after the run has begun ends the search; before that it is stepped over.
        if (running) break;
        // A locked unit is skipped whole.
        at = locked ? (at / unit + 1) * unit : at + width;
        continue;
      }
      running = true;
      run += width;
      at += width;
    }
    *available = run;
  }
  ZylFreeMemory(bytes, __FILE__, __LINE__);
  ZylFreeMemory(locks, __FILE__, __LINE__);
  return OtpTrace(status);
}

// ------------------------------------------------------------ flash verify
ZYL_STATUS _ZylGenericVerifyFlash(ZYL_ADAPTER *adapter, uint32_t start, const void *image, uint32_t length,
                                  uint32_t *mismatch, ZylProgressCallback progress) {
  if (adapter == nullptr || image == nullptr) return kZylInvalidParameter;
  // The size the query leaves is weighed whatever it answers.
  uint32_t flashSize = 0;
  ZylGetFlashSize(adapter, &flashSize);
  // The flash may be larger than the image, but not smaller. If the query leaves the size at 0,
  // any image that is not empty is refused here.
  if (flashSize < length) return ZylStatus(kZylWordFlashTooSmall);
  ZYL_STATUS status = 0;
  uint32_t base = 0;
  ZylGetFlashVerifyStartOffsetOp startOffset = ZylSlotOf<kZylSlotGetFlashVerifyStartOffset>::Get(adapter);
  if (startOffset != nullptr) {
    // The module's start offset is optional. A missing operation or a "not implemented" answer
    // means 0, while any other error ends the check.
    status = startOffset(adapter, &base);
    if (ZylIsNotImplemented(status)) base = 0;
    else if (status != 0) return status;
  }
  // Both offsets skip the start of the image and of the flash alike.
  uint64_t skip = (uint64_t)base + start;
  // The sum is 64 bits wide so that two large offsets cannot wrap to a small one. A skip at or
  // past the end compares nothing and returns success.
  if (skip > length) skip = length;
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  for (uint32_t i = (uint32_t)skip; i < length; ++i) {
    // The callback gets whole percents and the remainder of that division. At byte 1000 of 3000 it
    // gets 33 and 1000. It is called before the byte is compared, and 100 percent is not reported.
    if (progress != nullptr && i % 1000 == 0) {
      uint64_t percent = (uint64_t)i * 100;
      progress((uint32_t)(percent / length), (uint32_t)(percent % length));
    }
    uint8_t value = 0;
    if (ZylReadFlash8(adapter, i, &value) != 0) {
      // A failed read leaves its offset in *mismatch just as a differing byte does, so the status
      // is what tells the two apart. On success *mismatch is not written.
      if (mismatch != nullptr) *mismatch = i;
      return ZylStatus(kZylWordFlashReadFailed);
    }
    if (value != bytes[i]) {
      if (mismatch != nullptr) *mismatch = i;
      return ZylStatus(kZylWordFlashImageBad);
    }
  }
  return 0;
}

// ------------------------------------------------------------ defaults the modules apply
// The placeholder security association the modules start from.
constexpr uint32_t kDefaultSaKeyWord = 0x5A5A5A5A;
constexpr uint32_t kDefaultSaSalt = 0x00000000;
constexpr uint32_t kDefaultParameterWord = 560;

ZYL_STATUS _ZylSetDefaultParameterWord(ZYL_ADAPTER *adapter) {
  uint32_t word = kDefaultParameterWord;
  return ZylSetAdapterParameterWord(adapter, &word);
}

// Builds a table with its first entry filled in and the others zero, and hands it to
// ZylSetIpsecSaTable. An adapter with no entries, or no memory for the table, counts as success
// and sets nothing.
ZYL_STATUS _ZylSetDefaultIpsecSaTable(ZYL_ADAPTER *adapter) {
  uint32_t count = ZylGetIpsecSaCount(adapter);
  if (count == 0) return 0;
  uint8_t *entries = static_cast<uint8_t *>(ZylAllocateMemory(count * 56, __FILE__, __LINE__));
  if (entries == nullptr) return 0;
  memset(entries, 0, (size_t)count * 56);
  // An entry is 56 bytes. The key takes bytes 0 to 15, the salt starts at 16, and three more
  // dwords follow from 32.
  for (int i = 0; i < 4; ++i) memcpy(entries + 4 * i, &kDefaultSaKeyWord, 4);
  memcpy(entries + 16, &kDefaultSaSalt, 4);
  const uint32_t spi = 0xFFFFFFFFu, one = 1, zero = 0;
  memcpy(entries + 32, &spi, 4);
  memcpy(entries + 36, &one, 4);
  memcpy(entries + 40, &zero, 4);
  ZylIpsecSaHeader header = {};
  header.Entries = entries;
  const uint16_t first = 1;
  // This fills Configuration[0] and [1] as one 16-bit value, so the single bytes set next begin at
  // index 2.
  memcpy(header.Configuration, &first, 2);
  header.Configuration[2] = 0;  // current entry
  header.Configuration[3] = 1;
  header.Configuration[4] = 1;
  ZYL_STATUS status = ZylSetIpsecSaTable(adapter, &header);
  // The table lives no longer than the call above and is freed whatever the status was.
  ZylFreeMemory(entries, __FILE__, __LINE__);
  return status;
}

// The header's current-entry index.
constexpr uint32_t kCurrentSaIndex = 2;

// The index is returned whether or not an entry was copied, so the result alone does not show that
// entry was filled. A caller should prepare its 56 bytes beforehand.
uint32_t _ZylGetCurrentIpsecSa(ZYL_ADAPTER *adapter, void *entry) {
  if (adapter == nullptr || entry == nullptr) return 0;
  uint32_t index = adapter->IpsecSaTable.Configuration[kCurrentSaIndex];
  ZylAdapterArrays *arrays = _ZylGetAdapterArrays(adapter);
  // An index at or beyond what the table holds names no entry.
  uint32_t room = arrays != nullptr ? arrays->IpsecEntries : 0;
  // The index must be within both the adapter's reported count and the entries recorded for its
  // slot, since the copy below relies on that much memory being there.
  if (index >= ZylGetIpsecSaCount(adapter) || index >= room || adapter->IpsecSaTable.Entries == nullptr) return index;
  memcpy(entry, static_cast<uint8_t *>(adapter->IpsecSaTable.Entries) + (size_t)index * 56, 56);
  return index;
}

ZYL_STATUS _ZylSelectIpsecSa(ZYL_ADAPTER *adapter, uint32_t index, uint8_t) {
  if (adapter == nullptr) return kZylInvalidParameter;
  // The index is kept in one byte, so it has to be below 256. It is not compared with the table
  // here; _ZylGetCurrentIpsecSa does that when it reads.
  adapter->IpsecSaTable.Configuration[kCurrentSaIndex] = (uint8_t)index;
  return 0;
}

// ------------------------------------------------------------ small helpers
ZYL_STATUS ZylGetConfigurationBlock(ZYL_ADAPTER *handle, void *block) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (block == nullptr) return kZylInvalidParameter;
  // The size comes from the adapter's own field, so the caller's block must have room for all of
  // it.
  memcpy(block, handle->ConfigurationBlock, sizeof(handle->ConfigurationBlock));
  return 0;
}

ZYL_STATUS _ZylDeriveVirtualFunctionMacAddress(const uint8_t *base, uint32_t number, uint8_t *out) {
  if (base == nullptr || out == nullptr || number > 254) return kZylInvalidParameter;
  memcpy(out, base, 6);
  // The number is added to the third byte without a carry into the second: 0x10 with number 5
  // gives 0x15, and 0xFF with number 1 gives 0x00. The limit of 254 keeps the numbers for one base
  // distinct, and number 0 gives the base itself.
  out[2] = (uint8_t)(base[2] + number);
  return 0;
}

// A failed read also gives 0, so a caller that must tell it from a register holding 0 should use
// ZylReadMacRegister32.
uint32_t ZylGetMacRegister32(ZYL_ADAPTER *handle, uint32_t offset) {
  uint32_t value = 0;
  return ZylReadMacRegister32(handle, offset, &value) == 0 ? value : 0;
}

uint64_t ZylGetMacRegister64(ZYL_ADAPTER *handle, uint32_t offset) {
  // The halves are two separate reads, and the language does not fix which comes first. This suits
  // registers where neither the order nor a change between the reads matters. A half that fails
  // reads as 0.
  return (uint64_t)ZylGetMacRegister32(handle, offset + 4) << 32 | ZylGetMacRegister32(handle, offset);
}

uint16_t ZylReadAdapterPciConfig16(ZYL_ADAPTER *adapter, uint32_t offset) {
  if (adapter == nullptr) return 0;
  uint8_t bytes[2] = {};
  if (ZylReadPciExConfigBlock(&adapter->Location, offset, 2, bytes) != 0) return 0;
  // Configuration space is little-endian: bytes 34 12 give 0x1234. Joining them by hand gives the
  // same result on any host.
  return (uint16_t)(bytes[0] | bytes[1] << 8);
}

ZYL_STATUS ZylWriteAdapterPciConfig16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  if (adapter == nullptr) return kZylInvalidParameter;
  return ZylWritePciExConfig16(&adapter->Location, offset, value);
}

// Works in place, so the text must be writable and end in a null character. Characters outside a
// to z stay as they are, and a null pointer is accepted.
void ZylStringToUpper(char *text) {
  for (; text != nullptr && *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
}

// Reading byte by byte needs no alignment and takes the lowest byte first on any host: 78 56 34 12
// gives 0x12345678. Null gives 0, the same as four zero bytes.
uint32_t ZylReadUnaligned32(const void *address) {
  if (address == nullptr) return 0;
  const uint8_t *p = static_cast<const uint8_t *>(address);
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
