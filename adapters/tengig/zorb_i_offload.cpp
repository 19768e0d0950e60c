// The offload switch: turns the controller's offloads and the test
// features behind them on and off as the layer's offload word changes;
// and the per-frame offload bits of a transmit on an advanced queue.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"

namespace {

// Handles offloads at two levels. The switch compares the wanted offload word with the one in the
// adapter record, runs set-up steps for the bits that appeared and then tear-down steps for those
// that vanished. For each frame, the descriptor function copies the caller's parameters out of the
// parameter block and ORs the matching bits into a data descriptor and a context descriptor,
// guided by the same offload word. Because bits are mostly added and not replaced, both
// descriptors must arrive without stale values. The last function installs the switch, together
// with the security and scaling slots.
constexpr uint32_t kChecksums =
    kZylZorbOffloadIpChecksum | kZylZorbOffloadTcpChecksum | kZylZorbOffloadUdpChecksum | kZylZorbOffloadSctpCrc;
constexpr uint32_t kTupleFlags = kZylZorbOffloadTuples | kZylZorbOffloadTupleFilters;
constexpr uint32_t kTagFlags = kZylZorbOffloadTagTestA | kZylZorbOffloadTagTestB | kZylZorbOffloadTagTestC;
// Either flag is enough for a TCP frame to be segmented, so the receive offload also affects
// transmits.
constexpr uint32_t kSegmenting = kZylZorbOffloadSegmentation | kZylZorbOffloadReceive;
constexpr uint32_t kL4Checksums = kZylZorbOffloadTcpChecksum | kZylZorbOffloadUdpChecksum;
constexpr uint32_t kTraceDescriptors = kZylDebugPacket | kZylDebugErrors | kZylDebugSetup;

// The receive offloads' register script, one read-modify-write a row
// (bits cleared, then set): coalescing on queue 0, CRC stripping, the
// advanced descriptor on queue 0 and the split header types of pool 0.
struct RegisterChange {
  uint32_t offset, clear, set;
};
constexpr RegisterChange kReceiveOffloads[] = {
    {0x00900, 0, 0x80},
    {ZORB_RX_QUEUE(0) + ZORB_QUEUE_RSCCTL, 0, ZORB_RSCCTL_RSCEN},
    {0x12000, 1u << 1, 1u << 0},
    {ZORB_HLREG0, 0, ZORB_HLREG0_RXCRCSTRP},
    {ZORB_SRRCTL(0), 0, kZorbDescriptorAdvanced << ZORB_SRRCTL_DESCTYPE_SHIFT},
    {ZORB_RDRXCTL, ZORB_RDRXCTL_BIT7, 0},
    {ZORB_PSRTYPE(0), 0, ZORB_PSRTYPE_RX_OFFLOAD},
};

bool Gorsi(ZYL_ADAPTER *adapter) { return adapter->MacType == kZylZorbMacGorsi; }
ZYL_STATUS NotImplemented() { return ZylStatus(kZylWordNotImplemented); }

// Only adds bits, and blocks for 100 ms on every call, so enabling segmentation and checksums
// together waits twice.
void SetDmaTx(ZYL_ADAPTER *adapter, uint32_t bits) {
  ZylZorbModify(adapter, ZORB_HLREG0, 0, bits);
  ZylDelayMilliseconds(100);
}

// The first generation reports success without any register being touched. Elsewhere interrupts
// are switched off before the script runs, and this function does not switch them on again.
ZYL_STATUS _ZylZorbSetupReceiveOffloadRegisters(ZYL_ADAPTER *adapter) {
  if (Gorsi(adapter)) return 0;
  (void)ZylSetInterrupts(adapter, 0);
  for (const RegisterChange &c : kReceiveOffloads) ZylZorbModify(adapter, c.offset, c.clear, c.set);
  return 0;
}

// The filters are programmed, the adapter is reset, and the filters are programmed again; only the
// status of the second pass is returned.
ZYL_STATUS SetupTuples(ZYL_ADAPTER *adapter) {
  (void)_ZylZorbSetupTupleFilters(adapter, 1);
  (void)ZylResetAdapter(adapter);
  return _ZylZorbSetupTupleFilters(adapter, 1);
}

// Runs the enable steps in their order; each step's status becomes the
// answer, except that the first step to fail stays the answer: a later
// step's success must not report a refused set-up as done.
ZYL_STATUS Enable(ZYL_ADAPTER *adapter, uint32_t on, uint32_t wanted, ZYL_STATUS status, ZYL_STATUS *failed) {
  // Keeps two results: the latest status, and through the pointer the first failure, which the
  // caller prefers. If steps return 0, 5 and 0, the status is 0 and the failure is 5.
  auto step = [&](ZYL_STATUS result) {
    status = result;
    if (*failed == 0) *failed = result;
  };
  if (on & kZylZorbOffloadSegmentation) {
    SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN | ZORB_HLREG0_TXPADEN);
    step(0);
  }
  if (on & kChecksums) {
    SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN);
    step(0);
  }
  if (on & kZylZorbOffloadNoRegister) step(0);
  if (on & kZylZorbOffloadReceive) step(_ZylZorbSetupReceiveOffloadRegisters(adapter));
  if (on & kZylZorbOffloadVantrel) step(_ZylZorbSetupVantrel(adapter, 0, 1));
  // The test uses the wanted word, not just the new bits, so link encryption that is already on
  // also counts as a conflict. The IPsec set-up has run by then; only its status is replaced.
  if (on & kZylZorbOffloadIpsec) {
    ZYL_STATUS ipsec = _ZylZorbSetupIpSec(adapter, 0, 1);
    // The two security engines share their controls: both at once is refused.
    if (wanted & kZylZorbOffloadVantrel) ipsec = ZylStatus(kZylWordInitializationFailed);
    step(ipsec);
  }
  if (on & kTupleFlags) step(SetupTuples(adapter));
  if (on & kZylZorbOffloadBcn) step(_ZylZorbSetupBcn(adapter, 1));
  if (on & kZylZorbOffloadFcoeCrc) {
    // The first generation skips the register write but still counts this step as done.
    if (!Gorsi(adapter)) SetDmaTx(adapter, ZORB_HLREG0_TXCRCEN);
    step(0);
  } else if (on & kZylZorbOffloadQueueControl) {
    step(0);
  }
  if (on & kZylZorbOffloadTimeSync) step(_ZylZorbSetupTimeSync(adapter, 0, 1));
  if (on & kZylZorbOffloadRss) step(_ZylZorbSetRssMode(adapter, 1));
  if (on & kZylZorbOffloadFlowFilters) step(_ZylZorbSetupDalvintFilters(adapter, 1));
  // Gets the whole wanted word, so tag tests that were already on are passed along with the new
  // ones.
  if (on & kTagFlags) step(_ZylZorbSetupTagTest(adapter, wanted, 1));
  return status;
}

