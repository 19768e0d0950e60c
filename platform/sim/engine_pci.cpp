// The engine's PCI function at bus 0, device 15, function 0: its identity
// and the six firmware status registers it publishes in configuration space.
#include <stdio.h>

#include "platform/sim/board.h"

namespace sim {
namespace {

constexpr uint8_t kBus = 0, kDevice = 15, kFunction = 0;
constexpr uint16_t kFwStatusOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kRevisionId = 0x08;
constexpr uint16_t kClassCode = 0x09;
constexpr uint16_t kHeaderType = 0x0E;
constexpr uint16_t kSubsystemVendorId = 0x2C;

const char *const kFwStatusKeys[6] = {"engine.fwsts1", "engine.fwsts2", "engine.fwsts3",
                                      "engine.fwsts4", "engine.fwsts5", "engine.fwsts6"};

// Whether a write touches bytes that software cannot change: the identity
// and the status registers, which only the engine itself sets.
bool ReadOnly(uint16_t offset, int size) {
  for (int i = 0; i < size; ++i) {
    uint16_t b = (uint16_t)(offset + i);
    if (b < kCommand || (b >= kRevisionId && b < kRevisionId + 4) || b == kHeaderType) return true;
    for (uint16_t s : kFwStatusOffsets)
      if (b >= s && b < s + 4) return true;
  }
  return false;
}

void Declare() {
  DeclareKey("engine.present", KeyType::Flag, "1",
             "whether the engine's function at 0:15.0 answers in configuration space (0: reads all ones)");
  DeclareKey("engine.vendor_id", KeyType::Number, "0x8086", "vendor id of the engine's function");
  LimitKey("engine.vendor_id", 0, 0xFFFF);
  DeclareKey("engine.device_id", KeyType::Number, "0x5A9A",
             "device id of the engine's function; it tells the platform generation (0x5A9A: generation 16)");
  LimitKey("engine.device_id", 0, 0xFFFF);
  // Defaults of a functional engine in its normal state (docs/board.md).
  static const char *const defaults[6] = {"0x00000245", "0x60000000", "0x00000000",
                                          "0x00000000", "0x00000000", "0x00000000"};
  static const char *const meanings[6] = {
      ("firmware status register 1 (config 0x40): current state, manufacturing mode, operational state, "
       "init complete, error code, mode of operation"),
      "firmware status register 2 (config 0x48): phase (bits 31:28) and phase status (bits 23:16)",
      "firmware status register 3 (config 0x60)", "firmware status register 4 (config 0x64)",
      "firmware status register 5 (config 0x68)", "firmware status register 6 (config 0x6C)"};
  for (int i = 0; i < 6; ++i) {
    DeclareKey(kFwStatusKeys[i], KeyType::Number, defaults[i], meanings[i]);
    LimitKey(kFwStatusKeys[i], 0, 0xFFFFFFFF);
  }
}

void PowerOn() {
  if (!KeyFlag("engine.present")) return;
  PlacedBy placed("the engine's function");
  PciFunction *f = AddPciFunction(kBus, kDevice, kFunction);
  uint16_t vendor = (uint16_t)KeyNumber("engine.vendor_id");
  uint16_t device = (uint16_t)KeyNumber("engine.device_id");
  PutConfig16(f, 0x00, vendor);
  PutConfig16(f, 0x02, device);
  PutConfig16(f, kCommand, 0x0006);  // memory space and bus master on
  f->config[kClassCode + 1] = 0x80;  // communication controller, other
  f->config[kClassCode + 2] = 0x07;
  f->config[kHeaderType] = 0x80;  // the engine has more functions on this device
  PutConfig16(f, kSubsystemVendorId, vendor);
  PutConfig16(f, kSubsystemVendorId + 2, device);
  for (int i = 0; i < 6; ++i) PutConfig32(f, kFwStatusOffsets[i], (uint32_t)KeyNumber(kFwStatusKeys[i]));
  // Engine devices that add registers here wrap this hook.
  f->onWrite = [f](uint16_t offset, int size, uint32_t value) {
    if (ReadOnly(offset, size)) return;
    for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
  };
}

DeviceRegistrar registrar(Device{"engine-pci", Declare, PowerOn, nullptr});

}  // namespace
}  // namespace sim
