// Opening and releasing adapters, and the generic adapter API's device
// control members: each validates the handle, dispatches to the family
// module's operation and adds what the operation needs around it.
#include "src/device_i.h"

#include <string.h>

#include "src/devicegen_i.h"
#include "src/registry.h"
#include "src/zylpci.h"

// ------------------------------------------------------------ status words
ZYL_STATUS ZylStatusOf(uint32_t code, const char *text) {
  // Severity and module are fixed here, so a caller chooses only the code and the text, and its
  // status is marked as an error raised by this layer.
  return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, code, text);
}
// The fixed statuses are built from named status words rather than through ZylStatusOf, so each
// has one definition and can be compared by value.
ZYL_STATUS ZylStatusAdapterInitFailed(void) {
  return ZylStatus(kZylWordAdapterInitFailed);
}
ZYL_STATUS ZylStatusWrongModule(void) {
  return ZylStatus(kZylWordWrongModule);
}
ZYL_STATUS ZylStatusFlashMissing(void) { return ZylStatus(kZylWordFlashMissing); }

// Compares the whole status value, so another error is not mistaken for a missing operation.
// ZylBlinkLeds and the MSI and MSI-X capability members use it to choose their fallback.
bool ZylIsNotImplemented(ZYL_STATUS status) { return status == ZylStatusNotImplemented(); }

// Gives the answer for members that test the handle and an output pointer in one condition. A
// record whose open was refused answers handle invalid. Everything else answers
// kZylInvalidParameter, which includes an open handle passed with a null output pointer.
ZYL_STATUS ZylNotOpen(const void *handle) {
  return _ZylIsOpenRefused(handle) ? ZylStatusAdapterHandleInvalid() : kZylInvalidParameter;
}

// ------------------------------------------------------------ open and release
bool ZylIsDriverUnavailable(void) { return _ZylIsDriverUnavailableOs(); }

// Opens in progress: a virtual function's open opens its parent within it.
static uint32_t gOpensUnderWay;

// Decided from the location alone, so it works before a module has been chosen.
// ZylInitializeAdapter passes the resolved location, not the caller's.
static bool IsVirtualFunctionLocation(const ZylDeviceLocation *location) {
  return location->Virtual.Kind == kZylVirtualKind;
}

// Brings a newly allocated record to a known state before the OS layer and the family module work
// on it. It must not run later in the open, because it zeroes the register bases and clears the
// function table. The location is not set here, and the transmit buffer pool is set up by the
// caller.
static void PrepareRecord(ZYL_ADAPTER *adapter, const ZYL_DEVICE &device, uint32_t flags) {
  adapter->ResetDelay = 0;
  adapter->InitFlags = flags;
  ZylMaskedDebugPrint(kZylTraceInit, "InitFlags: 0x%08x\n", flags);
  adapter->MacType = 0;
  adapter->RegisterBase = 0;
  adapter->RegisterPhysical = 0;
  adapter->IoPortBase = 0;
  adapter->IoRegisterAccess = 0;
  adapter->Started = 0;
  adapter->OsRecord = nullptr;
  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  // The identity is copied once at open. ZylGetAdapterDeviceIds later answers from these fields
  // without reading the device again.
  adapter->VendorId = device.VendorId;
  adapter->DeviceId = device.DeviceId;
  adapter->SubsystemVendorId = device.SubsystemVendorId;
  adapter->SubsystemId = device.SubsystemId;
  adapter->RevisionId = device.RevisionId;
  memset(&adapter->LinkSettings, 0, sizeof(adapter->LinkSettings));
  // Size and the kZylLinkNone markers have to follow the memset, which would otherwise wipe them.
  adapter->LinkSettings.Size = sizeof(ZylLinkSettings);
  adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = kZylLinkNone;
  adapter->LinkSettings.AutoNegAdvertisedFlowControl = 0;
  adapter->LinkSettings.ForcedSpeedDuplex = kZylLinkNone;
  adapter->LinkSettings.LoopbackMode = kZylLinkNone;
  // With the table emptied, no operation left from an earlier use of the record can be called
  // before the module has been chosen.
  _ZylClearFunctionTable(adapter);
}

