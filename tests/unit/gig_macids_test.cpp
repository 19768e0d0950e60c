// The per-controller property table: every MAC id the module hands out has
// a row, and the rows agree with the generation ranges the code relies on.
#include <gtest/gtest.h>
#include <string.h>

#include <set>

#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"

TEST(GigMacRows, EveryKnownDeviceHasItsOwnRow) {
  std::set<uint8_t> seen;
  for (uint32_t device = 0; device <= 0xFFFF; ++device) {
    quon_hw hw;
    memset(&hw, 0, sizeof hw);
    uint8_t header[64] = {0x86, 0x80, (uint8_t)device, (uint8_t)(device >> 8)};
    uint8_t id = _ZylCorlaGetMacIdFromPci(header, &hw);
    if (id == 0) continue;
    seen.insert(id);
    EXPECT_EQ(ZylCorlaMacRowOf(id).id, id) << std::hex << device;
  }
  // Every row but the fallback is reached by some device.
  EXPECT_EQ(seen.size() + 1, sizeof kZylCorlaMacRows / sizeof kZylCorlaMacRows[0]);
  std::set<uint8_t> ids;
  for (const ZylCorlaMacRow &row : kZylCorlaMacRows) EXPECT_TRUE(ids.insert(row.id).second) << int(row.id);
  EXPECT_EQ(ZylCorlaMacRowOf(kZylCorlaMacNone).id, kZylCorlaMacNone);
  EXPECT_EQ(ZylCorlaMacRowOf(200).id, kZylCorlaMacNone);
}

TEST(GigMacRows, ColumnsFollowTheGenerationRanges) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    bool server = r.id >= kZylCorlaMacYamsiA;
    EXPECT_EQ(r.pciExpress, r.id >= kZylCorlaMacTobriA);
    EXPECT_EQ(r.clientPciExpress, r.pciExpress && !server);
    EXPECT_EQ(r.microwireEeprom, !r.pciExpress);
    EXPECT_FALSE(r.eepromPresenceBit && !r.pciExpress);
    EXPECT_EQ(r.eepromChecksum, r.eepromVersion);
    EXPECT_FALSE(r.parallelFlash && r.eepromChecksum);
    EXPECT_FALSE(r.extendedTxContext && !r.clientPciExpress);
    EXPECT_FALSE(r.oldestTipg && r.ioPortBar);
    // Queue counts: at least one, at most the largest ring set, and the
    // per-device rules only where one queue is the base.
    EXPECT_GE(r.txQueues, 1);
    EXPECT_GE(r.rxQueues, 1);
    EXPECT_LE(r.txQueues, 16);
    EXPECT_LE(r.rxQueues, r.txQueues);
    EXPECT_TRUE(!r.queuesFromPhy || r.txQueues + r.rxQueues == 2);
    EXPECT_FALSE(r.queuesFromPhy && r.oneQueueOnSinglePort);
    EXPECT_TRUE(!r.oneQueueOnSinglePort || r.clientPciExpress);
    EXPECT_TRUE(r.pciExpress || r.txQueues + r.rxQueues == 2);
  }
  // Rows are kept in id order so that ranges read top to bottom.
  for (size_t i = 1; i < sizeof kZylCorlaMacRows / sizeof kZylCorlaMacRows[0]; ++i)
    EXPECT_LT(kZylCorlaMacRows[i - 1].id, kZylCorlaMacRows[i].id);
}

// The queue counts the table gives, as the module drove them before.
TEST(GigMacRows, QueueCounts) {
  struct Case {
    uint8_t id, tx, rx;
  } cases[] = {{1, 1, 1},  {13, 1, 1}, {20, 2, 1}, {30, 2, 1}, {31, 2, 2}, {40, 2, 1}, {50, 1, 1},
               {51, 1, 1}, {52, 2, 2}, {55, 2, 2}, {60, 4, 4}, {62, 16, 16}, {63, 1, 1}, {64, 8, 8},
               {65, 8, 8}, {66, 1, 1}, {67, 8, 8}, {68, 4, 4}, {69, 2, 2}};
  for (const Case &c : cases) {
    EXPECT_EQ(ZylCorlaMacRowOf(c.id).txQueues, c.tx) << int(c.id);
    EXPECT_EQ(ZylCorlaMacRowOf(c.id).rxQueues, c.rx) << int(c.id);
  }
}

