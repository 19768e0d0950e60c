// The controllers' configuration space where it differs from the board's
// usual function: MSI-X at 0x70 with 64 vectors, then the PCI Express
// capability at 0xA0, whose device status, link status and device
// control 2 sit where the driver reads them.
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint16_t kMsi = 0x50, kMsix = 0x70, kExpress = 0xA0, kBoardExpress = 0x60;
constexpr uint8_t kMsixId = 0x11, kExpressId = 0x10;
constexpr uint32_t kMsixVectorsField = 63;  // table size - 1
constexpr uint32_t kMsixEnables = 0xC000u << 16;
constexpr uint32_t kFixed = 0xFFFFFFFFu;
constexpr uint32_t kTransactionPending = 1u << 5;
constexpr uint32_t kStatusEvents = 0x000F0000u;
constexpr uint32_t kLinkCapabilities = 0x00000082;  // x8, 5.0 GT/s
constexpr uint32_t kCompletionTimeoutRanges = 0xF;

}  // namespace

void AttachConfiguration(Function &f) {
  const uint32_t msi = f.ConfigRead(kMsi, 4);
  const uint32_t deviceCapabilities = f.ConfigRead(kBoardExpress + 4, 4);
  const uint32_t deviceControl = f.ConfigRead(kBoardExpress + 8, 4) & 0xFFFF;
  f.DeclareConfig({
      {.offset = kMsi, .name = "MSI control", .reset = (msi & ~0xFF00u) | (uint32_t)kMsix << 8,
       .readOnly = ~(0x0071u << 16)},
      {.offset = kMsix, .name = "MSI-X control",
       .reset = kMsixVectorsField << 16 | (uint32_t)kExpress << 8 | kMsixId, .readOnly = ~kMsixEnables},
      {.offset = kMsix + 4, .name = "MSI-X table", .reset = 0x00002000, .readOnly = kFixed},
      {.offset = kMsix + 8, .name = "MSI-X pending bits", .reset = 0x00003000, .readOnly = kFixed},
      {.offset = kExpress, .name = "PCI Express capabilities", .reset = 0x0002u << 16 | kExpressId,
       .readOnly = kFixed},
      {.offset = kExpress + 4, .name = "device capabilities", .reset = deviceCapabilities, .readOnly = kFixed},
      // Device status: events clear when written as 1; the pending bit is
      // the function's own state.
      {.offset = kExpress + 8,
       .name = "device control and status",
       .reset = deviceControl,
       .readOnly = 0xFFF00000u,
       .writeOneToClear = kStatusEvents,
       .onRead =
           [](Function &fn, const Access &a) {
             uint32_t value = a.value & ~(kTransactionPending << 16);
             return fn.State<State>().transactionPending ? value | kTransactionPending << 16 : value;
           }},
      {.offset = kExpress + 0xC, .name = "link capabilities", .reset = kLinkCapabilities, .readOnly = kFixed},
      {.offset = kExpress + 0x10,
       .name = "link control and status",
       .readOnly = 0xFFFF0000u,
       .onRead =
           [](Function &fn, const Access &a) {
             return (a.value & 0xFFFF) | (uint32_t)fn.State<State>().linkStatus << 16;
           }},
      {.offset = kExpress + 0x24, .name = "device capabilities 2", .reset = kCompletionTimeoutRanges,
       .readOnly = kFixed},
      {.offset = kExpress + 0x28, .name = "device control 2", .readOnly = 0xFFFF0000u},
  });
}

}  // namespace sim::nic::tengig
