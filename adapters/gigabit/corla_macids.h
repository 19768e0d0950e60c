// What the module knows of each controller generation, one row per MAC id,
// so that code asks for a property instead of comparing id numbers.
#pragma once

#include "adapters/gigabit/corla.h"

struct ZylCorlaMacRow {
  uint8_t id;
  // Queues the module drives.
  uint8_t txQueues;
  uint8_t rxQueues;
  // Two queues of each kind when the PHY's queue register allows them.
  bool queuesFromPhy;
  // The single-port device ids of the generation drive one queue each.
  bool oneQueueOnSinglePort;
  // The PCI Express generations: extended descriptors and contexts,
  // checksum offload, descriptor types.
  bool pciExpress;
  // The PCI Express generations before the server ones (queue control
  // through TXDCTL, extended receive descriptors through RFCTL).
  bool clientPciExpress;
  // Transmit contexts of the extended kind are recognised.
  bool extendedTxContext;
  // EEPROM rules.
  bool microwireEeprom;      // may be Microwire; the size word keeps the old layout
  bool eepromPresenceBit;    // EECD says whether an EEPROM is present
  bool eepromChecksum;       // stored settings are trusted only with a valid checksum
  bool eepromVersion;        // the EEPROM holds a version
  bool eecdWidthFollowsEeprom;  // EECD's address width is set from the EEPROM type
  bool parallelFlash;        // the flash sits on the parallel interface
  // Work-arounds and bus details.
  bool oldestTipg;           // the oldest inter-packet gap
  bool ioPortBar;            // the PCI command register enables I/O space
  bool alignErrorCounter;    // the alignment-error counter exists
  bool phyParamsAfterInit;   // copper PHY parameters are read again after init
  // Offload, time-synchronisation and server rules (ZylCorlaFeature bits).
  uint32_t features;
  uint8_t pools;  // pools of the server generations that have them
};

enum ZylCorlaFeature : uint32_t {
  kZylCorlaOffloadsKnown = 1u << 0,        // offload capabilities are reported
  kZylCorlaVantrelOffload = 1u << 1,
  kZylCorlaSecurityOffloads = 1u << 2,     // IPsec, BCN and their filters
  kZylCorlaTimeSyncClock = 1u << 3,        // a time-synchronisation clock
  kZylCorlaServerOffloads = 1u << 4,       // the server offloads and the 1588 queue filter
  kZylCorlaMultiQueueOffloads = 1u << 5,   // RSS, tuple filters, checksum mode and kind
  kZylCorlaTupleFiltersA = 1u << 6,
  kZylCorlaExtendedTimeIncrement = 1u << 7,  // the wider increment register, clock unit 2
  kZylCorlaTargetTime = 1u << 8,           // time sync resets the target time
  kZylCorlaTimeSyncMessageType = 1u << 9,  // time sync names its message type
  kZylCorlaMessageTypeTwice = 1u << 10,    // and writes it twice
  kZylCorlaJumboWorkaroundOff = 1u << 11,  // switching VT off also ends the jumbo work-around
  kZylCorlaVtTxControlBit = 1u << 12,      // the VT transmit control carries an extra bit
  kZylCorlaServerLinkModes = 1u << 13,     // copper, SGMII and SerDes link modes
  kZylCorlaSdp2LinkWorkaround = 1u << 14,  // without EECD bit 8, SGMII drives SDP2
  kZylCorlaLateLinkModes = 1u << 15,       // the KX mode and the PCS link control
  kZylCorlaSystemTimeLatch = 1u << 16,     // reading the system time latches it first
  kZylCorlaPoolsAndWakeUp = 1u << 17,      // pool, redirection-table and wake-up slots
  kZylCorlaSteppedTimeAdjust = 1u << 18,   // the time adjusts in steps; no status-word slot
};

namespace zyl_corla_macids {

// Rows of the PCI Express generations before the server ones.
constexpr ZylCorlaMacRow Client(uint8_t id, uint8_t rx, bool eecdWidth) {
  return {.id = id, .txQueues = 2, .rxQueues = rx, .oneQueueOnSinglePort = true, .pciExpress = true,
          .clientPciExpress = true, .extendedTxContext = id != kZylCorlaMacTobriA,
          .eepromPresenceBit = id != kZylCorlaMacPelk8lanC, .eepromChecksum = true, .eepromVersion = true,
          .eecdWidthFollowsEeprom = eecdWidth, .ioPortBar = true, .alignErrorCounter = true,
          .phyParamsAfterInit = true};
}

constexpr ZylCorlaMacRow Chipset(uint8_t id, uint8_t rx) {
  ZylCorlaMacRow row = Client(id, rx, false);
  bool phyQueues = id == kZylCorlaMacPelk8lanA || id == kZylCorlaMacPelk8lanB;
  if (phyQueues) {
    row.txQueues = row.rxQueues = 1;
    row.queuesFromPhy = true;
    row.oneQueueOnSinglePort = false;
  }
  return row;
}

// Rows of the server generations and their virtual functions.
constexpr ZylCorlaMacRow Server(uint8_t id, uint8_t queues) {
  return {.id = id, .txQueues = queues, .rxQueues = queues, .pciExpress = true, .eepromPresenceBit = true,
          .eepromChecksum = true, .eepromVersion = true, .eecdWidthFollowsEeprom = true, .ioPortBar = true,
          .alignErrorCounter = true, .phyParamsAfterInit = true, .features = kZylCorlaServerLinkModes, .pools = 8};
}

// A row with these rules added.
constexpr ZylCorlaMacRow Also(ZylCorlaMacRow row, uint32_t features) {
  row.features |= features;
  return row;
}

}  // namespace zyl_corla_macids

