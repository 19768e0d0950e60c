// Transmit: descriptors and offload contexts built from a request, the
// offload switches, descriptors moved into a ring and handed over through
// the tail, completion waits, free-resource counting and the pool buffers
// given back.
#include <string.h>

#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kDebugMethod = kZylDebugErrors | kZylDebugSetup, kDebugContext = kZylDebugPacket | kZylDebugErrors | kZylDebugSetup;

// Descriptor templates: legacy and typed data descriptors.
constexpr uint32_t kLegacyTemplate = QUON_TXD_CMD_IFCS | QUON_TXD_CMD_RS;
// RS asks the device to write the done bit back into the descriptor; the completion wait and the
// write-back count both depend on it.
constexpr uint32_t kTypedTemplate = QUON_TXD_CMD_DEXT | QUON_TXD_CMD_IFCS | QUON_TXD_CMD_RS;
constexpr uint32_t kTransmitFlagVlan = 1u << 2;
constexpr uint32_t kTransmitFlagTagMask = 0xFFFF0000u;  // the VLAN tag in the caller's flags
// Request bits: segmentation, and the checksum kinds.
constexpr uint16_t kRequestSegment = 0x10, kRequestKinds = 0x30, kRequestIpKinds = 0x3;

// Offload flags.
constexpr uint32_t kOffloadChecksumA = 0x1, kOffloadChecksumB = 0x4, kOffloadChecksumC = 0x8, kOffloadControl = 0x10;
// Either of the two bits in kOffloadBit9 switches the same receive checksum bit. kOffloadHold
// switches nothing: its presence in a group of changes makes ZylCorlaSetChecksumOffload skip that
// whole group.
constexpr uint32_t kOffloadBit10 = 0x20, kOffloadBit9 = 0x40 | 0x80, kOffloadHold = 0x80000000u;
constexpr uint32_t kOffloadTuples = kZylCorlaOffloadTupleFiltersA | kZylCorlaOffloadTupleFilters;

constexpr uint32_t kWholeRing = 0xFFFFFFFFu;  // a load's descriptor count: the ring's
// Loaded descriptors: end of packet, frame check, report status, typed as
// advanced data on a typed queue.
constexpr uint32_t kLoadLegacyTemplate = QUON_TXD_CMD_EOP | QUON_TXD_CMD_IFCS | QUON_TXD_CMD_RS;
constexpr uint32_t kLoadTypedTemplate = kLoadLegacyTemplate | QUON_TXD_ADV_DATA;
// The nonzero values are single bits, so _ZylCorlaGetSupportedResourceCalculationMethods can
// report a set of them: 7 stands for all three, 3 for write-back and head/tail.
constexpr uint32_t kMethodDefault = 0, kMethodWriteBack = 1, kMethodHeadTail = 2, kMethodHeadWriteBack = 4;

ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }
ZYL_STATUS NotSupported() {
  return ZylStatus(kZylWordNotSupported);
}

quon_hw *Hw(ZYL_ADAPTER *adapter) { return _ZylCorlaHw(adapter); }

using OffloadParameters = ZylCorlaOffloadParameters;
// Both live in one parameter block: a structure grown past that offset would overlap the Vantrel
// settings.
static_assert(sizeof(OffloadParameters) <= kZylParameterBlockVantrelOffset, "ahead of the Vantrel settings");
OffloadParameters ParametersOf(ZYL_ADAPTER *adapter) { return _ZylCorlaOffloadParametersOf(adapter); }

void PrintDescriptor(const uint32_t *d) {
  ZylMaskedDebugPrint(kZylDebugPacket, "Tx Desc: ");
  ZylMaskedDebugPrint(kZylDebugPacket, "Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d[1], d[0], d[3], d[2]);
}

void SetRegisterBit(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits, bool on) {
  uint32_t value = quon_read_reg(Hw(adapter), offset);
  quon_write_reg(Hw(adapter), offset, on ? value | bits : value & ~bits);
}

}  // namespace

