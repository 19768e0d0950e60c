// The gigabit family's model: what a test reads of it.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/nic/buses.h"
#include "platform/sim/nic/gigabit/phy.h"

namespace sim::nic {
class Function;
struct Access;
}

namespace sim::nic::gigabit {

// The serial EEPROM on the EECD lines, and its forms.
enum class EepromKind { Spi8, Spi16, Microwire6, Microwire8 };

struct Eeprom {
  EepromKind kind = EepromKind::Spi16;
  std::vector<uint8_t> bytes;  // word w is bytes 2w (low) and 2w + 1
  bool stuckBusy = false;      // an injected fault: the part never finishes a write
  // An injected fault: a command that acts on this word never completes and
  // changes nothing (past the EEPROM, as 0x10000: none); an SPI write that
  // lands on it leaves the part busy.
  uint32_t failingWord = 0x10000;
  bool failedWrite = false;  // an SPI write of the failing word came, and is undone
  // What the part shows of itself, after each change of the lines.
  bool selected = false;
  bool writeEnabled = false;   // SPI latch, Microwire EWEN
  uint32_t commandsSeen = 0;     // commands decoded since power-on
  std::vector<uint8_t> opcodes;  // SPI opcodes, in order
  // The part on the lines, made for partKind.
  std::shared_ptr<SpiEeprom> spi;
  std::shared_ptr<MicrowireEeprom> microwire;
  EepromKind partKind = EepromKind::Spi16;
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
  uint64_t programmed = 0;         // bytes the write cycles programmed
  std::vector<uint32_t> erases;   // erase cycles' addresses, in order
  // The software-sequencing registers: status, control, prefix opcodes,
  // opcode types and the opcode menu.
  uint8_t swStatus = 0;
  uint16_t swControl = 0, prefix = 0, types = 0;
  uint8_t menu[8] = {};
};
// The software-sequencing registers of the window (0x90-0x9F).
constexpr uint64_t kGbeSwFirst = 0x90, kGbeSwEnd = 0xA0;
uint64_t ReadGbeSwSequencing(const GbeFlash &g, uint64_t offset, int size);
void WriteGbeSwSequencing(GbeFlash &g, uint64_t offset, int size, uint64_t value);

// The server controllers' bit-banged two-wire bus and the parts on it.
struct I2cBus {
  enum Phase { Idle, Receive, Ack, Send, MasterAck };
  Phase phase = Idle;
  bool scl = true, sda = true;  // the lines
  bool slaveLow = false;        // a part pulls the data line low
  bool addressing = false, read = false, pointerSet = false, acked = false;
  uint8_t shift = 0, device = 0, pointer = 0, out = 0;
  int bits = 0, outBits = 0;
  bool sensorPresent = false;
  std::vector<uint8_t> sensor;  // the thermal sensor's registers
};

// What a queue took from its registers, when it was switched on or when a
// tail write handed it descriptors: its ring and its head write-back
// address (0: none).
struct RingLatch {
  uint64_t base = 0;
  uint32_t count = 0;
  uint64_t writeBack = 0;
  bool operator==(const RingLatch &) const = default;
};

// What the frame path did: the frames that went out on the wire (not
// looped back), the frames looped into a receive ring, and those dropped
// for want of a receive descriptor.
struct Traffic {
  // By queue << 1 | transmit, while the queue is on: every ring it took.
  std::map<uint32_t, std::vector<RingLatch>> latched;
  std::vector<std::vector<uint8_t>> wire;
  uint32_t looped = 0;
  uint32_t dropped = 0;
  std::string wireLog;  // the file the wire's frames go to; empty: events.log
};

struct NvmFlash;
struct ProtectedFlash;

struct State {
  Eeprom eeprom;
  Traffic traffic;
  bool noGrant = false;
  bool eerdStuck = false;
  bool smbiHeld = false;
  bool firmwareHolds = false;
  bool hicrStuck = false;
  bool fwSemaphoreHeld = false;  // the firmware never clears FWSM bit 0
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
  // Discrete generations: their own serial flash (null: none on the board).
  std::shared_ptr<NvmFlash> nvmFlash;
  // Its part behind the controller's protected interface (null: none).
  std::shared_ptr<ProtectedFlash> protectedFlash;
  bool otpUnlocked = false, otpStuck = false;
  // Chipset LANs: the firmware's PHY-reset permission and receive-address lock.
  I2cBus i2c;
  std::map<uint32_t, uint16_t> ilvr;  // the chipset LAN's interconnect registers
  bool chipset = false;
  bool phyResetBlocked = false;
  uint32_t rarLock = 0;
  bool lockLoss = false;
  std::map<uint32_t, uint32_t> mphy;  // the last server type's mPHY registers, by address
};

State &StateOf(Function &f);
// The statistics counters, read-to-clear.
void AttachCounters(Function &f);

// The server controllers' part of the model: its keys, registers and power-up.
void DeclareServerKeys();
void AttachServer(Function &f);
// The chipset LANs keep their NVM in the platform flash; their EECD bits
// 9:8 tell its valid bank instead.
bool IsChipsetLan(const Function &f);
void PowerUpServer(Function &f);
// The chipset LANs: keys, registers, power-up, the PHY's side doors.
bool IsServer(const Function &f);
void DeclareI2cBusKeys();
void AttachI2cBus(Function &f);
void DeclareChipsetKeys();
void AttachChipset(Function &f);
void PowerUpChipset(Function &f);
void ChipsetLanInit(Function &f);
void ChipsetDeviceReset(Function &f);
bool ChipsetPhyAccess(Function &f, uint32_t page, uint32_t reg, uint16_t *value, bool write);
// The transmit and receive rings: board keys and the queue registers.
void DeclareDatapathKeys();
void AttachDatapath(Function &f);
// A virtual function's transmit rings, sending through its PF's port.
void AttachVfDatapath(Function &vf);
// The chipset LAN's flash window (BAR 1).
void DeclareGbeFlashKeys();
void AttachGbeFlash(Function &f);
// The flashless generations' shadow RAM, flash update and OTP.
void DeclareFlashlessKeys();
void AttachFlashless(Function &f);
void PowerUpFlashless(Function &f);
void FlashlessEecdWrite(Function &f, uint32_t value);
// Their OTP: the programming control, lock bits and protection; a data
// dword written while programming is open is programmed.
constexpr uint32_t kOtpUnlockValue = 0xDE5AC0DE;
void DeclareOtpKeys();
void AttachOtp(Function &f);
void OtpDataWritten(Function &f, const Access &a);
uint16_t EepromWord(const Eeprom &e, uint32_t word);
void SetEepromWord(Eeprom &e, uint32_t word, uint16_t value);
uint32_t EepromWords(const Eeprom &e);
// Whether a command that acts on this word meets the injected failing
// word. A word past the EEPROM is none, so a key there meets nothing.
bool FailsWord(const Eeprom &e, uint32_t word);

// The client PCI Express controllers' flash behind the controller.
void DeclareClientKeys();
void PowerUpClient(Function &f);
void ClientEecdWrite(Function &f, uint32_t value);
bool ClientFlash(const Function &f);
// Their flash behind the protected interface: the Shadow RAM commit into
// it (true when it took the commit over) and the commits run.
void DeclareProtectedFlashKeys();
void AttachProtectedFlash(Function &f);
void PowerUpProtectedFlash(Function &f);
bool CommitShadowRam(Function &f);
uint32_t ShadowRamCommits(Function &f);
// The third memory BAR (the MSI-X table) of the controllers that have one.
void AttachMsixBar(Function &f);
// The server interconnect controller's indirect interconnect registers.
void AttachInterconnect(Function &f);
uint16_t &InterconnectRegister(Function &f, uint32_t reg);
// The TBI generation's bit-banged management interface on device control.
void MdioPins(Function &f, uint32_t control);
void ResetMdio(Function &f);
// The server-class packet buffer behind its indirect line command.
void AttachPacketBuffer(Function &f);
uint32_t &PacketBufferDword(Function &f, uint32_t region, uint32_t byteOffset);
// The chipset LANs' indirect register window and the registers behind it.
void AttachIndirect(Function &f);
uint32_t &IndirectRegister(Function &f, uint32_t offset);
// The server controllers' IPsec receive SA table behind its index register.
struct IpsecRxEntry {
  uint32_t spi = 0, address[4] = {};
  bool valid = false;
};
void AttachIpsec(Function &f);
IpsecRxEntry &IpsecRxTableEntry(Function &f, uint32_t index);
// The oldest controller's own register map: where its station address lands.
bool IsOldest(const Function &f);
uint32_t StationAddressRegister(const Function &f);
// A queue's ring registers; 0 where the controller has no such register.
struct RingRegisters {
  uint32_t baseLow, baseHigh, length, bufferSize, head, tail, writeBackLow, writeBackHigh;
};
// The oldest controller's single transmit or receive ring.
RingRegisters OldestRing(bool transmit);

// The server controller's SR-IOV and the PF/VF mailbox; the requests
// the PF driver's stand-in took, oldest first.
void DeclareMailboxKeys();
void AttachMailbox(Function &f);
std::vector<std::vector<uint32_t>> &MailboxRequests(Function &pf);

// The last server type's serial mPHY behind the mPHY control and data
// registers; whether its lane turns the MAC's frames back.
void AttachMphy(Function &f);
bool MphyLoops(Function &f);

// A loopback plug in the port instead of a cable: its key, and whether a
// frame sent now comes back.
void DeclarePlugKeys();
void AttachPlug(Function &f);
bool PlugReturns(Function &f);

// The most words a kind of part can address, and its write page in words
// (0: the part writes word by word).
uint32_t EepromMostWords(EepromKind kind);
uint32_t EepromPageWords(EepromKind kind);
// The level of the part's DO line.
bool EepromDataOut(const Eeprom &e);
// A write cycle of the part runs.
bool EepromBusy(const Eeprom &e);
// The EEPROM's lines: EECD's SK, CS and DI as the software drives them.
void EepromLines(Function &f, Eeprom &e, bool sk, bool cs, bool di);

}  // namespace sim::nic::gigabit
