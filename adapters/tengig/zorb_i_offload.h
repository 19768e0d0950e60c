// The module's offload and filter set-ups: the configuration records it
// reads from the adapter record, and the set-ups the offload switch runs.
#pragma once

#include "adapters/tengig/zorb_i.h"

// The link-encryption (Vantrel) settings, kept in the adapter record's
// parameter block behind the per-packet offload parameters.
struct ZylZorbVantrelConfig {
  uint32_t RxSciLow;
  uint32_t RxSciHigh;
  uint32_t TxKey[4];
  uint32_t RxKey[4];
  uint32_t TxPacketNumber;
  uint32_t SecondPacketNumber;
  uint32_t TxSaSelect;
  uint32_t RxSaFlag;
  uint32_t RxSaBits;
  uint32_t TxControlValue;
  uint32_t RxPortField;
  uint32_t RxMode;
  uint32_t TxMode;
  uint8_t TxFlag;
  uint8_t RxFlagA;
  uint8_t RxFlagB;
  uint8_t ConfiguredElsewhere;
};
constexpr uint32_t kZylZorbVantrelOffset = kZylParameterBlockVantrelOffset;
static_assert(kZylZorbVantrelOffset + sizeof(ZylZorbVantrelConfig) <= sizeof(ZYL_ADAPTER::ParameterBlock),
              "kept in the parameter block");


// The IPsec configuration bytes of the table header.
constexpr uint32_t kZylZorbIpsecTxEnable = 3, kZylZorbIpsecRxEnable = 4, kZylZorbIpsecClearFirst = 5,
                   kZylZorbIpsecElsewhere = 6;

constexpr uint32_t kZylZorbIpsecAddressEntries = 128;
constexpr uint32_t kZylZorbIpsecEntries = 1024;

inline uint32_t ZylZorbRead(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
inline void ZylZorbWrite(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value);
}
inline void ZylZorbModify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t clear, uint32_t set) {
  ZylZorbWrite(adapter, offset, (ZylZorbRead(adapter, offset) & ~clear) | set);
}
inline uint32_t ZylZorbSwap32(uint32_t v) {
  return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// Security offloads.
ZYL_STATUS _ZylZorbInitSecurityTestDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupVantrel(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable);
ZYL_STATUS _ZylZorbSetupIpSec(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable);
void _ZylZorbSetIpSecEnable(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive);
uint32_t _ZylZorbClearIpSecTables(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbAddRxSa(ZYL_ADAPTER *adapter, uint32_t *count, ZylIpSecSaEntry *entry);
ZYL_STATUS _ZylZorbRemoveRxSa(ZYL_ADAPTER *adapter, uint32_t *count, ZylIpSecSaEntry *entry);
uint32_t _ZylZorbFindFreeRxSpiEntry(ZYL_ADAPTER *adapter);
uint32_t _ZylZorbGetFlowFilterCount(ZYL_ADAPTER *adapter);
uint32_t _ZylZorbFindIpSecSaEnd(ZYL_ADAPTER *adapter);

// Receive-side scaling and the multi-queue answers.
ZYL_STATUS _ZylZorbSetRssMode(ZYL_ADAPTER *adapter, uint8_t enable);
void _ZylZorbSetRssSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetSecuritySlots(ZYL_ADAPTER *adapter);

// One five-tuple filter of the layer's tuple block (20 bytes).
struct ZylZorbTupleEntry {
  uint32_t SourceAddress;
  uint32_t DestinationAddress;
  uint16_t SourcePort;
  uint16_t DestinationPort;
  uint8_t Protocol;
  uint8_t Queue;
  uint8_t MaskBits;
  uint8_t Priority;
  uint8_t PoolFlag;
  uint8_t Remove;  // 0 program, 1 clear
  uint8_t Reserved[2];
};
static_assert(sizeof(ZylZorbTupleEntry) == 20, "the layer's tuple entry");

// One flow filter of the layer's flow block (48 bytes): IPv4 addresses in
// the last word of the two 16-byte address fields.
struct ZylZorbDalvintEntry {
  uint8_t L4Type;  // 0 TCP, 1 UDP, 2 SCTP
  uint8_t Reserved[15];
  uint32_t FirstAddress;
  uint8_t Reserved2[12];
  uint32_t SecondAddress;
  uint16_t SourcePort;
  uint16_t DestinationPort;
  uint16_t FlexibleBytes;
  uint8_t Remove;  // 0 add, 1 remove
  uint8_t Queue;
  uint8_t Reserved3[4];
};
static_assert(sizeof(ZylZorbDalvintEntry) == 48, "the layer's flow entry");

// Five-tuple and flow filters.
union zorb_dvt_input;
void _ZylZorbClearTupleFilter(ZYL_ADAPTER *adapter, uint32_t n);
ZYL_STATUS _ZylZorbSetupTupleFilters(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylZorbSetDefaultTupleFilters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupDalvintFilters(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylZorbRemoveDalvintFilter(ZYL_ADAPTER *adapter, zorb_dvt_input *input, uint16_t softId, uint8_t perfect);

// The per-packet offload parameters the caller keeps at the start of the
// adapter record's parameter block.
struct ZylZorbOffloadParameters {
  uint16_t PacketKind;
  uint16_t MacHeaderLength;
  uint16_t IpHeaderLength;
  uint16_t IpVersion;  // 1 = IPv4
  uint16_t L4HeaderLength;
  uint16_t L4Type;  // 0 UDP, 1 TCP, other SCTP
  int32_t MaximumSegmentSize;
  uint16_t PayloadLength;
  uint8_t EspTrailerLength;
  uint8_t Cleared;
  uint16_t FcoeLength;
  uint16_t Reserved;
  int32_t MacsecEnabled;
};
// Its packet-kind bits.
constexpr uint16_t kZylZorbPacketIp = 0x1 | 0x2;
constexpr uint16_t kZylZorbPacketTcp = 0x10;
constexpr uint16_t kZylZorbPacketUdp = 0x20;
constexpr uint16_t kZylZorbPacketCtsl3 = 0x200;
static_assert(sizeof(ZylZorbOffloadParameters) <= kZylZorbVantrelOffset, "ahead of the Vantrel settings");

// Whether the caller named a packet kind in the parameter block.
bool _ZylZorbHasPacketKind(ZYL_ADAPTER *adapter);
// Whether the descriptor set-up segments the frame: it then puts the
// payload length into the data descriptor itself.
bool _ZylZorbIsSegmenting(ZYL_ADAPTER *adapter);
// Whether FCoE CRC offload is on for a frame without an FCoE length: its
// data descriptor then carries no payload length either.
bool _ZylZorbIsFcoeWithoutLength(ZYL_ADAPTER *adapter);

// Fills the offload bits of a data descriptor and the context descriptor
// to send ahead of it (sendContext 1).
ZYL_STATUS _ZylZorbSetupOffloadInDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, void *dataDescriptor,
                                             void *contextDescriptor, uint8_t *sendContext);