// Opens in stages: resolve the location, obtain the device's identity, check support, take a
// record, then run the OS setup and the module's own open. Refusals before the allocation leave
// the out handle untouched, and a failed allocation sets it to null. From then on it names the
// record even when the call fails, so a caller must look at both the status and the handle.
ZYL_STATUS ZylInitializeAdapter(const ZylDeviceLocation *location, void *deviceInformation, ZYL_ADAPTER **handle,
                                uint32_t flags) {
  ZylMaskedDebugPrint(kZylTraceInit | kZylTraceEntry, "Entering ZylInitializeAdapter\n");
  // A missing location is refused too: every later step reads it.
  if (handle == nullptr || location == nullptr) {
    ZylMaskedDebugPrint(kZylTraceInit, "Returning early, parameter invalid\n");
    return kZylInvalidParameter;
  }
  // The driver is only demanded when the caller asked for a driver connection; without that flag
  // its absence does not stop the open here.
  if ((flags & kZylInitDriverConnection) != 0 && ZylIsDriverUnavailable())
    return ZylStatusDriverConnectionFailed();

  // Every later step works on this copy and not on the caller's location, which may be in a form
  // that first has to be resolved to a PCI one.
  ZylDeviceLocation resolved;
  memset(&resolved, 0, sizeof(resolved));
  if (ZylIsPciIoLocation(location)) {
    memcpy(&resolved, location, sizeof(resolved));
  } else {
    ZYL_STATUS status = ZylResolvePciLocation(location, &resolved);
    if (status != 0) return status;
  }

  // The device information may come in three forms: absent, a ZYL_DEVICE, or a raw PCI_DEVICE
  // header. Each branch ends with the device record filled, or with a status that stops the open
  // below.
  ZYL_DEVICE device;
  memset(&device, 0, sizeof(device));
  PCI_DEVICE header;
  memset(&header, 0, sizeof(header));
  ZYL_STATUS status = 0;
  if (deviceInformation == nullptr) {
    ZylMaskedDebugPrint(kZylTraceInit, "DeviceInfo was NULL - read device from location.\n");
    status = ZylGetDeviceInformation(&resolved, &device);
    if (status == 0) status = ZylReadDeviceConfigHeader(&device, &header);
  } else if (ZylIsValidDeviceInformation(deviceInformation)) {
    ZylMaskedDebugPrint(kZylTraceInit, "ZYL_DEVICE detected\n");
    // The whole structure is copied, so the caller's buffer must hold a full ZYL_DEVICE. The
    // header is still read from the device, and a failed read ends the open.
    memcpy(&device, deviceInformation, sizeof(device));
    status = ZylReadDeviceConfigHeader(&device, &header);
  } else {
    ZylMaskedDebugPrint(kZylTraceInit, "PCI_DEVICE detected\n");
    // Whatever was not recognised as a ZYL_DEVICE is taken as a header, so the caller must supply
    // at least sizeof(PCI_DEVICE) bytes. The device record itself is then read through the
    // location.
    memcpy(&header, deviceInformation, sizeof(header));
    status = ZylGetDeviceInformation(&resolved, &device);
  }
  if (status != 0) return status;

  // Tested before the allocation, so a device that no module claims never takes up a record.
  if (!ZylIsDeviceSupported(&resolved)) {
    ZylMaskedDebugPrint(kZylTraceInit,
                        "Returning Early. Device is not supported; returns ZYL_WRONG_MODULE_FOR_DEVICE\n");
    return ZylStatusWrongModule();
  }
  // A second record on a function would take over what the first one set
  // up in the device (rings, queues, units) and reset it under it. A
  // virtual function's open opens its parent for itself, within its own
  // open: that record is the VF's, and the parent may be open beside it.
  if (gOpensUnderWay == 0 && _ZylIsFunctionHeld(&resolved)) {
    ZylMaskedDebugPrint(kZylTraceInit, "Returning early, the function is held by another adapter record\n");
    return ZylStatus(kZylWordAdapterInUse);
  }

  ZYL_ADAPTER *adapter = nullptr;
  status = _ZylAllocateAdapter(&resolved, &adapter);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylTraceInit,
                        "Internal memory structures full, returning early code ZYL_NO_SLOT_AVAILABLE\n");
    *handle = nullptr;
    return status;
  }
  *handle = adapter;
  // Runs before the OS and module steps because it would wipe whatever they had stored in these
  // fields.
  PrepareRecord(adapter, device, flags);

  uint32_t handedFlags = flags;
  // A virtual function's open does not ask for the network driver to be stopped. Only the flags
  // handed on are changed: InitFlags in the record, and so ZylGetInitFlags, still show what the
  // caller passed.
  if (IsVirtualFunctionLocation(&resolved)) handedFlags &= ~kZylInitStopNetworkDriver;
  // The pool is cleared first, since clearing it afterwards would destroy the initialised lock.
  // Both happen before the first step that can fail with the record kept, because
  // ZylReleaseAdapter frees this lock in every case.
  memset(&adapter->TransmitBufferPool, 0, sizeof(adapter->TransmitBufferPool));
  ZylInitializeSpinLock(&adapter->TransmitBufferPool.Lock);

  // A record whose open failed stays in the handle table, and the out handle
  // names it: the caller gives it back with ZylReleaseAdapter.
  // Until then no call but its release reaches the half-set-up slots.
  status = _ZylInitializeAdapterOs(&resolved, &device, adapter, handedFlags);
  if (status != 0) {
    // Marking the record refused makes the other members turn it away, while ZylReleaseAdapter,
    // which asks only for a valid handle, still accepts it.
    _ZylSetOpenRefused(adapter, true);
    return status;
  }
  uint32_t index = 0;
  // The count is raised only around the module's open, where a nested open can happen. For a
  // virtual function it goes from 0 to 1, the parent's open finds 1 and skips the held check,
  // raises it to 2 and drops it to 1, and the outer open returns it to 0. No return may be added
  // between the two steps, or later opens would skip the check too.
  ++gOpensUnderWay;
  // The earlier support test only asked whether a module exists. Here the index is needed as well,
  // to tell the module layer which family to open.
  if (!_ZylFindModuleForDevice(&resolved, &index))
    status = ZylStatusWrongModule();
  else
    status = _ZylModuleInitializeAdapter(resolved, &device, handle, handedFlags, index);
  --gOpensUnderWay;
  if (status == 0) {
    // Filled last, once the module's open has succeeded, so it can draw on what that open put into
    // the record.
    _ZylFillOsRecord(adapter);
  } else {
    // The OS setup is undone at once, but the record stays allocated. ZylReleaseAdapter calls
    // _ZylReleaseAdapterOs again on the same record, so that function has to accept one it has
    // already released.
    _ZylReleaseAdapterOs(adapter);
    _ZylSetOpenRefused(adapter, true);
  }
  ZylMaskedDebugPrint(kZylTraceInit, "ZylInitializeAdapter returning %x\n", status);
  return status;
}

// Takes an adapter down in the reverse order of its open: module, OS layer, pool lock, record.
// After a valid handle was passed in, the record is gone even if the returned status is an error,
// so the handle must not be used again.
ZYL_STATUS ZylReleaseAdapter(ZYL_ADAPTER *handle) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  // Tests ZYL_VALID and not ZYL_OPEN, because a record whose open was refused must be accepted
  // here as well; this is the only way it is given back.
  if (!ZYL_VALID(handle)) return invalid;
  // A module without a release operation still gets its record freed. A
  // module that could not stop a unit keeps the memory the unit may still
  // reach; its answer is the release's, so the caller is not told the
  // adapter went down cleanly. The module's release runs on the record as
  // on an open one, whatever its open answered: it gives back what the
  // open took.
  _ZylSetOpenRefused(handle, false);
  // The module goes first, while the OS layer's setup is still in place for it to work with. Its
  // status is kept and returned only after the remaining steps have run.
  ZYL_STATUS moduleStatus = ZylCallSlot<kZylSlotReleaseAdapter>(handle);
  ZylMaskedDebugPrint(kZylTraceRelease, "Starting _ZylReleaseAdapterOs\n");
  _ZylReleaseAdapterOs(handle);
  // The lock lies inside the record, so it has to be freed before the record is.
  ZylFreeSpinLock(&handle->TransmitBufferPool.Lock);
  _ZylFreeAdapter(handle);
  return moduleStatus;
}

ZYL_STATUS ZylMarkAdapterInUse(ZYL_ADAPTER *handle) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) {
    ZylDebugPrint("Invalid Adapter Handle - Couldnt mark adapter\n");
    return invalid;
  }
  // A refusal by the OS layer, for whatever reason, is reported as the single status adapter in
  // use.
  if (_ZylMarkAdapterInUseOs(handle, &handle->Location, 1)) return 0;
  return ZylStatus(kZylWordAdapterInUse);
}

