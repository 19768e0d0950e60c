// The gigabit module's private record and its numbering of controllers.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "src/zyl.h"

// The module's own controller numbering, kept in the adapter record's MAC
// type field (0: unsupported).
enum ZylCorlaMacId : uint8_t {
  kZylCorlaMacNone = 0,
  kZylCorlaMacDunsa = 1,
  kZylCorlaMacFelkoA = 3,
  kZylCorlaMacFelkoB = 6,
  kZylCorlaMacTirvoA = 7,
  kZylCorlaMacTirvoB = 8,
  kZylCorlaMacBemlaA = 11,
  kZylCorlaMacBemlaB = 13,
  kZylCorlaMacTobriA = 20,
  kZylCorlaMacTobriB = 30,
  kZylCorlaMacTobriC = 31,
  kZylCorlaMacIvtor = 40,
  kZylCorlaMacPelk8lanA = 50,
  kZylCorlaMacPelk8lanB = 51,
  kZylCorlaMacPelk8lanC = 52,
  kZylCorlaMacPelk8lanD = 53,
  kZylCorlaMacPelk8lanE = 54,
  kZylCorlaMacPelk8lanF = 55,
  kZylCorlaMacPelk8lanLast = 56,  // the chipset range the module tests
  kZylCorlaMacYamsiA = 60,
  kZylCorlaMacYamsiB = 62,
  kZylCorlaMacVfA = 63,
  kZylCorlaMacYamsiC = 64,
  kZylCorlaMacYamsiD = 65,
  kZylCorlaMacVfB = 66,
  kZylCorlaMacYamsiE = 67,
  kZylCorlaMacSabroA = 68,
  kZylCorlaMacSabroB = 69,
};

// The PCI vendor of every controller the module serves.
constexpr uint16_t kZylCorlaVendor = 0x8086;
constexpr uint32_t kZylCorlaStatisticsCount = 84;

// Hangs off the adapter record for the adapter's lifetime; `hw` comes
// first so that the record is also the shared code's record.
struct ZylCorlaAdapterInterface {
  quon_hw hw;
  uint32_t tx_queue_count;
  uint32_t rx_queue_count;
  uint32_t current_tx_queue;
  uint32_t current_rx_queue;
  ZylQueueInfo *tx_queues;
  ZylQueueInfo *rx_queues;
  uint32_t loopback_mode;
  uint64_t *saved_ctrl_ext;  // MAC id 40: extended control at the open
  uint64_t statistics[kZylCorlaStatisticsCount];
};
static_assert(offsetof(ZylCorlaAdapterInterface, hw) == 0, "the shared-code record comes first");

// Identification.
bool _ZylCorlaIsDeviceSupported(const uint8_t *header, void *unused);
ZylCorlaMacId _ZylCorlaGetMacIdFromPci(const uint8_t *header, quon_hw *hw);
bool _ZylCorlaSetMacId(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsVfDeviceId(uint16_t deviceId);
ZylCorlaMacId _ZylCorlaMacIdOfType(quon_mac_type type);
