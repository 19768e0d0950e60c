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
          .alignErrorCounter = true, .phyParamsAfterInit = true};
}

}  // namespace zyl_corla_macids

// Row 0 answers for an id the module does not know.
inline constexpr ZylCorlaMacRow kZylCorlaMacRows[] = {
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
    zyl_corla_macids::Client(kZylCorlaMacTobriA, 1, false),
    zyl_corla_macids::Client(kZylCorlaMacTobriB, 1, true),
    zyl_corla_macids::Client(kZylCorlaMacTobriC, 2, true),
    zyl_corla_macids::Client(kZylCorlaMacIvtor, 1, true),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanA, 1),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanB, 1),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanC, 2),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanD, 2),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanE, 2),
    zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanF, 2),
    zyl_corla_macids::Server(kZylCorlaMacYamsiA, 4),
    zyl_corla_macids::Server(kZylCorlaMacYamsiB, 16),
    zyl_corla_macids::Server(kZylCorlaMacVfA, 1),
    zyl_corla_macids::Server(kZylCorlaMacYamsiC, 8),
    zyl_corla_macids::Server(kZylCorlaMacYamsiD, 8),
    zyl_corla_macids::Server(kZylCorlaMacVfB, 1),
    zyl_corla_macids::Server(kZylCorlaMacYamsiE, 8),
    zyl_corla_macids::Server(kZylCorlaMacSabroA, 4),
    zyl_corla_macids::Server(kZylCorlaMacSabroB, 2),
};

constexpr const ZylCorlaMacRow &ZylCorlaMacRowOf(uint64_t id) {
  for (const ZylCorlaMacRow &row : kZylCorlaMacRows)
    if (row.id == id) return row;
  return kZylCorlaMacRows[0];
}