// Returns -1 for a null location or one that no module claims. Index 0 is a valid module, so
// callers must test for a negative value and not for zero.
int32_t ZylGetDeviceModuleIndex(const ZylDeviceLocation *location) {
  uint32_t index = 0;
  if (location == nullptr || !_ZylFindModuleForDevice(location, &index)) return -1;
  return (int32_t)index;
}

// Passes a null index because only the yes or no matters. A null location is answered with false,
// so callers need no test of their own.
bool ZylIsDeviceSupported(const ZylDeviceLocation *location) {
  return location != nullptr && _ZylFindModuleForDevice(location, nullptr);
}

// Answers for a set of IDs instead of a location. It builds a configuration header holding just
// those IDs, looks for a device location that matches it, and asks whether a module claims that
// location. IDs for which no location is found therefore give false, as does a failed allocation.
bool ZylIsDeviceInfoSupported(const ZylDeviceIds *ids) {
  if (ids == nullptr) return false;
  ZylDeviceLocation *location =
      static_cast<ZylDeviceLocation *>(ZylAllocateMemory(sizeof(ZylDeviceLocation), __FILE__, __LINE__));
  if (location == nullptr) return false;
  memset(location, 0, sizeof(*location));
  PCI_DEVICE header;
  memset(&header, 0, sizeof(header));
  // The fields are written at their PCI configuration offsets, and memcpy is used so that the
  // 16-bit values need no particular alignment.
  uint8_t *bytes = reinterpret_cast<uint8_t *>(&header);
  memcpy(bytes + kZylPciVendorId, &ids->VendorId, 2);
  memcpy(bytes + kZylPciDeviceId, &ids->DeviceId, 2);
  bytes[kZylPciRevisionId] = ids->RevisionId;
  memcpy(bytes + kZylPciSubsystemVendorId, &ids->SubsystemVendorId, 2);
  memcpy(bytes + kZylPciSubsystemId, &ids->SubsystemId, 2);
  // The lookup must succeed before the support test runs, since the test reads the location that
  // the lookup fills. Both outcomes reach the free below.
  bool supported = ZylFindDeviceLocationByIds(&header, location) == 0 && ZylIsDeviceSupported(location);
  ZylFreeMemory(location, __FILE__, __LINE__);
  return supported;
}

// Only the device ID decides; the vendor, subsystem and revision fields are not looked at, so a
// caller that cares about the vendor must check it separately.
bool ZylIsSpecialDeviceId(const ZylDeviceIds *ids) {
  if (ids == nullptr) return false;
  switch (ids->DeviceId) {
    case 0x1014:
    case 0x1078:
    case 0x1209:
    case 0x2459:
    case 0x245D:
      return true;
    default:
      return false;
  }
}

bool ZylReservedDevicePredicate(const void *) { return false; }

// Replaces only the fields for which the caller gives a value. All ones means keep: 0xFFFF for the
// 16-bit IDs and 0xFF for the revision. With VendorId 0xFFFF and DeviceId 0x1209, the header keeps
// its vendor and gets the new device ID. Zero is an ordinary value and is written.
ZYL_STATUS ZylApplyDeviceIdOverride(PCI_DEVICE *header, const ZylDeviceIds *ids) {
  if (header == nullptr || ids == nullptr) return kZylInvalidParameter;
  uint8_t *bytes = reinterpret_cast<uint8_t *>(header);
  if (ids->VendorId != 0xFFFF) memcpy(bytes + kZylPciVendorId, &ids->VendorId, 2);
  if (ids->DeviceId != 0xFFFF) memcpy(bytes + kZylPciDeviceId, &ids->DeviceId, 2);
  // The revision is a single byte, so its keep marker is 0xFF and it can be stored directly.
  if (ids->RevisionId != 0xFF) bytes[kZylPciRevisionId] = ids->RevisionId;
  if (ids->SubsystemVendorId != 0xFFFF) memcpy(bytes + kZylPciSubsystemVendorId, &ids->SubsystemVendorId, 2);
  if (ids->SubsystemId != 0xFFFF) memcpy(bytes + kZylPciSubsystemId, &ids->SubsystemId, 2);
  return 0;
}

// ------------------------------------------------------------ start, stop, resets
static void RunEventCallback(ZYL_ADAPTER *adapter, uint32_t index, const char *trace) {
  const ZylEventCallback &entry = adapter->EventCallbacks[index];
  if (entry.Callback == nullptr) return;
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "%s", trace);
  entry.Callback(entry.Context);
}

static const char kStartCallbackTrace[] = "Calling user-registered start event callback.\n";

ZYL_STATUS ZylStartAdapter(ZYL_ADAPTER *handle) {
  // The callback runs only after a successful start. That also protects the record access, as it
  // relies on ZylDispatch answering a handle that is not open with a nonzero status.
  ZYL_STATUS status = ZylDispatch<kZylSlotStartAdapter>(handle);
  if (status == 0) RunEventCallback(handle, kZylEventStart, kStartCallbackTrace);
  return status;
}

ZYL_STATUS ZylStopAdapter(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotStopAdapter>(handle); }

// Resets through the module, then runs the reset callback on success, then waits the configured
// delay. The callback therefore runs before the delay has passed. The delay applies after a failed
// reset too, unlike in ZylResetPhy.
ZYL_STATUS ZylResetAdapter(ZYL_ADAPTER *handle) {
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "Entering ZylResetAdapter\n");
  ZYL_STATUS status = ZylStatusAdapterHandleInvalid();
  if (ZYL_OPEN(handle)) {
    status = ZylCallSlot<kZylSlotResetAdapter>(handle);
    if (status == 0) RunEventCallback(handle, kZylEventReset, "Calling user-registered reset event callback.\n");
    if (handle->ResetDelay != 0) ZylDelayMilliseconds(handle->ResetDelay);
  }
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "ZylResetAdapter completed\n");
  return status;
}

// Waits the configured delay only after a successful reset, and runs no event callback.
ZYL_STATUS ZylResetPhy(ZYL_ADAPTER *handle) {
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "Entering ZylResetPhy\n");
  ZYL_STATUS status = ZylDispatch<kZylSlotResetPhy>(handle);
  if (status == 0) {
    if (handle->ResetDelay != 0) ZylDelayMilliseconds(handle->ResetDelay);
    ZylMaskedDebugPrint(kZylTraceAdapterReset, "ZylResetPhy completed\n");
  }
  return status;
}

