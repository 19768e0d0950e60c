// What the module knows of each controller generation, one row per MAC id,
// so that code asks for a property instead of comparing id numbers.
#pragma once

#include "adapters/gigabit/corla.h"

// The PHY loopback script a generation runs.
enum class ZylCorlaPhyLoopback : uint8_t {
  kDefault,        // by PHY type: the m88 script or the Vendrel one
  kFelko,          // the felko attempt, repeated; copper only
  kM88CopperOnly,  // the m88 script on copper, nothing on other media
  kM88,
  kVendrel,
  kUlvado,
  kIvtor,    // the Vendrel script on its vrek PHY, else the Jaspe one
  kChipset,  // by the chipset LAN's PHY type
  kFazzo,
  kSabro,
};

// The transceiver (SerDes) loopback script a generation runs.
enum class ZylCorlaSerdesLoopback : uint8_t {
  kReceiveOnly,  // only the receive control's loopback bits
  kNuvra,
  kOstrin,
  kGildo,
  kBrisvel,
};

// The extra interrupt registers masked with the others.
enum class ZylCorlaInterruptExtras : uint8_t {
  kNone,
  kExtendedFirst,  // the extended mask and the first server generation's GPIE value
  kGpieOnly,       // GPIE only
  kExtended,       // the extended mask and the later GPIE value
};

// Where the driver-loaded bit lives.
enum class ZylCorlaDriverLoaded : uint8_t {
  kCtrlExt,  // CTRL_EXT bit 28
  kManc,     // the manageability control's bit 27
  kSwsm,     // the software semaphore's bit 3
  kNone,
};

// How the packet buffer memory is reached.
enum class ZylCorlaPacketBuffer : uint8_t {
  kDirect,     // a window in the register space
  kOstrin,     // the line command, over the traffic classes' regions
  kPerPort,    // the line command, over one port's share
  kFlashless,  // the line command, the port in the line number
};

