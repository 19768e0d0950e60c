// Stand-ins for adapter-core pieces that the layer refers to and that have
// not landed yet. Each definition goes away when its owner's lands.
#include "src/efi/zylos.h"
#include "src/efi/efidevice_i.h"
#include "src/hwbus_i.h"

ZYL_ADAPTER *ZylAdapterHandleTable[kZylAdapterHandleCount];
ZylPciExpConfigCell PciExpConfigStore[kZylPciExpConfigCells];

ZYL_STATUS _ZylCorlaModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return kZylInvalidParameter; }
ZYL_STATUS _ZylZorbModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return kZylInvalidParameter; }

// The firmware's network drivers, stopped and restarted through their stop
// protocol (the adapter core's handle table and drivers).
namespace {
void CallDriverStopProtocol(bool stop) {
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  if (bs == nullptr) return;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &gEfiDriverStopProtocolGuid, nullptr, &count, &handles))) return;
  for (UINTN i = 0; i < count; ++i) {
    void *interface = nullptr;
    if (!EFI_ERROR(bs->OpenProtocol(handles[i], &gEfiDriverStopProtocolGuid, &interface, ZylGetImageHandle(), nullptr,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      EFI_DRIVER_STOP_PROTOCOL *p = (EFI_DRIVER_STOP_PROTOCOL *)interface;
      if (stop)
        p->StopDriver(p);
      else
        p->StartDriver(p);
    }
    bs->CloseProtocol(handles[i], &gEfiDriverStopProtocolGuid, ZylGetImageHandle(), nullptr);
  }
  bs->FreePool(handles);
}
}  // namespace

ZYL_STATUS _ZylStopUefiNetworkDrivers(ZYL_ADAPTER *) {
  CallDriverStopProtocol(true);
  return 0;
}
bool _ZylStartUefiNetworkDrivers(ZYL_ADAPTER *) {
  CallDriverStopProtocol(false);
  return true;
}
