// Serial parts that adapters reach by driving pins through a register, as
// the parts see the pins: a family model feeds them the pin levels after
// every write of that register and answers the data-out pin from them.
// SPI and Microwire EEPROMs (16-bit words), and a two-wire (I2C) bus with
// byte-addressed devices (pluggable module EEPROMs, sensors).
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

namespace sim {
namespace nic {

// An SPI serial EEPROM (mode 0): read 0x03, write 0x02, write enable 0x06,
// write disable 0x04, read status 0x05 (bit 0 busy, bit 1 write enabled),
// write status 0x01. With 8 address bits, bit 3 of the read or write
// opcode is the ninth address bit. The words are stored little-endian:
// byte 2k is the low byte of word k. A write takes effect when the part is
// deselected, within its page (the address wraps at the page end), and
// keeps the part busy for writeNs of virtual time.
class SpiEeprom {
 public:
  // One command as the part saw it, from select to deselect: the opcode,
  // the address as sent (without the ninth bit) and the bytes clocked
  // after the opcode and address.
  struct Command {
    uint8_t opcode;
    uint32_t address;
    uint32_t dataBytes;
    // The bytes a write's data lands on, as the part places them: wrapped
    // inside its write page and inside the part (taken or not).
    std::vector<uint32_t> written;
  };
  SpiEeprom(std::vector<uint16_t> *words, int addressBits, uint32_t pageBytes, uint64_t writeNs);
  // A part kept as bytes: byte a of the array is (*bytes)[a].
  SpiEeprom(std::vector<uint8_t> *bytes, int addressBits, uint32_t pageBytes, uint64_t writeNs);
  // Told of every command of at least an opcode, when the part is deselected.
  void OnCommand(std::function<void(const Command &)> seen) { seen_ = std::move(seen); }
  // Told of every opcode as its eighth bit is clocked in, before the part
  // decides whether it answers it.
  void OnOpcode(std::function<void(uint8_t)> seen) { opcodeHook_ = std::move(seen); }
  // Parts that shift their data output on the rising edge, the bit valid
  // once the clock is high, rather than on the falling edge.
  void OutputOnRising(bool rising) { outputOnRising_ = rising; }
  // Fault: a write cycle that never ends; the part stays busy.
  void StuckBusy(bool stuck) { stuck_ = stuck; }
  bool WriteEnabled() const { return writeEnabled_; }
  // selected: the chip-select line asserted (most adapters: the bit clear).
  void Drive(bool selected, bool clock, bool dataIn);
  bool DataOut() const { return out_; }
  bool Busy() const;
  uint64_t Writes() const { return writes_; }  // write cycles done

 private:
  void Rising(bool bit);
  void Falling();
  void Deselect();
  uint8_t Byte(uint32_t address) const;
  uint32_t Size() const;
  void SetByte(uint32_t address, uint8_t value);
  std::vector<uint16_t> *words_ = nullptr;
  std::vector<uint8_t> *bytes_ = nullptr;
  int addressBits_;
  uint32_t pageBytes_;
  uint64_t writeNs_;
  bool selected_ = false, clock_ = false, out_ = false, writeEnabled_ = false;
  uint64_t busyUntil_ = 0, writes_ = 0;
  // The command being shifted in.
  int bits_ = 0;
  uint32_t shift_ = 0;
  uint8_t opcode_ = 0;
  uint32_t address_ = 0;
  enum class Phase { Opcode, Address, Output, Input, Ignore } phase_ = Phase::Opcode;
  uint8_t outByte_ = 0;
  int outBit_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> pending_;  // bytes of a write
  bool opcodeSeen_ = false;
  uint32_t sentAddress_ = 0, dataBits_ = 0;
  std::function<void(const Command &)> seen_;
  std::function<void(uint8_t)> opcodeHook_;
  bool outputOnRising_ = false, stuck_ = false;
};

// A Microwire EEPROM (x16): after chip select rises, a start bit 1, two
// opcode bits and addressBits of word address: read 10 (a dummy 0, then
// 16 bits per word, sequential), write 01 (16 data bits), and with opcode
// 00 the address's top two bits: 11 write enable, 00 write disable. A
// write starts when chip select falls and keeps the part busy for writeNs;
// while selected and not shifting, data out shows ready (1) or busy (0).
class MicrowireEeprom {
 public:
  MicrowireEeprom(std::vector<uint16_t> *words, int addressBits, uint64_t writeNs);
  // A part kept as bytes: word w is (*bytes)[2w] (low) and [2w + 1].
  MicrowireEeprom(std::vector<uint8_t> *bytes, int addressBits, uint64_t writeNs);
  // Told of every command as its last address bit is clocked in.
  void OnCommand(std::function<void(uint32_t opcode, uint32_t address)> seen) { seen_ = std::move(seen); }
  // Parts whose data out shows ready or busy only while selected before a
  // start bit, and otherwise holds the last bit driven (no dummy zero).
  void HoldDataOut(bool hold) { hold_ = hold; }
  // Fault: a write cycle that starts and never ends; the word stays as it was.
  void WriteNeverEnds(bool stuck) { stuck_ = stuck; }
  void Drive(bool selected, bool clock, bool dataIn);
  bool DataOut() const;
  bool Busy() const;
  bool WriteEnabled() const { return writeEnabled_; }
  uint64_t Writes() const { return writes_; }

 private:
  void Rising(bool bit);
  uint32_t Count() const;
  uint16_t Word(uint32_t word) const;
  void SetWord(uint32_t word, uint16_t value);
  std::vector<uint16_t> *words_ = nullptr;
  std::vector<uint8_t> *bytes_ = nullptr;
  int addressBits_;
  uint64_t writeNs_;
  bool selected_ = false, clock_ = false, writeEnabled_ = false, reading_ = false, out_ = false;
  bool started_ = false, writePending_ = false;
  int bits_ = 0;
  uint32_t shift_ = 0;
  uint32_t address_ = 0;
  int outBit_ = 0;
  uint64_t busyUntil_ = 0, writes_ = 0;
  uint16_t data_ = 0;
  bool hold_ = false, stuck_ = false;
  std::function<void(uint32_t, uint32_t)> seen_;
};

// A two-wire bus with open-drain lines: the master releases a line with 1
// and pulls it low with 0; a device pulls data low to acknowledge or to
// send a 0. A device answers its 8-bit address (write form, e.g. 0xA0):
// a write sets its byte pointer and stores the bytes after it, a read
// sends from the pointer on while the master acknowledges.
class I2cBus {
 public:
  struct Device {
    std::function<uint8_t(uint8_t offset)> read;
    std::function<void(uint8_t offset, uint8_t value)> write;
  };
  void Attach(uint8_t address, Device device) { devices_[address & 0xFE] = std::move(device); }
  void Drive(bool clock, bool data);
  bool Data() const { return masterData_ && !pullLow_; }
  bool Clock() const { return clock_ && !holdClock_; }
  // Fault: the device keeps the clock low (clock stretching that never ends).
  void HoldClock(bool hold) { holdClock_ = hold; }

 private:
  void Rising();
  void Falling();
  void SendByte();
  std::map<uint8_t, Device> devices_;
  bool clock_ = true, masterData_ = true, pullLow_ = false, holdClock_ = false;
  enum class Phase { Idle, Address, AckAddress, Receive, AckReceive, Send, AckSend } phase_ = Phase::Idle;
  Device *device_ = nullptr;
  bool reading_ = false, pointerSet_ = false;
  int bits_ = 0;
  uint8_t shift_ = 0, pointer_ = 0;
};

}  // namespace nic
}  // namespace sim
