// The offload switch: turns the controller's offloads and the test
// features behind them on and off as the layer's offload word changes;
// and the per-frame offload bits of a transmit on an advanced queue.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"

namespace {

constexpr uint32_t kChecksums = 0x1 | 0x4 | 0x8 | 0x200000;
constexpr uint32_t kFixedOn = 0xF0;  // offloads that need no register
constexpr uint32_t kTupleFlags = 0x40000 | 0x4000000;
constexpr uint32_t kTagFlags = 0x10000000 | 0x20000000 | 0x40000000;

bool Gorsi(ZYL_ADAPTER *adapter) { return adapter->MacType == kZylZorbMacGorsi; }
ZYL_STATUS NotImplemented() { return ZylZorbStatus(kZylZorbCodeNotImplemented); }

void SetDmaTx(ZYL_ADAPTER *adapter, uint32_t bits) {
  ZylZorbModify(adapter, ZORB_HLREG0, 0, bits);
  ZylDelayMilliseconds(100);
}

ZYL_STATUS _ZylZorbSetupReceiveOffloadRegisters(ZYL_ADAPTER *adapter) {
  if (Gorsi(adapter)) return 0;
  (void)ZylSetInterrupts(adapter, 0);
  ZylZorbModify(adapter, 0x900, 0, 0x80);
  ZylZorbModify(adapter, ZORB_RX_QUEUE(0) + ZORB_QUEUE_RSCCTL, 0, ZORB_RSCCTL_RSCEN);
  ZylZorbModify(adapter, 0x12000, 2, 1);
  ZylZorbModify(adapter, ZORB_HLREG0, 0, ZORB_HLREG0_RXCRCSTRP);
  ZylZorbModify(adapter, ZORB_SRRCTL(0), 0, 1u << ZORB_SRRCTL_DESCTYPE_SHIFT);
  ZylZorbModify(adapter, ZORB_RDRXCTL, ZORB_RDRXCTL_BIT7, 0);
  ZylZorbModify(adapter, ZORB_PSRTYPE(0), 0, 0x110);
  return 0;
}

ZYL_STATUS SetupTuples(ZYL_ADAPTER *adapter) {
  (void)_ZylZorbSetupTupleFilters(adapter, 1);
  (void)ZylResetAdapter(adapter);
  return _ZylZorbSetupTupleFilters(adapter, 1);
}

ZYL_STATUS Enable(ZYL_ADAPTER *adapter, uint32_t on, uint32_t wanted, ZYL_STATUS status) {
  if (on & 0x2000) {
    SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN | ZORB_HLREG0_TXPADEN);
    status = 0;
  }
  if (on & kChecksums) {
    SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN);
    status = 0;
  }
  if (on & kFixedOn) status = 0;
  if (on & 0x20000) status = _ZylZorbSetupReceiveOffloadRegisters(adapter);
  if (on & 0x4000) status = _ZylZorbSetupVantrel(adapter, 0, 1);
  // The two security engines share their controls: one at a time.
  if (on & 0x8000)
    status = (wanted & 0x4000) ? ZylZorbStatus(kZylZorbCodeInitFailed) : _ZylZorbSetupIpSec(adapter, 0, 1);
  if (on & kTupleFlags) status = SetupTuples(adapter);
  if (on & 0x80000) status = _ZylZorbSetupBcn(adapter, 1);
  if (on & 0x800000) {
    if (!Gorsi(adapter)) SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN);
    status = 0;
  } else if (on & 0x100000) {
    status = 0;
  }
  if (on & 0x10000) status = _ZylZorbSetupTimeSync(adapter, 0, 1);
  if (on & 0x1000000) status = _ZylZorbSetRssMode(adapter, 1);
  if (on & 0x2000000) status = _ZylZorbSetupDalvintFilters(adapter, 1);
  if (on & kTagFlags) status = _ZylZorbSetupTagTest(adapter, wanted, 1);
  return status;
}

ZYL_STATUS Disable(ZYL_ADAPTER *adapter, uint32_t off, ZYL_STATUS status) {
  if (off & kFixedOn) status = 0;
  if (off & 0x20000) status = 0;
  if (off & 0x4000) status = _ZylZorbSetupVantrel(adapter, 0, 0);
  if (off & 0x8000) status = _ZylZorbSetupIpSec(adapter, 0, 0);
  if (off & 0x10000) status = _ZylZorbSetupTimeSync(adapter, 0, 0);
  if (off & kTupleFlags) status = _ZylZorbSetupTupleFilters(adapter, 0);
  if (off & 0x80000) status = _ZylZorbSetupBcn(adapter, 0);
  if (off & 0x1000000) status = _ZylZorbSetRssMode(adapter, 0);
  if (off & 0x2000000) status = _ZylZorbSetupDalvintFilters(adapter, 0);
  if (off & kTagFlags) return _ZylZorbSetupTagTest(adapter, off, 0);
  return status;
}

