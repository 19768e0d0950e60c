// The server controllers' two-wire bus as software drives it bit by bit
// through register 0x0102C (on these controllers that register is the bus,
// not an NVM write register): the clock and data lines, and two parts on
// them, the pluggable module's identification EEPROM at 0xA0 and an
// external thermal sensor at 0xF8.
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kI2cBb = 0x0102C;
constexpr uint32_t kClkOut = 1u << 9, kDataOut = 1u << 10, kDataRelease = 1u << 11, kDataIn = 1u << 12,
                   kClkIn = 1u << 14;
constexpr uint8_t kModuleDevice = 0xA0, kSensorDevice = 0xF8;
constexpr uint8_t kSensorTemperature = 40;
constexpr uint8_t kSensorTemperatureRegs[] = {0x00, 0x01, 0x23, 0x2A};


uint8_t *Target(Function &f, I2cBus &b) {
  State &s = StateOf(f);
  if (b.device == kModuleDevice && !s.module.empty()) return s.module.data();
  if (b.device == kSensorDevice && b.sensorPresent) return b.sensor.data();
  return nullptr;
}

void LoadOut(Function &f, I2cBus &b) {
  uint8_t *mem = Target(f, b);
  b.out = mem != nullptr ? mem[b.pointer++] : 0xFF;
  b.outBits = 0;
  b.slaveLow = !(b.out & 0x80);
}

// A byte the master clocked in: the address, then the register pointer,
// then data to store.
void TakeByte(Function &f, I2cBus &b) {
  if (b.addressing) {
    b.addressing = false;
    b.device = b.shift & 0xFE;
    b.read = b.shift & 1;
    if (Target(f, b) == nullptr) {
      b.phase = I2cBus::Idle;  // nobody answers: no acknowledgement
      return;
    }
  } else if (!b.pointerSet) {
    b.pointer = b.shift;
    b.pointerSet = true;
  } else {
    Target(f, b)[b.pointer++] = b.shift;
  }
  b.slaveLow = true;  // acknowledge
  b.phase = I2cBus::Ack;
}

void Lines(Function &f, uint32_t value) {
  I2cBus &b = StateOf(f).i2c;
  bool scl = value & kClkOut;
  bool masterSda = (value & kDataRelease) ? true : (value & kDataOut) != 0;
  bool sda = masterSda && !b.slaveLow;
  if (b.scl && scl && b.sda != sda) {
    if (!sda) {  // start (or a repeated one)
      b.phase = I2cBus::Receive;
      b.addressing = true;
      b.pointerSet = false;
      b.bits = 0;
      b.slaveLow = false;
    } else {  // stop
      b.phase = I2cBus::Idle;
      b.slaveLow = false;
    }
  } else if (!b.scl && scl) {  // the master samples, or the part does
    if (b.phase == I2cBus::Receive) {
      b.shift = (uint8_t)(b.shift << 1 | (sda ? 1 : 0));
      ++b.bits;
    } else if (b.phase == I2cBus::MasterAck) {
      if (sda) b.phase = I2cBus::Idle;  // no acknowledgement: the read ends
      else b.acked = true;
    }
  } else if (b.scl && !scl) {  // the part changes its output while the clock is low
    switch (b.phase) {
      case I2cBus::Receive:
        if (b.bits == 8) {
          b.bits = 0;
          TakeByte(f, b);
        }
        break;
      case I2cBus::Ack:
        b.slaveLow = false;
        if (b.read) {
          b.phase = I2cBus::Send;
          LoadOut(f, b);
        } else {
          b.phase = I2cBus::Receive;
        }
        break;
      case I2cBus::Send:
        if (++b.outBits == 8) {
          b.slaveLow = false;
          b.phase = I2cBus::MasterAck;
        } else {
          b.slaveLow = !((b.out << b.outBits) & 0x80);
        }
        break;
      case I2cBus::MasterAck:
        if (b.acked) {
          b.acked = false;
          b.phase = I2cBus::Send;
          LoadOut(f, b);
        }
        break;
      default: break;
    }
  }
  b.scl = scl;
  b.sda = masterSda && !b.slaveLow;
}

}  // namespace

bool IsServer(const Function &f) {
  return MacTypeIn(f, kTypeServerFirst, kTypeServerLast);
}

void DeclareI2cBusKeys() {
  DeclareKey("gigabit.sensor", KeyType::Flag, "0",
             "server controllers: an external thermal sensor at two-wire address 0xF8, reading 40 in each "
             "temperature register");
}

void AttachI2cBus(Function &f) {
  if (!IsServer(f)) return;
  I2cBus &b = StateOf(f).i2c;
  b.sensorPresent = KeyFlag("gigabit.sensor");
  b.sensor.assign(256, 0);
  for (uint8_t reg : kSensorTemperatureRegs) b.sensor[reg] = kSensorTemperature;
  f.Declare({
      // What software drives lands on the lines at once; the read-back bits
      // show the lines as the parts leave them.
      {.offset = kI2cBb,
       .name = "I2C bit-bang",
       .readOnly = kDataIn | kClkIn,
       .onRead =
           [](Function &fn, const Access &) {
             const I2cBus &bus = StateOf(fn).i2c;
             uint32_t value = fn.Peek(kI2cBb) & ~(kDataIn | kClkIn);
             if (bus.sda) value |= kDataIn;
             if (bus.scl) value |= kClkIn;
             return value;
           },
       .onWrite = [](Function &fn, const Access &a) { Lines(fn, a.value); }},
  });
}

}  // namespace sim::nic::gigabit