// ------------------------------------------------------------ offload switches
ZYL_STATUS ZylCorlaSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t requested) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ZylCorlaMacRowOf(adapter->MacType).pciExpress) return NotSupported();
  uint32_t current = ZylGetOffloadFlags(adapter);
  // Only changed bits act. With current 0x5 and requested 0xC, added is 0x8, dropped is 0x1 and
  // 0x4 is left alone. This function does not store the requested flags itself.
  uint32_t added = requested & ~current, dropped = current & ~requested;
  ZYL_STATUS result = 0;
  if (added != 0 && (added & kOffloadHold) == 0) {
    if (added & kZylCorlaOffloadSegmentation) SetRegisterBit(adapter, QUON_TCTL, QUON_TCTL_PSP, true), result = 0;
    // The transmit checksums need no register here: _ZylCorlaSetupOffloadDescriptors reads the
    // flags and puts them in the descriptors of each frame.
    if (added & (kOffloadChecksumA | kOffloadChecksumB | kOffloadChecksumC)) result = 0;
    if (added & kOffloadBit9) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_TUOFL, true), result = 0;
    if (added & kOffloadControl) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_IPOFL, true), result = 0;
    if (added & kOffloadBit10) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_IPV6OFL, true), result = 0;
    if (added & kZylCorlaOffloadChecksumMode) {
      ZylMaskedDebugPrint(kZylDebugFeature, "Checksum offload mode enabled\n");
      SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_MODE, true);
      result = 0;
    }
    if (added & kZylCorlaOffloadVantrel) result = _ZylCorlaSetVantrel(adapter, false, true);
    // Tested against requested and not added, so IPsec is refused as well when Vantrel was on
    // before and stays on.
    if (added & kZylCorlaOffloadIpsec)
      result = (requested & kZylCorlaOffloadVantrel) ? NotSupported() : _ZylCorlaSetIpsec(adapter, false, true);
    if (added & kZylCorlaOffloadTimeSync) result = _ZylCorlaSetTimeSync(adapter, false, true);
    if (added & kZylCorlaOffloadBcn) result = _ZylCorlaSetBcn(adapter, true);
    if (added & kZylCorlaOffloadRss) result = _ZylCorlaSetRss(adapter, true);
    if (added & kOffloadTuples) result = _ZylCorlaSetupTupleFilters(adapter, 1);
  }
  if (dropped != 0 && (dropped & kOffloadHold) == 0) {
    if (dropped & kOffloadBit9) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_TUOFL, false), result = 0;
    if (dropped & kOffloadControl) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_IPOFL, false), result = 0;
    if (dropped & kOffloadBit10) SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_IPV6OFL, false), result = 0;
    if (dropped & kZylCorlaOffloadChecksumMode)
      SetRegisterBit(adapter, QUON_RXCSUM, QUON_RXCSUM_MODE, false), result = 0;
    if (dropped & kZylCorlaOffloadVantrel) result = _ZylCorlaSetVantrel(adapter, false, false);
    if (dropped & kZylCorlaOffloadIpsec) result = _ZylCorlaSetIpsec(adapter, false, false);
    if (dropped & kZylCorlaOffloadTimeSync) result = _ZylCorlaSetTimeSync(adapter, false, false);
    if (dropped & kZylCorlaOffloadBcn) result = _ZylCorlaSetBcn(adapter, false);
    if (dropped & kZylCorlaOffloadRss) result = _ZylCorlaSetRss(adapter, false);
    if (dropped & kOffloadTuples) result = _ZylCorlaSetupTupleFilters(adapter, 0);
  }
  return result;
}

// ------------------------------------------------------------ descriptors from a request
ZYL_STATUS _ZylCorlaSetupChecksumContext(ZYL_ADAPTER *adapter, uint32_t, uint32_t *data, uint32_t *context,
                                         bool *contextNeeded) {
  // Fills the caller's data descriptor and, if given, the context. There are three cases: advanced
  // descriptors, the PCI Express extended layout, and not implemented for the rest. The data bits
  // are ORed in, so the template must be there first. Some context words are written only with
  // segmentation, so the context must come in zeroed.
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t flags = ZylGetOffloadFlags(adapter);
  OffloadParameters p = ParametersOf(adapter);
  bool segmentation = (flags & kZylCorlaOffloadSegmentation) != 0;
  if (row.advancedDescriptors) {
    data[2] |= QUON_TXD_CMD_IFCS;
    data[3] |= QUON_TXD_POPTS_TXSM;
    if (flags & (kZylCorlaOffloadSegmentation | kOffloadChecksumB | kOffloadChecksumA)) data[3] |= QUON_TXD_POPTS_IXSM;
    if (segmentation) {
      data[2] |= QUON_TXD_CMD_TSE_ADV;
      // The whole payload length of the segmented send. Place leaves it alone for a segmented
      // request and otherwise writes the frame length into this field.
      data[3] |= p.PayloadLength << QUON_TXD_PAYLEN_SHIFT;
    }
    ZylMaskedDebugPrint(kDebugContext, "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", data[1], data[0],
                        data[3], data[2]);
    if (context != nullptr) {
      *contextNeeded = true;
      context[0] = _ZylCorlaAdvancedContextLengths(p);
      // L4Type 1 picks TCP and 2 SCTP; any other value leaves the type field zero. The context
      // type goes in here too, by which Place tells a context from data.
      context[2] = (p.SegmentationFlag != 0 && segmentation ? QUON_TXC_ADV_SEGMENT_FLAG : 0) |
                   (p.Ipv4 == 1 ? QUON_TXC_ADV_IPV4 : 0) | (p.L4Type == 1 ? QUON_TXC_ADV_L4T_TCP : 0) |
                   (p.L4Type == 2 ? QUON_TXC_ADV_L4T_SCTP : 0) | QUON_TXD_ADV_CONTEXT;
      // Segment size and header length matter only when the device cuts the segments. Just the L4
      // header length goes here, unlike the extended layout, which takes all three headers
      // together.
      if (segmentation)
        context[3] = (uint32_t)p.L4HeaderLength << QUON_TXC_HDRLEN_SHIFT | p.MaximumSegment << QUON_TXC_MSS_SHIFT;
      ZylMaskedDebugPrint(kDebugContext, "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", context[1],
                          context[0], context[3], context[2]);
    }
    return 0;
  }
  if (row.pciExpress) {
    data[2] |= QUON_TXD_CMD_EOP | QUON_TXD_CMD_IFCS | QUON_TXD_CMD_RS | QUON_TXD_EXT_DATA;
    if (segmentation) data[2] |= QUON_TXD_CMD_TSE;
    // The other way round from the advanced case: here the IP checksum is requested in any case
    // and the transport checksum depends on the flags.
    data[3] |= QUON_TXD_POPTS_IXSM;
    if (flags & (kZylCorlaOffloadSegmentation | kOffloadChecksumB)) data[3] |= QUON_TXD_POPTS_TXSM;
    if (context != nullptr) {
      uint32_t start = p.MacHeaderLength;
      // IP checksum start, position and last byte, counted from the start of the frame. With a
      // 14-byte MAC header, checksum offset 10 and a 20-byte IP header they are 14, 24 and 33; the
      // minus one makes the end inclusive.
      context[0] = (uint8_t)start | (uint32_t)(uint8_t)(start + p.IpChecksumOffset) << QUON_TXC_IPCSO_SHIFT |
                   (uint32_t)(uint16_t)(start + p.IpHeaderLength - 1) << QUON_TXC_IPCSE_SHIFT;
      // These two get no MAC header length added, so they have to count from the start of the
      // frame already.
      context[1] = p.L4ChecksumStart | (uint32_t)p.L4ChecksumOffset << QUON_TXC_TUCSO_SHIFT;
      context[2] =
          (p.L4Type == 1 ? QUON_TXC_TUCMD_TCP : 0) | (p.Ipv4 == 1 ? QUON_TXC_TUCMD_IP : 0) | QUON_TXD_EXT_CONTEXT;
      if (segmentation) {
        context[2] |= QUON_TXD_CMD_TSE | p.PayloadLength | (p.SegmentationFlag == 1 ? QUON_TXC_TUCMD_SEGMENT_FLAG : 0);
        // All headers ahead of the payload, which the device repeats for each segment: 14 + 20 +
        // 20 gives 54. The sum is kept in eight bits.
        uint8_t headers = (uint8_t)(p.L4HeaderLength + p.MacHeaderLength + p.IpHeaderLength);
        context[3] = (uint32_t)headers << QUON_TXC_HDRLEN_SHIFT | p.MaximumSegment << QUON_TXC_MSS_SHIFT;
      }
      ZylMaskedDebugPrint(kZylDebugPacket, "Context Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", context[1],
                          context[0], context[3], context[2]);
    }
    return 0;
  }
  return ZylStatusNotImplemented();
}