// Unlike the enable side there is no memory of the first failure: the last step that applies
// decides the status.
ZYL_STATUS Disable(ZYL_ADAPTER *adapter, uint32_t off, ZYL_STATUS status) {
  if (off & kZylZorbOffloadNoRegister) status = 0;
  if (off & kZylZorbOffloadReceive) status = 0;
  if (off & kZylZorbOffloadVantrel) status = _ZylZorbSetupVantrel(adapter, 0, 0);
  if (off & kZylZorbOffloadIpsec) status = _ZylZorbSetupIpSec(adapter, 0, 0);
  if (off & kZylZorbOffloadTimeSync) status = _ZylZorbSetupTimeSync(adapter, 0, 0);
  if (off & kTupleFlags) status = _ZylZorbSetupTupleFilters(adapter, 0);
  if (off & kZylZorbOffloadBcn) status = _ZylZorbSetupBcn(adapter, 0);
  if (off & kZylZorbOffloadRss) status = _ZylZorbSetRssMode(adapter, 0);
  if (off & kZylZorbOffloadFlowFilters) status = _ZylZorbSetupDalvintFilters(adapter, 0);
  // Passes only the bits being switched off, and comes last, so its status is final.
  if (off & kTagFlags) return _ZylZorbSetupTagTest(adapter, off, 0);
  return status;
}

ZYL_STATUS _ZylZorbSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t wanted) {
  const uint32_t old = adapter->OffloadFlags;
  ZYL_STATUS status = ZylStatus(kZylWordNotSupported);
  // With an old word of 6 and a wanted word of 3, bit 0 is switched on, bit 2 is switched off, and
  // bit 1 is in neither set and causes no work.
  const uint32_t on = wanted & ~old, off = old & ~wanted;
  ZYL_STATUS failed = 0;
  // The signed comparison also skips a set that contains bit 31, as that makes it negative.
  // Without any step the status stays at not supported. Enabling runs before disabling.
  if ((int32_t)on > 0) status = Enable(adapter, on, wanted, status, &failed);
  if ((int32_t)off > 0) status = Disable(adapter, off, status);
  // A set-up that failed stays failed, whatever came after it.
  return failed != 0 ? failed : status;
}

