// The IPsec context a transmit sends ahead of its data on the controller
// with the IPsec engine: it names the security association the engine
// applies and how the packet's headers and ESP trailer lie.
#include <string.h>

#include "adapters/gigabit/corla_txrx.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kDataIpsec = 1u << 10;  // data D3: the engine handles this packet
constexpr uint32_t kContextIpv4 = 1u << 10, kContextTcp = 1u << 11;
constexpr uint32_t kContextAuthenticate = 1u << 13, kContextEncrypt = 1u << 14;
constexpr uint32_t kContextKind = 0x200000u | 1u << 29;  // advanced context, extended bit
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

  data[3] |= kDataIpsec;
  uint32_t d2 = context[2] & ~(kContextIpv4 | kContextTcp | kContextAuthenticate | kContextEncrypt | 0xF00000u);
  if (p.Ipv4 == 1) d2 |= kContextIpv4;
  if (p.L4Type == 1) d2 |= kContextTcp;
  if (sa.Mode == kModeAuthenticate) d2 |= kContextAuthenticate;
  if (sa.Mode == kModeEncrypt) d2 |= kContextAuthenticate | kContextEncrypt;
  context[0] = _ZylCorlaAdvancedContextLengths(p);
  context[1] = index & kSaIndexMask;
  context[2] = d2 | kContextKind | (p.IpsecTrailer & kTrailerMask);
  return 0;
}