ZYL_STATUS _ZylCorlaSetupOffloadDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *data, uint32_t *context,
                                            bool *contextNeeded) {
  *contextNeeded = false;
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  // A queue of any other descriptor type takes no offloads: this is a success with both
  // descriptors untouched and no context to send.
  if (q == nullptr || q->DescriptorType != 1) return 0;
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t flags = ZylGetOffloadFlags(adapter);
  OffloadParameters p = ParametersOf(adapter);
  uint16_t r = p.Request;
  ZYL_STATUS result = 0;
  bool checksumKind = (flags & (kZylCorlaOffloadSegmentation | kOffloadChecksumB | kOffloadChecksumA |
                                kZylCorlaOffloadChecksumKind)) != 0;
  bool bit4 = (r & kRequestSegment) != 0;
  // The request has to ask for what the flags enable. Segmentation or checksum B needs bit 0x10,
  // checksum A needs one of bits 0x3, and the checksum kind flag needs one of bits 0x30. Request
  // 0x01 passes with A alone, but with segmentation on it fails, and this step then leaves the
  // descriptors as they are.
  if (checksumKind && r != 0 && (bit4 || (flags & (kZylCorlaOffloadSegmentation | kOffloadChecksumB)) == 0) &&
      ((r & kRequestKinds) != 0 || (flags & kZylCorlaOffloadChecksumKind) == 0) &&
      ((flags & kOffloadChecksumA) == 0 || (r & kRequestIpKinds) != 0)) {
    // The advanced path sets this itself. The extended path leaves it false, and the
    // clientPciExpress row then decides whether the context goes out.
    bool needed = false;
    result = _ZylCorlaSetupChecksumContext(adapter, queue, data, context, &needed);
    *contextNeeded = result == 0 && (needed || (row.clientPciExpress && context != nullptr));
  }
  // From here each later offload may overrule the context decision, so the order counts. Vantrel
  // marks the data descriptor alone and drops the context; IPsec gets its turn only if Vantrel is
  // off or has no word.
  if ((flags & kZylCorlaOffloadVantrel) && p.VantrelWord != 0) {
    *contextNeeded = false;
    if (row.txVantrelServerBit)
      data[2] |= QUON_TXD_VANTREL_YAMSI_B;
    else if (row.txVantrelChipsetBit)
      data[2] |= QUON_TXD_VANTREL_PELK8;
    else
      result = ZylStatusNotImplemented();
    if (result == 0) PrintDescriptor(data);
  } else if (flags & kZylCorlaOffloadIpsec) {
    result = _ZylCorlaSetupIpsecContext(adapter, data, context);
    if (result == 0) *contextNeeded = true;
  }
  // The time stamp is a bit in the data descriptor, in d[2] or d[3] depending on the controller. A
  // context wanted by the steps above is dropped here; only BCN below can ask for it again.
  if (flags & kZylCorlaOffloadTimeSync) {
    *contextNeeded = false;
    bool stamped = true;
    if (row.txTimestampServerBit)
      data[2] |= QUON_TXD_TS_SERVER;
    else if (row.txTimestampClientBit)
      data[3] |= QUON_TXD_TS_CLIENT;
    else
      result = ZylStatusNotImplemented(), stamped = false;
    if (stamped)
      ZylMaskedDebugPrint(kZylDebugPacket, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data[1],
                          data[0], data[3], data[2]);
  }
  if (flags & kZylCorlaOffloadBcn) {
    if (row.txBcn) {
      data[3] |= QUON_TXD_BCN_YAMSI_B;
      *contextNeeded = true;
      PrintDescriptor(data);
    } else {
      result = ZylStatusNotImplemented();
    }
    // Without a checksum or IPsec step the context is still all zero; the type bits make IsContext
    // accept it, so that Place handles it as a context.
    if (context != nullptr) context[2] |= QUON_TXD_ADV_CONTEXT;
  }
  return result;
}