ZYL_STATUS ZylSetRegisterAccessMode(ZYL_ADAPTER *handle, uint32_t mode, uint32_t value) {
  return ZylDispatch<kZylSlotSetRegisterAccessMode>(handle, mode, value);
}

// Zero stands both for a handle that is not open and for a type that has not been set since
// PrepareRecord cleared it.
uint64_t ZylGetMacType(ZYL_ADAPTER *handle) { return ZYL_OPEN(handle) ? handle->MacType : 0; }

int32_t ZylGetAdapterModule(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetAdapterModule>(handle); }

// ------------------------------------------------------------ LEDs
ZYL_STATUS ZylSetLed(ZYL_ADAPTER *handle, uint8_t on) { return ZylDispatch<kZylSlotSetLed>(handle, on); }

// Lets the module blink the LEDs and falls back to toggling here only if the module has no such
// operation. The fallback blocks the caller for the whole blinking time.
ZYL_STATUS ZylBlinkLeds(ZYL_ADAPTER *handle, uint32_t seconds, uint32_t intervalMs) {
  if (!ZYL_OPEN(handle)) return ZylSlotAnswers<kZylSlotBlinkLeds>::NotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotBlinkLeds>(handle, seconds, intervalMs);
  // Any other answer is final, including a failure, so a module that tried and failed is not
  // followed by the fallback.
  if (!ZylIsNotImplemented(status)) return status;
  // Without the module's blink the LED is toggled here.
  if (seconds != 0 && intervalMs != 0) {
    // Widened to 64 bits before multiplying, since from 4294968 seconds on the product no longer
    // fits in 32 bits.
    const uint64_t total = (uint64_t)seconds * 1000;
    uint64_t waited = 0;
    // The state follows the counter's lowest bit, starting with off. For 2 seconds at 500 ms there
    // are four passes: off, on, off, on. Waiting is in whole intervals, so 1 second at 300 ms
    // takes four passes and 1200 ms.
    for (uint32_t counter = 0; waited < total; ++counter) {
      ZylSetLed(handle, (uint8_t)(counter % 2));
      ZylDelayMilliseconds(intervalMs);
      waited += intervalMs;
    }
    status = 0;
  }
  // Leaves the LED off whichever state the loop ended in; this also runs when the loop was
  // skipped.
  ZylSetLed(handle, 0);
  return status;
}

ZYL_STATUS ZylConfigureLed(ZYL_ADAPTER *handle, uint32_t first, uint32_t second) {
  return ZylDispatch<kZylSlotConfigureLed>(handle, first, second);
}

// ------------------------------------------------------------ identity
ZYL_STATUS ZylGetAdapterDeviceIds(ZYL_ADAPTER *handle, ZylDeviceIds *ids) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) return invalid;
  if (ids == nullptr) return kZylInvalidParameter;
  ids->VendorId = handle->VendorId;
  ids->DeviceId = handle->DeviceId;
  ids->SubsystemVendorId = handle->SubsystemVendorId;
  ids->SubsystemId = handle->SubsystemId;
  ids->RevisionId = handle->RevisionId;
  return 0;
}

// The caller receives its own copy, so changing it has no effect on the location kept in the
// record.
ZYL_STATUS ZylGetAdapterLocation(ZYL_ADAPTER *handle, ZylDeviceLocation *location) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) return invalid;
  if (location == nullptr) return kZylInvalidParameter;
  memcpy(location, &handle->Location, sizeof(*location));
  return 0;
}

uint32_t ZylGetMediaType(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetMediaType>(handle); }
uint32_t ZylGetPhyMediaType(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetPhyMediaType>(handle); }

ZYL_STATUS ZylGetPhyCapabilityFlags(ZYL_ADAPTER *handle, uint32_t *flags) {
  return ZylDispatch<kZylSlotGetPhyCapabilityFlags>(handle, flags);
}

// Answers 0 for a handle that is not open, which is also a possible function number, so the result
// alone does not show that the call failed.
uint32_t ZylGetLanFunctionId(ZYL_ADAPTER *handle) {
  if (!ZYL_OPEN(handle)) return 0;
  // Without a module operation the number comes from bits 13 to 15 of the packed location. A
  // packed value of 0x6000 shifted right by 13 gives 3, and the mask limits the result to 0 to 7.
  if (ZylSlotOf<kZylSlotGetLanFunctionId>::Get(handle) == nullptr)
    return (ZylLocationPacked(&handle->Location) >> 13) & 0x7;
  return ZylCallSlot<kZylSlotGetLanFunctionId>(handle);
}

// No length goes with the address buffer, so the caller must provide room for the whole MAC
// address that the module writes.
ZYL_STATUS ZylReadAdapterMacAddress(ZYL_ADAPTER *handle, uint8_t *address) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadAdapterMacAddress>(handle, address);
}

ZYL_STATUS ZylGetInitFlags(ZYL_ADAPTER *handle, uint32_t *flags) {
  // One test covers both mistakes, and ZylNotOpen then sorts out which status fits.
  if (!ZYL_OPEN(handle) || flags == nullptr) return ZylNotOpen(handle);
  *flags = handle->InitFlags;
  return 0;
}

void *ZylGetModuleHardware(ZYL_ADAPTER *handle) { return ZYL_OPEN(handle) ? handle->ModuleHardware : nullptr; }

ZYL_STATUS ZylGetDecodedHardwareInfo(ZYL_ADAPTER *handle, void *record) {
  if (!ZYL_OPEN(handle) || record == nullptr) return ZylNotOpen(handle);
  // The caller's record must hold kZylDecodedHardwareInfoSize bytes, as all of them are cleared.
  // Fields the module does not fill thus read as zero, and so does the whole record if the module
  // has no such operation.
  memset(record, 0, kZylDecodedHardwareInfoSize);
  return ZylCallSlot<kZylSlotGetDecodedHardwareInfo>(handle, record, kZylDecodedHardwareInfoSize);
}

// ------------------------------------------------------------ admin queue
ZYL_STATUS ZylInitializeAdminQueue(ZYL_ADAPTER *handle, uint32_t depth) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Only a depth of zero is refused here; an upper limit, if the family has one, is the module's
  // to enforce.
  if (depth == 0) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotInitializeAdminQueue>(handle, depth);
}

ZYL_STATUS ZylShutdownAdminQueue(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotShutdownAdminQueue>(handle); }