// BAR registers: the flash BAR (a chipset LAN's flash-controller block)
// and, after the I/O BAR, the third memory BAR of the generations that
// carry one. The device record skips a register that reads 0, so its Nth
// memory entry may be a later BAR.
constexpr uint32_t kZylCorlaFlashBar = 1;
constexpr uint32_t kZylCorlaThirdBar = 3;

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
  // Loopback.
  bool chipsetLan;               // loopback goes through the MAC-PHY interconnect; the MAC keeps its speed
  bool mphyResetOnLoopback;      // the mPHY goes back to its gigabit mode before each loopback change
  bool jumboWorkaroundOffInMacLoopback;
  bool fibreMacLoopbackInterconnect;  // on fibre, MAC loopback goes through CTRL_EXT and the interconnect
  bool macLoopbackForcesPhy;     // MAC loopback forces the PHY to gigabit full duplex and resets it
  bool macLoopbackAutonegOff;    // MAC loopback switches the PHY's autonegotiation off
  bool ulvadoSetsIlos;           // the Ulvado script sets ILOS and leaves the port pages alone
  bool serdesPcsLoopback;        // the Brisvel script also sets the PCS loopback bit
  bool serdesOffWhenLeaving;     // leaving loopback off copper turns the SerDes loopback off
  bool ctrlExtRestoredWhenLeaving;  // leaving loopback off copper puts back the CTRL_EXT of the open
  bool transceiverIsPhyLoopback; // transceiver loopback runs PHY loopback
  bool externalPagedM88;         // gigabit external loopback on m88/abrun PHYs sets the PHY's mode page first
  bool externalJaspe;            // the Jaspe gigabit external loopback whatever the PHY type
  bool externalXandro;           // the Xandro gigabit external loopback
  bool externalPllClock;         // gigabit external loopback ends with the PHY's PLL clock setting
  bool externalM88Mode;          // gigabit external loopback ends with the PHY's external loopback mode
  ZylCorlaPhyLoopback phyLoopback;
  ZylCorlaSerdesLoopback serdesLoopback;
  // Queues.
  bool queueEnableBits;          // each queue has an enable bit in its own control register
  bool tarcOneRequest;           // enabling a transmit queue sets TARC's low bits to one
  bool receiveTailRewrite;       // the receive unit's start writes queue 0's tail back
  bool specialRxTailKick;        // the special part's receive start waits and moves queue 0's tail
  bool poolsDropPromiscuous;     // with queue pools on the receive unit drops promiscuous reception
  bool receiveQueuesByMrqc;      // receive queues past 0 follow MRQC's queue mode
  bool multipleQueueMode;        // queue pools are switched through the multiple-queue mode
  bool mrqcTwoBitMode;           // the multiple-queue mode is a two-bit field and leaves VT_CTL alone
  bool poolNumbered;             // receive addresses name their pool by number
  bool poolBitmap;               // receive addresses name their pools by a bit each
  bool twoTrafficClasses;        // the packet buffer is split into two traffic classes through the slot
  bool queueCapabilities;        // the queue capabilities are answered
  uint8_t queuePools = 1;        // the queue capabilities: pools,
  uint8_t queuesPerPool = 1;     // queues in each,
  bool queuePoolFlag = true;     // and the flag
  // Packet buffer memory.
  ZylCorlaPacketBuffer packetBuffer;
  bool packetBufferPaged;        // the direct window shows one page, chosen through a page register
  // Lifecycle.
  bool yamsiOpsOverConfigSpace;  // a full open through the configuration window runs the yamsi operations
  bool mediaSwapPhyChecks;       // the media-swap PHY's link check at set-up and its mode check at open
  bool refusedInD3;              // the open refuses a function in power state D3
  bool keepsPciCommand;          // the shared code keeps a copy of the PCI command word
  bool mphyGbeModeAtOpen;        // the open puts the mPHY in its gigabit mode
  bool noEepromReloadAfterReset; // the hardware reset leaves the EEPROM reload out
  bool k1OffAfterReset;          // the reset slot switches K1 off
  bool jumboWorkaroundAfterReset;  // the reset slot switches the jumbo-frame workaround on
  bool serdesShutdownAtRelease;  // the release shuts the SerDes link down
  bool secondaryWindow;          // a secondary register window is mapped
  bool thirdMemoryBar;           // a third memory BAR (BAR register 3), the secondary window's
  bool savesCtrlExt;             // the open keeps CTRL_EXT for leaving loopback
  bool ivtorPhySettings;         // hardware initialisation writes the vrek PHY's settings
  bool phyDetectBeforeReset;     // the hardware reset detects a missing PHY once first
  bool phyDetectRetries;         // the hardware reset retries a missing PHY's detection
  bool resetDisablesSerdesLoopback;  // the reset slot, without a PHY, turns the SerDes loopback off on fibre
  bool fifoZeroedAfterReset;     // the reset slot writes zeroes through the packet buffer
  bool sgmiiAutonegAfterReset;   // the reset slot turns the PCS autonegotiation on in SGMII mode
  bool revisionZeroWorkaround;   // the reset slot's work-around for revision 0 parts
  // Receive descriptors.
  bool advancedDescriptors;      // typed descriptors are the advanced kind (both addresses written)
  bool rxCheckedKind;            // the descriptor says whether it checked the frame, and its checksum and kind
  bool rxPacketKindField;        // the descriptor's information word carries the packet kind
  bool rxInfoField;              // the descriptor's information word carries a value of its own
  bool rxLaterInfo;              // the information word's later value, and the receive parameters
  // Rings and their control.
  bool txHeadWriteBack;          // transmit queues have a head write-back word
  bool splitReceiveControl;      // receive buffer sizes go through the per-queue split control
  bool poolOffloadDefaults;      // receive control sets the pool's offload defaults (VMOLR)
  bool multipleRequests;         // transmit control asks for multiple requests
  bool rxRingBeforeEnable;       // a receive ring is written before its queue is enabled
  bool secondReceiveRing;        // the second receive ring is cleared
  bool oldestTransmitRegisters;  // the transmit head and tail sit at the oldest layout's offsets
  // Transmit descriptors.
  bool txStatusClearedWhole;     // a data descriptor's whole status field is cleared, not only the checksum offset
  bool txCountByWriteBack;       // the default way of counting free descriptors is the write-back
  bool txVantrelServerBit;       // Vantrel through the server generation's descriptor bit
  bool txVantrelChipsetBit;      // Vantrel through the chipset LAN's descriptor bit
  bool txTimestampServerBit;     // time stamps through the command field's bit
  bool txTimestampClientBit;     // time stamps through the status field's bit
  bool txBcn;                    // BCN through the descriptor
  // Interrupts, driver-loaded bit, packet buffer split and frame size.
  bool interruptMaskOldest;      // the interrupt mask clear leaves the oldest layout's bit 3
  ZylCorlaInterruptExtras interruptExtras;
  ZylCorlaDriverLoaded driverLoaded;
  uint8_t fifoRxKb;              // the receive share the default split writes (KB), 0: leave the default
  bool fifoErt;                  // the default split also sets the early receive threshold
  bool fifoNeedsIoPort;          // the default split is written only with an I/O port
  bool noPbaSplit;               // the packet buffer is not split through PBA
  bool frameCap9216;             // the maximum frame is at most 9,216 bytes
  // Register access, LED and part number.
  bool registerGap;              // no registers between 0x5800 and 0xFFFF
  bool oldestRegisterLayout;     // register offsets are translated to the oldest layout
  bool ledByLedctl;              // the LED slot drives the LED control register's invert bits itself
  bool noPartNumber;             // the part number reads "N/A"
  bool noPartNumberWithoutFlash; // the part number reads "N/A" when the flash is not reached
  // Paged access.
  bool m88LoopbackBitPage0;      // the m88 PHY's loopback bit is reached on page 0, register 20
  bool busFunctionFromLocation;  // the bus function number comes from the PCI location
  bool mphySlots;                // the mPHY register and mode slots
  // LEDs, thermal slots.
  bool ledFlashChipset;          // LED blinking maps the platform flash and ends with the shared code's clean-up
  bool ledSvtPhyWrites;          // LED blinking writes the PHY through the chipset's svt accessor
  bool ledctlSaved;              // LED blinking keeps and restores the LED control register
  bool ledSharedBlink;           // LED blinking runs the shared code's blink
  bool ledCycleThermalIo;        // LED cycling goes through the thermal I/O select
  bool thermalSlots;             // LED cycling and the thermal slots
  bool firmwareVersionFromEeprom;  // the firmware version slot gives the EEPROM version text
  // Fixed answers and the queue memory window.
  uint16_t queueMemRxBytes;      // bytes per receive queue in the queue memory window, 0: no window
  uint16_t queueMemTxBytes;      // bytes per transmit queue there
  bool queueMemorySlots;         // the queue memory slots are filled
  bool queueMemPerLan;           // receive entries are offset by the LAN function
  bool filterCountSlot;          // the filter count slot is filled
  bool secondFilterKind;         // the second filter kind has eight entries
  uint32_t interruptMask;        // the fixed interrupt mask
  bool moduleFeatureFlag;        // the module predicate answers true
  uint16_t ipsecSaEntries;       // security associations
  uint8_t receiveAddressSlots = 8;  // receive address entries the checked set takes

  // Offload, time-synchronisation and server rules (ZylCorlaFeature bits).
  uint32_t features;
  uint8_t poolConfiguration;  // pools the server generations report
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
          .phyParamsAfterInit = true, .busFunctionFromLocation = true, .ledctlSaved = true,
          .ledSharedBlink = true};
}

