// The serial parts, driven pin by pin as the adapters' drivers drive them.
#include <gtest/gtest.h>

#include "pal_board.h"
#include "platform/sim/nic/buses.h"

namespace {

using sim::nic::I2cBus;
using sim::nic::MicrowireEeprom;
using sim::nic::SpiEeprom;

// A bit-banging master over one part: clock edges and shifts, most
// significant bit first.
template <typename Part>
struct Master {
  // The part is held by reference, so it must outlive the master. The levels below persist between
  // calls, as Pins() presents all three together.
  Part &part;
  bool selected = false, clock = false, data = false;
  void Pins() { part.Drive(selected, clock, data); }
  // Dropping the clock in the same step keeps a selection change from bringing a rising edge,
  // which would shift in a stray bit.
  void Select(bool on) {
    selected = on;
    clock = false;
    Pins();
  }
  // Each data bit is set up while the clock is low, then clocked by a rising edge: Out(0x5, 3)
  // sends 1, 0, 1.
  void Out(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      data = (value >> i) & 1;
      Pins();
      clock = true;
      Pins();
      clock = false;
      Pins();
    }
    data = false;
    Pins();
  }
  uint32_t In(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      clock = true;
      Pins();
      // The bit is sampled after the rising edge and before the falling one, so the part has to
      // hold its output while the clock is high.
      v = v << 1 | (part.DataOut() ? 1u : 0u);
      clock = false;
      Pins();
    }
    return v;
  }
};

class TestbedBuses : public ::testing::Test {
 protected:
  TestbedBuses() { board_.PowerOn(); }
  paltest::Board board_;
};

TEST_F(TestbedBuses, SpiEepromReadsWritesPagesAndReportsBusy) {
  std::vector<uint16_t> words(256, 0xFFFF);
  words[0x90] = 0x1234;
  // The 256 words are 512 bytes, one address bit more than the eight sent in the address byte. The
  // last argument is in nanoseconds and matches the Stall(5000) below, which counts microseconds.
  SpiEeprom part(&words, 8, 8, 5'000'000);
  Master<SpiEeprom> m{part};
  auto status = [&] {
    m.Select(true);
    m.Out(0x05, 8);
    uint32_t s = m.In(8);
    m.Select(false);
    return s;
  };
  // Word 0x90 is byte 0x120: the ninth address bit goes in the opcode.
  m.Select(true);
  // 0x0B is the read opcode 0x03 with bit 3 set as address bit 8; 0x100 + 0x20 gives byte 0x120.
  m.Out(0x0B, 8);
  m.Out(0x20, 8);
  EXPECT_EQ(m.In(16), 0x3412u) << "low byte first";
  m.Select(false);

  // Without write enable a write does nothing.
  m.Select(true);
  m.Out(0x02, 8);
  m.Out(0x00, 8);
  m.Out(0xAABB, 16);
  m.Select(false);
  EXPECT_EQ(words[0], 0xFFFF);
  EXPECT_EQ(part.Writes(), 0u);

  // Write enable is a command of its own, ended by the deselect; the write that follows needs a
  // fresh selection.
  m.Select(true);
  m.Out(0x06, 8);
  m.Select(false);
  EXPECT_EQ(status(), 0x02u) << "write enabled";
  // Five words from byte 6 in an 8-byte page: bytes 6, 7 then wrap to 0.
  m.Select(true);
  m.Out(0x02, 8);
  m.Out(0x06, 8);
  // The bytes leave as 0x22, 0x11, 0x44, 0x33 for addresses 6, 7, 0, 1. With the low byte first in
  // each word, words[3] becomes 0x1122 and words[0] 0x3344.
  m.Out(0x2211, 16);
  m.Out(0x4433, 16);
  m.Select(false);
  EXPECT_EQ(status(), 0x01u) << "busy, write enable spent";
  EXPECT_EQ(words[3], 0x1122);
  EXPECT_EQ(words[0], 0x3344) << "wrapped inside the page";
  EXPECT_EQ(words[4], 0xFFFF);
  gBS->Stall(5000);
  EXPECT_EQ(status(), 0x00u);
}