namespace zyl_corla_macids {
// The server generations from the third on: clock, server and multi-queue offloads.
constexpr uint32_t kServerClock = kZylCorlaOffloadsKnown | kZylCorlaTimeSyncClock | kZylCorlaServerOffloads |
                                   kZylCorlaMultiQueueOffloads | kZylCorlaExtendedTimeIncrement | kZylCorlaTargetTime |
                                   kZylCorlaLateLinkModes | kZylCorlaSystemTimeLatch | kZylCorlaPoolsAndWakeUp;

constexpr ZylCorlaMacRow Pools(ZylCorlaMacRow row, uint8_t pools) {
  row.pools = pools;
  return row;
}

// Row 0 answers for an id the module does not know.
inline constexpr ZylCorlaMacRow kRows[] = {
    {.id = kZylCorlaMacNone, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .oldestTipg = true},
    {.id = kZylCorlaMacDunsa, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .oldestTipg = true},
    {.id = kZylCorlaMacFelkoA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .alignErrorCounter = true},
    {.id = kZylCorlaMacFelkoB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .ioPortBar = true, .alignErrorCounter = true},
    {.id = kZylCorlaMacTirvoA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .ioPortBar = true,
     .alignErrorCounter = true},
    {.id = kZylCorlaMacTirvoB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true},
    {.id = kZylCorlaMacBemlaA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .eepromChecksum = true,
     .eepromVersion = true, .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true},
    {.id = kZylCorlaMacBemlaB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .eepromChecksum = true,
     .eepromVersion = true, .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true},
    Also(Client(kZylCorlaMacTobriA, 1, false), kZylCorlaOffloadsKnown),
    Also(Client(kZylCorlaMacTobriB, 1, true), kZylCorlaOffloadsKnown),
    Also(Client(kZylCorlaMacTobriC, 2, true),
         kZylCorlaOffloadsKnown | kZylCorlaTimeSyncClock | kZylCorlaTimeSyncMessageType | kZylCorlaMessageTypeTwice),
    Also(Client(kZylCorlaMacIvtor, 1, true), kZylCorlaOffloadsKnown),
    Also(Chipset(kZylCorlaMacPelk8lanA, 1), kZylCorlaOffloadsKnown),
    Also(Chipset(kZylCorlaMacPelk8lanB, 1), kZylCorlaOffloadsKnown),
    Also(Chipset(kZylCorlaMacPelk8lanC, 2), kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaTimeSyncClock |
                                                kZylCorlaTimeSyncMessageType | kZylCorlaVtTxControlBit),
    Also(Chipset(kZylCorlaMacPelk8lanD, 2), kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload),
    Also(Chipset(kZylCorlaMacPelk8lanE, 2), kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaJumboWorkaroundOff),
    Also(Chipset(kZylCorlaMacPelk8lanF, 2), kZylCorlaOffloadsKnown | kZylCorlaJumboWorkaroundOff),
    Also(Server(kZylCorlaMacYamsiA, 4), kZylCorlaOffloadsKnown | kZylCorlaSdp2LinkWorkaround),
    Also(Server(kZylCorlaMacYamsiB, 16), kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaSecurityOffloads |
                                             kZylCorlaTimeSyncClock | kZylCorlaServerOffloads | kZylCorlaTargetTime |
                                             kZylCorlaSdp2LinkWorkaround),
    Also(Server(kZylCorlaMacVfA, 1), kZylCorlaOffloadsKnown | kZylCorlaTargetTime),
    Also(Server(kZylCorlaMacYamsiC, 8), kServerClock | kZylCorlaTupleFiltersA),
    Also(Server(kZylCorlaMacYamsiD, 8), kServerClock | kZylCorlaTupleFiltersA),
    Also(Server(kZylCorlaMacVfB, 1), kServerClock),
    Also(Server(kZylCorlaMacYamsiE, 8), kServerClock | kZylCorlaTupleFiltersA),
    Pools(Also(Server(kZylCorlaMacSabroA, 4), kServerClock | kZylCorlaSteppedTimeAdjust), 4),
    Pools(Also(Server(kZylCorlaMacSabroB, 2), kServerClock | kZylCorlaSteppedTimeAdjust), 2),
};

}  // namespace zyl_corla_macids

inline constexpr const auto &kZylCorlaMacRows = zyl_corla_macids::kRows;

constexpr const ZylCorlaMacRow &ZylCorlaMacRowOf(uint64_t id) {
  for (const ZylCorlaMacRow &row : kZylCorlaMacRows)
    if (row.id == id) return row;
  return kZylCorlaMacRows[0];
}

// Whether the generation of this MAC id follows a rule of ZylCorlaFeature.
constexpr bool ZylCorlaHas(uint64_t id, uint32_t feature) { return (ZylCorlaMacRowOf(id).features & feature) != 0; }
