// The queue-pair 10-gigabit controller's model: a 4 KiB direct register
// window, an indirect register space behind per-function address/data
// pairs, a 1,024-word EEPROM, a serial flash behind a command/data
// controller, a PHY on MDIO with a firmware heartbeat, and a control
// queue-pair responder with completion and event queues that also carries
// the data queue pair's frames.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim {
namespace nic {
namespace qp10g {

constexpr uint32_t kEepromWords = 1024;
constexpr uint32_t kFlashBytes = 0x100000;

struct CompletionQueue {
  uint64_t ring = 0, context = 0;
  uint32_t size = 0, produce = 0;
};

// A receive entry as the queue pair took it at its doorbell, or a send it
// holds from its doorbell until the frame has left and its completion is
// written.
struct Entry {
  uint32_t slot = 0;
  uint64_t buffer = 0;
  uint32_t length = 0;  // receive: the buffer's size; send: the frame's
};

struct QueuePair {
  uint64_t sendRing = 0, receiveRing = 0, context = 0;
  uint32_t sendNext = 0, receiveNext = 0, receiveAvailable = 0;
  uint32_t cq = 0;      // id of its completion queue
  uint64_t serial = 0;  // tells a re-created queue pair from the one a late send was for
  std::vector<Entry> receives;  // handed to the hardware, oldest first
  std::vector<Entry> sends;     // on their way out, oldest first
};

struct State {
  // Board keys, read once at power-on.
  std::string controlFault, flashFault;
  bool eepromStuck = false, mdioSilent = false, heartbeatStopped = false;
  uint32_t eepromFailingWord = 0x10000;  // an injected fault: this word's commands never complete
  bool link = true, wireLoop = false, hardwareReady = true;
  uint32_t sendErrors = 0;  // sends still to complete with an error
  // Indirect register space (everything without a behaviour of its own).
  std::map<uint32_t, uint32_t> indirect;
  // EEPROM and flash.
  std::vector<uint16_t> eeprom = std::vector<uint16_t>(kEepromWords, 0xFFFF);
  std::vector<uint8_t> flash = std::vector<uint8_t>(kFlashBytes, 0xFF);
  uint8_t flashStatus = 0;      // the part's status register (bit 1 write enable latch, bits 2-4 protection)
  uint64_t flashBusyUntil = 0;  // write in progress until then
  bool fifoDirty = false;       // the controller's data FIFO holds a stale word
  uint32_t eraseCount = 0, sectorErases = 0, chipErases = 0, programs = 0;
  // PHY.
  std::map<uint32_t, uint16_t> phy;      // clause 45: port << 21 | mmd << 16 | register; clause 22: mmd 0x20
  std::map<uint32_t, uint16_t> latched;  // clause 45 address per port << 5 | mmd
  bool phyFirmware = true;
  uint16_t heartbeat = 0;
  bool kicked = false;
  // Queues. The control queue pair's context block and the ring it names,
  // as the context-address registers named them when last written; 0 while
  // they name nothing.
  uint64_t controlContext = 0, controlRing = 0;
  uint32_t controlNext = 0;
  std::map<uint32_t, CompletionQueue> cqs;
  uint64_t eqRing = 0;
  uint32_t eqProduce = 0;
  bool eqUp = false;
  std::map<uint32_t, QueuePair> qps;
  uint64_t qpSerial = 0;
  bool portBusy = false;  // the port sends one frame at a time
  std::vector<std::vector<uint8_t>> sent;  // frames that left the port
  uint32_t receiveDropped = 0;
  uint32_t controlWqes = 0;
};

State &StateOf(Function &f);

// Indirect registers as the software reaches them, and as the hardware
// holds them.
uint32_t IndirectRead(Function &f, uint32_t reg);
void IndirectWrite(Function &f, uint32_t reg, uint32_t value);
// The default EEPROM image of a board: section table, section 2 with its
// signature, MAC address, PHY words and checksum.
std::vector<uint16_t> DefaultEeprom();
// The checksum the EEPROM keeps for section 2.
uint16_t Section2Checksum(const std::vector<uint16_t> &eeprom, uint32_t s2);
uint32_t Section2Start(const std::vector<uint16_t> &eeprom);

// Parts of the model, in their own files.
void MdioCommand(Function &f, uint32_t value);
uint16_t PhyPeek(Function &f, uint32_t port, uint32_t mmd, uint32_t reg);
void PhyPoke(Function &f, uint32_t port, uint32_t mmd, uint32_t reg, uint16_t value);
void QueuePairDoorbell(Function &f, uint32_t value);
// The function's transmit enable was written: sends held meanwhile go out.
void TransmitEnableWritten(Function &f);
void CompletionQueueDoorbell(Function &f, uint32_t value);
void ControlContextWritten(Function &f);
void DmaUses(Function &f, std::vector<DmaUse> &uses);
bool PhyLoopback(Function &f);

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