// A command needs a descriptor; its buffer and the buffer's size come
// together or not at all.
static bool AdminArgumentsValid(const void *descriptor, uint32_t descriptorSize, const void *buffer,
                                uint32_t bufferSize) {
  if (descriptor == nullptr || descriptorSize == 0) return false;
  // Compares two yes-or-no answers. A null buffer with size 0 and a real buffer with size 64 both
  // match and pass; a null buffer with size 64, or a real buffer with size 0, does not.
  return (buffer == nullptr) == (bufferSize == 0);
}

ZYL_STATUS ZylSendAdminQueueCommand(ZYL_ADAPTER *handle, void *descriptor, uint32_t descriptorSize, void *buffer,
                                    uint32_t bufferSize, uint8_t flag) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (!AdminArgumentsValid(descriptor, descriptorSize, buffer, bufferSize)) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotSendAdminQueueCommand>(handle, descriptor, descriptorSize, buffer, bufferSize, flag);
}

ZYL_STATUS ZylProcessAdminQueueEvents(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotProcessAdminQueueEvents>(handle);
}

// Applies the same argument rules as ZylSendAdminQueueCommand. The extra pointer is not part of
// them and goes to the module as given, null included.
ZYL_STATUS ZylSendAdminQueueCommandEx(ZYL_ADAPTER *handle, void *descriptor, uint32_t descriptorSize, void *buffer,
                                      uint32_t bufferSize, void *extra) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (!AdminArgumentsValid(descriptor, descriptorSize, buffer, bufferSize)) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotSendAdminQueueCommandEx>(handle, descriptor, descriptorSize, buffer, bufferSize, extra);
}

// ------------------------------------------------------------ registers
uint64_t ZylGetRegisterWindow(ZYL_ADAPTER *handle, uint64_t *second) {
  return ZylDispatch<kZylSlotGetRegisterWindow>(handle, second);
}

// The null test is done here, so the module's read operation can count on a place to store its
// result.
ZYL_STATUS ZylReadIndirectRegister(ZYL_ADAPTER *handle, uint32_t reg, uint32_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadIndirectRegister>(handle, reg, value);
}

ZYL_STATUS ZylWriteIndirectRegister(ZYL_ADAPTER *handle, uint32_t reg, uint32_t value) {
  return ZylDispatch<kZylSlotWriteIndirectRegister>(handle, reg, value);
}

ZYL_STATUS ZylReadMacRegister32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadMacRegister32>(handle, offset, value);
  // The value is traced only after success, because after a failure the module may not have
  // written it.
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterRead, "Read MAC Register offset 0x%08x = 0x%08x\n", offset, *value);
  return status;
}

ZYL_STATUS ZylReadMacRegister16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadMacRegister16>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterRead, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", offset,
                        *value);
  return status;
}

ZYL_STATUS ZylReadMacRegister8(ZYL_ADAPTER *handle, uint32_t offset, uint8_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadMacRegister8>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterRead, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", offset, *value);
  return status;
}

ZYL_STATUS ZylWriteMacRegister32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t value) {
  // Dispatching covers the handle check, so a handle that is not open simply comes back as a
  // status and nothing is traced.
  ZYL_STATUS status = ZylDispatch<kZylSlotWriteMacRegister32>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterWrite, "Write MAC Register offset 0x%08x = 0x%08x\n", offset, value);
  return status;
}

ZYL_STATUS ZylWriteMacRegister16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t value) {
  ZYL_STATUS status = ZylDispatch<kZylSlotWriteMacRegister16>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterWrite, "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", offset,
                        value);
  return status;
}

ZYL_STATUS ZylWriteMacRegister8(ZYL_ADAPTER *handle, uint32_t offset, uint8_t value) {
  ZYL_STATUS status = ZylDispatch<kZylSlotWriteMacRegister8>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceRegisterWrite, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", offset,
                        value);
  return status;
}

uint16_t ZylGetIoPortBase(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetIoPortBase>(handle); }

// The size is in bytes, while the two members below take a 32-bit word index and divide by 4 to
// compare.
uint32_t ZylGetSecondaryWindowSize(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotGetSecondaryWindowSize>(handle);
}

ZYL_STATUS ZylReadSecondaryWindow32(ZYL_ADAPTER *handle, uint32_t index, uint32_t *value) {
  if (!ZYL_OPEN(handle)) return ZylSlotAnswers<kZylSlotReadSecondaryWindow32>::NotOpen(handle);
  // The index counts 32-bit words. A window of 0x100 bytes has 64 of them, so 63 is accepted and
  // 64 is refused. The division rounds down, which keeps a partial last word out of reach, and a
  // size of 0 refuses every index.
  if (value == nullptr || index >= ZylGetSecondaryWindowSize(handle) / 4) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadSecondaryWindow32>(handle, index, value);
}

ZYL_STATUS ZylWriteSecondaryWindow32(ZYL_ADAPTER *handle, uint32_t index, uint32_t value) {
  if (!ZYL_OPEN(handle)) return ZylSlotAnswers<kZylSlotWriteSecondaryWindow32>::NotOpen(handle);
  // Uses the same bound as the read, and it is the only protection in this layer against writing
  // past the window.
  if (index >= ZylGetSecondaryWindowSize(handle) / 4) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteSecondaryWindow32>(handle, index, value);
}

ZYL_STATUS ZylReadExtendedConfigValue(ZYL_ADAPTER *handle, uint32_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadExtendedConfigValue>(handle, value);
}

ZYL_STATUS ZylTestRegisters(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotTestRegisters>(handle); }

bool ZylCheckCsrConfigSpaceAccess(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotCheckCsrConfigSpaceAccess>(handle);
}

// ------------------------------------------------------------ PHY
int32_t ZylGetPhyType(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetPhyType>(handle); }

ZYL_STATUS ZylGetPhyId(ZYL_ADAPTER *handle, uint32_t *id) {
  if (!ZYL_OPEN(handle) || id == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotGetPhyId>(handle, id);
}

ZYL_STATUS ZylGetPhyIdHighWord(ZYL_ADAPTER *handle, uint16_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  uint32_t id = 0;
  ZylGetPhyId(handle, &id);
  *value = (uint16_t)(id >> 16);
  return 0;
}

ZYL_STATUS ZylQueryPhyModule(ZYL_ADAPTER *handle, void *module) {
  if (!ZYL_OPEN(handle) || module == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotQueryPhyModule>(handle, module);
}

ZYL_STATUS ZylReadPhyRegister16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadPhyRegister16>(handle, offset, value);
  // Unlike the MAC register members, the PHY ones trace failures as well. The failure line leaves
  // the value out, since it may not have been written.
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyRead, "Read PHY Register offset 0x%08x = 0x%04x\n", offset, *value);
  else
    ZylMaskedDebugPrint(kZylTracePhyRead, "FAILED to read PHY Register offset 0x%08x\n", offset);
  return status;
}

