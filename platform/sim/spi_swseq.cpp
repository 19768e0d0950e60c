// The SPI controller's software-sequencing registers: the prefix and opcode
// type register and the opcode menu, and the two VSCC registers beside them,
// as the firmware leaves them at power-on. The controller model keeps them
// in its register file and ignores writes to them while lock-down is set.
#include <stdio.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"

namespace sim {
namespace spi {
namespace {

constexpr uint32_t kPreopOptype = 0xA4;
constexpr uint32_t kOpmenu = 0xA8;
constexpr uint32_t kLvscc = 0xC4;
constexpr uint32_t kUvscc = 0xC8;
constexpr int kMenuSlots = 8;

// "b0 b1 ... b7": eight opcode bytes in hexadecimal, slot 0 first.
bool ParseMenu(const std::string &text, uint8_t menu[kMenuSlots]) {
  unsigned v[kMenuSlots];
  char tail = 0;
  if (sscanf(text.c_str(), "%x %x %x %x %x %x %x %x %c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
             &tail) != kMenuSlots)
    return false;
  for (int i = 0; i < kMenuSlots; i++) {
    if (v[i] > 0xFF) return false;
    menu[i] = (uint8_t)v[i];
  }
  return true;
}

void Declare() {
  DeclareKey("spi.preop_optype", KeyType::Number, "0x00005006",
             "the prefix and opcode type register (0xA4) at power-on: prefix opcodes in bits 15:0, two type bits "
             "per menu slot in bits 31:16 (0 read, 1 write, 2 read with address, 3 write with address)");
  LimitKey("spi.preop_optype", 0, 0xFFFFFFFF);
  DeclareKey("spi.opmenu", KeyType::Text, "02 03 20 05 9F 01 D8 0B",
             "the opcode menu (0xA8 and 0xAC) at power-on: eight opcode bytes in hexadecimal, slot 0 first");
  CheckKey("spi.opmenu", [](const std::string &value) -> const char * {
    uint8_t menu[kMenuSlots];
    return ParseMenu(value, menu) ? nullptr : "is not eight hexadecimal bytes";
  });
  DeclareKey("spi.vscc_lower", KeyType::Number, "0x00002005", "the lower VSCC register (0xC4) at power-on");
  LimitKey("spi.vscc_lower", 0, 0xFFFFFFFF);
  DeclareKey("spi.vscc_upper", KeyType::Number, "0x00002005", "the upper VSCC register (0xC8) at power-on");
  LimitKey("spi.vscc_upper", 0, 0xFFFFFFFF);
}

void PowerOn() {
  uint32_t *r = ControllerRegisters();
  uint8_t menu[kMenuSlots] = {};
  ParseMenu(KeyText("spi.opmenu"), menu);
  r[kPreopOptype / 4] = (uint32_t)KeyNumber("spi.preop_optype");
  r[kOpmenu / 4] = Le32(menu);
  r[kOpmenu / 4 + 1] = Le32(menu + 4);
  r[kLvscc / 4] = (uint32_t)KeyNumber("spi.vscc_lower");
  r[kUvscc / 4] = (uint32_t)KeyNumber("spi.vscc_upper");
}

// After the controller, whose power-on clears its register file.
DeviceRegistrar registrar(Device{"spi-swseq", Declare, PowerOn, nullptr, nullptr, 1});

}  // namespace
}  // namespace spi
}  // namespace sim