ZYL_STATUS _ZylZorbSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t wanted) {
  const uint32_t old = adapter->OffloadFlags;
  ZYL_STATUS status = ZylZorbStatus(kZylZorbCodeNotSupported);
  const uint32_t on = wanted & ~old, off = old & ~wanted;
  if ((int32_t)on > 0) status = Enable(adapter, on, wanted, status);
  const ZYL_STATUS enabled = status;
  if ((int32_t)off > 0) status = Disable(adapter, off, status);
  // A set-up that failed stays failed, whatever the switching off answers.
  if (enabled != 0 && enabled != ZylZorbStatus(kZylZorbCodeNotSupported)) return enabled;
  return status;
}

// ------------------------------------------------------------ descriptors
ZylZorbOffloadParameters ParametersOf(ZYL_ADAPTER *adapter) {
  ZylZorbOffloadParameters p;
  memcpy(&p, adapter->ParameterBlock, sizeof(p));
  return p;
}

void PrintPair(const char *name, const ZylZorbDescriptor *d) {
  ZylMaskedDebugPrint(0x38, "\n%s: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", name, d->Dword[1], d->Dword[0],
                      d->Dword[3], d->Dword[2]);
}

// Header lengths and the descriptor type every context carries.
void CommonContext(ZylZorbDescriptor *c, const ZylZorbOffloadParameters &p) {
  c->Dword[2] |= 0x20200000;
  c->Dword[0] |= (uint32_t)p.MacHeaderLength << 9 | (p.IpHeaderLength & 0xFFu);
}

ZYL_STATUS SetupSctpCrcOffload(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, uint32_t flags,
                               ZylZorbDescriptor *data, ZylZorbDescriptor *context) {
  ZylMaskedDebugPrint(0x100000, "In SetupSctpCrcOffload function\n");
  if (Gorsi(adapter)) return NotImplemented();
  if (p.IpVersion == 1) context->Dword[2] |= 0x400;
  context->Dword[2] |= 0x1000;
  CommonContext(context, p);
  PrintPair("ContextDesc", context);
  data->Dword[3] |= 0x200 | ((flags & 0x1) ? 0x100 : 0);
  data->Dword[2] |= 0x2000000;
  PrintPair("DataDesc", data);
  return 0;
}

ZYL_STATUS SetupFcoeCrcOffload(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, ZylZorbDescriptor *data,
                               ZylZorbDescriptor *context) {
  ZylMaskedDebugPrint(0x100000, "In SetupFcoeCrcOffload function\n");
  if (Gorsi(adapter)) return NotImplemented();
  const uint16_t a = (uint16_t)(p.FcoeLength - 8);
  context->Dword[0] |= (a & 0x1FFu) | 0x3800;
  context->Dword[1] |= 0x400 | 0x1000 | 0x4000;
  context->Dword[2] |= 0x20208000;
  PrintPair("ContextDesc", context);
  data->Dword[2] |= 0x23300000;
  data->Dword[3] |= 0x80 | (uint32_t)a << 14;
  PrintPair("DataDesc", data);
  return 0;
}

ZYL_STATUS SetupMacSecInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data) {
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[2] |= 0x40000;
  ZylMaskedDebugPrint(32, "Tx Desc in SetupMacSecInDesc function: ");
  _ZylPrintDescriptor(data, 1);
  return 0;
}

ZYL_STATUS _ZylZorbSetupIpsecInDesc(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, ZylZorbDescriptor *data,
                            ZylZorbDescriptor *context) {
  if (Gorsi(adapter) || adapter->MacType >= kZylZorbMacVirtual) return NotImplemented();
  data->Dword[3] |= 0x400;
  context->Dword[2] = (context->Dword[2] & ~0xC00u) | (p.IpVersion == 1 ? 0x400 : 0) | (p.L4Type == 1 ? 0x800 : 0);
  CommonContext(context, p);
  ZylIpSecSaEntry sa = {};
  context->Dword[1] |= _ZylGetCurrentIpsecSa(adapter, &sa);
  context->Dword[2] |= p.EspTrailerLength;
  context->Dword[2] &= ~0x6000u;
  if (sa.Mode == 2) context->Dword[2] |= 0x6000;
  else if (sa.Mode == 1) context->Dword[2] |= 0x2000;
  return 0;
}

