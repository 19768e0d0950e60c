// The packet buffer's size and layout as diagnostics see it, and the
// receive-address entries.
#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint32_t kLayoutReceive = 0;
constexpr uint32_t kAdapterModule = 3;

}  // namespace

// The receive packet buffer comes first, the transmit one follows it.
uint32_t _ZylZorbGetPacketBufferMemorySize(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  return module->ReceiveFifoSize + module->TransmitFifoSize;
}

ZYL_STATUS _ZylZorbGetPacketBufferLayout(ZYL_ADAPTER *adapter, uint32_t kind, uint32_t *start, uint32_t *end) {
  if (start == nullptr || end == nullptr) return kZylInvalidParameter;
  if (kind == 3 || kind == 4) return ZylStatus(kZylWordNotImplemented);
  uint32_t receive = ZylZorbInterface(adapter)->ReceiveFifoSize;
  if (kind == kLayoutReceive) {
    *start = 0;
    *end = receive;
  } else {
    *start = receive;
    *end = _ZylZorbGetPacketBufferMemorySize(adapter);
  }
  // Dword indexes.
  *start /= 4;
  *end /= 4;
  return 0;
}

uint32_t _ZylZorbGetReceiveAddressCount(ZYL_ADAPTER *adapter) { return zorb_get_num_rx_addrs(ZylZorbHw(adapter)); }

ZYL_STATUS _ZylZorbSetReceiveAddressEntry(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (address == nullptr || index >= _ZylZorbGetReceiveAddressCount(adapter)) return kZylInvalidParameter;
  (void)zorb_set_rar(ZylZorbHw(adapter), index, address, 0, 1);
  return 0;
}

int32_t _ZylZorbGetAdapterModule(ZYL_ADAPTER *) { return kAdapterModule; }
