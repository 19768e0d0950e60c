// Network functions on the simulated PCI bus, as board.ini lists them: their
// ids, and a memory BAR backed by a register file (plain registers that read
// back what was written), for the adapter layer and its family modules.
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/sim/board.h"

namespace sim {
namespace {

constexpr int kNics = 8;
constexpr uint64_t kRegisterFileBase = 0xD0000000ull;
constexpr uint64_t kRegisterFileStride = 0x01000000ull;
constexpr uint32_t kEthernetClass = 0x020000;

std::string KeyName(int index) { return "nic." + std::to_string(index); }

struct NicIds {
  unsigned bus, device, function, vendor, deviceId, subsystemVendor, subsystem, revision;
};

// "bus:device.function vendor device [subsystem-vendor subsystem [revision]]"
// in hexadecimal; the subsystem ids default to the function's own ids.
bool ParseNic(const std::string &text, NicIds *ids) {
  unsigned v[8] = {};
  char tail = 0;
  int n = sscanf(text.c_str(), "%x:%x.%x %x %x %x %x %x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                 &tail);
  if (n != 5 && n != 7 && n != 8) return false;
  if (v[0] > 255 || v[1] > 31 || v[2] > 7 || v[3] > 0xFFFF || v[4] > 0xFFFF || v[5] > 0xFFFF || v[6] > 0xFFFF ||
      v[7] > 0xFF)
    return false;
  if (n == 5) {
    v[5] = v[3];
    v[6] = v[4];
  }
  *ids = NicIds{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return true;
}

const char *CheckNic(const std::string &value) {
  NicIds ids;
  if (value.empty() || ParseNic(value, &ids)) return nullptr;
  return "is not \"bus:device.function vendor device [subsystem-vendor subsystem [revision]]\" (hexadecimal)";
}

const char *CheckSize(const std::string &value) {
  uint64_t size = 0;
  if (!ParseNumber(value, &size) || size < 0x1000 || size > kRegisterFileStride || (size & (size - 1)) != 0)
    return "is not a power of two from 0x1000 to 0x1000000";
  return nullptr;
}

void Declare() {
  static std::string names[kNics];
  for (int i = 0; i < kNics; ++i) {
    names[i] = KeyName(i);
    DeclareKey(names[i].c_str(), KeyType::Text, "",
               "a network function on segment 0: \"bus:device.function vendor device [subsystem-vendor subsystem "
               "[revision]]\" in hexadecimal, for example \"3:0.0 8086 1048 8086 a01f 02\"; the subsystem ids "
               "default to the vendor and device ids; empty: none");
    CheckKey(names[i].c_str(), CheckNic);
  }
  DeclareKey("nic.register_file_size", KeyType::Number, "0x20000",
             "bytes of the register file behind BAR 0 of each network function (a power of two); network function "
             "N decodes it at 0xD0000000 + N * 0x1000000");
  CheckKey("nic.register_file_size", CheckSize);
}

void PowerOn() {
  uint64_t size = KeyNumber("nic.register_file_size");
  for (int i = 0; i < kNics; ++i) {
    std::string key = KeyName(i);
    NicIds ids;
    if (!ParseNic(KeyText(key.c_str()), &ids)) continue;
    PciFunction *f = AddPciFunction((uint8_t)ids.bus, (uint8_t)ids.device, (uint8_t)ids.function);
    PutConfig16(f, 0x00, (uint16_t)ids.vendor);
    PutConfig16(f, 0x02, (uint16_t)ids.deviceId);
    PutConfig16(f, 0x06, 0);
    f->config[0x08] = (uint8_t)ids.revision;
    f->config[0x09] = (uint8_t)kEthernetClass;
    f->config[0x0A] = (uint8_t)(kEthernetClass >> 8);
    f->config[0x0B] = (uint8_t)(kEthernetClass >> 16);
    uint64_t base = kRegisterFileBase + (uint64_t)i * kRegisterFileStride;
    PutConfig32(f, 0x10, (uint32_t)base);  // 32-bit memory BAR
    PutConfig16(f, 0x2C, (uint16_t)ids.subsystemVendor);
    PutConfig16(f, 0x2E, (uint16_t)ids.subsystem);
    if (ids.function != 0) {
      if (PciFunction *zero = FindPciFunction(0, (uint8_t)ids.bus, (uint8_t)ids.device, 0))
        zero->config[0x0E] |= 0x80;
    }
    MapRam(base, size);
  }
}

DeviceRegistrar registrar(Device{"network-functions", Declare, PowerOn, nullptr, nullptr});

}  // namespace
}  // namespace sim