TEST(GigPhyIds, RowsAreUniqueAndTheirColumnsConsistent) {
  std::set<uint32_t> ids;
  for (const quon_phy_id_row &r : kQuonPhyIds) {
    SCOPED_TRACE(r.id);
    EXPECT_TRUE(ids.insert(r.id).second);
    EXPECT_NE(r.type, quon_phy_unknown);
    EXPECT_EQ(r.id & 0xF0000000u, 0u);
    EXPECT_EQ(quon_phy_type_from_id(r.id), r.type);
    // The m88 properties belong to m88-like PHYs only.
    bool m88 = r.type == quon_phy_m88 || r.type == quon_phy_zelp;
    EXPECT_TRUE(m88 || !(r.m88_gen2 || r.paged_m88 || r.loopback_page0));
    // Paging is offered on the m88 kind alone.
    EXPECT_TRUE(!r.paged_m88 || r.type == quon_phy_m88);
    // Every PHY with the page-0 loopback is a newer m88.
    EXPECT_TRUE(!r.loopback_page0 || r.m88_gen2);
  }
  EXPECT_EQ(quon_phy_id_properties(0x12345670).type, quon_phy_unknown);
  EXPECT_FALSE(quon_phy_id_properties(0x12345670).m88_gen2);
  // The media-swap PHY is the one newer m88 without the page-0 loopback.
  quon_phy_id_row swap = quon_phy_id_properties(kQuonPhyIdM88MediaSwap);
  EXPECT_TRUE(swap.m88_gen2 && swap.paged_m88 && !swap.loopback_page0);
  // The paged set is the newer m88 set of the m88 kind plus 0x01410CC0.
  EXPECT_TRUE(quon_phy_id_properties(0x01410CC0).paged_m88);
  EXPECT_FALSE(quon_phy_id_properties(0x01410CC0).m88_gen2);
}

// The loopback columns, as the module chose by MAC id before they were
// columns.
TEST(GigMacRows, LoopbackColumnsByMacId) {
  using P = ZylCorlaPhyLoopback;
  using S = ZylCorlaSerdesLoopback;
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.chipsetLan, id >= 50 && id <= 56);
    EXPECT_EQ(r.mphyResetOnLoopback, id == 67);
    EXPECT_EQ(r.jumboWorkaroundOffInMacLoopback, id == 54 || id == 55);
    EXPECT_EQ(r.fibreMacLoopbackInterconnect, id == 40);
    EXPECT_EQ(r.macLoopbackForcesPhy, id == 31);
    EXPECT_EQ(r.macLoopbackAutonegOff, id == 62);
    EXPECT_EQ(r.ulvadoSetsIlos, id == 31);
    EXPECT_EQ(r.serdesPcsLoopback, id >= 64 && id <= 67);
    EXPECT_EQ(r.serdesOffWhenLeaving, id == 20 || id >= 60);
    EXPECT_EQ(r.ctrlExtRestoredWhenLeaving, id == 40);
    EXPECT_EQ(r.transceiverIsPhyLoopback, id >= 6 && id <= 8);
    EXPECT_EQ(r.externalPagedM88, id >= 68);
    EXPECT_EQ(r.externalJaspe, id == 31);
    EXPECT_EQ(r.externalXandro, id == 30);
    EXPECT_EQ(r.externalPllClock, id == 53 || id == 54);
    EXPECT_EQ(r.externalM88Mode, id == 67);
    S serdes = id == 20 ? S::kNuvra : id == 62 ? S::kOstrin : id == 60 || id == 61 ? S::kGildo
               : id >= 64                                        ? S::kBrisvel
                                                                 : S::kReceiveOnly;
    EXPECT_EQ(r.serdesLoopback, serdes);
    P phy = id == 3                           ? P::kFelko
            : id == 6                         ? P::kM88CopperOnly
            : id == 7 || id == 8 || id == 30  ? P::kM88
            : id == 11 || id == 13 || id == 20 ? P::kVendrel
            : id == 31                        ? P::kUlvado
            : id == 40                        ? P::kIvtor
            : id >= 50 && id <= 56            ? P::kChipset
            : id == 60 || id == 62            ? P::kFazzo
            : id == 68 || id == 69            ? P::kSabro
                                              : P::kDefault;
    EXPECT_EQ(r.phyLoopback, phy);
  }
}

