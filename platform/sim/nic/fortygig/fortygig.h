// The 40-gigabit family's model on the simulated board: the register
// window, the flash behind it, the Shadow RAM, and the firmware that serves
// the admin queue. Tests reach the model's state here; product code only
// through the registers.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sim/nic/fortygig/rdma.h"
#include "platform/sim/nic/fortygig/registers.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/serial_flash_part.h"

namespace sim {
namespace nic {
namespace fortygig {

constexpr uint32_t kRegisterFileSize = 0x400000;  // 4 MiB of registers
constexpr uint64_t kBarSize = 0x2000000;          // BAR 0 (the 32 MiB the module maps): registers, then the flash window
constexpr uint32_t kSectorSize = 4096;
// What the flash part takes: a 4 KiB sector erase, a 256-byte page program.
// The firmware reports an erase or update complete once the part is done.
constexpr uint64_t kSectorEraseNs = 45000000;  // 45 ms
constexpr uint32_t kPageSize = 256;
constexpr uint64_t kPageProgramNs = 700000;    // 0.7 ms

// One admin command as the firmware took it, for tests that check what went
// out (opcode, flags, parameters and the buffer the firmware read).
struct Command {
  uint16_t opcode;
  uint16_t flags;
  uint16_t dataLength;
  uint8_t raw[32];
  std::vector<uint8_t> buffer;  // what the firmware read (commands that send data)
};

// The firmware's NVM resource: held by the driver until it releases it or
// the time the firmware granted runs out; another owner may hold it first.
struct Resource {
  bool ours = false;
  uint16_t access = 0;
  uint64_t oursUntilNs = 0;
  uint64_t otherUntilNs = 0;
};

// A segment descriptor as the controller latched it.
struct Segment {
  bool valid = false;
  bool direct = false;
  uint64_t address = 0;  // the page of page descriptors, or the direct block
};

// What a queue's hardware took from its context when it came up: the ring
// (and head write-back word), and where the context itself lies. The
// hardware keeps these while the queue is enabled, even when the context
// can no longer be reached.
struct QueueLatch {
  uint64_t ringBase = 0;
  uint32_t count = 0, descriptorSize = 0;
  bool headWb = false;
  uint64_t headAddress = 0;
  uint32_t bufferSize = 0;  // receive
  std::vector<std::pair<uint64_t, uint64_t>> context;  // physical base, bytes
};

struct State {
  // ----- configuration (board keys, changeable by a test before use)
  bool blank = false;                 // no valid NVM image: bit 6 of the flash access register clear
  uint32_t srSizeCode = 3;            // Shadow RAM of 512 << code words
  uint16_t fwMajor = 4, fwMinor = 2, apiMajor = 1, apiMinor = 0;
  uint8_t mac[6] = {0x02, 0x00, 0x00, 0x40, 0x00, 0x01};
  uint16_t jedecId = 0xEF16;          // the flash part's JEDEC id
  uint32_t windowSizeCode = 5;        // flash window of 64 KiB << code
  bool window8Mb = false;             // the window sits 8 MiB into the BAR
  bool windowPresent = true;
  uint32_t capabilityPadding = 0;     // extra elements in the function capability list
  uint32_t rxQueues = 64, txQueues = 64;  // queues the function capabilities report
  int readOnlyWord = -1;              // a Shadow RAM word the firmware refuses to write
  uint64_t otherOwnerMs = 0;          // the NVM resource is held by another owner for this long
  uint16_t errorOpcode = 0;           // answer this opcode with errorCode
  uint16_t errorCode = 0;
  bool stalled = false;               // the firmware consumes no command
  bool dropEvents = false;            // the firmware posts no completion event
  uint64_t readHoldMs = 3000;         // how long the firmware grants the NVM for reading
  uint64_t writeHoldMs = 18000;       // and for writing
  // ----- the NVM
  std::vector<uint8_t> flash;         // the whole flash; the Shadow RAM is its first words
  Resource nvm;
  SerialFlashPart serial;             // the part behind the bit-banged lines (its bytes: flash)
  // ----- the admin queue as the firmware sees it
  uint32_t sendHead = 0, receiveHead = 0;
  const AdminRegisterSet *set = nullptr;     // the register set the driver uses
  std::vector<std::vector<uint8_t>> pendingEvents;  // 32-byte descriptor + message, waiting for a slot
  std::vector<Command> commands;      // every command taken, in order
  std::map<uint32_t, uint32_t> altRam;
  // An admin ring (the function's own, or a VF's the PF programs) as the
  // firmware took it when its length register was written with the enable
  // bit, by that register's offset.
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> adminRings;  // base, slots
  // ----- the host memory cache
  uint32_t queueMax = 0x800;          // most queue contexts of each kind
  std::map<uint32_t, Segment> segments;
  uint32_t sdWrites = 0, pdInvalidations = 0;
  // ----- the queues
  std::map<uint32_t, uint32_t> txHead, rxHead;  // by local queue number
  std::vector<std::vector<uint8_t>> sent;       // every frame sent, in order
  bool disableStuck = false;                    // an enabled queue's status never clears
  std::map<uint32_t, QueueLatch> txLatch, rxLatch;  // by local queue number, taken at enable
  uint32_t dropped = 0;                         // frames no receive queue took
  // ----- resets and the multi-function set-up
  bool resetStuck = false;                      // no reset ever completes
  bool autoloadFailed = false;                  // the NVM auto-load did not succeed
  uint32_t pfCount = 1;                         // physical functions of the controller
  bool mfp = false;                             // multi-function mode
  std::vector<uint32_t> resets;                 // every reset started: 1 core, 2 global, kPfReset
  // ----- link and PHYs
  uint8_t phyType = 4;                          // PHY type code of the link status
  uint8_t linkFlags = 1;                        // link flags of the link status (bit 0 up)
  uint32_t phyTypes = 0x8;                      // first word of the PHY capabilities
  uint8_t linkSpeeds = 0x10;                    // speed byte of the PHY capabilities
  bool mdioStuck = false;                       // the MDIO interface never finishes a frame
  std::map<uint32_t, uint16_t> phy22;           // (port << 5 | register)
  std::map<uint32_t, uint16_t> phy45;           // ((port << 5 | device) << 16 | address)
  std::map<uint32_t, uint32_t> phy45Address;    // latched address by (port << 5 | device)
  std::vector<uint32_t> mdioFrames;             // every command the interface ran
  uint32_t adjustments = 0;                     // writes to the time adjustment register
  uint64_t nvmReadBytes = 0, nvmWrittenBytes = 0, nvmErasedBytes = 0;  // for the bench
  uint32_t flashErases = 0;
  RdmaEngine rdma;  // the RDMA protocol engine (rdma_cqp.cpp)