ZYL_STATUS ZylCorlaTransmitDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                       void *flagsOut) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  uint32_t flags = 0;
  // flagsOut is read as a 32-bit word and not written. Null means no flags, and they matter just
  // for the legacy descriptor.
  if (flagsOut != nullptr) memcpy(&flags, flagsOut, sizeof(flags));
  // One call hands over one whole frame in one buffer, so it always ends
  // the packet: without the end bit the device would wait for the rest of
  // a frame that never comes, and every later frame behind it.
  bool endOfPacket = true;
  uint32_t d[4] = {}, c[4] = {};
  ZYL_STATUS status = 0;
  if (q->DescriptorType != 1) {
    d[2] = kLegacyTemplate | (endOfPacket ? QUON_TXD_CMD_EOP : 0);
    // The tag sits in the same upper half in the flags and in d[3], so it is copied without a
    // shift: flags 0x00640004 ask for VLAN tag 100.
    if (flags & kTransmitFlagVlan) {
      d[2] |= QUON_TXD_CMD_VLE;
      d[3] |= flags & kTransmitFlagTagMask;
    }
  } else {
    d[2] = kTypedTemplate | (endOfPacket ? QUON_TXD_CMD_EOP : 0) |
           (!ZylCorlaMacRowOf(adapter->MacType).advancedDescriptors ? QUON_TXD_DTYP_EXT_DATA : QUON_TXD_DTYP_ADV_DATA);
    bool contextNeeded = false;
    status = _ZylCorlaSetupOffloadDescriptors(adapter, queue, d, c, &contextNeeded);
    // The context goes into the ring first, as the device applies it to the data descriptors that
    // follow. If it does not fit, the frame is not sent either.
    if (status == 0 && contextNeeded) status = ZylCorlaTransmitDescriptorOnQueue(adapter, queue, c);
  }
  if (status == 0) status = ZylCorlaTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, d, nullptr);
  return status;
}

// ------------------------------------------------------------ into the ring
namespace {

bool IsContext(uint32_t d2) {
  uint32_t kind = d2 & QUON_TXD_KIND_MASK;
  return kind == QUON_TXD_EXT_CONTEXT || kind == QUON_TXD_ADV_CONTEXT;
}

// Judges what lies in the ring, by the controller's own layout. The checksum contexts built above
// carry no report-status bit, so the write-back count must not wait for their done bit: it would
// stop at the first context.
bool IsContextFor(uint64_t id, uint32_t d2) {
  uint32_t kind = d2 & QUON_TXD_KIND_MASK;
  if (ZylCorlaMacRowOf(id).advancedDescriptors) return kind == QUON_TXD_ADV_CONTEXT;
  return ZylCorlaMacRowOf(id).extendedTxContext && kind == QUON_TXD_EXT_CONTEXT;
}

// Only a descriptor handed over gives its buffer back once done: a loaded
// one reads done before it was sent.
void Release(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t index, uint32_t queue) {
  if ((q->BufferIndex[index] & kZylCorlaLoadedBuffer) == 0)
    _ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[index], queue);
}

// A ring entry that still records a buffer gives it back before it records
// another: its descriptor is overwritten, so no count or wait would ever
// release that buffer and the pool would lose it.
void Record(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t index, uint32_t buffer, uint32_t queue) {
  // _ZylCorlaReplaceLoaded handles a marked entry and Release an unmarked one, so the slot gives
  // up either kind before the new index goes in.
  _ZylCorlaReplaceLoaded(adapter, q, index, queue);
  Release(adapter, q, index, queue);
  q->BufferIndex[index] = buffer;
}