// The queue columns, as the module chose by MAC id before they were columns.
TEST(GigMacRows, QueueColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.queueEnableBits, id >= 60);
    EXPECT_EQ(r.receiveTailRewrite, id >= 60);
    EXPECT_EQ(r.tarcOneRequest, id == 51);
    EXPECT_EQ(r.specialRxTailKick, id == 64);
    EXPECT_EQ(r.poolsDropPromiscuous, id >= 62);
    EXPECT_EQ(r.receiveQueuesByMrqc, id == 52);
    EXPECT_EQ(r.multipleQueueMode, id == 52 || id >= 60);
    EXPECT_EQ(r.mrqcTwoBitMode, id == 52);
    EXPECT_EQ(r.poolNumbered, id == 52 || id == 60);
    EXPECT_EQ(r.poolBitmap, id > 60);
    EXPECT_EQ(r.twoTrafficClasses, id == 62);
    EXPECT_EQ(r.queueCapabilities, id >= 52);
    uint8_t pools = id == 52 ? 2 : id == 60 ? 4 : id == 62 || id == 64 || id == 65 || id == 67 ? 8 : 1;
    uint8_t perPool = id == 52 || id == 62 ? 2 : 1;
    EXPECT_EQ(r.queuePools, pools);
    EXPECT_EQ(r.queuesPerPool, perPool);
    EXPECT_EQ(r.queuePoolFlag, id != 52 && id != 62);
  }
}

// The packet buffer columns, as the module chose by MAC id before.
TEST(GigMacRows, PacketBufferColumnsByMacId) {
  using B = ZylCorlaPacketBuffer;
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    B kind = id == 62 ? B::kOstrin : id >= 68 ? B::kFlashless : id >= 64 ? B::kPerPort : B::kDirect;
    EXPECT_EQ(r.packetBuffer, kind);
    EXPECT_EQ(r.packetBufferPaged, id == 60);
  }
}

// The lifecycle columns, as the module chose by MAC id before.
TEST(GigMacRows, LifecycleColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.yamsiOpsOverConfigSpace, id >= 64);
    EXPECT_EQ(r.mediaSwapPhyChecks, id == 67);
    EXPECT_EQ(r.refusedInD3, id == 55);
    EXPECT_EQ(r.keepsPciCommand, id == 1);
    EXPECT_EQ(r.mphyGbeModeAtOpen, id == 67);
    EXPECT_EQ(r.noEepromReloadAfterReset, id == 60);
    EXPECT_EQ(r.k1OffAfterReset, id == 53 || id == 54);
    EXPECT_EQ(r.jumboWorkaroundAfterReset, id == 54 || id == 55);
    EXPECT_EQ(r.serdesShutdownAtRelease, id == 62);
    EXPECT_EQ(r.secondaryWindow, id == 31 || id >= 60);
    EXPECT_EQ(r.savesCtrlExt, id == 40);
    EXPECT_EQ(r.ivtorPhySettings, id == 40);
    EXPECT_EQ(r.phyDetectBeforeReset, id == 40);
    EXPECT_EQ(r.phyDetectRetries, id >= 53 && id <= 55);
    EXPECT_EQ(r.resetDisablesSerdesLoopback, id == 20);
    EXPECT_EQ(r.fifoZeroedAfterReset, id == 40);
    EXPECT_EQ(r.sgmiiAutonegAfterReset, id == 64);
    EXPECT_EQ(r.revisionZeroWorkaround, id > 67);
  }
}

// The receive descriptor columns, as the module chose by MAC id before.
TEST(GigMacRows, ReceiveDescriptorColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.advancedDescriptors, id >= 60);
    EXPECT_EQ(r.rxCheckedKind, id == 62);
    EXPECT_EQ(r.rxPacketKindField, id >= 52 && id <= 55);
    EXPECT_EQ(r.rxInfoField, id == 62);
    EXPECT_EQ(r.rxLaterInfo, id >= 64);
  }
}

