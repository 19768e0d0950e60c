// The 40-gigabit controller's RDMA protocol engine as the model sees it:
// the control queue pair it consumes, the completion and event queues it
// writes, and its function-private memory layout.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim {
namespace nic {
namespace fortygig {

struct EventQueue {
  uint64_t pa = 0;
  uint32_t count = 0;
  uint32_t head = 0;   // next entry the engine writes
  uint8_t pass = 1;    // valid bit of the current lap
  uint32_t posted = 0, returned = 0;  // AEQ credits: entries out, handed back
};

struct RdmaEngine {
  // ----- configuration (board keys)
  bool enabled = true;            // the engine's fuse
  uint32_t doorbellMode = 2;      // bits 5:4 of the doorbell configuration
  uint32_t xfSizeLog2 = 5;        // object size of the transfer row
  bool stall = false;             // the engine never takes the context
  uint8_t errorOpcode = 0;        // complete this opcode with an error
  uint16_t errorMajor = 0x0B, errorMinor = 0x1;
  // ----- the control queue pair
  bool created = false;
  uint64_t sqPa = 0;
  uint32_t sqSize = 0;
  uint64_t cqpContext = 0;        // echoed in every completion
  uint32_t tail = 0;              // next element the engine reads
  uint8_t pass = 1;               // valid bit it expects on this lap
  // ----- the control completion queue
  bool ccqUp = false;
  uint64_t ccqPa = 0, ccqShadowPa = 0, ccqRecord = 0;
  uint32_t ccqSize = 0, ccqEntry = 32, ccqHead = 0;
  uint8_t ccqPass = 1;
  bool ccqCeqValid = false, ccqArmed = false;
  uint32_t ccqCeqId = 0;
  // ----- event queues
  std::map<uint32_t, EventQueue> ceqs;  // by id
  bool aeqUp = false;
  EventQueue aeq;
  // ----- what tests look at
  std::vector<uint8_t> opcodes;          // every element taken, in order
  std::vector<std::vector<uint64_t>> elements;  // their eight words
  std::map<uint32_t, uint64_t> cqs;      // created completion queues: id -> record >> 1
  std::vector<uint32_t> ceqProcessed;    // cq ids written to the CEQ-processing register
  std::vector<uint64_t> bases;           // object bases of the last commit, bytes
  std::vector<uint64_t> lengths;         // and the bytes each type's objects take
  uint32_t localEntries = 0;
  // ----- queue pairs: id -> the 25-word context the engine took at creation
  std::map<uint32_t, std::vector<uint64_t>> qps;
  std::vector<uint32_t> suspended;       // ids suspended and not resumed
  // ----- steering tags by index: true for a memory region, false for a window
  std::map<uint32_t, bool> stags;
  // ----- shared receive queues: id -> limit
  std::map<uint32_t, uint32_t> srqs;
  // ----- address vectors by index; multicast groups: id -> members' context words
  std::map<uint32_t, bool> avs;
  std::map<uint32_t, std::vector<uint64_t>> mcast;
  std::vector<uint64_t> qhash;  // each steering element taken (its header)
  // ----- host memory the engine reads and writes for the queues it holds,
  // taken when each was created (completion queues also when resized): by id
  std::map<uint32_t, std::vector<DmaUse>> cqMemory, qpMemory, srqMemory;
};

struct State;
std::vector<Register> RdmaRegisters(const State &s);
void RdmaDeclare();
void RdmaAttach(State &s);
void RdmaDmaUses(Function &f, std::vector<DmaUse> &uses);
// Notes each use that lies over memory the software does not hold, and
// keeps the list: what a queue the engine creates puts in use.
std::vector<DmaUse> RdmaTakeMemory(Function &f, std::vector<DmaUse> uses);
// The doorbell-configuration bits the register shows (bits 5:4).
uint32_t RdmaDoorbellBits(const State &s);
// A completion queue has new completions: the engine posts its record's
// (shifted) address on the event queue ceqId; false when none is up.
bool RdmaCqEvent(Function &f, uint32_t ceqId, uint64_t cqRecordShifted);
// An asynchronous event: context word and word 1 without its valid bit;
// false when no queue is up or it has no room.
bool RdmaAsyncEvent(Function &f, uint64_t context, uint64_t word1);
// Carries out a queue-pair command; false when opcode is not one. An
// error sets major.
bool RdmaQpCommand(Function &f, uint8_t opcode, const std::vector<uint64_t> &words, bool *error, uint16_t *major);
// The engine's object sizes (log2) and limits it reports in an FPM query.
uint32_t RdmaObjectSizeLog2(const RdmaEngine &e, uint32_t type);
uint32_t RdmaObjectMax(uint32_t type);

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