constexpr ZylCorlaMacRow Chipset(uint8_t id, uint8_t rx) {
  ZylCorlaMacRow row = Client(id, rx, false);
  row.chipsetLan = true;
  row.frameCap9216 = true;
  row.phyLoopback = ZylCorlaPhyLoopback::kChipset;
  bool phyQueues = id == kZylCorlaMacPelk8lanA || id == kZylCorlaMacPelk8lanB;
  if (phyQueues) {
    row.txQueues = row.rxQueues = 1;
    row.queuesFromPhy = true;
    row.oneQueueOnSinglePort = false;
  }
  return row;
}

// The chipset generations from the fourth on: their receive and transmit
// descriptor details, PHY detection and LEDs.
constexpr ZylCorlaMacRow NewerChipset(uint8_t id, uint8_t rx) {
  ZylCorlaMacRow row = Chipset(id, rx);
  row.rxPacketKindField = true;
  row.txStatusClearedWhole = true;
  row.txVantrelChipsetBit = true;
  row.phyDetectRetries = true;
  row.ledFlashChipset = true;
  row.ledSvtPhyWrites = true;
  row.ledSharedBlink = false;
  return row;
}

// Rows of the server generations and their virtual functions.
constexpr ZylCorlaMacRow Server(uint8_t id, uint8_t queues) {
  return {.id = id, .txQueues = queues, .rxQueues = queues, .pciExpress = true, .eepromPresenceBit = true,
          .eepromChecksum = true, .eepromVersion = true, .eecdWidthFollowsEeprom = true, .ioPortBar = true,
          .alignErrorCounter = true, .phyParamsAfterInit = true, .serdesOffWhenLeaving = true,
          .queueEnableBits = true, .receiveTailRewrite = true, .poolsDropPromiscuous = true,
          .multipleQueueMode = true, .poolBitmap = true, .queueCapabilities = true, .secondaryWindow = true,
          .advancedDescriptors = true, .txHeadWriteBack = true, .splitReceiveControl = true,
          .poolOffloadDefaults = true, .txStatusClearedWhole = true, .txTimestampServerBit = true,
          .interruptExtras = ZylCorlaInterruptExtras::kExtended, .noPbaSplit = true, .frameCap9216 = true,
          .ledctlSaved = true, .ledSharedBlink = true, .queueMemorySlots = true, .interruptMask = 0x01FFFFFF,
          .moduleFeatureFlag = true, .ipsecSaEntries = 256,
          .features = kZylCorlaServerLinkModes, .poolConfiguration = 8};
}