// The ring columns, as the module chose by MAC id before.
TEST(GigMacRows, RingColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.txHeadWriteBack, id >= 60);
    EXPECT_EQ(r.splitReceiveControl, id >= 60);
    EXPECT_EQ(r.poolOffloadDefaults, id >= 62);
    EXPECT_EQ(r.multipleRequests, id == 50 || id == 51);
    EXPECT_EQ(r.rxRingBeforeEnable, id >= 64);
    EXPECT_EQ(r.secondReceiveRing, id == 1);
    EXPECT_EQ(r.oldestTransmitRegisters, id == 1);
  }
}

// The transmit descriptor columns, as the module chose by MAC id before.
TEST(GigMacRows, TransmitDescriptorColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.txStatusClearedWhole, id == 31 || id >= 52);
    EXPECT_EQ(r.txCountByWriteBack, id == 30 || id == 31);
    EXPECT_EQ(r.txVantrelServerBit, id == 62);
    EXPECT_EQ(r.txVantrelChipsetBit, id >= 52 && id <= 55);
    EXPECT_EQ(r.txTimestampServerBit, id >= 62);
    EXPECT_EQ(r.txTimestampClientBit, id == 52 || id == 31);
    EXPECT_EQ(r.txBcn, id == 62);
  }
}

// The interrupt, driver-loaded, packet buffer split and frame size columns,
// as the module chose by MAC id before.
TEST(GigMacRows, ServiceColumnsByMacId) {
  using I = ZylCorlaInterruptExtras;
  using D = ZylCorlaDriverLoaded;
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.interruptMaskOldest, id == 1);
    EXPECT_EQ(r.interruptExtras, id == 60 ? I::kExtendedFirst : id == 31 ? I::kGpieOnly : id >= 62 ? I::kExtended : I::kNone);
    D loaded = id == 11 || id == 13                           ? D::kManc
               : id == 30 || id == 31                         ? D::kSwsm
               : id == 1 || id == 3 || id == 6 || id == 7 || id == 8 ? D::kNone
                                                              : D::kCtrlExt;
    EXPECT_EQ(r.driverLoaded, loaded);
    uint8_t kb = id == 3 || id == 6 || id == 7 || id == 8 || id == 11 ? 40
                 : id == 13                                        ? 24
                 : id == 20 || id == 40 || id == 60                ? 32
                 : id == 30                                        ? 16
                 : id == 31                                        ? 20
                 : id == 50                                        ? 10
                 : id == 51 || id == 52                            ? 6
                 : id == 54 || id == 55                            ? 18
                                                                   : 0;
    EXPECT_EQ(r.fifoRxKb, kb);
    EXPECT_EQ(r.fifoErt, id == 51 || id == 52);
    EXPECT_EQ(r.fifoNeedsIoPort, id == 8);
    EXPECT_EQ(r.noPbaSplit, id >= 62);
    EXPECT_EQ(r.frameCap9216, id >= 50);
  }
}

// Register access, LED and part number columns, as the module chose by MAC
// id before.
TEST(GigMacRows, AccessColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.registerGap, id <= 5);
    EXPECT_EQ(r.oldestRegisterLayout, id == 1);
    EXPECT_EQ(r.ledByLedctl, id == 31);
    EXPECT_EQ(r.noPartNumber, id == 69);
    EXPECT_EQ(r.noPartNumberWithoutFlash, id == 68);
  }
}

// Paged access columns, as the module chose by MAC id before.
TEST(GigMacRows, PagedAccessColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.m88LoopbackBitPage0, id == 30);
    EXPECT_EQ(r.busFunctionFromLocation, id < 60);
    EXPECT_EQ(r.mphySlots, id == 67);
  }
}