// ------------------------------------------------------------ descriptors
ZylZorbOffloadParameters ParametersOf(ZYL_ADAPTER *adapter) {
  ZylZorbOffloadParameters p;
  // Copying out of the raw byte block avoids alignment trouble and gives a snapshot that later
  // changes to the block do not alter.
  memcpy(&p, adapter->ParameterBlock, sizeof(p));
  return p;
}

void PrintPair(const char *name, const ZylZorbDescriptor *d) {
  // The higher word of each pair is printed first, so the two read as one 64-bit value.
  ZylMaskedDebugPrint(kTraceDescriptors, "\n%s: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", name, d->Dword[1],
                      d->Dword[0], d->Dword[3], d->Dword[2]);
}

// Header lengths and the descriptor type every context carries.
void CommonContext(ZylZorbDescriptor *c, const ZylZorbOffloadParameters &p) {
  c->Dword[2] |= kZorbTxClassContext;
  // The IP length is cut to 8 bits while the MAC length is shifted in whole. Repeating the call
  // for the same frame changes nothing, since the same bits are ORed again, which matters when
  // IPsec follows a checksum.
  c->Dword[0] |= (uint32_t)p.MacHeaderLength << kZorbContextMacLengthShift | (p.IpHeaderLength & 0xFFu);
}

ZYL_STATUS SetupSctpCrcOffload(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, uint32_t flags,
                               ZylZorbDescriptor *data, ZylZorbDescriptor *context) {
  ZylMaskedDebugPrint(kZylDebugFeature, "In SetupSctpCrcOffload function\n");
  // Refused before either descriptor is touched, so the caller gets them back unchanged.
  if (Gorsi(adapter)) return NotImplemented();
  if (p.IpVersion == 1) context->Dword[2] |= kZorbContextIpv4;
  context->Dword[2] |= kZorbContextSctp;
  CommonContext(context, p);
  PrintPair("ContextDesc", context);
  // The L4 checksum bit is set for every frame that gets here, but the IP checksum bit only if
  // that offload is on too.
  data->Dword[3] |= kZorbTxL4Checksum | ((flags & kZylZorbOffloadIpChecksum) ? kZorbTxIpChecksum : 0);
  data->Dword[2] |= kZorbTxInsertFcs;
  PrintPair("DataDesc", data);
  return 0;
}

ZYL_STATUS SetupFcoeCrcOffload(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, ZylZorbDescriptor *data,
                               ZylZorbDescriptor *context) {
  ZylMaskedDebugPrint(kZylDebugFeature, "In SetupFcoeCrcOffload function\n");
  if (Gorsi(adapter)) return NotImplemented();
  // Eight bytes are taken off the given length, so 2120 becomes 2112. The same result serves as
  // the context's length field and as the payload length in the data descriptor.
  const uint16_t a = (uint16_t)(p.FcoeLength - 8);
  context->Dword[0] |= (a & kZorbContextIpLengthMask) | kZorbContextFcoeMacLength;
  context->Dword[1] |= kZorbContextFcoeFlags;
  context->Dword[2] |= kZorbTxClassContext | kZorbContextFcoe;
  PrintPair("ContextDesc", context);
  data->Dword[2] |= kZorbTxClassAdvanced | kZorbTxEndOfPacket | kZorbTxInsertFcs;
  data->Dword[3] |= kZorbTxCheckContext | (uint32_t)a << kZorbTxPayloadShift;
  PrintPair("DataDesc", data);
  return 0;
}

ZYL_STATUS SetupMacSecInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data) {
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[2] |= kZorbTxMacsec;
  ZylMaskedDebugPrint(kZylDebugPacket, "Tx Desc in SetupMacSecInDesc function: ");
  _ZylPrintDescriptor(data, 1);
  return 0;
}

