// Serial EEPROMs and the two-wire bus, pin by pin.
#include "platform/sim/nic/buses.h"

#include "platform/sim/board.h"

namespace sim {
namespace nic {
namespace {

constexpr uint8_t kSpiRead = 0x03, kSpiWrite = 0x02, kSpiWriteEnable = 0x06, kSpiWriteDisable = 0x04,
                  kSpiReadStatus = 0x05;
constexpr uint8_t kSpiNinthAddressBit = 0x08;
constexpr uint8_t kSpiStatusBusy = 0x01, kSpiStatusWriteEnabled = 0x02;

constexpr uint32_t kMicrowireRead = 2, kMicrowireWrite = 1, kMicrowireErase = 3, kMicrowireSpecial = 0;
constexpr uint32_t kMicrowireEnable = 3, kMicrowireDisable = 0;

}  // namespace

// ------------------------------------------------------------ SPI
SpiEeprom::SpiEeprom(std::vector<uint16_t> *words, int addressBits, uint32_t pageBytes, uint64_t writeNs)
    : words_(words), addressBits_(addressBits), pageBytes_(pageBytes != 0 ? pageBytes : 1), writeNs_(writeNs) {}

SpiEeprom::SpiEeprom(std::vector<uint8_t> *bytes, int addressBits, uint32_t pageBytes, uint64_t writeNs)
    : bytes_(bytes), addressBits_(addressBits), pageBytes_(pageBytes != 0 ? pageBytes : 1), writeNs_(writeNs) {}

bool SpiEeprom::Busy() const { return stuck_ || NowNanoseconds() < busyUntil_; }

uint32_t SpiEeprom::Size() const { return bytes_ ? (uint32_t)bytes_->size() : (uint32_t)words_->size() * 2; }

uint8_t SpiEeprom::Byte(uint32_t address) const {
  if (Size() == 0) return 0xFF;
  address %= Size();
  if (bytes_) return (*bytes_)[address];
  return (uint8_t)((*words_)[address / 2] >> (8 * (address & 1)));
}

void SpiEeprom::SetByte(uint32_t address, uint8_t value) {
  if (Size() == 0) return;
  address %= Size();
  if (bytes_) {
    (*bytes_)[address] = value;
    return;
  }
  uint16_t &word = (*words_)[address / 2];
  word = (address & 1) ? (uint16_t)((word & 0x00FF) | value << 8) : (uint16_t)((word & 0xFF00) | value);
}

void SpiEeprom::Drive(bool selected, bool clock, bool dataIn) {
  if (!selected) {
    if (selected_) Deselect();
    selected_ = false;
    clock_ = clock;
    return;
  }
  if (!selected_) {
    selected_ = true;
    phase_ = Phase::Opcode;
    bits_ = 0;
    shift_ = 0;
    opcode_ = 0;
    out_ = false;
    pending_.clear();
    opcodeSeen_ = false;
    sentAddress_ = 0;
    dataBits_ = 0;
  }
  if (clock && !clock_) {
    bool output = phase_ == Phase::Output;
    Rising(dataIn);
    if (outputOnRising_ && output) Falling();
  }
  if (!clock && clock_ && !outputOnRising_) Falling();
  clock_ = clock;
}

// The part samples its data input on the rising clock edge.
void SpiEeprom::Rising(bool bit) {
  if (phase_ != Phase::Opcode && phase_ != Phase::Address) ++dataBits_;
  if (phase_ == Phase::Output || phase_ == Phase::Ignore) return;
  shift_ = shift_ << 1 | (bit ? 1u : 0u);
  ++bits_;
  if (phase_ == Phase::Opcode) {
    if (bits_ < 8) return;
    opcode_ = (uint8_t)shift_;
    opcodeSeen_ = true;
    if (opcodeHook_) opcodeHook_(opcode_);
    bits_ = 0;
    shift_ = 0;
    uint8_t command = addressBits_ == 8 ? (uint8_t)(opcode_ & ~kSpiNinthAddressBit) : opcode_;
    if (opcode_ == kSpiReadStatus) {
      phase_ = Phase::Output;
      outBit_ = 0;
    } else if ((command == kSpiRead || command == kSpiWrite) && !Busy()) {
      phase_ = Phase::Address;
    } else {
      // Write enable and disable act when the part is deselected; a busy
      // part ignores everything but the status read.
      phase_ = Phase::Ignore;
    }
    return;
  }
  if (phase_ == Phase::Address) {
    if (bits_ < addressBits_) return;
    address_ = shift_;
    sentAddress_ = shift_;
    if (addressBits_ == 8 && (opcode_ & kSpiNinthAddressBit)) address_ |= 0x100;
    bits_ = 0;
    shift_ = 0;
    uint8_t command = addressBits_ == 8 ? (uint8_t)(opcode_ & ~kSpiNinthAddressBit) : opcode_;
    phase_ = command == kSpiRead ? Phase::Output : Phase::Input;
    outBit_ = 0;
    return;
  }
  // Input: the bytes of a write go to the page buffer, the address wraps
  // inside the page.
  if (bits_ < 8) return;
  pending_.push_back({address_, (uint8_t)shift_});
  uint32_t page = address_ - address_ % pageBytes_;
  address_ = page + (address_ + 1 - page) % pageBytes_;
  bits_ = 0;
  shift_ = 0;
}

// The part shifts its data output on the falling edge (or the rising one,
// see OutputOnRising): a read runs on
// through the array, the status read repeats the status.
void SpiEeprom::Falling() {
  if (phase_ != Phase::Output) return;
  if (outBit_ == 8 || outBit_ == 0) {
    if (opcode_ == kSpiReadStatus) {
      outByte_ = (uint8_t)((Busy() ? kSpiStatusBusy : 0) | (writeEnabled_ ? kSpiStatusWriteEnabled : 0));
    } else {
      if (outBit_ == 8) ++address_;
      outByte_ = Byte(address_);
    }
    outBit_ = 0;
  }
  out_ = ((outByte_ >> (7 - outBit_)) & 1) != 0;
  ++outBit_;
}

void SpiEeprom::Deselect() {
  if (opcodeSeen_ && seen_) {
    Command command{opcode_, sentAddress_, dataBits_ / 8, {}};
    for (const auto &b : pending_)
      if (Size() != 0) command.written.push_back(b.first % Size());
    seen_(command);
  }
  opcodeSeen_ = false;
  bool whole = bits_ == 0;
  if (phase_ == Phase::Ignore && whole && opcode_ == kSpiWriteEnable && !Busy()) writeEnabled_ = true;
  if (phase_ == Phase::Ignore && whole && opcode_ == kSpiWriteDisable) writeEnabled_ = false;
  if (phase_ == Phase::Input && whole && !pending_.empty() && writeEnabled_) {
    for (const auto &b : pending_) SetByte(b.first, b.second);
    busyUntil_ = NowNanoseconds() + writeNs_;
    ++writes_;
    writeEnabled_ = false;
  }
  pending_.clear();
  phase_ = Phase::Opcode;
  bits_ = 0;
  out_ = false;
}

// ------------------------------------------------------------ Microwire
MicrowireEeprom::MicrowireEeprom(std::vector<uint16_t> *words, int addressBits, uint64_t writeNs)
    : words_(words), addressBits_(addressBits), writeNs_(writeNs) {}

MicrowireEeprom::MicrowireEeprom(std::vector<uint8_t> *bytes, int addressBits, uint64_t writeNs)
    : bytes_(bytes), addressBits_(addressBits), writeNs_(writeNs) {}

bool MicrowireEeprom::Busy() const { return NowNanoseconds() < busyUntil_; }

bool MicrowireEeprom::DataOut() const {
  if (hold_) return selected_ && !started_ ? !Busy() : out_;
  return reading_ ? out_ : !Busy();
}

uint32_t MicrowireEeprom::Count() const { return bytes_ ? (uint32_t)(bytes_->size() / 2) : (uint32_t)words_->size(); }

uint16_t MicrowireEeprom::Word(uint32_t word) const {
  if (Count() == 0) return 0xFFFF;
  word %= Count();
  if (bytes_) return (uint16_t)((*bytes_)[2 * word] | (*bytes_)[2 * word + 1] << 8);
  return (*words_)[word];
}

void MicrowireEeprom::SetWord(uint32_t word, uint16_t value) {
  if (Count() == 0) return;
  word %= Count();
  if (bytes_) {
    (*bytes_)[2 * word] = (uint8_t)value;
    (*bytes_)[2 * word + 1] = (uint8_t)(value >> 8);
    return;
  }
  (*words_)[word] = value;
}

void MicrowireEeprom::Drive(bool selected, bool clock, bool dataIn) {
  if (!selected) {
    // Chip select falling starts a write that was shifted in whole.
    if (selected_ && writePending_ && writeEnabled_ && Count() != 0) {
      if (stuck_) {
        busyUntil_ = UINT64_MAX;
      } else {
        SetWord(address_, data_);
        busyUntil_ = NowNanoseconds() + writeNs_;
        ++writes_;
      }
    }
    writePending_ = false;
    selected_ = false;
    clock_ = clock;
    return;
  }
  if (!selected_) {
    selected_ = true;
    started_ = false;
    reading_ = false;
    bits_ = 0;
    shift_ = 0;
  }
  if (clock && !clock_) Rising(dataIn);
  clock_ = clock;
}

void MicrowireEeprom::Rising(bool bit) {
  if (reading_) {
    // A read runs on from word to word while the clock does.
    if (outBit_ == 0) data_ = Word(address_);
    out_ = ((data_ >> (15 - outBit_)) & 1) != 0;
    if (++outBit_ == 16) {
      outBit_ = 0;
      ++address_;
    }
    return;
  }
  if (!started_) {
    // Leading zeros before the start bit are ignored.
    started_ = bit;
    return;
  }
  if (bits_ < 0) return;  // the command is complete
  shift_ = shift_ << 1 | (bit ? 1u : 0u);
  ++bits_;
  int commandBits = 2 + addressBits_;
  if (bits_ == commandBits) {
    uint32_t opcode = shift_ >> addressBits_;
    address_ = shift_ & ((1u << addressBits_) - 1);
    if (seen_) seen_(opcode, address_);
    if (opcode == kMicrowireRead && !Busy()) {
      reading_ = true;
      if (!hold_) out_ = false;  // the dummy zero
      outBit_ = 0;
    } else if (opcode == kMicrowireSpecial) {
      uint32_t special = address_ >> (addressBits_ - 2);
      if (special == kMicrowireEnable) writeEnabled_ = true;
      if (special == kMicrowireDisable) writeEnabled_ = false;
    } else if (opcode == kMicrowireErase && !Busy()) {
      data_ = 0xFFFF;
      writePending_ = true;
    }
    if (opcode != kMicrowireWrite || Busy()) bits_ = -1;
    return;
  }
  if (bits_ == commandBits + 16) {
    data_ = (uint16_t)shift_;
    writePending_ = true;
    bits_ = -1;
  }
}

// ------------------------------------------------------------ two-wire bus
void I2cBus::Drive(bool clock, bool data) {
  // A clock that falls counts before a data change in the same write, one
  // that rises after it: the master's set-up and hold.
  if (!clock && clock_) {
    clock_ = false;
    if (!holdClock_) Falling();
  }
  bool before = Data();
  masterData_ = data;
  bool after = Data();
  if (clock_ && !holdClock_ && before != after) {
    pullLow_ = false;
    if (!after) {
      // Start (or repeated start): an address follows.
      phase_ = Phase::Address;
      bits_ = 0;
      shift_ = 0;
      device_ = nullptr;
    } else {
      phase_ = Phase::Idle;  // stop
    }
  }
  if (clock && !clock_) {
    clock_ = true;
    if (!holdClock_) Rising();
  }
}

// Bits are sampled while the clock is high.
void I2cBus::Rising() {
  bool line = Data();
  switch (phase_) {
    case Phase::Address:
    case Phase::Receive:
      if (bits_ < 8) {
        shift_ = (uint8_t)(shift_ << 1 | (line ? 1 : 0));
        ++bits_;
      }
      break;
    case Phase::AckSend:
      reading_ = !line;  // the master's acknowledge asks for more
      break;
    default:
      break;
  }
}

// The device puts the byte at its pointer out, most significant bit first.
void I2cBus::SendByte() {
  shift_ = device_->read ? device_->read(pointer_) : 0xFF;
  pullLow_ = (shift_ & 0x80) == 0;
  bits_ = 1;
  phase_ = Phase::Send;
}

// The device changes the data line while the clock is low.
void I2cBus::Falling() {
  switch (phase_) {
    case Phase::Address: {
      if (bits_ < 8) return;
      auto it = devices_.find(shift_ & 0xFE);
      if (it == devices_.end()) {
        phase_ = Phase::Idle;  // not ours: no acknowledge
        return;
      }
      device_ = &it->second;
      reading_ = (shift_ & 1) != 0;
      pullLow_ = true;
      phase_ = Phase::AckAddress;
      return;
    }
    case Phase::AckAddress:
      pullLow_ = false;
      bits_ = 0;
      shift_ = 0;
      if (reading_) {
        SendByte();
      } else {
        pointerSet_ = false;
        phase_ = Phase::Receive;
      }
      return;
    case Phase::Receive:
      if (bits_ < 8) return;
      if (!pointerSet_) {
        pointer_ = shift_;
        pointerSet_ = true;
      } else {
        if (device_->write) device_->write(pointer_, shift_);
        ++pointer_;
      }
      pullLow_ = true;
      phase_ = Phase::AckReceive;
      return;
    case Phase::AckReceive:
      pullLow_ = false;
      bits_ = 0;
      shift_ = 0;
      phase_ = Phase::Receive;
      return;
    case Phase::Send:
      if (bits_ == 8) {
        pullLow_ = false;  // the master acknowledges
        phase_ = Phase::AckSend;
        return;
      }
      pullLow_ = ((shift_ >> (7 - bits_)) & 1) == 0;
      ++bits_;
      return;
    case Phase::AckSend:
      ++pointer_;
      if (!reading_) {
        phase_ = Phase::Idle;  // no acknowledge: the master stops
        return;
      }
      SendByte();
      return;
    case Phase::Idle:
      return;
  }
}

}  // namespace nic
}  // namespace sim
