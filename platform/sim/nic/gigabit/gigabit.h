// The gigabit family's model: what a test reads of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/nic/gigabit/phy.h"

namespace sim::nic {
class Function;
}

namespace sim::nic::gigabit {

// The serial EEPROM on the EECD lines, and its forms.
enum class EepromKind { Spi8, Spi16, Microwire6, Microwire8 };

struct Eeprom {
  EepromKind kind = EepromKind::Spi16;
  std::vector<uint8_t> bytes;  // word w is bytes 2w (low) and 2w + 1
  bool stuckBusy = false;      // an injected fault: the part never finishes a write
  // The bus as the part sees it.
  bool selected = false;
  bool clock = false;
  uint32_t in = 0;        // bits shifted in since select
  uint32_t inCount = 0;
  uint8_t command = 0;    // SPI opcode or Microwire opcode
  uint32_t address = 0;   // byte (SPI) or word (Microwire) address
  bool dataOut = false;   // the DO line
  std::vector<bool> outBits;
  size_t outAt = 0;
  bool writeEnabled = false;   // SPI latch, Microwire EWEN
  bool busy = false;           // a write cycle runs
  std::vector<uint8_t> page;   // SPI bytes of a write command
  uint32_t pageAddress = 0;
  uint16_t microwireData = 0;  // a Microwire write's data bits
  bool microwireWritePending = false;
  uint32_t commandsSeen = 0;   // commands decoded since power-on
  std::vector<uint8_t> opcodes;  // SPI opcodes, in order
};

// One command the manageability firmware took from the host interface.
struct HostCommand {
  uint8_t id;
  uint16_t length;
  bool checksumGood;  // header and data bytes summed to 0
};

// The chipset LAN's flash-controller window on the platform flash.
struct GbeFlash {
  uint32_t region = 0;
  uint16_t status = 0;
  uint16_t control = 0;
  uint32_t address = 0;
  uint32_t data = 0;
  uint32_t failAt = 0;            // an injected fault: writes here fail
  uint32_t reads = 0, writes = 0;  // cycles run
  std::vector<uint32_t> erases;   // erase cycles' addresses, in order
};

struct State {
  Eeprom eeprom;
  bool noGrant = false;
  bool eerdStuck = false;
  bool smbiHeld = false;
  bool firmwareHolds = false;
  bool hicrStuck = false;
  std::vector<HostCommand> commands;
  std::vector<uint32_t> firmwareImage;  // dwords loaded through the page window
  bool loading = false;
  // What power-up puts back: the cookie's status and whether its checksum is wrong.
  bool manageability = false;
  uint8_t cookieStatus = 0;
  bool cookieBad = false;
  Phy phy;

  // Server controllers: the strapped link mode and the pluggable module's
  // identification bytes (empty: no module).
  uint32_t linkMode = 0;
  std::vector<uint8_t> module;
  GbeFlash gbe;
  // Flashless generations: an external flash behind the shadow RAM (the
  // EEPROM words), what it holds, the updates run, and the OTP dwords.
  bool flash = true;
  std::vector<uint8_t> flashImage;
  uint32_t flashUpdates = 0;
  std::vector<uint32_t> invm;
};

State &StateOf(Function &f);
// The statistics counters, read-to-clear.
void AttachCounters(Function &f);

// The server controllers' part of the model: its keys, registers and power-up.
void DeclareServerKeys();
void AttachServer(Function &f);
void PowerUpServer(Function &f);
// The chipset LAN's flash window (BAR 1).
void DeclareGbeFlashKeys();
void AttachGbeFlash(Function &f);
// The flashless generations' shadow RAM, flash update and OTP.
void DeclareFlashlessKeys();
void AttachFlashless(Function &f);
void PowerUpFlashless(Function &f);
void FlashlessEecdWrite(Function &f, uint32_t value);
uint16_t EepromWord(const Eeprom &e, uint32_t word);
void SetEepromWord(Eeprom &e, uint32_t word, uint16_t value);
uint32_t EepromWords(const Eeprom &e);

// The level of the part's DO line.
bool EepromDataOut(const Eeprom &e);
// The EEPROM's lines: EECD's SK, CS and DI as the software drives them.
void EepromLines(Function &f, Eeprom &e, bool sk, bool cs, bool di);

}  // namespace sim::nic::gigabit
