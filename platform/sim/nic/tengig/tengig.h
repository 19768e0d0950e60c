// The 10-gigabit controllers' model as tests reach it: the EEPROM behind
// the EEPROM control register, the SPI commands it saw, the host-interface
// exchanges and the virtual functions' side of the mailbox.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/nic/buses.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/tengig/registers.h"

namespace sim::nic::tengig {

enum class Generation { Gorsi, Hamli, Bolsk, Cundo };

struct PhyModel;     // the management buses (phy.h)
struct ShadowState;  // the shadow RAM of bolsk and cundo (shadow.h)
struct AnalogState;  // control, link control and analog block (analog.h)
struct FlashState;   // the NVM flash (flash.h)
struct DatapathState;  // the rings' frame path (datapath.cpp)
struct FlowTable;    // hamli's receive flow table (flow_table.h)
struct BypassState;  // the bypass boards' controller (bypass.h)
struct IpsecTables;  // the IPsec security-association tables (ipsec.h)
struct VfAgent;      // the driver that answers the virtual functions (vf.h)

// One SPI command, from chip select to deselect.
struct SpiCommand {
  uint8_t opcode;
  uint32_t byteAddress;  // as sent (8 or 16 bits)
  uint32_t dataBytes;    // bytes shifted in or out after the address
};

struct State {
  Generation generation = Generation::Hamli;
  // The EEPROM's words (on the pins, byte 2k is the low byte of word k).
  std::vector<uint16_t> eeprom;
  uint32_t addressBits = 16;
  uint32_t pageBytes = 32;
  bool grantAccess = true;
  // An injected fault: a command that acts on this word never completes and
  // changes nothing (past the EEPROM, as 0x10000: none). EERD and EEWR act
  // on their word modulo the size, a 2-byte flash software write on the
  // shadow RAM word it fills, an SPI write on its bytes as they wrap inside
  // the write page and the part; one the part takes leaves the part busy,
  // one it does not take leaves nothing busy.
  uint32_t failingWord = 0x10000;
  bool failedWrite = false;  // an SPI write reaching the failing word came; undone if the part took it
  std::shared_ptr<SpiEeprom> spi;
  std::vector<SpiCommand> spiLog;
  // Host interface: the requests seen, and a reply a test sets in place of
  // the firmware's own.
  std::vector<std::vector<uint32_t>> hostRequests;
  std::vector<uint32_t> hostReplyOverride;
  std::string hostFault;  // "", "disabled", "silent", "nostatus"
  // PCI Express state the configuration space shows: master requests
  // still pending, and the negotiated link.
  bool transactionPending = false;
  uint16_t linkStatus = 0x0082;  // x8 at 5.0 GT/s
  // Messages the physical function posted to each virtual function.
  std::vector<std::vector<uint32_t>> toVf[kMailboxVfs];
  bool vfHoldsBuffer[kMailboxVfs] = {};
  std::shared_ptr<PhyModel> phy;
  std::shared_ptr<ShadowState> shadow;
  std::shared_ptr<AnalogState> analog;
  std::shared_ptr<FlashState> flash;
  std::shared_ptr<DatapathState> datapath;
  std::shared_ptr<FlowTable> flowTable;
  std::shared_ptr<BypassState> bypass;
  std::shared_ptr<IpsecTables> ipsec;
  std::shared_ptr<VfAgent> vfAgent;
};

State &StateOf(Function &f);
uint16_t EepromWord(Function &f, uint32_t word);
void SetEepromWord(Function &f, uint32_t word, uint16_t value);
// Whether a command that acts on this EEPROM word (taken, as the words
// are, modulo the EEPROM's size) meets the injected failing word. A key
// past the EEPROM names no word, so it meets none.
bool FailsWord(Function &f, uint32_t word);
// Sets the checksum word so that the image is valid by the controller's
// rule (sections behind pointers 3-14 included), as an NVM tool would.
void MakeImageValid(Function &f);

// The virtual function's side of the mailbox.
void PostFromVf(Function &f, uint32_t vf, const std::vector<uint32_t> &message);
void AckFromVf(Function &f, uint32_t vf);
void ResetVf(Function &f, uint32_t vf);

// Wiring used by the model's own files.
void AttachSpiEeprom(Function &f);
void SpiPinsWritten(Function &f, uint32_t eec);
void AttachMailbox(Function &f);
void AttachHostInterface(Function &f);
void AttachConfiguration(Function &f);
void AttachDatapath(Function &f);
// The hardware turned a queue off on its own (a function's reset): it lets
// go of what the queue took. control: the queue's control register.
void QueueTurnedOff(Function &f, uint32_t control);

// The frame path: every frame the transmit rings sent, in order, and the
// frames that found no room in a receive ring.
const std::vector<std::vector<uint8_t>> &SentFrames(Function &f);
uint32_t DroppedFrames(Function &f);
// The queue fault of fault.tengig.queue_stays_on, switched while the board
// runs whether or not the key turned it on (a test repairs it to see
// everything given back).
void SetQueuesStayOn(Function &f, bool on);

}  // namespace sim::nic::tengig