ZYL_STATUS _ZylZorbSetupIpsecInDesc(ZYL_ADAPTER *adapter, const ZylZorbOffloadParameters &p, ZylZorbDescriptor *data,
                            ZylZorbDescriptor *context) {
  // The upper limit also shuts out the virtual MAC types, which rank at or above
  // kZylZorbMacVirtual.
  if (Gorsi(adapter) || adapter->MacType >= kZylZorbMacVirtual) return NotImplemented();
  data->Dword[3] |= kZorbTxIpsec;
  // The checksum step may already have set these two bits, so they are cleared and decided afresh
  // from the parameters.
  context->Dword[2] = (context->Dword[2] & ~(kZorbContextIpv4 | kZorbContextTcp)) |
                      (p.IpVersion == 1 ? kZorbContextIpv4 : 0) | (p.L4Type == 1 ? kZorbContextTcp : 0);
  CommonContext(context, p);
  ZylIpSecSaEntry sa = {};
  context->Dword[1] |= _ZylGetCurrentIpsecSa(adapter, &sa);
  context->Dword[2] |= p.EspTrailerLength;
  // The ESP bits come from the mode of the current security association: 2 sets ESP and
  // encryption, 1 sets ESP alone, and any other value leaves both clear.
  context->Dword[2] &= ~(kZorbContextEsp | kZorbContextEncrypt);
  if (sa.Mode == 2) context->Dword[2] |= kZorbContextEsp | kZorbContextEncrypt;
  else if (sa.Mode == 1) context->Dword[2] |= kZorbContextEsp;
  return 0;
}

ZYL_STATUS _ZylZorbSetupTimesyncInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data) {
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[2] |= kZorbTxTimeStamp;
  ZylMaskedDebugPrint(kZylDebugPacket, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data->Dword[1],
                      data->Dword[0], data->Dword[3], data->Dword[2]);
  return 0;
}

ZYL_STATUS _ZylZorbSetupCheckContextInDesc(ZYL_ADAPTER *adapter, ZylZorbDescriptor *data, ZylZorbDescriptor *context) {
  // The context type is set even where the function then refuses.
  context->Dword[2] |= kZorbTxClassContext;
  if (Gorsi(adapter)) return NotImplemented();
  data->Dword[3] |= kZorbTxCheckContext;
  ZylMaskedDebugPrint(kZylDebugPacket, "Tx Desc: ");
  _ZylPrintDescriptor(data, 1);
  return 0;
}

}  // namespace

bool _ZylZorbHasPacketKind(ZYL_ADAPTER *adapter) { return ParametersOf(adapter).PacketKind != 0; }

bool _ZylZorbIsSegmenting(ZYL_ADAPTER *adapter) {
  return (adapter->OffloadFlags & kSegmenting) != 0 && (ParametersOf(adapter).PacketKind & kZylZorbPacketTcp) != 0;
}

bool _ZylZorbIsFcoeWithoutLength(ZYL_ADAPTER *adapter) {
  return (adapter->OffloadFlags & kZylZorbOffloadFcoeCrc) != 0 && ParametersOf(adapter).FcoeLength == 0;
}