TEST_F(TestbedBuses, MicrowireEepromWritesWhenEnabledAndSignalsReady) {
  std::vector<uint16_t> words(64, 0xFFFF);
  words[5] = 0xBEEF;
  MicrowireEeprom part(&words, 6, 2'000'000);
  Master<MicrowireEeprom> m{part};
  auto read = [&](uint32_t address) {
    m.Select(true);
    // Binary 110 is the start bit followed by the read opcode 10; the write below sends 101, a
    // start bit and opcode 01.
    m.Out(0x6, 3);
    m.Out(address, 6);
    uint32_t v = m.In(16);
    m.Select(false);
    return v;
  };
  auto write = [&](uint32_t address, uint32_t value) {
    m.Select(true);
    m.Out(0x5, 3);
    m.Out(address, 6);
    m.Out(value, 16);
    m.Select(false);
  };
  EXPECT_EQ(read(5), 0xBEEFu);
  write(7, 0x1234);
  EXPECT_EQ(words[7], 0xFFFF) << "not enabled";

  m.Select(true);
  // Binary 10011 is the start bit, opcode 00 and the address bits 11 that select write enable.
  // Four filler bits complete the six-bit address.
  m.Out(0x13, 5);
  m.Out(0, 4);
  m.Select(false);
  write(7, 0x1234);
  EXPECT_EQ(words[7], 0x1234);
  // Selecting the part again puts its ready state on the data output. No pin moves between the two
  // checks, so only the elapsed time can change the level.
  m.Select(true);
  EXPECT_FALSE(part.DataOut()) << "busy while the cycle runs";
  gBS->Stall(2000);
  EXPECT_TRUE(part.DataOut()) << "ready";
  m.Select(false);
  EXPECT_EQ(read(7), 0x1234u);
}

// A two-wire master as the drivers run it.
struct I2cMaster {
  I2cBus &bus;
  bool clock = true, data = true;
  void Set(bool c, bool d) {
    clock = c;
    data = d;
    bus.Drive(c, d);
  }
  // Data is released while the clock is low and falls only once it is high. That makes this usable
  // as a repeated start, with no stop condition on the way.
  void Start() {
    Set(false, true);
    Set(true, true);
    Set(true, false);
    Set(false, false);
  }
  void Stop() {
    Set(false, false);
    Set(true, false);
    Set(true, true);
  }
  // Data changes only while the clock is low, since a change while it is high would be a start or
  // stop. Sending true releases the line, so a device can answer.
  bool Bit(bool out) {
    Set(false, out);
    Set(true, out);
    bool in = bus.Data();
    Set(false, out);
    return in;
  }
  bool Byte(uint8_t value) {  // true when acknowledged
    for (int i = 7; i >= 0; --i) Bit((value >> i) & 1);
    return !Bit(true);
  }
  uint8_t Read(bool ack) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v = (uint8_t)(v << 1 | (Bit(true) ? 1 : 0));
    // An acknowledge pulls data low, hence the inversion. Withholding it after the last byte lets
    // the device release the line before Stop().
    Bit(!ack);
    return v;
  }
};

TEST_F(TestbedBuses, TwoWireRandomReadWriteAndMissingDevice) {
  uint8_t memory[256] = {};
  memory[0x14] = 0x5A;
  memory[0x15] = 0xC3;
  I2cBus bus;
  bus.Attach(0xA0, {[&](uint8_t o) { return memory[o]; }, [&](uint8_t o, uint8_t v) { memory[o] = v; }});
  I2cMaster m{bus};

  m.Start();
  EXPECT_TRUE(m.Byte(0xA0));
  // This write only sets the memory offset; the read after the repeated start continues from
  // there. Bit 0 of the address byte, 0xA1 against 0xA0, selects reading.
  EXPECT_TRUE(m.Byte(0x14));
  m.Start();  // repeated start
  EXPECT_TRUE(m.Byte(0xA1));
  EXPECT_EQ(m.Read(true), 0x5A);
  EXPECT_EQ(m.Read(false), 0xC3) << "sequential, then no acknowledge";
  m.Stop();
  EXPECT_TRUE(bus.Data()) << "the bus is left released";

  m.Start();
  EXPECT_TRUE(m.Byte(0xA0));
  EXPECT_TRUE(m.Byte(0x20));
  EXPECT_TRUE(m.Byte(0x77));
  m.Stop();
  EXPECT_EQ(memory[0x20], 0x77);

  m.Start();
  EXPECT_FALSE(m.Byte(0xA2)) << "nobody answers 0xA2";
  m.Stop();

  bus.HoldClock(true);
  m.Set(true, true);
  EXPECT_FALSE(bus.Clock()) << "a device holding the clock low";
}

}  // namespace