ZYL_STATUS Place(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length, const uint32_t *given) {
  ZylMaskedDebugPrint(kZylDebugPacket, "In ZylTransmitDataAndDescriptorOnQueue function\n");
  if (!ZYL_VALID(adapter) || given == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  uint32_t d[4];
  // Works on a copy: address, length and status bits are filled in below, and the caller's
  // descriptor stays as it was.
  memcpy(d, given, sizeof(d));
  uint32_t kind = d[2] & QUON_TXD_KIND_MASK;
  bool context = IsContext(d[2]);
  bool withData = data != nullptr && !context;
  // A count that fails leaves none free, so the slot answers as for a full ring.
  uint32_t free = 0;
  if (withData)
    _ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
  else
    ZylCorlaGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
  q->FreeCount = free;
  // A descriptor that does not end a packet needs 4 free and one that does needs 3: a context that
  // starts with 4 free still leaves 3 for its data descriptor.
  uint32_t needed = (d[2] & QUON_TXD_CMD_EOP) ? 3 : 4;
  if (free < needed) return Unavailable();
  uint64_t id = adapter->MacType;
  if (withData) {
    uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
    ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, index);
    if (entry == nullptr) return Unavailable();
    // A frame longer than a pool buffer would run past it.
    if (length > adapter->TransmitBufferPool.BufferSize || length > QUON_TXD_LENGTH_MASK) {
      _ZylReleaseTransmitBuffer(adapter, &index, queue);
      return kZylInvalidParameter;
    }
    Record(adapter, q, q->NextToUse, index, queue);
    ZylMaskedDebugPrint(kZylDebugPacket, "Copying buffer - transmit flags = NULL\n");
    memcpy(entry->Buffer, data, length);
    d[0] = (uint32_t)entry->Physical;
    d[1] = (uint32_t)(entry->Physical >> 32);
    d[2] = (d[2] & ~QUON_TXD_LENGTH_MASK) | length;
    bool typed = kind == QUON_TXD_EXT_DATA || kind == QUON_TXD_ADV_DATA;
    bool segmented = (ZylGetOffloadFlags(adapter) & kZylCorlaOffloadSegmentation) &&
                     (ParametersOf(adapter).Request & kRequestSegment);
    if (typed && ZylCorlaMacRowOf(id).advancedDescriptors && !segmented)
      d[3] = (d[3] & QUON_TXD_PAYLEN_KEEP) | length << QUON_TXD_PAYLEN_SHIFT;
    // A done bit left in the caller's descriptor would make the wait and the write-back count take
    // the frame for sent. The wider mask clears it along with the rest of the status.
    d[3] &= ZylCorlaMacRowOf(id).txStatusClearedWhole ? ~QUON_TXD_STATUS_MASK
                                                                       : ~QUON_TXD_LEGACY_CSO_MASK;
  } else {
    // This descriptor records no buffer, but it overwrites the one a load may have left in the
    // slot, so the loaded buffer goes back here.
    _ZylCorlaReplaceLoaded(adapter, q, q->NextToUse, queue);
  }
  ZylMaskedDebugPrint(kZylDebugPacket, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d[1], d[0],
                      d[3], d[2]);
  memcpy(q->Ring + q->NextToUse * kZylCorlaDescriptorBytes, d, sizeof(d));
  q->NextToUse = (q->NextToUse + 1) % q->Count;
  ZylMaskedDebugPrint(kZylDebugPacket, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", q->TailRegister, q->NextToUse);
  // The tail is one past the last descriptor filled, and writing it hands the descriptor over. The
  // copy into the ring and the buffer record must therefore come first.
  quon_write_reg(Hw(adapter), q->TailRegister, q->NextToUse);
  return 0;
}

}  // namespace

void _ZylCorlaReplaceLoaded(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t i, uint32_t queue) {
  // The no-buffer mark is tested before the loaded bit, so that it is not masked into a buffer
  // number. The loaded bit comes off before the release, which gets the plain index.
  if (q->BufferIndex[i] == kZylCorlaNoBuffer || (q->BufferIndex[i] & kZylCorlaLoadedBuffer) == 0) return;
  q->BufferIndex[i] &= ~kZylCorlaLoadedBuffer;
  _ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[i], queue);
}

ZYL_STATUS ZylCorlaTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                    uint32_t length, void *descriptor, void *) {
  return Place(adapter, queue, data, length, (const uint32_t *)descriptor);
}

ZYL_STATUS ZylCorlaTransmitDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor) {
  return Place(adapter, queue, nullptr, 0, (const uint32_t *)descriptor);
}

ZYL_STATUS _ZylCorlaWaitForTransmitCompletion(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t polls,
                                              uint32_t queue) {
  ZYL_STATUS result = ZylStatus(kZylWordTransmitTimeout);
  uint32_t last = q->NextToUse == 0 ? q->Count - 1 : q->NextToUse - 1;
  // Read once: the head write-back wait is for the head to reach this position, so nothing else
  // should send on the queue meanwhile.
  uint32_t tail = quon_read_reg(Hw(adapter), q->TailRegister);
  bool headWriteBack = ZylGetResourceCalculationMethod(adapter, 1) == kMethodHeadWriteBack;
  for (uint32_t i = 0; i < polls; ++i) {
    if (headWriteBack && q->WriteBack != nullptr) {
      uint32_t head = *(volatile uint32_t *)q->WriteBack;
      // The head at the tail: the ring is done. The entry at the head is
      // the next to use; the frame just sent keeps its buffer until a count
      // walks back over it.
      if (head == tail) {
        if (head < q->Count) Release(adapter, q, head, queue);
        return 0;
      }
    } else {
      uint32_t d3 = 0;
      memcpy(&d3, q->Ring + last * kZylCorlaDescriptorBytes + 12, 4);
      if (d3 & QUON_TXD_STAT_DD) {
        Release(adapter, q, last, queue);
        return 0;
      }
    }
    ZylDelayMicroseconds(1);
  }
  return result;
}

ZYL_STATUS _ZylCorlaTransmitDataAndWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                               uint32_t length, uint32_t polls, void *flags) {
  // On a timeout the frame stays in the ring and may still go out; its buffer is not given back
  // here.
  ZYL_STATUS status = ZylCorlaTransmitDataOnQueue(adapter, queue, data, length, flags);
  if (status != 0) return status;
  return _ZylCorlaWaitForTransmitCompletion(adapter, _ZylCorlaTxQueue(adapter, queue), polls, queue);
}