  uint32_t SrWords() const { return 512u << srSizeCode; }
  uint16_t SrWord(uint32_t word) const { return (uint16_t)(flash[2 * word] | flash[2 * word + 1] << 8); }
  void SetSrWord(uint32_t word, uint16_t value) {
    flash[2 * word] = (uint8_t)value;
    flash[2 * word + 1] = (uint8_t)(value >> 8);
  }
  // Offset of the flash module a Shadow RAM pointer word names.
  uint32_t ModuleBase(uint8_t pointer) const;
};

// The model of the function of nic.N, or null when it is not of the family.
State *StateOf(int nicIndex);

// The checksum the Shadow RAM's checksum word should hold for the current
// contents (0xBABA minus the words the checksum walk covers).
uint16_t ExpectedChecksum(const State &s);

// The firmware's part (firmware.cpp).
void SendTailWritten(Function &f, const AdminRegisterSet &set);
// A length register written: with the enable bit the firmware takes the
// ring the base registers name; without it lets the ring go.
void AdminLengthWritten(Function &f, const AdminRegisterSet &set, bool send);
// The length registers of the VFs' admin rings the PF programs.
std::vector<Register> VfAdminRegisters();
void ReceiveTailWritten(Function &f, const AdminRegisterSet &set);
void BuildDefaultFlash(State &s);
// Posts an event on the receive ring (the firmware's own, or a test's):
// the opcode, the return code (non-zero sets the error flag), parameter
// bytes 16-23 and an optional message in the slot's buffer.
void PostEvent(Function &f, uint16_t opcode, uint16_t retval, const uint8_t *params8,
               const std::vector<uint8_t> &message = {});

// The host memory cache (hmc.cpp): its registers, the physical address of a
// byte of the function's object space as the controller finds it through the
// descriptors, and one object of the type whose base and size registers are
// given.
std::vector<Register> HmcRegisters(const State &s);
std::vector<Register> QueueRegisters();

// What the controller's enabled parts point at in host memory, for the
// board's check of memory given back (each part's own file): the admin
// rings and the buffers the firmware holds, the rings, head write-back words
// and held receive buffers of enabled queues, the backing pages of valid
// segments, and the RDMA engine's queues while they exist.
void AdminDmaUses(Function &f, std::vector<DmaUse> &uses);
void QueueDmaUses(Function &f, std::vector<DmaUse> &uses);
void HmcDmaUses(Function &f, std::vector<DmaUse> &uses);

// Resets (reset.cpp).
constexpr uint32_t kResetTriggerRegister = 0xB8190;
constexpr uint32_t kResetStatusRegister = 0xB8188;
constexpr uint32_t kUldRegister = 0xB6008;
constexpr uint32_t kUldCoreDone = 1u << 3;
constexpr uint32_t kPfResetRegister = 0x92400;
constexpr uint32_t kPfReset = 0x10;  // a PF reset in State::resets
constexpr uint32_t kPfCountRegister = 0x1C0AB4;
constexpr uint32_t kMfpRegister = 0xBE4C0;
constexpr uint32_t kMfpEnabled = 1u << 1;
constexpr uint32_t kAutoloadDone = 1u << 0 | 1u << 25;  // in the NVM configuration register
std::vector<Register> ResetRegisters(const State &s);

// MDIO (mdio.cpp): a command and a data register per MAC port.
constexpr uint32_t kMdioCommand = 0x8818C;
constexpr uint32_t kMdioData = 0x8819C;
constexpr uint32_t kMdioPorts = 4;
std::vector<Register> MdioRegisters();

// Time synchronisation (timesync.cpp); the latches stand for what the
// hardware stamped.
constexpr uint32_t kTimeStampSlots = 4;
std::vector<Register> TimeSyncRegisters();
void LatchTransmitStamp(Function &f, uint64_t stamp);
void LatchReceiveStamp(Function &f, uint32_t slot, uint64_t stamp);
bool ObjectAddress(Function &f, uint64_t offset, uint64_t *physical);
bool ReadObject(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index, std::vector<uint8_t> *out);
// Where that object lies in host memory, page by page (physical base, bytes).
bool ObjectRanges(Function &f, uint32_t base_register, uint32_t size_register, uint32_t index,
                  std::vector<std::pair<uint64_t, uint64_t>> *out);

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