ZYL_STATUS _ZylZorbSetupTimesyncInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data) {
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[2] |= 0x80000;
  ZylMaskedDebugPrint(32, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data->Dword[1],
                      data->Dword[0], data->Dword[3], data->Dword[2]);
  return 0;
}

ZYL_STATUS _ZylZorbSetupCheckContextInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data, ZylZorbDescriptor *context) {
  context->Dword[2] |= 0x20200000;
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[3] |= 0x80;
  ZylMaskedDebugPrint(32, "Tx Desc: ");
  _ZylPrintDescriptor(data, 1);
  return 0;
}

}  // namespace

bool _ZylZorbIsSegmenting(ZYL_ADAPTER *adapter) {
  return (adapter->OffloadFlags & (0x2000 | 0x20000)) != 0 && (ParametersOf(adapter).PacketKind & 0x10) != 0;
}

ZYL_STATUS _ZylZorbSetupOffloadInDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, void *dataDescriptor,
                                             void *contextDescriptor, uint8_t *sendContext) {
  if (dataDescriptor == nullptr || contextDescriptor == nullptr || sendContext == nullptr) return 1;
  auto *data = static_cast<ZylZorbDescriptor *>(dataDescriptor);
  auto *context = static_cast<ZylZorbDescriptor *>(contextDescriptor);
  *sendContext = 1;
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->DescriptorType != kZorbDescriptorAdvanced) return NotImplemented();
  const uint32_t f = adapter->OffloadFlags;
  adapter->ParameterBlock[offsetof(ZylZorbOffloadParameters, Cleared)] = 0;
  const ZylZorbOffloadParameters p = ParametersOf(adapter);
  const uint32_t k = p.PacketKind;
  ZYL_STATUS status = 0;
  if (_ZylZorbIsSegmenting(adapter)) {
    data->Dword[2] |= 0x82000000;
    data->Dword[3] |= 0x300 | (uint32_t)p.PayloadLength << 14;
    context->Dword[3] |= (uint32_t)p.MaximumSegmentSize << 16 | (uint32_t)p.L4HeaderLength << 8;
    if (p.IpVersion == 1) context->Dword[2] |= 0x400;
    if (p.L4Type == 1) context->Dword[2] |= 0x800;
    CommonContext(context, p);
  } else if ((f & 0x200000) && (k & 0x30)) {
    status = SetupSctpCrcOffload(adapter, p, f, data, context);
  } else if (((f & 0x20000000) && (k & 0x200)) || ((f & 0x4) && (k & 0x10)) || ((f & 0x8) && (k & 0x20)) ||
             ((f & 0x1) && (k & 0x3))) {
    if (f & 0xC) data->Dword[3] |= 0x200;
    if (f & 0x1) data->Dword[3] |= 0x100;
    if (f & 0x20000000) data->Dword[3] |= 0x400;
    data->Dword[2] |= 0x2000000;
    if (p.IpVersion == 1) context->Dword[2] |= 0x400;
    if (p.L4Type == 1) context->Dword[2] |= 0x800;
    else if (p.L4Type != 0) context->Dword[2] |= 0x1000;
    CommonContext(context, p);
    if (f & 0x20000000) {
      ZylMaskedDebugPrint(0x38, "Setting up IPSec in descriptor for CTSL3 header\n");
      context->Dword[2] |= p.EspTrailerLength | 0x2000u;
    }
    status = 0;
  }
  const int32_t macsecEnabled = p.MacsecEnabled;
  if ((f & 0x4000) && macsecEnabled != 0) {
    ZylMaskedDebugPrint(32, "Enabling MacSec in Hw\n");
    *sendContext = 0;
    status = SetupMacSecInDesc(adapter, data);
  } else if (f & 0x8000) {
    ZylMaskedDebugPrint(0x38, "Setting up Ipsec offload in descriptor\n");
    status = _ZylZorbSetupIpsecInDesc(adapter, p, data, context);
  }
  if (f & 0x10000) {
    *sendContext = 0;
    ZylMaskedDebugPrint(32, "Setting up Timesync offload in descriptor\n");
    status = _ZylZorbSetupTimesyncInDesc(adapter, data);
  }
  if (f & 0x80000) status = _ZylZorbSetupCheckContextInDesc(adapter, data, context);
  if (f & 0x800000) {
    ZylMaskedDebugPrint(32, "Setting up Fcoe CRC offload in descriptor\n");
    return SetupFcoeCrcOffload(adapter, p, data, context);
  }
  return status;
}

void _ZylZorbSetOffloadSlots(ZYL_ADAPTER *adapter) {
  _ZylZorbSetSecuritySlots(adapter);
  _ZylZorbSetRssSlots(adapter);
  adapter->Operations.SetChecksumOffload = _ZylZorbSetChecksumOffload;
}