ZYL_STATUS _ZylCorlaTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                         uint32_t length, uint32_t polls, void *descriptor,
                                                         void *flags) {
  ZYL_STATUS status = ZylCorlaTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, descriptor, flags);
  if (status != 0) return status;
  return _ZylCorlaWaitForTransmitCompletion(adapter, _ZylCorlaTxQueue(adapter, queue), polls, queue);
}

// ------------------------------------------------------------ counting
ZYL_STATUS ZylCorlaGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr) return kZylInvalidParameter;
  // The choice is stored in the adapter, so it also holds for later calls. On other controllers
  // the default method takes the head/tail branch below.
  if (ZylCorlaMacRowOf(adapter->MacType).txCountByWriteBack && adapter->TransmitCalculationMethod == kMethodDefault)
    adapter->TransmitCalculationMethod = kMethodWriteBack;
  if (q->Ring == nullptr || q->Count == 0) {
    if (count == nullptr) return kZylInvalidParameter;
    *count = 0;
    return 0;
  }
  uint32_t method = adapter->TransmitCalculationMethod;
  uint32_t free = 0;
  ZYL_STATUS status = 0;
  if (method == kMethodWriteBack) {
    // Walks from the next slot to use, oldest first, and stops at the first descriptor without a
    // done bit. All-zero slots have not been used yet. With 8 slots, 0 to 2 pending and NextToUse
    // 3, slots 3 to 7 make 5, less the one held back: 4.
    uint32_t i = q->NextToUse;
    for (uint32_t seen = 0; seen < q->Count; ++seen, i = (i + 1) % q->Count) {
      uint32_t d[4];
      memcpy(d, q->Ring + i * kZylCorlaDescriptorBytes, sizeof(d));
      if ((d[0] | d[1] | d[2] | d[3]) == 0 || IsContextFor(adapter->MacType, d[2])) {
        ++free;
        continue;
      }
      if ((d[3] & QUON_TXD_STAT_DD) == 0) {
        ZylMaskedDebugPrint(kZylDebugPacket, "Desc index %d not clean, TX resources available: %d\n", (int)i, (int)free);
        break;
      }
      // A loaded descriptor carries the done bit from its template and counts as free too, but
      // Release leaves its buffer alone.
      Release(adapter, q, i, queue);
      ++free;
    }
    // One slot stays empty, or a full ring would put the tail on the head and look like an empty
    // one.
    free = free == 0 ? 0 : free - 1;
  } else {
    uint32_t head;
    bool valid = true;
    if (method == kMethodHeadWriteBack && q->WriteBack != nullptr) {
      ZylMaskedDebugPrint(kZylDebugPacket, "Using Head-Writeback to calculate TX resource count\n");
      head = *(volatile uint32_t *)q->WriteBack;
      // The device writes this word to memory, so it is checked before it is used as an index. A
      // bad one gives an error with a count of 0.
      if (head >= q->Count) {
        ZylMaskedDebugPrint(kZylDebugPacket, "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n",
                            head, q->Count);
        status = ZylStatus(kZylWordHeadWritebackFailed);
        valid = false;
      }
    } else {
      ZylMaskedDebugPrint(kZylDebugPacket, "Using Head/Tail position for TX resource count\n");
      head = quon_read_reg(Hw(adapter), q->HeadRegister);
      // A head outside the ring is a device fault; nothing is free then.
      valid = head < q->Count;
    }
    if (valid) {
      uint32_t tail = quon_read_reg(Hw(adapter), q->TailRegister) % q->Count;
      if (tail < head) {
        // Tail 2 and head 6 leave slots 2 to 5, less the one held back, so 3 are free.
        free = head - tail - 1;
        ZylMaskedDebugPrint(kZylDebugPacket, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                            (int)tail, (int)head, (int)q->Count, (int)free);
      } else {
        free = q->Count - (tail - head) - 1;
        ZylMaskedDebugPrint(kZylDebugPacket, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                            (int)tail, (int)head, (int)q->Count, (int)free);
      }
      // What the device finished since the last count goes back to the pool.
      uint32_t i = head;
      // Goes back from the slot before the head, over slots the device has finished. The first one
      // without a buffer ends the walk; a buffer beyond it goes back when Record reuses its slot.
      for (uint32_t n = 0; n < free; ++n) {
        i = i == 0 ? q->Count - 1 : i - 1;
        if (q->BufferIndex[i] == kZylCorlaNoBuffer) break;
        Release(adapter, q, i, queue);
      }
    }
  }
  if (count == nullptr) return kZylInvalidParameter;
  *count = free;
  return status;
}

ZYL_STATUS ZylCorlaGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t *count) {
  return _ZylGetTransmitResourceCountOnQueue(adapter, ZylGetCurrentTransmitQueue(adapter), count);
}

