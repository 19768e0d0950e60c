// The simulated engine's transport and host bus: the message queue towards
// the host, blocking reads on the virtual clock, enumeration, client
// properties, connect, flow-control credits in both directions, disconnect,
// and the faults that bend replies.
#include "platform/sim/engine_fw.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace sim::engine {

namespace {

// A reply carries its command with this bit set, so enumeration, 0x04, is answered as 0x84.
constexpr uint8_t kResponseBit = 0x80;
constexpr uint8_t kEnumeration = 0x04;
constexpr uint8_t kProperties = 0x05;
constexpr uint8_t kConnect = 0x06;
constexpr uint8_t kDisconnect = 0x07;
constexpr uint8_t kFlowControl = 0x08;
// Exact in both directions: QueueFlowControl builds this many bytes, and HostBus refuses a credit
// of any other length.
constexpr uint32_t kFlowControlLength = 8;
// Host address expected on messages to connected clients. Host-bus messages and those to the fixed
// client are expected from 0.
constexpr uint8_t kHostClientAddress = 1;
// Connect and disconnect statuses.
constexpr uint8_t kStatusDone = 0;
// Also the answer to a disconnect from a client that is present but not connected.
constexpr uint8_t kStatusNotFound = 1;
constexpr uint8_t kStatusAlreadyConnected = 2;
// Properties status of an address where no client answers.
constexpr uint8_t kStatusNoClient = 1;
// How much longer than the client's maximum an oversized reply is.
constexpr uint32_t kOversizeExtra = 16;

// A fixedAddress of 0 marks a dynamic client, which needs a connection and credits. Any other
// value is an address that takes messages without either.
struct ClientDescription {
  const char *name;
  EFI_GUID guid;
  uint8_t address;
  uint8_t fixedAddress;
};

// Indexed by client number, so the order must follow the Client enum. Addresses must be unique,
// because ClientAt returns the first match.
constexpr ClientDescription kClients[kClientCount] = {
    {"management", {0x8E6A6715, 0x9ABC, 0x4043, {0x88, 0xEF, 0x9E, 0x39, 0xC6, 0xF6, 0x3E, 0x0F}}, 7, 0},
    {"fixed", {0x55213584, 0x9A29, 0x4916, {0xBA, 0xDF, 0x0F, 0xB7, 0xED, 0x68, 0x2A, 0xEB}}, 4, 0x20},
    {"token", {0x082EE5A7, 0x7C25, 0x470A, {0x96, 0x43, 0x0C, 0x06, 0xF0, 0x46, 0x6E, 0xA1}}, 9, 0},
    {"hdcp", {0xB638AB7E, 0x94E2, 0x4EA2, {0xA5, 0x52, 0xD1, 0xC5, 0x4B, 0x62, 0x7F, 0x04}}, 11, 0},
    {"remote", {0x12F80028, 0xB4B7, 0x4B2D, {0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C}}, 13, 0},
    {"update", {0x309DCDE8, 0xCCB1, 0x4062, {0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27}}, 15, 0},
};

// Shifting gives little-endian bytes whatever the byte order of the machine: 4096 is written as 00
// 10 00 00.
void PutLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// The first three fields are written little-endian and Data4 as it stands, so the management
// client's GUID starts 15 67 6A 8E BC 9A 43 40.
void PutGuid(uint8_t *p, const EFI_GUID &g) {
  PutLe32(p, g.Data1);
  p[4] = (uint8_t)g.Data2;
  p[5] = (uint8_t)(g.Data2 >> 8);
  p[6] = (uint8_t)g.Data3;
  p[7] = (uint8_t)(g.Data3 >> 8);
  memcpy(p + 8, g.Data4, 8);
}

// Two digits are the minimum, not the limit: 7 gives 0x07, and a full 32-bit value takes ten
// characters, which still fits.
std::string Hex8(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// Not owned. Whoever sets it must clear it before the firmware is destroyed.
Firmware *gActive = nullptr;

// The protocol's functions carry no object pointer, so all three find the firmware through gActive
// and answer EFI_NOT_READY when there is none.
EFI_STATUS EFIAPI ProtocolRead(UINT32 device, UINT32 blocking, VOID *buffer, UINT32 *length) {
  if (gActive == nullptr) return EFI_NOT_READY;
  return gActive->Read(device, blocking, buffer, length);
}
EFI_STATUS EFIAPI ProtocolSend(UINT32 device, const VOID *buffer, UINT32 length, UINT8 hostAddress,
                               UINT8 engineAddress) {
  if (gActive == nullptr) return EFI_NOT_READY;
  return gActive->Send(device, buffer, length, hostAddress, engineAddress);
}
EFI_STATUS EFIAPI ProtocolReset(UINT32 device) {
  if (gActive == nullptr) return EFI_NOT_READY;
  return gActive->Reset(device);
}

VOSK_PROTOCOL gProtocol = {nullptr, ProtocolRead, ProtocolSend, ProtocolReset};

}  // namespace

const char *ClientName(int client) {
  return client >= 0 && client < kClientCount ? kClients[client].name : "unknown";
}

int ClientByName(const std::string &name) {
  for (int c = 0; c < kClientCount; ++c)
    if (name == kClients[c].name) return c;
  return -1;
}

uint8_t Firmware::Address(int client) { return kClients[client].address; }
uint8_t Firmware::FixedAddress(int client) { return kClients[client].fixedAddress; }

VOSK_PROTOCOL *Protocol() { return gActive != nullptr ? &gProtocol : nullptr; }
void SetActiveFirmware(Firmware *firmware) { gActive = firmware; }

Firmware::Firmware(const Settings &settings, Environment environment)
    : settings_(settings), env_(std::move(environment)) {
  // Settings may be handed in directly, without the check board.ini values pass, so an empty list
  // is given the default state here.
  if (settings_.prepareFlags.empty()) settings_.prepareFlags.push_back(2);
}

uint32_t Firmware::Requests(const std::string &name) const {
  auto it = requests_.find(name);
  return it == requests_.end() ? 0 : it->second;
}

// Only records and logs. Each caller decides whether the message is still handled or dropped.
void Firmware::Violation(const std::string &text) {
  violations_.push_back(text);
  env_.log("engine violation: " + text);
}

// A configured result replaces the normal one whatever it was, so a 0 can also turn a refusal into
// a reported success.
uint32_t Firmware::ResultFor(const std::string &name, uint32_t normal) const {
  auto it = settings_.faults.result.find(name);
  return it == settings_.faults.result.end() ? normal : it->second;
}

// The two modes never overlap: 0x20 finds the fixed client only with fixed set, 7 finds management
// only without it, and 4 finds nothing in either. Address 0 is excluded in fixed mode because
// every dynamic client has a fixedAddress of 0.
int Firmware::ClientAt(uint8_t address, bool fixed) const {
  for (int c = 0; c < kClientCount; ++c) {
    if (settings_.faults.absent.count(c)) continue;
    if (fixed ? kClients[c].fixedAddress == address && address != 0
              : kClients[c].fixedAddress == 0 && kClients[c].address == address)
      return c;
  }
  return -1;
}

// Messages leave in the order they were queued, not by due time, so an undelayed one still waits
// behind a slow one ahead of it. Credits count in toHost_ too.
void Firmware::Queue(std::vector<uint8_t> bytes, uint64_t delayNs) {
  ++toHost_;
  queue_.push_back({std::move(bytes), env_.now() + delayNs});
}

// The host's credit counts from the moment it is queued, not from when the host reads it.
void Firmware::QueueFlowControl(int client, uint64_t delayNs) {
  std::vector<uint8_t> message(kFlowControlLength, 0);
  message[0] = kFlowControl;
  message[1] = kClients[client].address;
  message[2] = kHostClientAddress;
  clients_[client].hostCredits++;
  Queue(std::move(message), delayNs);
}

// client -1 is the host bus itself.
void Firmware::Deliver(int client, const std::string &name, std::vector<uint8_t> reply, uint64_t delayNs) {
  // Faults apply in a set order: drop, clear the response bit, cut, lengthen. A dropped reply uses
  // no engine credit and brings the host none. If a request is listed as both short and oversized,
  // the lengthening comes last and wins.
  const Faults &faults = settings_.faults;
  if (faults.noAnswer.count(name)) return;
  if (faults.noResponseBit.count(name) && !reply.empty()) {
    // Where the response bit sits depends on the client's header.
    if (client < 0) reply[0] &= (uint8_t)~kResponseBit;
    else if ((client == kManagement || client == kFixed) && reply.size() > 1) reply[1] &= (uint8_t)~kResponseBit;
    else if (client == kToken && reply.size() > 3) reply[3] &= (uint8_t)~kResponseBit;
  }
  auto cut = faults.shortReply.find(name);
  // Only ever shortens: a count of 4 cuts a 36-byte enumeration reply but leaves the 4-byte
  // connect reply whole.
  if (cut != faults.shortReply.end() && cut->second < reply.size()) reply.resize(cut->second);
  if (faults.oversize.count(name)) {
    // The host bus has no maximum, so its reply grows from its own length, 36 to 52 for
    // enumeration. A short reply of the fixed client, at its default of 512, becomes 528.
    uint32_t limit = client < 0 ? (uint32_t)reply.size() : settings_.maxMessage[client];
    reply.resize(std::max<size_t>(reply.size(), limit) + kOversizeExtra, 0);
  }
  bool dynamic = client >= 0 && kClients[client].fixedAddress == 0;
  if (!dynamic) {
    Queue(std::move(reply), delayNs);
    return;
  }
  // A missing credit is recorded but the reply still goes out, and the count stays at 0 rather
  // than wrapping.
  ClientState &state = clients_[client];
  if (state.engineCredits == 0)
    Violation(std::string("reply of ") + ClientName(client) + " without a credit from the host");
  else
    state.engineCredits--;
  // The extra credit comes at once, ahead of a reply that may be slow.
  if (faults.extraFlowControl) QueueFlowControl(client, 0);
  Queue(std::move(reply), delayNs);
  // Queued after the reply with the same delay, so the host reads the answer before the credit for
  // its next message.
  if (!faults.missingReplyFlowControl) QueueFlowControl(client, delayNs);
}

EFI_STATUS Firmware::Read(uint32_t device, uint32_t blocking, void *buffer, uint32_t *length) {
  (void)blocking;
  if (device != 0) return EFI_DEVICE_ERROR;
  if (buffer == nullptr || length == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t now = env_.now();
  // A message due later than the wait stays queued while the whole wait passes on the virtual
  // clock. One due in 7 s times out the first read, 5 s on, and the second read advances 2 s and
  // delivers it.
  if (queue_.empty() || queue_.front().availableAt > now + kReadWaitNs) {
    env_.advance(kReadWaitNs);
    return EFI_TIMEOUT;
  }
  if (queue_.front().availableAt > now) env_.advance(queue_.front().availableAt - now);
  Message message = std::move(queue_.front());
  queue_.pop_front();
  // A message longer than the buffer is cut to it; the length reported is
  // the message's own, as a transport that trusts the engine would say.
  uint32_t size = (uint32_t)message.bytes.size();
  memcpy(buffer, message.bytes.data(), std::min(size, *length));
  *length = size;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::Reset(uint32_t device) { return device == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR; }

// Breaking the engine's rules is recorded as a violation but still returns EFI_SUCCESS; errors are
// kept for a wrong device or bad arguments. The host notices a dropped message only by the missing
// reply.
EFI_STATUS Firmware::Send(uint32_t device, const void *buffer, uint32_t length, uint8_t hostAddress,
                          uint8_t engineAddress) {
  if (device != 0) return EFI_DEVICE_ERROR;
  if (buffer == nullptr || length == 0) return EFI_INVALID_PARAMETER;
  ++fromHost_;
  const uint8_t *data = static_cast<const uint8_t *>(buffer);
  if (engineAddress == 0) {
    HostBus(data, length, hostAddress);
    return EFI_SUCCESS;
  }
  int client = ClientAt(engineAddress, true);
  if (client >= 0) {
    if (hostAddress != 0) Violation("message to the fixed client from host address " + Hex8(hostAddress));
    ClientMessage(client, data, length);
    return EFI_SUCCESS;
  }
  client = ClientAt(engineAddress, false);
  if (client < 0) {
    Violation("message to engine address " + Hex8(engineAddress) + " where no client is");
    return EFI_SUCCESS;
  }
  ClientState &state = clients_[client];
  if (!state.connected) {
    Violation(std::string("message to ") + ClientName(client) + " without a connection");
    return EFI_SUCCESS;
  }
  // A wrong host address or a missing credit is recorded and the message still handled. One above
  // the maximum is dropped, after it has used up its credit.
  if (hostAddress != kHostClientAddress)
    Violation(std::string("message to ") + ClientName(client) + " from host address " + Hex8(hostAddress));
  if (state.hostCredits == 0)
    Violation(std::string("message to ") + ClientName(client) + " without a credit");
  else
    state.hostCredits--;
  if (length > settings_.maxMessage[client]) {
    Violation(std::string("message of ") + std::to_string(length) + " bytes to " + ClientName(client) +
              " above its maximum");
    return EFI_SUCCESS;
  }
  ClientMessage(client, data, length);
  return EFI_SUCCESS;
}

void Firmware::HostBus(const uint8_t *data, uint32_t length, uint8_t hostAddress) {
  if (hostAddress != 0) Violation("host-bus message from host address " + Hex8(hostAddress));
  const uint8_t command = data[0];
  if (command == kFlowControl) {
    // Handled ahead of the general length test. A credit of the wrong length is treated as if no
    // client were at the address, so data[1] is not read from a one-byte message.
    int client = length == kFlowControlLength ? ClientAt(data[1], false) : -1;
    if (client < 0 || !clients_[client].connected) {
      Violation("flow control for engine address " + Hex8(length > 1 ? data[1] : 0) + " without a connection");
      return;
    }
    clients_[client].engineCredits++;
    return;
  }
  // The replies below read data[1] and data[2], so anything shorter is dropped here.
  if (length < 4) {
    Violation("host-bus message of " + std::to_string(length) + " bytes");
    return;
  }
  const uint8_t address = data[1];
  std::vector<uint8_t> reply;
  std::string name;
  switch (command) {
    case kEnumeration: {
      name = "enumeration";
      // Four header bytes and a 32-byte bitmap, one bit for each of 256 addresses. Address 11 sets
      // bit 3 of reply[5]; with all clients present, reply[4] is 0x90 and reply[5] is 0xAA.
      reply.assign(36, 0);
      reply[0] = kEnumeration | kResponseBit;
      for (int c = 0; c < kClientCount; ++c)
        if (!settings_.faults.absent.count(c)) reply[4 + kClients[c].address / 8] |= (uint8_t)(1 << (kClients[c].address % 8));
      break;
    }
    case kProperties: {
      name = "properties";
      reply.assign(28, 0);
      reply[0] = kProperties | kResponseBit;
      reply[1] = address;
      // Stays in place, with the remaining fields zero, unless the loop finds a present client at
      // this address. The fixed client is found at 4, not at 0x20, which it reports in byte 22.
      reply[2] = kStatusNoClient;
      for (int c = 0; c < kClientCount; ++c) {
        if (settings_.faults.absent.count(c) || kClients[c].address != address) continue;
        if (settings_.faults.wrongAddress.count(c)) reply[1] = (uint8_t)(address + 1);
        reply[2] = (uint8_t)ResultFor(name, 0);
        PutGuid(&reply[4], kClients[c].guid);
        reply[20] = 1;  // protocol version
        reply[21] = 1;  // connections
        reply[22] = kClients[c].fixedAddress;
        reply[23] = 0;
        PutLe32(&reply[24], settings_.maxMessage[c]);
      }
      break;
    }
    case kConnect: {
      name = "connect";
      int client = ClientAt(address, false);
      uint8_t status = kStatusNotFound;
      if (client >= 0) status = clients_[client].connected ? kStatusAlreadyConnected : kStatusDone;
      status = (uint8_t)ResultFor(name, status);
      reply = {(uint8_t)(kConnect | kResponseBit), address, data[2], status};
      // Judged after the configured result is applied, so a fault that reports a refusal really
      // leaves the client unconnected. No result can connect an address without a client.
      bool accepted = client >= 0 && (status == kStatusDone || status == kStatusAlreadyConnected);
      if (accepted) {
        // Connecting again starts over: both credit counts return to 0 before the new first credit
        // is queued.
        clients_[client] = ClientState{};
        clients_[client].connected = true;
        env_.log(std::string("engine connect ") + ClientName(client));
      }
      ++requests_[name];
      Deliver(-1, name, std::move(reply), 0);
      if (accepted && !settings_.faults.noAnswer.count(name) && !settings_.faults.missingConnectFlowControl)
        QueueFlowControl(client, 0);
      return;
    }
    case kDisconnect: {
      name = "disconnect";
      int client = ClientAt(address, false);
      uint8_t status = kStatusNotFound;
      if (client >= 0 && clients_[client].connected) {
        clients_[client] = ClientState{};
        status = kStatusDone;
        env_.log(std::string("engine disconnect ") + ClientName(client));
      }
      // Changes only what is reported; the connection has already been dropped above.
      status = (uint8_t)ResultFor(name, status);
      reply = {(uint8_t)(kDisconnect | kResponseBit), address, data[2], status};
      break;
    }
    default:
      Violation("unknown host-bus message " + Hex8(command));
      return;
  }
  // Counted before Deliver, so a request whose reply is held back by a fault still counts.
  ++requests_[name];
  Deliver(-1, name, std::move(reply), 0);
}

// Reports without closing or clearing anything, so a second call would record the same open
// connections again. Unread messages include credits the host never fetched.
void Firmware::Finish() {
  for (int c = 0; c < kClientCount; ++c)
    if (clients_[c].connected) Violation(std::string("connection to ") + ClientName(c) + " left open");
  if (!queue_.empty()) env_.log("engine: " + std::to_string(queue_.size()) + " messages left unread");
  if (fromHost_ != 0 || toHost_ != 0)
    env_.log("engine messages: from host " + std::to_string(fromHost_) + ", to host " + std::to_string(toHost_));
}

}  // namespace sim::engine
