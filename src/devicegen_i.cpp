// The adapter handle table, the adapter record's allocation, and the
// firmware's network drivers around an open adapter.
#include "src/devicegen_i.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/device_i.h"

ZYL_ADAPTER *ZylAdapterHandleTable[kZylAdapterHandleCount];

// The leading fields of the binding's record, which receive the opened
// adapter's identity.
struct ZylOsRecordIdentity {
  uint64_t MacType;
  ZylDeviceLocation Location;
  uint64_t RegisterPhysical;
  uint64_t RegisterBase;
  uint16_t IoPortBase;
};

// Adapters that asked for the firmware's network drivers to be stopped.
static ZYL_ADAPTER *gDriverStoppers[kZylAdapterHandleCount];

void ZylClearAdapterHandleTable(void) {
  memset(ZylAdapterHandleTable, 0, sizeof(ZylAdapterHandleTable));
  memset(gDriverStoppers, 0, sizeof(gDriverStoppers));
}

bool ZylIsAdapterHandleValid(const void *handle, const char *file, uint32_t line) {
  (void)file;
  (void)line;
  if (handle == nullptr) return false;
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i)
    if (ZylAdapterHandleTable[i] == handle) return true;
  return false;
}

ZYL_STATUS _ZylAllocateAdapter(const ZylDeviceLocation *location, ZYL_ADAPTER **handle) {
  ZYL_STATUS failed = ZylStatusAdapterInitFailed();
  if (handle == nullptr) return kZylInvalidParameter;
  *handle = nullptr;
  uint32_t index = 0;
  while (index < kZylAdapterHandleCount && ZylAdapterHandleTable[index] != nullptr) ++index;
  if (index == kZylAdapterHandleCount) return failed;

  ZYL_ADAPTER *adapter = static_cast<ZYL_ADAPTER *>(ZylAllocateMemory(sizeof(ZYL_ADAPTER), __FILE__, __LINE__));
  if (adapter == nullptr) return failed;
  memset(adapter, 0, sizeof(*adapter));
  // A record without its module block would hand the module a null block.
  adapter->ModuleBlock = ZylAllocateMemory(kZylModuleBlockSize, __FILE__, __LINE__);
  if (adapter->ModuleBlock == nullptr) {
    ZylFreeMemory(adapter, __FILE__, __LINE__);
    return failed;
  }
  memset(adapter->ModuleBlock, 0, kZylModuleBlockSize);
  if (location != nullptr) memcpy(&adapter->Location, location, sizeof(adapter->Location));
  ZylAdapterHandleTable[index] = adapter;
  *handle = adapter;
  return 0;
}

void _ZylFreeAdapter(ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) {
    if (ZylAdapterHandleTable[i] != adapter || adapter == nullptr) continue;
    ZylFreeMemory(adapter->ModuleBlock, __FILE__, __LINE__);
    ZylFreeMemory(adapter, __FILE__, __LINE__);
    ZylAdapterHandleTable[i] = nullptr;
    return;
  }
}

void _ZylClearFunctionTable(ZYL_ADAPTER *adapter) {
  if (adapter != nullptr) memset(&adapter->Operations, 0, sizeof(adapter->Operations));
}

ZYL_STATUS _ZylFillOsRecord(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr || adapter->OsRecord == nullptr) return 0;
  ZylOsRecordIdentity *os = reinterpret_cast<ZylOsRecordIdentity *>(adapter->OsRecord);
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
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDriverStopProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) {
    ZylMaskedDebugPrint(kZylTraceDriverStop, "LocateHandleBuffer returns %x\n", (unsigned)status);
    return 0;
  }
  ZylMaskedDebugPrint(kZylTraceDriverStop, "Found %d instances of the driver stop protocol\n", (int)count);
  for (UINTN i = 0; i < count; ++i) {
    EFI_DRIVER_STOP_PROTOCOL *protocol = nullptr;
    status = gBS->OpenProtocol(handles[i], &gEfiDriverStopProtocolGuid, reinterpret_cast<VOID **>(&protocol), agent,
                               nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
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
  gBS->FreePool(handles);
  return 0;
}

static uint32_t CountDriverStoppers(void) {
  uint32_t count = 0;
  for (ZYL_ADAPTER *adapter : gDriverStoppers)
    if (adapter != nullptr) ++count;
  return count;
}

static int32_t FindDriverStopper(const ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i)
    if (gDriverStoppers[i] == adapter) return (int32_t)i;
  return -1;
}

ZYL_STATUS _ZylStopUefiNetworkDrivers(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr || FindDriverStopper(adapter) >= 0) return 0;
  int32_t free = FindDriverStopper(nullptr);
  if (free < 0) return 0;
  bool first = CountDriverStoppers() == 0;
  gDriverStoppers[free] = adapter;
  if (first) return _ZylCallDriverStopProtocol(ZylGetImageHandle(), 1);
  return 0;
}

bool _ZylStartUefiNetworkDrivers(ZYL_ADAPTER *adapter) {
  int32_t index = adapter == nullptr ? -1 : FindDriverStopper(adapter);
  if (index < 0) return true;
  gDriverStoppers[index] = nullptr;
  if (CountDriverStoppers() == 0) _ZylCallDriverStopProtocol(ZylGetImageHandle(), 0);
  return true;
}