ZYL_STATUS ZylCorlaSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  const char *direction = transmit == 1 ? "transmit" : "receive";
  const char *text = nullptr;
  // text doubles as the verdict: a method that leaves it null is refused and the stored method
  // stays. That includes head write-back for receive or on a controller without it.
  switch (method) {
    case kMethodDefault: text = "Setting %s resource calculation method to default\n"; break;
    case kMethodWriteBack: text = "Setting %s resource calculation method to writeback\n"; break;
    case kMethodHeadTail: text = "Setting %s resource calculation method to head/tail math\n"; break;
    case kMethodHeadWriteBack:
      if (transmit == 1 && ZylCorlaMacRowOf(adapter->MacType).txHeadWriteBack)
        text = "Setting %s resource calculation method to head writeback\n";
      break;
    default: break;
  }
  if (text == nullptr) return kZylInvalidParameter;
  ZylMaskedDebugPrint(kDebugMethod, text, direction);
  (transmit == 1 ? adapter->TransmitCalculationMethod : adapter->ReceiveCalculationMethod) = method;
  return 0;
}

uint32_t _ZylCorlaGetSupportedResourceCalculationMethods(ZYL_ADAPTER *adapter, uint8_t transmit) {
  return transmit == 1 && ZylCorlaMacRowOf(adapter->MacType).txHeadWriteBack ? 7 : 3;
}

void *_ZylCorlaGetTransmitBufferAddress(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (queue == kZylCorlaAllQueues) queue = ZylGetCurrentTransmitQueue(adapter);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr || q->BufferIndex == nullptr) return nullptr;
  // The record at the next slot to use, so any buffer there comes from an earlier send or a load.
  // The loaded mark has to come off before the lookup.
  uint32_t index = q->BufferIndex[q->NextToUse];
  if (index != kZylCorlaNoBuffer) index &= ~kZylCorlaLoadedBuffer;
  ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, index);
  return entry != nullptr ? entry->Buffer : nullptr;
}

// ------------------------------------------------------------ loaded packets
namespace {
// The buffers that loaded slots hold, each once (a load may name a buffer
// from several slots).
uint32_t LoadedBuffers(const ZylCorlaTxQueue *q) {
  uint32_t held = 0;
  for (uint32_t i = 0; i < q->Count; ++i) {
    uint32_t record = q->BufferIndex[i];
    if (record == kZylCorlaNoBuffer || (record & kZylCorlaLoadedBuffer) == 0) continue;
    uint32_t j = 0;
    while (j < i && q->BufferIndex[j] != record) ++j;
    // Counts a record only at its first slot: records A, B, A give 2. The whole record is
    // compared, mark included.
    if (j == i) ++held;
  }
  return held;
}

// A load of the whole ring: every slot but those the device holds, from the
// tail round to the head. A frame handed over while the unit is off stays
// the device's until it is sent; a load written over its slot would have
// the device send the load's bytes in its place, the frame lost and its
// buffer given back. With nothing held (head at the tail) it is the whole
// ring.
uint32_t WholeRingLoad(ZYL_ADAPTER *adapter, const ZylCorlaTxQueue *q) {
  uint32_t head = quon_read_reg(Hw(adapter), q->HeadRegister);
  uint32_t tail = quon_read_reg(Hw(adapter), q->TailRegister) % q->Count;
  if (head >= q->Count) return q->Count;
  // Adding Count keeps the difference from going below zero. With 8 slots, head 6 and tail 1 the
  // device holds 3, so 5 can be loaded. The modulo keeps the held number below Count, so the
  // result is at least 1.
  return q->Count - (tail + q->Count - head) % q->Count;
}
}  // namespace