// LED and thermal columns, as the module chose by MAC id before.
TEST(GigMacRows, LedColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    EXPECT_EQ(r.ledFlashChipset, id >= 53 && id <= 55);
    EXPECT_EQ(r.ledSvtPhyWrites, id >= 53 && id <= 56);
    EXPECT_EQ(r.ledctlSaved, id >= 6);
    EXPECT_EQ(r.ledSharedBlink, id >= 20 && id != 31 && !(id >= 53 && id <= 55));
    EXPECT_EQ(r.ledCycleThermalIo, id == 67);
    EXPECT_EQ(r.thermalSlots, id >= 65);
    EXPECT_EQ(r.firmwareVersionFromEeprom, id >= 65 && id <= 67);
  }
}

// Fixed answers and the queue memory window, as the module chose by MAC id
// before.
TEST(GigMacRows, QueryColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    uint16_t rx = id == 60 ? 1024 : id == 62 ? 512 : id >= 64 ? 256 : 0;
    uint16_t tx = id == 60 ? 1024 : id == 62 ? 512 : id >= 64 ? 384 : 0;
    EXPECT_EQ(r.queueMemRxBytes, rx);
    if (rx != 0) {
      EXPECT_EQ(r.queueMemTxBytes, tx);
    }
    EXPECT_EQ(r.queueMemorySlots, id >= 60);
    EXPECT_EQ(r.queueMemPerLan, id >= 64);
    EXPECT_EQ(r.filterCountSlot, id == 62 || id >= 64);
    EXPECT_EQ(r.secondFilterKind, id >= 64);
    uint32_t mask = id == 60 ? 0xC0000F0F : id == 31 || id > 67 ? 0x1F : id < 62 ? 0 : 0x01FFFFFF;
    EXPECT_EQ(r.interruptMask, mask);
    EXPECT_EQ(r.moduleFeatureFlag, id > 61 || id == 52);
    EXPECT_EQ(r.ipsecSaEntries, id >= 62 ? 256 : 0);
    EXPECT_EQ(r.receiveAddressSlots, id == 62 || id >= 64 ? 24 : 8);
  }
}

// The offload, time-synchronisation and server rules, as the module chose
// them by MAC id before they were features of the rows.
TEST(GigMacRows, FeatureColumnsByMacId) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    uint8_t id = r.id;
    auto has = [&](uint32_t f) { return ZylCorlaHas(id, f); };
    bool later = id >= 64;
    EXPECT_EQ(has(kZylCorlaOffloadsKnown), id >= 20);
    EXPECT_EQ(has(kZylCorlaVantrelOffload), id == 52 || id == 53 || id == 54 || id == 62);
    EXPECT_EQ(has(kZylCorlaSecurityOffloads), id == 62);
    EXPECT_EQ(has(kZylCorlaTimeSyncClock), id == 31 || id == 52 || id == 62 || later);
    EXPECT_EQ(has(kZylCorlaServerOffloads), id == 62 || later);
    EXPECT_EQ(has(kZylCorlaMultiQueueOffloads), later);
    EXPECT_EQ(has(kZylCorlaTupleFiltersA), id == 64 || id == 65 || id == 67);
    EXPECT_EQ(has(kZylCorlaExtendedTimeIncrement), later);
    EXPECT_EQ(has(kZylCorlaTargetTime), id == 62 || id == 63 || later);
    EXPECT_EQ(has(kZylCorlaTimeSyncMessageType), id == 31 || id == 52);
    EXPECT_EQ(has(kZylCorlaMessageTypeTwice), id == 31);
    EXPECT_EQ(has(kZylCorlaJumboWorkaroundOff), id == 54 || id == 55);
    EXPECT_EQ(has(kZylCorlaVtTxControlBit), id == 52);
    EXPECT_EQ(has(kZylCorlaServerLinkModes), id >= 60);
    EXPECT_EQ(has(kZylCorlaSdp2LinkWorkaround), id == 60 || id == 62);
    EXPECT_EQ(has(kZylCorlaLateLinkModes), later);
    EXPECT_EQ(has(kZylCorlaSystemTimeLatch), later);
    EXPECT_EQ(has(kZylCorlaPoolsAndWakeUp), later);
    EXPECT_EQ(has(kZylCorlaSteppedTimeAdjust), id >= 68);
    if (later) {
      EXPECT_EQ(r.poolConfiguration, id == 68 ? 4 : id == 69 ? 2 : 8);
    }
  }
}