// Runs in two stages. One of segmentation, SCTP CRC or plain checksums is chosen first, in that
// order of preference; then link encryption or IPsec, time stamping, BCN and FCoE each add their
// bits. The status of the last part that ran is returned, so a later part replaces an earlier
// result.
ZYL_STATUS _ZylZorbSetupOffloadInDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, void *dataDescriptor,
                                             void *contextDescriptor, uint8_t *sendContext) {
  if (dataDescriptor == nullptr || contextDescriptor == nullptr || sendContext == nullptr) return 1;
  auto *data = static_cast<ZylZorbDescriptor *>(dataDescriptor);
  auto *context = static_cast<ZylZorbDescriptor *>(contextDescriptor);
  *sendContext = 1;
  const ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  // An unknown queue, or one without advanced descriptors, is refused after sendContext has
  // already been set to 1.
  if (q == nullptr || q->DescriptorType != kZorbDescriptorAdvanced) return NotImplemented();
  const uint32_t f = adapter->OffloadFlags;
  // Must come before the copy is taken, so that the snapshot holds the zero as well.
  adapter->ParameterBlock[offsetof(ZylZorbOffloadParameters, Cleared)] = 0;
  const ZylZorbOffloadParameters p = ParametersOf(adapter);
  const uint32_t k = p.PacketKind;
  ZYL_STATUS status = 0;
  if (_ZylZorbIsSegmenting(adapter)) {
    data->Dword[2] |= kZorbTxSegment | kZorbTxInsertFcs;
    // This branch fills in the payload length itself; _ZylZorbIsSegmenting lets the caller find
    // out about that beforehand.
    data->Dword[3] |= kZorbTxIpChecksum | kZorbTxL4Checksum | (uint32_t)p.PayloadLength << kZorbTxPayloadShift;
    context->Dword[3] |= (uint32_t)p.MaximumSegmentSize << kZorbContextMssShift |
                         (uint32_t)p.L4HeaderLength << kZorbContextL4LengthShift;
    if (p.IpVersion == 1) context->Dword[2] |= kZorbContextIpv4;
    if (p.L4Type == 1) context->Dword[2] |= kZorbContextTcp;
    CommonContext(context, p);
  } else if ((f & kZylZorbOffloadSctpCrc) && (k & (kZylZorbPacketTcp | kZylZorbPacketUdp))) {
    status = SetupSctpCrcOffload(adapter, p, f, data, context);
  } else if (((f & kZylZorbOffloadTagTestB) && (k & kZylZorbPacketCtsl3)) ||
             ((f & kZylZorbOffloadTcpChecksum) && (k & kZylZorbPacketTcp)) ||
             ((f & kZylZorbOffloadUdpChecksum) && (k & kZylZorbPacketUdp)) ||
             ((f & kZylZorbOffloadIpChecksum) && (k & kZylZorbPacketIp))) {
    // Once the branch is entered, the checksum bits follow the offload word and not the packet
    // kind: a frame marked only as IP still gets the L4 bit if TCP or UDP checksums are on.
    if (f & kL4Checksums) data->Dword[3] |= kZorbTxL4Checksum;
    if (f & kZylZorbOffloadIpChecksum) data->Dword[3] |= kZorbTxIpChecksum;
    if (f & kZylZorbOffloadTagTestB) data->Dword[3] |= kZorbTxIpsec;
    data->Dword[2] |= kZorbTxInsertFcs;
    if (p.IpVersion == 1) context->Dword[2] |= kZorbContextIpv4;
    // Type 0, UDP, has no bit of its own and is expressed by leaving both of these clear.
    if (p.L4Type == 1) context->Dword[2] |= kZorbContextTcp;
    else if (p.L4Type != 0) context->Dword[2] |= kZorbContextSctp;
    CommonContext(context, p);
    if (f & kZylZorbOffloadTagTestB) {
      ZylMaskedDebugPrint(kTraceDescriptors, "Setting up IPSec in descriptor for CTSL3 header\n");
      context->Dword[2] |= p.EspTrailerLength | kZorbContextEsp;
    }
    status = 0;
  }
  const int32_t macsecEnabled = p.MacsecEnabled;
  // Link encryption also needs the frame's own flag and needs no context descriptor. When it
  // applies, the IPsec branch is skipped.
  if ((f & kZylZorbOffloadVantrel) && macsecEnabled != 0) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Enabling MacSec in Hw\n");
    *sendContext = 0;
    status = SetupMacSecInDesc(adapter, data);
  } else if (f & kZylZorbOffloadIpsec) {
    ZylMaskedDebugPrint(kTraceDescriptors, "Setting up Ipsec offload in descriptor\n");
    status = _ZylZorbSetupIpsecInDesc(adapter, p, data, context);
  }
  if (f & kZylZorbOffloadTimeSync) {
    *sendContext = 0;
    ZylMaskedDebugPrint(kZylDebugPacket, "Setting up Timesync offload in descriptor\n");
    status = _ZylZorbSetupTimesyncInDesc(adapter, data);
  }
  // Leaves sendContext as the earlier parts set it.
  if (f & kZylZorbOffloadBcn) status = _ZylZorbSetupCheckContextInDesc(adapter, data, context);
  if (f & kZylZorbOffloadFcoeCrc) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Setting up Fcoe CRC offload in descriptor\n");
    // FCoE is the last part, so its status replaces all earlier ones.
    return SetupFcoeCrcOffload(adapter, p, data, context);
  }
  return status;
}

void _ZylZorbSetOffloadSlots(ZYL_ADAPTER *adapter) {
  // The security and scaling slots have their own installers, so calling this one function covers
  // all three groups.
  _ZylZorbSetSecuritySlots(adapter);
  _ZylZorbSetRssSlots(adapter);
  adapter->Operations.SetChecksumOffload = _ZylZorbSetChecksumOffload;
}