ZYL_STATUS ZylCorlaLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                               uint32_t packetLength, uint32_t *count) {
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || packetLength == 0 || count == nullptr || data == nullptr)
    return kZylInvalidParameter;
  // Bytes short of a whole packet at the end are not loaded: 1000 bytes in packets of 300 make 3.
  uint32_t packets = total / packetLength;
  if (packets == 0) return kZylInvalidParameter;
  uint32_t free = 0;
  ZYL_STATUS status = ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
  if (status != 0) return status;
  if (free == 0) return Unavailable();
  // No more packets get a buffer than the pool holds: the table needs no
  // more rows, and a huge packet count cannot wrap its size.
  uint32_t rows = packets;
  if (adapter->TransmitBufferPool.Count != 0 && rows > adapter->TransmitBufferPool.Count)
    rows = adapter->TransmitBufferPool.Count;
  if (rows > UINT32_MAX / 4) return ZylStatusAllocationFailed();
  uint32_t *table = (uint32_t *)ZylAllocateMemory(rows * 4, "adapters/gigabit/corla_txrx", __LINE__);
  if (table == nullptr) return ZylStatusAllocationFailed();
  // Any count but the whole-ring one is cut to what is free; *count later returns the number of
  // slots written.
  uint32_t descriptors = *count == kWholeRing ? WholeRingLoad(adapter, q) : (*count < free ? *count : free);
  uint32_t loaded = 0;
  for (; loaded < packets; ++loaded) {
    uint32_t index = loaded < rows ? _ZylAcquireTransmitBuffer(adapter, queue) : kZylCorlaNoBuffer;
    ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, index);
    if (entry == nullptr || packetLength > adapter->TransmitBufferPool.BufferSize) {
      if (entry != nullptr) _ZylReleaseTransmitBuffer(adapter, &index, queue);
      // No packet at all is an error; with at least one loaded the call carries on with fewer.
      if (loaded == 0) {
        ZylMaskedDebugPrint(kZylDebugPacket, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                            0, (int)packets);
        ZylFreeMemory(table, "adapters/gigabit/corla_txrx", __LINE__);
        return Unavailable();
      }
      ZylMaskedDebugPrint(kZylDebugPacket,
                          "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                          "buffer will be transmited\n",
                          (int)loaded, (int)packets);
      break;
    }
    table[loaded] = index;
    memcpy(entry->Buffer, (const uint8_t *)data + (size_t)loaded * packetLength, packetLength);
  }
  // The done bit is set from the start, so the write-back count sees loaded slots as free until
  // they are sent. ZylCorlaLoadAndTransmitPackets clears it.
  uint32_t d[4] = {0, 0, packetLength | (q->DescriptorType == 1 ? kLoadTypedTemplate : kLoadLegacyTemplate),
                   QUON_TXD_STAT_DD};
  // Starts at the device's tail, not at NextToUse. Neither moves here: a load hands nothing over.
  uint32_t at = quon_read_reg(Hw(adapter), q->TailRegister) % q->Count;
  for (uint32_t n = 0, packet = 0; n < descriptors; ++n) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                        (int)packet, (int)at, (int)packetLength);
    // The acquire above covers one slot per packet. When slots repeat packets, each further one
    // needs its own reference, since each slot gives its buffer back separately. With 3 packets
    // and 8 slots the packets run 0 1 2 0 1 2 0 1 and five references are added.
    if (n >= loaded) _ZylReferenceTransmitBuffer(adapter, table[packet], queue);
    ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, table[packet]);
    Record(adapter, q, at, table[packet] | kZylCorlaLoadedBuffer, queue);
    d[0] = (uint32_t)entry->Physical;
    d[1] = (uint32_t)(entry->Physical >> 32);
    memcpy(q->Ring + at * kZylCorlaDescriptorBytes, d, sizeof(d));
    at = (at + 1) % q->Count;
    packet = (packet + 1) % loaded;
  }
  // Frames past the descriptors written are named by no slot: nothing
  // else would ever give their buffers back.
  for (uint32_t packet = descriptors; packet < loaded; ++packet)
    (void)_ZylReleaseTransmitBuffer(adapter, &table[packet], queue);
  *count = descriptors;
  ZylFreeMemory(table, "adapters/gigabit/corla_txrx", __LINE__);
  return 0;
}

ZYL_STATUS ZylCorlaLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                                          uint32_t packetLength, void *countOut) {
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || countOut == nullptr) return kZylInvalidParameter;
  uint32_t count = 0;
  memcpy(&count, countOut, sizeof(count));
  ZYL_STATUS status;
  if (data != nullptr) {
    status = ZylLoadPackets(adapter, queue, data, total, packetLength, &count);
    ZylMaskedDebugPrint(kZylDebugPacket, "Packet Count from ZylLoadPackets = %d\n", (int)count);
  } else {
    uint32_t free = 0;
    status = ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
    // The frames handed over hold their buffers already and take none: the
    // buffers loaded slots hold count as free here, as they would had the
    // count given them back, or a load holding the pool could never go out.
    uint32_t descriptors = 0;
    if (status == 0 && ZylCorlaGetTransmitDescriptorCountOnQueue(adapter, queue, &descriptors) == 0) {
      // With a pool of 8 whose buffers all sit in loaded slots, 0 free plus 8 held gives 8, and
      // the load can go out.
      uint32_t buffers = _ZylGetFreeTransmitBufferCount(adapter) + LoadedBuffers(q);
      free = descriptors < buffers ? descriptors : buffers;
    }
    if (count > free) count = free;
    ZylMaskedDebugPrint(kZylDebugPacket, "Packet Count = %d\n", (int)count);
  }
  if (status != 0) return status;
  // One slot stays back, or the tail would land on the head and the device
  // see an empty ring: of the whole ring, or of what the device does not
  // hold (a whole-ring load stops short of the frames it holds).
  uint32_t room = WholeRingLoad(adapter, q);
  // In an idle ring of 8, room is 8, so a request for 8 sends 7. room is at least 1, so the
  // subtraction cannot wrap.
  if (count >= room) count = room - 1;
  uint32_t tail = quon_read_reg(Hw(adapter), q->TailRegister);
  if (tail >= q->Count) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n",
                        (int)tail);
    return ZylStatus(kZylWordHardwareFailure);
  }
  uint32_t at = tail;
  for (uint32_t n = 0; n < count && n < q->Count; ++n) {
    uint32_t d3 = 0;
    memcpy(&d3, q->Ring + at * kZylCorlaDescriptorBytes + 12, 4);
    // The loaded done bit has to go before the hand-over, or the completion wait would return at
    // once.
    d3 &= ~QUON_TXD_STAT_DD;
    memcpy(q->Ring + at * kZylCorlaDescriptorBytes + 12, &d3, 4);
    // Handed over: from now on its done bit is the device's.
    if (q->BufferIndex[at] != kZylCorlaNoBuffer) q->BufferIndex[at] &= ~kZylCorlaLoadedBuffer;
    at = (at + 1) % q->Count;
  }
  // One tail write after the loop hands over all the descriptors together. NextToUse follows the
  // tail, because the load was placed from the tail and not from NextToUse.
  quon_write_reg(Hw(adapter), q->TailRegister, at);
  q->NextToUse = at;
  memcpy(countOut, &count, sizeof(count));
  return 0;
}