// The page travels with the offset in the same call, so the caller need not select it with a
// separate operation first.
ZYL_STATUS ZylReadPhyRegister16Ex(ZYL_ADAPTER *handle, uint32_t page, uint32_t offset, uint16_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadPhyRegister16Ex>(handle, page, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyRead, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page, offset,
                        *value);
  else
    ZylMaskedDebugPrint(kZylTracePhyRead, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", page, offset);
  return status;
}

ZYL_STATUS ZylReadMphyRegister(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadMphyRegister>(handle, offset, value);
  // Values here are 32 bits wide. The %04x in the trace is a minimum width, so larger values are
  // still printed in full.
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyRead, "Read mPHY Register offset 0x%08x = 0x%04x\n", offset, *value);
  else
    ZylMaskedDebugPrint(kZylTracePhyRead, "FAILED to read mPHY Register offset 0x%08x\n", offset);
  return status;
}

ZYL_STATUS ZylSetPhyAccessType(ZYL_ADAPTER *handle, uint32_t type) {
  return ZylDispatch<kZylSlotSetPhyAccessType>(handle, type);
}

ZYL_STATUS ZylSetPhyAddress(ZYL_ADAPTER *handle, uint32_t address) {
  return ZylDispatch<kZylSlotSetPhyAddress>(handle, address);
}

// Traces both outcomes, as the PHY reads do; the failure line gives only the offset.
ZYL_STATUS ZylWritePhyRegister16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotWritePhyRegister16>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyWrite, "Write PHY Register offset 0x%08x = 0x%04x\n", offset, value);
  else
    ZylMaskedDebugPrint(kZylTracePhyWrite, "FAILED to Write PHY Register offset 0x%08x\n", offset);
  return status;
}

ZYL_STATUS ZylWritePhyRegister16Ex(ZYL_ADAPTER *handle, uint32_t page, uint32_t offset, uint16_t value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotWritePhyRegister16Ex>(handle, page, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyWrite, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page, offset,
                        value);
  else
    ZylMaskedDebugPrint(kZylTracePhyWrite, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", page,
                        offset);
  return status;
}

ZYL_STATUS ZylWriteMphyRegister(ZYL_ADAPTER *handle, uint32_t offset, uint32_t value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotWriteMphyRegister>(handle, offset, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTracePhyWrite, "Write mPHY Register offset 0x%08x = 0x%04x\n", offset, value);
  else
    ZylMaskedDebugPrint(kZylTracePhyWrite, "FAILED to Write mPHY Register offset 0x%08x\n", offset);
  return status;
}

// Returns a flag through the status type, so a nonzero result from the module's operation is not
// an error code. The slot is fetched by hand because its result has to be masked; the answers for
// a handle that is not open and for an empty slot are returned unmasked.
ZYL_STATUS ZylFilterPhyRegisterValue(ZYL_ADAPTER *handle, uint16_t reg, uint64_t value) {
  if (!ZYL_OPEN(handle)) return ZylSlotAnswers<kZylSlotFilterPhyRegisterValue>::NotOpen(handle);
  ZylFilterPhyRegisterValueOp op = ZylSlotOf<kZylSlotFilterPhyRegisterValue>::Get(handle);
  if (op == nullptr) return ZylSlotAnswers<kZylSlotFilterPhyRegisterValue>::Empty();
  // The slot answers a flag: only its low byte is the answer.
  return op(handle, reg, value) & 0xFF;
}

ZYL_STATUS ZylSetPhyLoopback(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetPhyLoopback>(handle, enable);
}

// ------------------------------------------------------------ SFP modules and I2C
ZYL_STATUS ZylWriteSfpModuleByte(ZYL_ADAPTER *handle, uint8_t offset, uint8_t value) {
  return ZylDispatch<kZylSlotWriteSfpModuleByte>(handle, offset, value);
}

// The value pointer is checked here, whereas the write counterpart has no pointer to check and can
// dispatch directly.
ZYL_STATUS ZylReadSfpModuleByte(ZYL_ADAPTER *handle, uint8_t offset, uint8_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadSfpModuleByte>(handle, offset, value);
}

// The offset comes before the device address. Both are uint8_t, so the compiler will not notice if
// a caller swaps them; ZylReadI2cByte uses the same order.
ZYL_STATUS ZylWriteI2cByte(ZYL_ADAPTER *handle, uint8_t offset, uint8_t device, uint8_t value) {
  return ZylDispatch<kZylSlotWriteI2cByte>(handle, offset, device, value);
}

ZYL_STATUS ZylReadI2cByte(ZYL_ADAPTER *handle, uint8_t offset, uint8_t device, uint8_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadI2cByte>(handle, offset, device, value);
}

// The channel precedes the offset, and both are plain bytes, so the order has to be kept with
// care. The range of channels is not checked here.
ZYL_STATUS ZylReadSfpModuleByteOnChannel(ZYL_ADAPTER *handle, uint8_t channel, uint8_t offset, uint8_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadSfpModuleByteOnChannel>(handle, channel, offset, value);
}

ZYL_STATUS ZylWriteSfpModuleByteOnChannel(ZYL_ADAPTER *handle, uint8_t channel, uint8_t offset, uint8_t value) {
  return ZylDispatch<kZylSlotWriteSfpModuleByteOnChannel>(handle, channel, offset, value);
}

// ------------------------------------------------------------ link
ZYL_STATUS ZylResetLink(ZYL_ADAPTER *handle, ZylLinkSettings *settings, void *state) {
  ZylMaskedDebugPrint(kZylTraceLinkReset, "Entering ZylResetLink\n");
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotResetLink>(handle, settings, state);
  // The delay follows every attempt on an open adapter, whether or not the module's reset
  // succeeded.
  if (handle->ResetDelay != 0) {
    ZylMaskedDebugPrint(kZylTraceLinkDelay, "Delaying %d milliseconds requested by ZylSetResetDelay\n",
                        (int)handle->ResetDelay);
    ZylDelayMilliseconds(handle->ResetDelay);
  }
  return status;
}

// The state is an untyped pointer without a size, so the caller must pass the structure that the
// adapter's module fills.
ZYL_STATUS ZylGetLinkState(ZYL_ADAPTER *handle, void *state) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (state == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetLinkState>(handle, state);
}

