// The chipset's integrated LAN function at 0:25.0, when board.ini names its
// device id: vendor 0x8086, an Ethernet controller whose second memory
// window (configuration offset 0x14) is a 4 KiB register page.
#include "platform/sim/board.h"

namespace sim {
namespace {

constexpr uint8_t kBus = 0, kDevice = 25, kFunction = 0;
constexpr uint16_t kSecondBar = 0x14;
constexpr uint64_t kWindowSize = 0x1000;
constexpr uint32_t kEthernetClass = 0x020000;

void Declare() {
  DeclareKey("lan.device_id", KeyType::Number, "0",
             "device id of the integrated LAN function at 0:25.0 (vendor 0x8086); 0: no such function");
  LimitKey("lan.device_id", 0, 0xFFFF);
  DeclareKey("lan.window", KeyType::Number, "0xFE030000",
             "address of the LAN function's 4 KiB register page, read from its configuration offset 0x14");
  // A null result accepts the value, a string is the complaint. Alignment keeps the low 12 bits
  // zero, so the address can go into the 32-bit base register unchanged, and an aligned page that
  // starts below 4 GiB also ends there.
  CheckKey("lan.window", [](const std::string &value) -> const char * {
    uint64_t n;
    return ParseNumber(value, &n) && n % kWindowSize == 0 && n != 0 && n < 0x100000000ull
               ? nullptr
               : "is not a 4 KiB aligned address below 4 GiB";
  });
  // The default 0x00020001 gives base 1 (0x1000) and limit 2 (0x2000).
  DeclareKey("lan.first_register", KeyType::Number, "0x00020001",
             "the first 32-bit register of the page: the LAN's flash region, base in bits 14:0 and limit in bits "
             "30:16 in 4 KiB units");
  LimitKey("lan.first_register", 0, 0xFFFFFFFF);
}

void PowerOn() {
  uint16_t id = (uint16_t)KeyNumber("lan.device_id");
  // Leaves before anything is placed, so the other two keys have no effect without a device id.
  if (id == 0) return;
  PciFunction *f;
  {
    // The inner scope ends this label before the window gets its own, so a collision names the key
    // that placed the function.
    PlacedBy placed("lan.device_id");
    f = AddPciFunction(kBus, kDevice, kFunction);
  }
  PutConfig16(f, 0x00, 0x8086);
  PutConfig16(f, 0x02, id);
  f->config[0x09] = (uint8_t)kEthernetClass;
  f->config[0x0A] = (uint8_t)(kEthernetClass >> 8);
  f->config[0x0B] = (uint8_t)(kEthernetClass >> 16);
  uint64_t window = KeyNumber("lan.window");
  PutConfig32(f, kSecondBar, (uint32_t)window);
  PlacedBy placed("lan.window");
  // The page starts zeroed, and the pointer stays usable even if a collision refuses the window,
  // because the address space keeps the refused RAM.
  uint8_t *page = MapRam(window, kWindowSize);
  uint32_t first = (uint32_t)KeyNumber("lan.first_register");
  // Stored low byte first: 0x00020001 becomes 01 00 02 00.
  for (int i = 0; i < 4; i++) page[i] = (uint8_t)(first >> (8 * i));
}

DeviceRegistrar registrar(Device{"integrated-lan", Declare, PowerOn, nullptr, nullptr, 1});

}  // namespace
}  // namespace sim
