// The 10/100 statistics: the dump area the controller writes, the running
// totals it feeds, and the ring dumps of the debug print.
#include <string.h>

#include "adapters/fastether/demby_i.h"
#include "adapters/fastether/demby_le.h"

namespace {

constexpr uint32_t kDumpWaitMs = 20;
constexpr uint64_t kDeviceAddressLimit = 0x100000000ull;  // the controller's pointer is 32 bits

// Asks for a dump and adds it into the totals once; false when the adapter
// is not started.
bool DumpCounters(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // Only the value 1 counts as started. The false return comes before any command is issued, so
  // the controller is left alone.
  if (priv->AdapterStarted != 1) return false;
  // With no dump area the totals stay as they are, yet the caller still gets true: the return
  // value tells whether the adapter is started, not whether counters were added.
  if (priv->StatisticsMemory == nullptr) return true;
  _ZylDembyIssueScbCommand(adapter, kDembyCuDumpReset, 0);
  // A fixed wait rather than a poll, so each dump blocks its caller for the full 20 ms.
  ZylDelayMilliseconds(kDumpWaitMs);
  uint8_t dump[kDembyStatsReadBytes];
  // Works on a copy of the first 84 bytes, which hold the 16 counters (bytes 0 to 63) and the
  // completion marker (bytes 64 to 67).
  memcpy(dump, priv->StatisticsMemory, sizeof(dump));
  // Without the marker the counters may be stale or half written, so nothing is added this time.
  if (DembyGet32(dump, kDembyStatsDoneOffset) != kDembyStatsDone) return true;
  // The marker is wiped in the shared area, not in the copy; otherwise a later dump that never
  // finished would pass the test above and the old counters would be added twice.
  DembyPut32(priv->StatisticsMemory, kDembyStatsDoneOffset, 0);
  // Counter i sits at byte 4 * i: the last, i = 15, takes bytes 60 to 63, just short of the
  // marker.
  for (uint32_t i = 0; i < kDembyStatsCounters; ++i) priv->Statistics[i] += DembyGet32(dump, 4 * i);
  return true;
}

}  // namespace

ZYL_STATUS _ZylDembyAllocateStatistics(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return kZylInvalidParameter;
  // A repeated call keeps the existing area and does not send its address again.
  if (priv->StatisticsMemory != nullptr) return kZylSuccess;
  uint64_t physical = 0;
  priv->StatisticsMemory = static_cast<uint8_t *>(
      ZylAllocateDeviceDmaMemory(adapter, kDembyStatsSize, kDembyStatsAlignment, &physical, __FILE__, __LINE__));
  priv->StatisticsPhysical = physical;
  ZylMaskedDebugPrint(kDembyTraceStatsMemory, "Allocated stats memory at 0x%08x'%08x\n", (uint32_t)(physical >> 32),
                      (uint32_t)physical);
  // The whole dump area lies where the 32-bit pointer reaches.
  if (priv->StatisticsMemory != nullptr && physical + kDembyStatsSize <= kDeviceAddressLimit) {
    // Cleared before the controller learns the address, so leftover memory contents cannot pass
    // for a finished dump.
    memset(priv->StatisticsMemory, 0, kDembyStatsSize);
    ZylMaskedDebugPrint(kDembyTraceInit, "Issuing CSR command giving HW stats memory address\n");
    // The cast loses nothing, since the check above keeps the whole area below 4 GB: 0xFFFFFF48 +
    // 184 is exactly 0x100000000 and is the highest start accepted.
    _ZylDembyIssueScbCommand(adapter, kDembyCuLoadDumpAddress, (uint32_t)physical);
    return kZylSuccess;
  }
  ZylMaskedDebugPrint(kDembyTraceInit, "Stats memory either out of range for adapter or failed to allocate\n");
  // Serves both failures: an area out of reach is given back, a null one is skipped, and both
  // fields end up cleared.
  _ZylDembyFreeStatistics(adapter);
  return ZylStatusAllocationFailed();
}

void _ZylDembyFreeStatistics(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return;
  ZylMaskedDebugPrint(kDembyTraceResources, "Freeing statistics memory\n");
  if (priv->StatisticsMemory != nullptr) ZylFreeDeviceDmaMemory(adapter, priv->StatisticsMemory, __FILE__, __LINE__);
  // Nulling the pointer makes a second call harmless and makes later dumps skip the area.
  priv->StatisticsMemory = nullptr;
  priv->StatisticsPhysical = 0;
}