ZYL_STATUS ZylGetLinkSettings(ZYL_ADAPTER *handle, ZylLinkSettings *settings) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (settings == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetLinkSettings>(handle, settings);
}

ZYL_STATUS ZylGetFlowControlPauseTime(ZYL_ADAPTER *handle, uint32_t *time) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (time == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetFlowControlPauseTime>(handle, time);
}

ZYL_STATUS ZylSetFlowControlPauseTime(ZYL_ADAPTER *handle, uint32_t time) {
  return ZylDispatch<kZylSlotSetFlowControlPauseTime>(handle, time);
}

ZYL_STATUS ZylGetLinkCapabilities(ZYL_ADAPTER *handle, uint32_t *capabilities) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  // A null capabilities pointer gets the same answer as a bad handle, so callers cannot tell the
  // two apart by the status.
  if (!ZYL_OPEN(handle) || capabilities == nullptr) return invalid;
  return ZylCallSlot<kZylSlotGetLinkCapabilities>(handle, capabilities);
}

bool ZylCheckLinkStatusChange(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotCheckLinkStatusChange>(handle); }

// Stores a wait that ZylResetAdapter, ZylResetPhy and ZylResetLink apply after their module call.
// It stays in force until it is set again; 0 turns it off, which is also the state after an open.
ZYL_STATUS ZylSetResetDelay(ZYL_ADAPTER *handle, uint32_t milliseconds) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  handle->ResetDelay = milliseconds;
  return 0;
}

// ------------------------------------------------------------ interrupts and events
ZYL_STATUS ZylSetInterrupts(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetInterrupts>(handle, enable);
}

ZYL_STATUS ZylEnableInterrupts(ZYL_ADAPTER *handle) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return _ZylEnableInterruptsOs(handle);
}

ZYL_STATUS ZylDisableInterrupts(ZYL_ADAPTER *handle) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  return _ZylDisableInterruptsOs(handle);
}

bool ZylHasInterruptOccurred(ZYL_ADAPTER *handle) {
  // The handle is tested first, so the OS layer is never asked about a record that is not open;
  // such a handle reads as no interrupt.
  return ZYL_OPEN(handle) && _ZylHasInterruptOccurredOs(handle);
}

uint32_t ZylGetInterruptMask(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetInterruptMask>(handle); }

// Each event holds one callback, and registering again replaces the earlier one along with its
// context. The context is kept as a plain number and handed back unchanged, so anything it refers
// to must outlive the registration.
ZYL_STATUS ZylRegisterEventCallback(ZYL_ADAPTER *handle, ZylEventCallbackFunction callback, int32_t index,
                                    uint64_t context) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) return invalid;
  // The index is signed, so negative values have to be refused explicitly before it is used on the
  // array. A null callback is refused because null marks an empty entry;
  // ZylUnregisterEventCallback is the way to clear one.
  if (callback == nullptr || index < 0 || index >= (int32_t)kZylEventCount) return kZylInvalidParameter;
  handle->EventCallbacks[index].Callback = callback;
  handle->EventCallbacks[index].Context = context;
  return 0;
}

ZYL_STATUS ZylUnregisterEventCallback(ZYL_ADAPTER *handle, int32_t index) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) return invalid;
  if (index < 0 || index >= (int32_t)kZylEventCount) return kZylInvalidParameter;
  // RunEventCallback takes a null callback as nothing registered, so clearing an entry that is
  // already empty is harmless.
  handle->EventCallbacks[index].Callback = nullptr;
  handle->EventCallbacks[index].Context = 0;
  return 0;
}

ZYL_STATUS ZylGetMsixCapability(ZYL_ADAPTER *handle, uint32_t *vectors, uint64_t *table, uint32_t *tableOffset,
                                uint32_t *pbaOffset, uint8_t *enabled) {
  // All five outputs are required, and they are tested before the handle. A null pointer thus
  // answers kZylInvalidParameter even when the handle is bad too.
  if (vectors == nullptr || table == nullptr || tableOffset == nullptr || pbaOffset == nullptr || enabled == nullptr)
    return kZylInvalidParameter;
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetMsixCapability>(handle, vectors, table, tableOffset, pbaOffset, enabled);
  // A module without the operation leaves the outputs unset, so they are zeroed to read as no
  // capability. The not-implemented status is still returned. After any other failure the outputs
  // stay as the module left them.
  if (ZylIsNotImplemented(status)) {
    *vectors = 0;
    *table = 0;
    *tableOffset = 0;
    *pbaOffset = 0;
    *enabled = 0;
  }
  return status;
}

ZYL_STATUS ZylGetMsiCapability(ZYL_ADAPTER *handle, uint32_t *capability, uint8_t *enabled) {
  if (capability == nullptr || enabled == nullptr) return kZylInvalidParameter;
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetMsiCapability>(handle, capability, enabled);
  // Same rule as for MSI-X: zeros only if the operation is missing, with the status passed on
  // unchanged.
  if (ZylIsNotImplemented(status)) {
    *capability = 0;
    *enabled = 0;
  }
  return status;
}

// ------------------------------------------------------------ statistics
ZYL_STATUS ZylGetStatistics(ZYL_ADAPTER *handle, void *buffer, uint32_t size) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetStatistics>(handle, buffer, size);
}

ZYL_STATUS ZylClearStatistics(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearStatistics>(handle); }

ZYL_STATUS ZylUpdateStatistics(ZYL_ADAPTER *handle, uint8_t first, uint8_t second) {
  return ZylDispatch<kZylSlotUpdateStatistics>(handle, first, second);
}

bool ZylReservedQueryA(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotReservedQueryA>(handle); }
ZYL_STATUS ZylReservedOperationA(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotReservedOperationA>(handle); }
ZYL_STATUS ZylReservedOperationB(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotReservedOperationB>(handle); }
// The two stubs report success without looking at their arguments, so even a null handle is
// answered with 0.
ZYL_STATUS ZylReservedStubA(ZYL_ADAPTER *, uint64_t) { return 0; }
ZYL_STATUS ZylReservedStubB(ZYL_ADAPTER *, uint32_t, uint64_t) { return 0; }

