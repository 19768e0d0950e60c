// The IPsec context a transmit sends ahead of its data on the controller
// with the IPsec engine: it names the security association the engine
// applies and how the packet's headers and ESP trailer lie.
#include <string.h>

#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kTrailerMask = 0xFF, kSaIndexMask = 0xFF;
constexpr uint32_t kModeAuthenticate = 1, kModeEncrypt = 2;

}  // namespace

ZYL_STATUS _ZylCorlaSetupIpsecContext(ZYL_ADAPTER *adapter, uint32_t *data, uint32_t *context) {
  if (adapter->MacType != kZylCorlaMacYamsiB) return ZylStatusNotImplemented();
  if (data == nullptr || context == nullptr) return kZylInvalidParameter;
  ZylCorlaOffloadParameters p = _ZylCorlaOffloadParametersOf(adapter);
  // A table without the current entry leaves the entry zero: no mode bits.
  ZylIpSecSaEntry sa;
  memset(&sa, 0, sizeof(sa));
  uint32_t index = _ZylGetCurrentIpsecSa(adapter, &sa);

  data[3] |= QUON_TXD_POPTS_IPSEC;
  uint32_t d2 = context[2] & ~(QUON_TXC_ADV_IPV4 | QUON_TXC_ADV_L4T_TCP | QUON_TXC_ADV_IPSEC_AUTH | QUON_TXC_ADV_IPSEC_ENCRYPT |
                          QUON_TXD_DTYP_MASK);
  if (p.Ipv4 == 1) d2 |= QUON_TXC_ADV_IPV4;
  if (p.L4Type == 1) d2 |= QUON_TXC_ADV_L4T_TCP;
  if (sa.Mode == kModeAuthenticate) d2 |= QUON_TXC_ADV_IPSEC_AUTH;
  if (sa.Mode == kModeEncrypt) d2 |= QUON_TXC_ADV_IPSEC_AUTH | QUON_TXC_ADV_IPSEC_ENCRYPT;
  context[0] = _ZylCorlaAdvancedContextLengths(p);
  context[1] = index & kSaIndexMask;
  context[2] = d2 | QUON_TXD_ADV_CONTEXT | (p.IpsecTrailer & kTrailerMask);
  return 0;
}
