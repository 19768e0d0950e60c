// The simulated engine firmware behind the host-interface protocol: the
// host bus (enumeration, client properties, connect, flow control in both
// directions, disconnect) and the engine clients the tool talks to.
//
// The model stands on its own (settings, a state store, a clock and an event
// sink are handed in), so unit tests can run the tool's client against it
// without a board; engine_device.cpp binds it to the board.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/uefi/engine_protocol.h"

namespace sim::engine {

enum Client { kManagement, kFixed, kToken, kHdcp, kRemote, kUpdate, kClientCount };

// The largest token the token client keeps, and the HDCP data it stores
// when provisioned, in bytes (their state.ini keys hold them).
constexpr uint32_t kMaxTokenBytes = 9000;
constexpr uint32_t kHdcpProvisionBytes = 778;

// Name of a client in board keys and events ("management", "fixed", ...).
const char *ClientName(int client);
int ClientByName(const std::string &name);  // -1 when unknown
// Every request name the faults accept (host-bus and client requests).
const std::set<std::string> &RequestNames();
// The largest result or status a request's reply field holds: a byte for the
// host bus and the fixed and management clients, 32 bits for the others.
uint32_t ResultMaximum(const std::string &name);

struct Faults {
  std::set<int> absent;                        // clients missing from enumeration
  std::set<std::string> noAnswer;              // requests that get no reply
  std::map<std::string, uint32_t> result;      // result or status of a reply
  std::map<std::string, uint32_t> shortReply;  // reply cut to this many bytes
  std::set<std::string> oversize;              // reply longer than the client's maximum
  std::set<std::string> noResponseBit;         // reply without its response bit
  bool missingConnectFlowControl = false;      // no credit after a connect
  bool missingReplyFlowControl = false;        // no credit after a reply
  bool extraFlowControl = false;               // one more credit before every reply
  std::set<int> wrongAddress;                  // properties reply echoes another address
  uint64_t replyDelayNs = 0;                   // replies to client requests come late
};

struct Partition {
  std::string name;  // four characters
  uint32_t first, second;
};

struct Settings {
  bool hostInterface = true;
  uint8_t bootMedium = 2;
  std::vector<uint8_t> prepareFlags = {2};
  uint8_t prepareResult = 0;
  uint8_t dataClearResult = 0;
  uint8_t partId[12] = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3, 0xB4, 0xC5};
  uint32_t partIdFlags = 2;
  uint32_t nonce = 0x5EED1234;
  uint32_t timeBase = 0x00C0FFEE;
  uint32_t lpcDid = 0x5A84;
  bool hdcpProvisioned = false;
  uint32_t maxMessage[kClientCount] = {4096, 512, 9216, 1024, 4096, 4096};
  // Management client values.
  uint16_t version[4] = {16, 1, 30, 2255};
  uint32_t capabilities = 0x0001F2E7;
  uint32_t featureEnablement = 0x0001F2C7;
  uint32_t platformType = 0x00000102;
  std::vector<uint8_t> rule31 = {0x01, 0x00, 0x00, 0x00};
  uint8_t value1D = 1;
  uint32_t mcaWord = 0x00000003;
  // Remote-management client values.
  uint32_t remoteStatus = 0;
  uint32_t remoteWord = 0x0A000001;
  uint8_t remoteBytes[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  uint32_t remoteIpv6Word = 0;
  uint32_t remoteValue11 = 2;
  uint32_t remoteValue2B = 1;
  // Firmware-update client partitions.
  std::vector<Partition> partitions = {{"FTPR", 0x1000, 0x2000}, {"WCOD", 0x3000, 0x4000}, {"NFTP", 0x5000, 0x6000}};
  Faults faults;
};

// What the model needs of its surroundings.
struct Environment {
  std::function<std::string(const std::string &key, const std::string &fallback)> stateGet;
  std::function<void(const std::string &key, const std::string &value)> stateSet;
  std::function<void(const std::string &key)> stateErase;
  std::function<uint64_t()> now;               // nanoseconds
  std::function<void(uint64_t)> advance;       // nanoseconds
  std::function<void(const std::string &)> log;  // one events.log line
};

// A request seen by a client handler.
struct Request {
  const uint8_t *data;
  uint32_t length;
};

// Management-client commands other parts of the board answer (variables,
// fuses): the handler fills the reply and returns true, or returns false to
// send no reply. Registered by group and command, with a name for events and
// faults.
using ManagementHandler = std::function<bool(const Request &request, std::vector<uint8_t> &reply)>;
void RegisterManagementCommand(uint8_t group, uint8_t command, const char *name, ManagementHandler handler);

class Firmware {
 public:
  Firmware(const Settings &settings, Environment environment);

  // The protocol's functions.
  EFI_STATUS Read(uint32_t device, uint32_t blocking, void *buffer, uint32_t *length);
  EFI_STATUS Send(uint32_t device, const void *buffer, uint32_t length, uint8_t hostAddress, uint8_t engineAddress);
  EFI_STATUS Reset(uint32_t device);

  // End of the run: connections left open, messages left unread, counts.
  void Finish();

  // Counts of the run.
  uint32_t MessagesFromHost() const { return fromHost_; }
  uint32_t MessagesToHost() const { return toHost_; }
  uint32_t Requests(const std::string &name) const;
  const std::vector<std::string> &Violations() const { return violations_; }
  bool Connected(int client) const { return clients_[client].connected; }

  // Engine client addresses.
  static uint8_t Address(int client);
  static uint8_t FixedAddress(int client);  // 0 for dynamic clients

 private:
  struct ClientState {
    bool connected = false;
    uint32_t hostCredits = 0;    // messages the host may send
    uint32_t engineCredits = 0;  // replies the engine may send
  };
  struct Message {
    std::vector<uint8_t> bytes;
    uint64_t availableAt;
  };

  void HostBus(const uint8_t *data, uint32_t length, uint8_t hostAddress);
  void ClientMessage(int client, const uint8_t *data, uint32_t length);
  bool HandleFixed(const Request &request, std::string &name, std::vector<uint8_t> &reply);
  bool HandleManagement(const Request &request, std::string &name, std::vector<uint8_t> &reply);
  bool HandleToken(const Request &request, std::string &name, std::vector<uint8_t> &reply);
  bool HandleHdcp(const Request &request, std::string &name, std::vector<uint8_t> &reply);
  bool HandleRemote(const Request &request, std::string &name, std::vector<uint8_t> &reply);
  bool HandleUpdate(const Request &request, std::string &name, std::vector<uint8_t> &reply);

  // Sends a reply through the faults that apply to the request.
  void Deliver(int client, const std::string &name, std::vector<uint8_t> reply, uint64_t delayNs);
  void Queue(std::vector<uint8_t> bytes, uint64_t delayNs);
  void QueueFlowControl(int client, uint64_t delayNs);
  uint32_t ResultFor(const std::string &name, uint32_t normal) const;
  void Violation(const std::string &text);
  int ClientAt(uint8_t address, bool fixed) const;

  Settings settings_;
  Environment env_;
  ClientState clients_[kClientCount];
  std::deque<Message> queue_;
  std::map<std::string, uint32_t> requests_;
  std::vector<std::string> violations_;
  size_t prepareIndex_ = 0;
  uint32_t fromHost_ = 0, toHost_ = 0;
};

// The protocol instance served by a firmware (null: nothing serves it).
VOSK_PROTOCOL *Protocol();
void SetActiveFirmware(Firmware *firmware);

// How long a blocking read waits for a message before it times out.
constexpr uint64_t kReadWaitNs = 5ull * 1000 * 1000 * 1000;

}  // namespace sim::engine