// The queue capabilities' answer.
constexpr ZylCorlaMacRow Pools(ZylCorlaMacRow row, uint8_t pools, uint8_t perPool, bool flag) {
  row.queuePools = pools;
  row.queuesPerPool = perPool;
  row.queuePoolFlag = flag;
  return row;
}

// The Brisvel transceiver loopback of the newer server generations.
constexpr ZylCorlaMacRow Brisvel(ZylCorlaMacRow row, bool pcsLoopback) {
  row.serdesLoopback = ZylCorlaSerdesLoopback::kBrisvel;
  row.serdesPcsLoopback = pcsLoopback;
  return row;
}


// A row with these rules added.
constexpr ZylCorlaMacRow Also(uint32_t features, ZylCorlaMacRow row) {
  row.features |= features;
  return row;
}

// The pools a server generation reports.
constexpr ZylCorlaMacRow PoolConfig(ZylCorlaMacRow row, uint8_t pools) {
  row.poolConfiguration = pools;
  return row;
}


// The server generations from the third on: clock, server and multi-queue offloads.
constexpr uint32_t kServerClock = kZylCorlaOffloadsKnown | kZylCorlaTimeSyncClock | kZylCorlaServerOffloads |
                                   kZylCorlaMultiQueueOffloads | kZylCorlaExtendedTimeIncrement | kZylCorlaTargetTime |
                                   kZylCorlaLateLinkModes | kZylCorlaSystemTimeLatch | kZylCorlaPoolsAndWakeUp;

// The server generations from the third on: their offloads and clock, and
// the queue memory, filters and receive details they share.
constexpr ZylCorlaMacRow Later(ZylCorlaMacRow row) {
  row.features |= kServerClock;
  row.yamsiOpsOverConfigSpace = true;
  row.queueMemRxBytes = 256;
  row.queueMemTxBytes = 384;
  row.queueMemPerLan = true;
  row.filterCountSlot = true;
  row.secondFilterKind = true;
  row.receiveAddressSlots = 24;
  row.rxLaterInfo = true;
  row.rxRingBeforeEnable = true;
  return row;
}

}  // namespace zyl_corla_macids