ZYL_STATUS ZylDembyGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t length) {
  if (!_ZylDembyValid(adapter)) return kZylSuccess;
  // The dump precedes the argument checks, so even a call refused for its buffer brings the totals
  // up to date.
  ZYL_STATUS status = DumpCounters(adapter) ? kZylSuccess : _ZylDembyStartRequired();
  if (buffer == nullptr) return kZylInvalidParameter;
  if (length < kDembyStatsSize) return ZylStatusNotEnoughSpace();
  // An adapter that is not started still hands out its last totals, along with the start-required
  // status.
  memcpy(buffer, _ZylDembyPrivate(adapter)->Statistics, kDembyStatsSize);
  return status;
}

ZYL_STATUS ZylDembyUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t, uint8_t) {
  // The result is dropped: an adapter that is not started also reports success.
  if (_ZylDembyPrivate(adapter) != nullptr) DumpCounters(adapter);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyClearStatistics(ZYL_ADAPTER *adapter) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // Updating comes before clearing, so whatever it adds to the totals is wiped with them.
  ZylUpdateStatistics(adapter, 0, 0);
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  memset(priv->Statistics, 0, sizeof(priv->Statistics));
  if (priv->StatisticsMemory != nullptr) memset(priv->StatisticsMemory, 0, kDembyStatsReadBytes);
  return kZylSuccess;
}

uint32_t ZylDembyReadStatisticsCounters(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return 0;
  ZylDembyUpdateStatistics(adapter, 0, 0);
  // Returns the running sum, not the errors since the last call; it is cut to 32 bits and wraps.
  return (uint32_t)priv->Statistics[kDembyTotalReceiveCrc] + (uint32_t)priv->Statistics[kDembyTotalReceiveAlign];
}

// ------------------------------------------------------------ ring dumps
void _ZylDembyDumpTransmitRing(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // Tested up front so that the ring is not walked when nothing would be printed.
  if (priv == nullptr || (ZylGetDebugMask() & kDembyTraceDetail) == 0) return;
  ZylMaskedDebugPrint(kDembyTraceDetail, "Tx pointers: CbToSend=%p, CbToCleanUp=%p\n", (void *)priv->CbToSend,
                      (void *)priv->CbToCleanUp);
  ZylDembyCbNode *node = priv->CbRing;
  if (node == nullptr) return;
  int i = 0;
  // The test sits at the end because the walk starts on the node that also ends it; a ring of one
  // node prints once.
  do {
    ZylMaskedDebugPrint(kDembyTraceDetail, "Tx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%p Next=%p, Phys=%08x\n", i++,
                        DembyGet16(node->Block, kDembyCbStatusOffset), DembyGet16(node->Block, kDembyCbCommandOffset),
                        DembyGet32(node->Block, kDembyCbLinkOffset), (void *)node, (void *)node->Next,
                        (uint32_t)node->Physical);
    node = node->Next;
  } while (node != nullptr && node != priv->CbRing);
}

void _ZylDembyDumpReceiveRing(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return;
  if (priv->RxToProcess == nullptr) {
    ZylMaskedDebugPrint(kDembyTraceDetail, "Rx pointer is NULL\n");
  } else {
    ZylMaskedDebugPrint(kDembyTraceDetail, "Rx pointers: RxToProcess=%p\n", (void *)priv->RxToProcess);
  }
  ZylDembyRfdNode *node = priv->ReceiveRing;
  int i = 0;
  do {
    // Checked on each pass, so it covers both a ring never allocated and a broken link.
    if (node == nullptr) {
      ZylMaskedDebugPrint(kDembyTraceDetail, "Current = NULL\n");
      return;
    }
    ZylMaskedDebugPrint(kDembyTraceDetail, "Rx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%p Next=%p, Phys=%08x\n", i++,
                        DembyGet16(node->Descriptor, kDembyRfdStatusOffset),
                        DembyGet16(node->Descriptor, kDembyRfdCommandOffset),
                        DembyGet32(node->Descriptor, kDembyRfdLinkOffset), (void *)node, (void *)node->Next,
                        (uint32_t)node->Physical);
    node = node->Next;
  } while (node != priv->ReceiveRing);
}