// ------------------------------------------------------------ power, wake-up, EEE, thermal
ZYL_STATUS ZylSetWakeUpFilters(ZYL_ADAPTER *handle, uint32_t mask) {
  return ZylDispatch<kZylSlotSetWakeUpFilters>(handle, mask);
}
ZYL_STATUS ZylClearWakeUpStatus(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearWakeUpStatus>(handle); }
// The pointer is not tested in this member, so a caller should pass a real one.
ZYL_STATUS ZylGetWakeUpStatus(ZYL_ADAPTER *handle, uint32_t *status) {
  return ZylDispatch<kZylSlotGetWakeUpStatus>(handle, status);
}
ZYL_STATUS ZylSetEeeConfiguration(ZYL_ADAPTER *handle, uint32_t first, uint32_t second) {
  return ZylDispatch<kZylSlotSetEeeConfiguration>(handle, first, second);
}
ZYL_STATUS ZylGetEeeConfiguration(ZYL_ADAPTER *handle, uint32_t selector, uint32_t *value) {
  return ZylDispatch<kZylSlotGetEeeConfiguration>(handle, selector, value);
}
ZYL_STATUS ZylReadXmdioRegister(ZYL_ADAPTER *handle, void *descriptor) {
  return ZylDispatch<kZylSlotReadXmdioRegister>(handle, descriptor);
}
ZYL_STATUS ZylApplyEeeDefaults(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotApplyEeeDefaults>(handle); }
ZYL_STATUS ZylSetEeeMode(ZYL_ADAPTER *handle, uint8_t enable) { return ZylDispatch<kZylSlotSetEeeMode>(handle, enable); }
ZYL_STATUS ZylConfigureK1(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotConfigureK1>(handle, enable);
}
ZYL_STATUS ZylSetJumboWorkaround(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetJumboWorkaround>(handle, enable);
}

// The result pointer is checked here, and the meaning of the value written to it is the module's.
ZYL_STATUS ZylCheckOverheating(ZYL_ADAPTER *handle, uint32_t *result) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (result == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotCheckOverheating>(handle, result);
}

ZYL_STATUS ZylGetThermalThresholds(ZYL_ADAPTER *handle, void *thresholds) {
  return ZylDispatch<kZylSlotGetThermalThresholds>(handle, thresholds);
}

bool ZylIsManageabilityActive(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotIsManageabilityActive>(handle); }

ZYL_STATUS ZylSetMphyGbeMode(ZYL_ADAPTER *handle) {
  // Traced before the handle is checked, so the line appears for refused handles as well.
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylSetMphyGbeMode function\n");
  return ZylDispatch<kZylSlotSetMphyGbeMode>(handle);
}
ZYL_STATUS ZylGetMphyGbeMode(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetMphyGbeMode>(handle); }
ZYL_STATUS ZylSetMphyGbeModeEx(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotSetMphyGbeModeEx>(handle); }

// ------------------------------------------------------------ members the generic slots rely on
uint32_t ZylGetActiveIpsecSaCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetActiveIpsecSaCount>(handle); }

ZYL_STATUS ZylGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *handle, uint32_t queue, uint32_t *count) {
  return ZylDispatch<kZylSlotGetTransmitDescriptorCountOnQueue>(handle, queue, count);
}

ZYL_STATUS ZylSetInterruptThrottleRate(ZYL_ADAPTER *handle, uint32_t vector, uint32_t rate) {
  return ZylDispatch<kZylSlotSetInterruptThrottleRate>(handle, vector, rate);
}

ZYL_STATUS ZylGetPoolConfiguration(ZYL_ADAPTER *handle, uint32_t *first, uint32_t *second) {
  return ZylDispatch<kZylSlotGetPoolConfiguration>(handle, first, second);
}

ZYL_STATUS ZylSetRssMode(ZYL_ADAPTER *handle, uint8_t mode) { return ZylDispatch<kZylSlotSetRssMode>(handle, mode); }

uint32_t ZylGetRedirectionTableEntry(ZYL_ADAPTER *handle, uint32_t index) {
  return ZylDispatch<kZylSlotGetRedirectionTableEntry>(handle, index);
}

ZYL_STATUS ZylSetControlBit(ZYL_ADAPTER *handle, uint8_t set) {
  return ZylDispatch<kZylSlotSetControlBit>(handle, set);
}

// Hands the image to the module and traces the outcome. A null image is refused, but the size is
// passed on unchecked, zero included.
ZYL_STATUS ZylLoadFirmware(ZYL_ADAPTER *handle, const void *image, uint32_t size) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotLoadFirmware>(handle, image, size);
  if (status != 0) {
    // There may be no text for a status, and a null pointer must not reach %s, so an empty string
    // takes its place.
    const char *text = ZylGetStatusText(status);
    ZylMaskedDebugPrint(kZylTraceFirmwareFailure, "Firmware load failed with status code %d: %s", (int)status,
                        text != nullptr ? text : "");
  } else {
    ZylMaskedDebugPrint(kZylTraceEntry, "Firmware loaded successfully.");
  }
  return status;
}

// ------------------------------------------------------------ PCI command register
constexpr uint32_t kLowHalfBytes = 0x3;

// Turns on memory decoding and bus mastering for a function, and I/O decoding on request. It takes
// a location and not a handle, so it can be used without an open adapter.
ZYL_STATUS ZylSetPciCommandRegister(const ZylDeviceLocation *location, uint8_t enableIo) {
  if (location == nullptr) return kZylInvalidParameter;
  uint32_t value = 0;
  // The PCI command register is the low half of this dword and the status register the high half.
  // The byte enables 0x3 select bytes 0 and 1, so only the command half is asked for.
  ZYL_STATUS status = ZylReadPciConfig32ByteEnable(location, kZylPciCommandDword, kLowHalfBytes, &value);
  if (status != 0) return status;
  uint16_t command = (uint16_t)value;
  // Bits are only added, so whatever else was enabled stays enabled. With the standard PCI values,
  // a command of 0x0002 becomes 0x0006, or 0x0007 if I/O is requested.
  uint16_t wanted = command | kZylPciCommandMemorySpace | kZylPciCommandBusMaster;
  // Only the exact value 1 requests I/O space. Any other value leaves the bit as it was and does
  // not clear it.
  if (enableIo == 1) wanted |= kZylPciCommandIoSpace;
  // Nothing is written if every wanted bit is already set.
  if (wanted == command) return 0;
  ZylMaskedDebugPrint(kZylTracePciCommand, "Updating PCI command register to %04X.\n", wanted);
  // The byte enables matter most here: status register bits are cleared by writing ones to them,
  // so a full 32-bit write could erase recorded errors.
  return ZylWritePciConfig32ByteEnable(location, kZylPciCommandDword, kLowHalfBytes, wanted);
}