// Row 0 answers for an id the module does not know.
inline constexpr ZylCorlaMacRow kZylCorlaMacRows[] = {
    {.id = kZylCorlaMacNone, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .oldestTipg = true,
     .registerGap = true, .busFunctionFromLocation = true},
    {.id = kZylCorlaMacDunsa, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .oldestTipg = true, .keepsPciCommand = true, .secondReceiveRing = true, .oldestTransmitRegisters = true,
     .interruptMaskOldest = true, .driverLoaded = ZylCorlaDriverLoaded::kNone, .registerGap = true,
     .oldestRegisterLayout = true, .busFunctionFromLocation = true},
    {.id = kZylCorlaMacFelkoA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .alignErrorCounter = true, .phyLoopback = ZylCorlaPhyLoopback::kFelko, .driverLoaded = ZylCorlaDriverLoaded::kNone,
     .fifoRxKb = 40, .registerGap = true, .busFunctionFromLocation = true},
    {.id = kZylCorlaMacFelkoB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .ioPortBar = true, .alignErrorCounter = true, .transceiverIsPhyLoopback = true,
     .phyLoopback = ZylCorlaPhyLoopback::kM88CopperOnly, .driverLoaded = ZylCorlaDriverLoaded::kNone, .fifoRxKb = 40,
     .busFunctionFromLocation = true, .ledctlSaved = true},
    {.id = kZylCorlaMacTirvoA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .ioPortBar = true,
     .alignErrorCounter = true, .transceiverIsPhyLoopback = true, .phyLoopback = ZylCorlaPhyLoopback::kM88,
     .driverLoaded = ZylCorlaDriverLoaded::kNone, .fifoRxKb = 40, .busFunctionFromLocation = true,
     .ledctlSaved = true},
    {.id = kZylCorlaMacTirvoB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .parallelFlash = true,
     .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true, .transceiverIsPhyLoopback = true,
     .phyLoopback = ZylCorlaPhyLoopback::kM88, .driverLoaded = ZylCorlaDriverLoaded::kNone, .fifoRxKb = 40,
     .fifoNeedsIoPort = true, .busFunctionFromLocation = true, .ledctlSaved = true},
    {.id = kZylCorlaMacBemlaA, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .eepromChecksum = true,
     .eepromVersion = true, .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true,
     .phyLoopback = ZylCorlaPhyLoopback::kVendrel, .driverLoaded = ZylCorlaDriverLoaded::kManc, .fifoRxKb = 40,
     .busFunctionFromLocation = true, .ledctlSaved = true},
    {.id = kZylCorlaMacBemlaB, .txQueues = 1, .rxQueues = 1, .microwireEeprom = true, .eepromChecksum = true,
     .eepromVersion = true, .ioPortBar = true, .alignErrorCounter = true, .phyParamsAfterInit = true,
     .phyLoopback = ZylCorlaPhyLoopback::kVendrel, .driverLoaded = ZylCorlaDriverLoaded::kManc, .fifoRxKb = 24,
     .busFunctionFromLocation = true, .ledctlSaved = true},
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Client(kZylCorlaMacTobriA, 1, false);
      row.resetDisablesSerdesLoopback = true;
      row.fifoRxKb = 32;
      row.serdesOffWhenLeaving = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kVendrel;
      row.serdesLoopback = ZylCorlaSerdesLoopback::kNuvra;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Client(kZylCorlaMacTobriB, 1, true);
      row.externalXandro = true;
      row.m88LoopbackBitPage0 = true;
      row.txCountByWriteBack = true;
      row.driverLoaded = ZylCorlaDriverLoaded::kSwsm;
      row.fifoRxKb = 16;
      row.phyLoopback = ZylCorlaPhyLoopback::kM88;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaTimeSyncClock | kZylCorlaTimeSyncMessageType |
                               kZylCorlaMessageTypeTwice,
                           [] {
      ZylCorlaMacRow row = zyl_corla_macids::Client(kZylCorlaMacTobriC, 2, true);
      row.secondaryWindow = true;
      row.thirdMemoryBar = true;
      row.txStatusClearedWhole = true;
      row.txCountByWriteBack = true;
      row.txTimestampClientBit = true;
      row.interruptExtras = ZylCorlaInterruptExtras::kGpieOnly;
      row.driverLoaded = ZylCorlaDriverLoaded::kSwsm;
      row.fifoRxKb = 20;
      row.ledByLedctl = true;
      row.ledSharedBlink = false;
      row.interruptMask = 0x1F;
      row.macLoopbackForcesPhy = true;
      row.ulvadoSetsIlos = true;
      row.externalJaspe = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kUlvado;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Client(kZylCorlaMacIvtor, 1, true);
      row.savesCtrlExt = true;
      row.fifoRxKb = 32;
      row.ivtorPhySettings = true;
      row.phyDetectBeforeReset = true;
      row.fifoZeroedAfterReset = true;
      row.fibreMacLoopbackInterconnect = true;
      row.ctrlExtRestoredWhenLeaving = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kIvtor;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanA, 1);
      row.multipleRequests = true;
      row.fifoRxKb = 10;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanB, 1);
      row.multipleRequests = true;
      row.fifoRxKb = 6;
      row.fifoErt = true;
      row.tarcOneRequest = true;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaTimeSyncClock |
                               kZylCorlaTimeSyncMessageType | kZylCorlaVtTxControlBit,
                           [] {
      ZylCorlaMacRow row = zyl_corla_macids::Pools(zyl_corla_macids::Chipset(kZylCorlaMacPelk8lanC, 2), 2, 2, false);
      row.receiveQueuesByMrqc = true;
      row.moduleFeatureFlag = true;
      row.txTimestampClientBit = true;
      row.fifoRxKb = 6;
      row.fifoErt = true;
      row.rxPacketKindField = true;
      row.txStatusClearedWhole = true;
      row.txVantrelChipsetBit = true;
      row.multipleQueueMode = true;
      row.mrqcTwoBitMode = true;
      row.poolNumbered = true;
      row.queueCapabilities = true;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload, [] {
      ZylCorlaMacRow row = zyl_corla_macids::NewerChipset(kZylCorlaMacPelk8lanD, 2);
      row.k1OffAfterReset = true;
      row.queueCapabilities = true;
      row.externalPllClock = true;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaJumboWorkaroundOff, [] {
      ZylCorlaMacRow row = zyl_corla_macids::NewerChipset(kZylCorlaMacPelk8lanE, 2);
      row.k1OffAfterReset = true;
      row.jumboWorkaroundAfterReset = true;
      row.fifoRxKb = 18;
      row.queueCapabilities = true;
      row.jumboWorkaroundOffInMacLoopback = true;
      row.externalPllClock = true;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaJumboWorkaroundOff, [] {
      ZylCorlaMacRow row = zyl_corla_macids::NewerChipset(kZylCorlaMacPelk8lanF, 2);
      row.refusedInD3 = true;
      row.jumboWorkaroundAfterReset = true;
      row.fifoRxKb = 18;
      row.queueCapabilities = true;
      row.jumboWorkaroundOffInMacLoopback = true;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaSdp2LinkWorkaround, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Pools(zyl_corla_macids::Server(kZylCorlaMacYamsiA, 4), 4, 1, true);
      row.packetBufferPaged = true;
      row.noEepromReloadAfterReset = true;
      row.poolsDropPromiscuous = false;
      row.poolBitmap = false;
      row.poolOffloadDefaults = false;
      row.txTimestampServerBit = false;
      row.interruptExtras = ZylCorlaInterruptExtras::kExtendedFirst;
      row.noPbaSplit = false;
      row.fifoRxKb = 32;
      row.poolNumbered = true;
      row.queueMemRxBytes = row.queueMemTxBytes = 1024;
      row.interruptMask = 0xC0000F0F;
      row.moduleFeatureFlag = false;
      row.ipsecSaEntries = 0;
      row.phyLoopback = ZylCorlaPhyLoopback::kFazzo;
      row.serdesLoopback = ZylCorlaSerdesLoopback::kGildo;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaVantrelOffload | kZylCorlaSecurityOffloads |
                               kZylCorlaTimeSyncClock | kZylCorlaServerOffloads | kZylCorlaTargetTime |
                               kZylCorlaSdp2LinkWorkaround,
                           [] {
      ZylCorlaMacRow row = zyl_corla_macids::Pools(zyl_corla_macids::Server(kZylCorlaMacYamsiB, 16), 8, 2, false);
      row.twoTrafficClasses = true;
      row.rxCheckedKind = true;
      row.txVantrelServerBit = true;
      row.txBcn = true;
      row.rxInfoField = true;
      row.serdesShutdownAtRelease = true;
      row.packetBuffer = ZylCorlaPacketBuffer::kOstrin;
      row.queueMemRxBytes = row.queueMemTxBytes = 512;
      row.filterCountSlot = true;
      row.receiveAddressSlots = 24;
      row.macLoopbackAutonegOff = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kFazzo;
      row.serdesLoopback = ZylCorlaSerdesLoopback::kOstrin;
      return row;
    }()),
    zyl_corla_macids::Also(kZylCorlaOffloadsKnown | kZylCorlaTargetTime,
                           zyl_corla_macids::Server(kZylCorlaMacVfA, 1)),
    zyl_corla_macids::Also(kZylCorlaTupleFiltersA, [] {
      ZylCorlaMacRow row =
          zyl_corla_macids::Later(zyl_corla_macids::Pools(zyl_corla_macids::Server(kZylCorlaMacYamsiC, 8), 8, 1, true));
      row.specialRxTailKick = true;
      row.sgmiiAutonegAfterReset = true;
      row.packetBuffer = ZylCorlaPacketBuffer::kPerPort;
      return zyl_corla_macids::Brisvel(row, true);
    }()),
    zyl_corla_macids::Also(kZylCorlaTupleFiltersA, [] {
      ZylCorlaMacRow row =
          zyl_corla_macids::Later(zyl_corla_macids::Pools(zyl_corla_macids::Server(kZylCorlaMacYamsiD, 8), 8, 1, true));
      row.thermalSlots = true;
      row.firmwareVersionFromEeprom = true;
      row.packetBuffer = ZylCorlaPacketBuffer::kPerPort;
      return zyl_corla_macids::Brisvel(row, true);
    }()),
    [] {
      ZylCorlaMacRow row = zyl_corla_macids::Later(zyl_corla_macids::Server(kZylCorlaMacVfB, 1));
      row.thermalSlots = true;
      row.firmwareVersionFromEeprom = true;
      row.packetBuffer = ZylCorlaPacketBuffer::kPerPort;
      return zyl_corla_macids::Brisvel(row, true);
    }(),
    zyl_corla_macids::Also(kZylCorlaTupleFiltersA, [] {
      ZylCorlaMacRow row = zyl_corla_macids::Later(zyl_corla_macids::Brisvel(
          zyl_corla_macids::Pools(zyl_corla_macids::Server(kZylCorlaMacYamsiE, 8), 8, 1, true), true));
      row.mediaSwapPhyChecks = true;
      row.mphyGbeModeAtOpen = true;
      row.mphySlots = true;
      row.ledCycleThermalIo = true;
      row.thermalSlots = true;
      row.firmwareVersionFromEeprom = true;
      row.mphyResetOnLoopback = true;
      row.externalM88Mode = true;
      row.packetBuffer = ZylCorlaPacketBuffer::kPerPort;
      return row;
    }()),
    zyl_corla_macids::PoolConfig(zyl_corla_macids::Also(kZylCorlaSteppedTimeAdjust, [] {
      ZylCorlaMacRow row =
          zyl_corla_macids::Later(zyl_corla_macids::Brisvel(zyl_corla_macids::Server(kZylCorlaMacSabroA, 4), false));
      row.noPartNumberWithoutFlash = true;
      row.thermalSlots = true;
      row.interruptMask = 0x1F;
      row.revisionZeroWorkaround = true;
      row.externalPagedM88 = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kSabro;
      row.packetBuffer = ZylCorlaPacketBuffer::kFlashless;
      return row;
    }()), 4),
    zyl_corla_macids::PoolConfig(zyl_corla_macids::Also(kZylCorlaSteppedTimeAdjust, [] {
      ZylCorlaMacRow row =
          zyl_corla_macids::Later(zyl_corla_macids::Brisvel(zyl_corla_macids::Server(kZylCorlaMacSabroB, 2), false));
      row.noPartNumber = true;
      row.thermalSlots = true;
      row.interruptMask = 0x1F;
      row.revisionZeroWorkaround = true;
      row.externalPagedM88 = true;
      row.phyLoopback = ZylCorlaPhyLoopback::kSabro;
      row.packetBuffer = ZylCorlaPacketBuffer::kFlashless;
      return row;
    }()), 2)
};

constexpr const ZylCorlaMacRow &ZylCorlaMacRowOf(uint64_t id) {
  for (const ZylCorlaMacRow &row : kZylCorlaMacRows)
    if (row.id == id) return row;
  return kZylCorlaMacRows[0];
}

// Whether the generation of this MAC id follows a rule of ZylCorlaFeature.
constexpr bool ZylCorlaHas(uint64_t id, uint32_t feature) { return (ZylCorlaMacRowOf(id).features & feature) != 0; }
