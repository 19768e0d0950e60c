// The simulated engine's clients: the fixed client (boot medium, reset
// promotion, image preparation, data clear), the management client, the
// token and part id client, the HDCP receiver client, the remote-management
// host interface client and the firmware-update client.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/sim/engine_fw.h"

namespace sim::engine {

namespace {


// Management and fixed clients: the command header word.
uint32_t EngineHeader(uint8_t group, uint8_t command, uint8_t result) {
  // Packs group, 7-bit command, bit 15 and result from the low byte up: group 0x20, command 1,
  // result 0 gives 0x00008120. The result has only the top byte, which is why ResultMaximum limits
  // these clients to 0xFF.
  return (uint32_t)group | ((uint32_t)(command & 0x7F) << 8) | (1u << 15) | ((uint32_t)result << 24);
}

// Engine result codes.
constexpr uint8_t kResultInvalidInput = 11;

// Token client.
constexpr uint8_t kTokenGetPartId = 0x10;
constexpr uint8_t kTokenWrite = 0x15;
constexpr uint8_t kTokenDelete = 0x16;
// Same value as kTokenGetPartId, but this one is a reply code and that one a request code.
constexpr uint8_t kTokenDone = 0x10;
constexpr uint8_t kTokenFailed = 0x11;
constexpr uint32_t kTokenLowBits = 0x05;
constexpr uint32_t kMaxToken = kMaxTokenBytes;

uint32_t TokenHeader(uint8_t code, uint32_t payloadBytes) {
  // The length field counts 32-bit words after the header, rounded up. Code 0x10 with 44 payload
  // bytes is 11 words and gives 0x800B1005.
  return kTokenLowBits | ((uint32_t)code << 8) | ((((payloadBytes + 3) / 4) & 0xFFF) << 16) | (1u << 31);
}

// HDCP client.
constexpr uint32_t kHdcpApi = 0x00010000;
constexpr uint32_t kHdcpProvision = 0x00030015;
constexpr uint32_t kHdcpStatus = 0x00030016;
constexpr uint32_t kHdcpQuery = 0x00030018;
constexpr uint32_t kHdcpInvalidFunction = 0x1003;
constexpr uint32_t kHdcpNotProvisioned = 0x6019;
constexpr uint32_t kHdcpProvisionData = kHdcpProvisionBytes;
// Counts the data after the 16-byte header, as the header's own length field does.
constexpr uint32_t kHdcpStatusRequestData = 11;
constexpr uint32_t kHdcpStatusData = 526;

// Remote-management commands.
constexpr uint32_t kRemoteIpv4 = 0x04000048;
constexpr uint32_t kRemoteIpv6 = 0x04000052;
constexpr uint32_t kRemote11 = 0x04000011;
constexpr uint32_t kRemote2B = 0x0400002B;
constexpr uint32_t kRemote5C = 0x0400005C;
constexpr uint32_t kRemoteUnknownCommand = 1;

// Firmware-update client.
constexpr uint32_t kUpdatePartitions = 26;

uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
// Writes little-endian at a byte offset and grows the vector with zeros when it is too short.
// Handlers can thus build a reply field by field, and skipped offsets read as zero.
void Put32(std::vector<uint8_t> &v, size_t at, uint32_t value) {
  if (v.size() < at + 4) v.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(value >> (8 * i));
}

// Two digits per byte, the form in which the id, token and HDCP data go into the persistent state;
// HandleToken halves the text length to get the byte count back.
std::string ToHex(const uint8_t *data, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0xF];
  }
  return text;
}

std::string CodeName(const char *prefix, uint32_t a, uint32_t b) {
  char text[48];
  snprintf(text, sizeof text, "%s_0x%02X_0x%02X", prefix, a, b);
  return text;
}

struct Registered {
  uint8_t group, command;
  std::string name;
  ManagementHandler handler;
};
// Created on first use, so a static initialiser in another file can register a command whatever
// the initialisation order.
std::vector<Registered> &Registry() {
  static std::vector<Registered> registry;
  return registry;
}

// The first match wins, so a later registration of the same pair is not reached. The pointer can
// go stale at the next registration, because the vector may reallocate.
const Registered *FindRegistered(uint8_t group, uint8_t command) {
  for (const Registered &r : Registry())
    if (r.group == group && r.command == command) return &r;
  return nullptr;
}

struct NamedCommand {
  uint8_t group, command;
  const char *name;
};
constexpr NamedCommand kFixedCommands[] = {
    {0x0A, 0x12, "boot_medium"}, {0x00, 0x10, "reset_promotion"}, {0x20, 0x01, "prepare"}, {0x20, 0x02, "data_clear"}};
constexpr NamedCommand kManagementCommands[] = {
    {0xFF, 0x02, "version"}, {0x03, 0x02, "rule"}, {0xFF, 0x1D, "value_1d"}, {0x0A, 0x08, "mca_8"},
    {0x00, 0x0B, "engine_reset"}};

template <size_t N>
const char *Lookup(const NamedCommand (&table)[N], uint8_t group, uint8_t command) {
  for (const NamedCommand &c : table)
    if (c.group == group && c.command == command) return c.name;
  return nullptr;
}

// The name is the key for the request count and for ResultFor, and the handlers choose their
// branch by it. Changing a name here means changing the handler, RequestNames and ResultMaximum
// too. Each branch checks the length before it reads a field.
std::string RequestName(int client, const Request &request) {
  const uint8_t *d = request.data;
  const uint32_t n = request.length;
  switch (client) {
    case kFixed:
    case kManagement: {
      // A truncated request still gets a name, so it is counted before the handler reports the
      // violation.
      if (n < 4) return std::string(ClientName(client)) + "_short";
      uint8_t group = d[0], command = d[1] & 0x7F;
      const char *name = client == kFixed ? Lookup(kFixedCommands, group, command)
                                          : Lookup(kManagementCommands, group, command);
      // Built-in names take precedence; the registry is asked only when the management table has
      // no entry.
      if (name != nullptr) return name;
      if (client == kManagement)
        if (const Registered *r = FindRegistered(group, command)) return r->name;
      return CodeName(ClientName(client), group, command);
    }
    case kToken:
      if (n < 4) return "token_short";
      // Only the code byte is examined here. HandleToken checks the low header bits, so a request
      // with a bad header can still be counted under a normal name.
      switch (d[1]) {
        case kTokenGetPartId: return "part_id";
        case kTokenWrite: return "write_token";
        case kTokenDelete: return "erase_token";
        default: return CodeName("token", d[0], d[1]);
      }
    case kHdcp:
      if (n < 16) return "hdcp_short";
      switch (Le32(d + 4)) {
        case kHdcpProvision: return "hdcp_provision";
        case kHdcpStatus: return "hdcp_status";
        case kHdcpQuery: return "hdcp_query";
        default: return "hdcp_unknown";
      }
    case kRemote: return "remote";
    case kUpdate: return n >= 4 && Le32(d) == kUpdatePartitions ? "partitions" : "update_unknown";
    default: return "unknown";
  }
}

}  // namespace

void RegisterManagementCommand(uint8_t group, uint8_t command, const char *name, ManagementHandler handler) {
  // Lookups use the command masked to seven bits, so it is stored the same way; with bit 7 set it
  // would not match.
  Registry().push_back({group, (uint8_t)(command & 0x7F), name, std::move(handler)});
}

// The fixed names are entered once, while registered names are merged in on each call, so commands
// registered later also appear. The returned reference is to that one shared set.
const std::set<std::string> &RequestNames() {
  static std::set<std::string> names;
  if (names.empty()) {
    names = {"enumeration",  "properties",  "connect",     "disconnect",     "part_id",
             "write_token",  "erase_token", "hdcp_provision", "hdcp_status", "hdcp_query",
             "remote",       "partitions"};
    for (const NamedCommand &c : kFixedCommands) names.insert(c.name);
    for (const NamedCommand &c : kManagementCommands) names.insert(c.name);
  }
  for (const Registered &r : Registry()) names.insert(r.name);
  return names;
}

uint32_t ResultMaximum(const std::string &name) {
  // These replies carry the result in a full 32-bit word. For other names the result is cast to
  // the header's single byte, where a larger value would be cut off.
  static const std::set<std::string> wide = {"part_id",     "write_token", "erase_token", "hdcp_provision",
                                             "hdcp_status", "hdcp_query",  "remote",      "partitions"};
  return wide.count(name) ? 0xFFFFFFFFu : 0xFFu;
}

void Firmware::ClientMessage(int client, const uint8_t *data, uint32_t length) {
  Request request = {data, length};
  // Naming and counting come before dispatch, so malformed requests and unknown clients are
  // recorded as well.
  std::string name = RequestName(client, request);
  ++requests_[name];
  env_.log(std::string("engine request ") + ClientName(client) + " " + name);
  std::vector<uint8_t> reply;
  bool replies = false;
  switch (client) {
    case kFixed: replies = HandleFixed(request, name, reply); break;
    case kManagement: replies = HandleManagement(request, name, reply); break;
    case kToken: replies = HandleToken(request, name, reply); break;
    case kHdcp: replies = HandleHdcp(request, name, reply); break;
    case kRemote: replies = HandleRemote(request, name, reply); break;
    case kUpdate: replies = HandleUpdate(request, name, reply); break;
    default: break;
  }
  // A handler returning false means silence: the request is dropped, or the command has no reply.
  // A refusal is an ordinary reply and returns true.
  if (replies) Deliver(client, name, std::move(reply), settings_.faults.replyDelayNs);
}

bool Firmware::HandleFixed(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  // Without a full header word there is no group and command to echo, so no reply is sent.
  if (request.length < 4) {
    Violation("fixed-client request of " + std::to_string(request.length) + " bytes");
    return false;
  }
  const uint8_t group = request.data[0], command = request.data[1] & 0x7F;
  // Checks the exact request length. On a mismatch it has already written the invalid-input reply,
  // so callers return true to have that refusal sent.
  auto expect = [&](uint32_t bytes) {
    if (request.length == bytes) return true;
    Violation(name + " request of " + std::to_string(request.length) + " bytes");
    Put32(reply, 0, EngineHeader(group, command, kResultInvalidInput));
    return false;
  };
  if (name == "boot_medium") {
    if (!expect(4)) return true;
    uint8_t result = (uint8_t)ResultFor(name, 0);
    Put32(reply, 0, EngineHeader(group, command, result));
    // The medium is reported twice, at offsets 8 and 16, each after a zero word, making a 20-byte
    // reply.
    Put32(reply, 4, 0);
    Put32(reply, 8, settings_.bootMedium);
    Put32(reply, 12, 0);
    Put32(reply, 16, settings_.bootMedium);
    return true;
  }
  if (name == "reset_promotion") {
    if (!expect(8)) return true;
    uint8_t result = (uint8_t)ResultFor(name, 0);
    Put32(reply, 0, EngineHeader(group, command, result));
    // The promotion is stored only on success; with any other result the state stays as it was.
    if (result == 0) {
      env_.stateSet("engine.reset_promoted", "1");
      env_.log("engine global reset promoted");
    }
    return true;
  }
  if (name == "prepare") {
    if (!expect(5)) return true;
    uint8_t result = (uint8_t)ResultFor(name, settings_.prepareResult);
    // Successive requests step through the configured flags and then repeat the last: with two
    // entries, the second and all later requests get entry 1. The list must not be empty, since
    // size() - 1 would wrap around.
    uint8_t flags = settings_.prepareFlags[std::min(prepareIndex_, settings_.prepareFlags.size() - 1)];
    ++prepareIndex_;
    Put32(reply, 0, EngineHeader(group, command, result));
    reply.push_back(flags);
    return true;
  }
  if (name == "data_clear") {
    if (!expect(4)) return true;
    uint8_t result = (uint8_t)ResultFor(name, settings_.dataClearResult);
    Put32(reply, 0, EngineHeader(group, command, result));
    if (result == 0) env_.log("engine data cleared");
    return true;
  }
  Put32(reply, 0, EngineHeader(group, command, kResultInvalidInput));
  return true;
}

bool Firmware::HandleManagement(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  if (request.length < 4) {
    Violation("management request of " + std::to_string(request.length) + " bytes");
    return false;
  }
  const uint8_t group = request.data[0], command = request.data[1] & 0x7F;
  if (name == "version") {
    Put32(reply, 0, EngineHeader(group, command, (uint8_t)ResultFor(name, 0)));
    // Two version parts share a word, the first in the high half: 1, 2, 3, 4 become 0x00010002 and
    // 0x00030004. The reply is then zero-filled to 28 bytes.
    Put32(reply, 4, ((uint32_t)settings_.version[0] << 16) | settings_.version[1]);
    Put32(reply, 8, ((uint32_t)settings_.version[2] << 16) | settings_.version[3]);
    reply.resize(28, 0);
    return true;
  }
  if (name == "rule") {
    // A request too short to hold a rule number takes a value that no case matches, so it ends as
    // invalid input with 0xFFFFFFFF echoed.
    uint32_t rule = request.length >= 8 ? Le32(request.data + 4) : 0xFFFFFFFF;
    std::vector<uint8_t> data;
    uint8_t result = 0;
    switch (rule) {
      case 0: Put32(data, 0, settings_.capabilities); break;
      case 29: Put32(data, 0, settings_.platformType); break;
      case 31: data = settings_.rule31; break;
      case 32: Put32(data, 0, settings_.featureEnablement); break;
      default: result = kResultInvalidInput; break;
    }
    Put32(reply, 0, EngineHeader(group, command, (uint8_t)ResultFor(name, result)));
    Put32(reply, 4, rule);
    // The byte at offset 8 tells how much of the field is in use. A 4-byte value gives 4 + 4 + 1 +
    // 32 = 41 bytes in all, the rest of the field being zero.
    reply.push_back((uint8_t)data.size());
    reply.insert(reply.end(), data.begin(), data.end());
    // Rule data is carried in a 32-byte field.
    if (reply.size() < 9 + 32) reply.resize(9 + 32, 0);
    return true;
  }
  if (name == "value_1d") {
    Put32(reply, 0, EngineHeader(group, command, (uint8_t)ResultFor(name, 0)));
    Put32(reply, 4, settings_.value1D);
    return true;
  }
  if (name == "mca_8") {
    Put32(reply, 0, EngineHeader(group, command, (uint8_t)ResultFor(name, 0)));
    Put32(reply, 4, settings_.mcaWord);
    return true;
  }
  if (name == "engine_reset") {
    // The reset is only logged and gets no reply, and ResultFor is not consulted.
    env_.log("engine reset");
    return false;
  }
  // A registered handler builds the whole reply, header included, and its return value decides
  // whether one is sent.
  if (const Registered *r = FindRegistered(group, command)) return r->handler(request, reply);
  Put32(reply, 0, EngineHeader(group, command, kResultInvalidInput));
  return true;
}

bool Firmware::HandleToken(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  const uint8_t *d = request.data;
  // The length test must come first, as d[0] may not exist otherwise. Unlike the fixed and
  // management clients, this one answers even a truncated request, with a failure header and code
  // 1.
  if (request.length < 4 || (d[0] & 0x1F) != kTokenLowBits) {
    Violation("token request with a bad header");
    Put32(reply, 0, TokenHeader(kTokenFailed, 4));
    Put32(reply, 4, 1);
    return true;
  }
  const uint32_t payload = request.length - 4;
  const uint32_t words = (Le32(d) >> 16) & 0xFFF;
  // A wrong word count is recorded but does not stop the request; the length actually received is
  // used from here on. Ten payload bytes should be counted as 3 words.
  if (words != (payload + 3) / 4) Violation(name + " header counts " + std::to_string(words) + " words for " +
                                            std::to_string(payload) + " bytes");
  uint32_t result = ResultFor(name, 0);
  if (name == "part_id") {
    if (result != 0) {
      Put32(reply, 0, TokenHeader(kTokenFailed, 4));
      Put32(reply, 4, result);
      return true;
    }
    // A stored id of 24 hex digits overrides the configured one. Otherwise the configured id is
    // used and saved, so later changes to the setting do not alter the id while that state lasts.
    std::string stored = env_.stateGet("engine.part_id", "");
    uint8_t id[12];
    memcpy(id, settings_.partId, sizeof id);
    if (stored.size() == 24)
      for (int i = 0; i < 12; ++i) id[i] = (uint8_t)strtoul(stored.substr(i * 2, 2).c_str(), nullptr, 16);
    else
      env_.stateSet("engine.part_id", ToHex(id, sizeof id));
    // Four header bytes plus 44 of payload, zeroed so that words not set below read as zero. The
    // 12-byte id fills offsets 28 to 39, right up to the next word.
    reply.assign(48, 0);
    Put32(reply, 0, TokenHeader(kTokenDone, 44));
    Put32(reply, 8, settings_.partIdFlags);
    Put32(reply, 20, 1);
    Put32(reply, 24, settings_.lpcDid);
    memcpy(&reply[28], id, sizeof id);
    Put32(reply, 40, settings_.nonce);
    Put32(reply, 44, settings_.timeBase);
    return true;
  }
  if (name == "write_token") {
    // The size check applies only when ResultFor gave 0, so an error from there is kept. An empty
    // or oversized token is refused with 1 and the stored one is left alone.
    if (result == 0 && (payload == 0 || payload > kMaxToken)) result = 1;
    Put32(reply, 0, TokenHeader(result == 0 ? kTokenDone : kTokenFailed, 4));
    Put32(reply, 4, result);
    if (result == 0) {
      env_.stateSet("engine.token", ToHex(d + 4, payload));
      env_.log("engine token written, " + std::to_string(payload) + " bytes");
    }
    return true;
  }
  if (name == "erase_token") {
    // Read before the erase, because the reply reports the size of the removed token. With nothing
    // stored the command still succeeds and reports 0 bytes.
    std::string previous = env_.stateGet("engine.token", "");
    Put32(reply, 0, TokenHeader(result == 0 ? kTokenDone : kTokenFailed, 4));
    Put32(reply, 4, result == 0 ? (uint32_t)previous.size() / 2 : result);
    if (result == 0) {
      env_.stateErase("engine.token");
      env_.log("engine token erased");
    }
    return true;
  }
  Put32(reply, 0, TokenHeader(kTokenFailed, 4));
  Put32(reply, 4, 1);
  return true;
}

bool Firmware::HandleHdcp(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  const uint8_t *d = request.data;
  if (request.length < 16) {
    Violation("HDCP request of " + std::to_string(request.length) + " bytes");
    return false;
  }
  const uint32_t command = Le32(d + 4);
  const uint32_t bufferLength = Le32(d + 12);
  // The 16-byte reply header is filled before the checks, so a refusal also echoes the command.
  Put32(reply, 0, kHdcpApi);
  Put32(reply, 4, command);
  Put32(reply, 8, 0);
  Put32(reply, 12, 0);
  // Names other than these two, the query included, must carry no data.
  uint32_t expected = name == "hdcp_provision" ? kHdcpProvisionData : name == "hdcp_status" ? kHdcpStatusRequestData : 0;
  // The length field must agree both with the bytes received and with the size the command needs.
  // The fixed-size copy of provisioning data below depends on this.
  if (Le32(d) != kHdcpApi || bufferLength != request.length - 16 || bufferLength != expected ||
      name == "hdcp_unknown") {
    Violation("HDCP request " + name + " of " + std::to_string(request.length) + " bytes does not match its header");
    Put32(reply, 8, kHdcpInvalidFunction);
    return true;
  }
  // The setting is only the fallback; once a provisioning request has stored its mark, the state
  // decides.
  bool provisioned = env_.stateGet("engine.hdcp_provisioned", settings_.hdcpProvisioned ? "1" : "0") == "1";
  if (name == "hdcp_provision") {
    uint32_t status = ResultFor(name, 0);
    Put32(reply, 8, status);
    if (status == 0) {
      env_.stateSet("engine.hdcp_provisioned", "1");
      env_.stateSet("engine.hdcp_data", ToHex(d + 16, kHdcpProvisionData));
      env_.log("engine HDCP receiver provisioned");
    }
    return true;
  }
  if (name == "hdcp_status") {
    Put32(reply, 8, ResultFor(name, provisioned ? 0 : kHdcpNotProvisioned));
    // The data block is sent whatever the status, 542 bytes with the header. Its first byte holds
    // the provisioned flag and the rest is zero.
    Put32(reply, 12, kHdcpStatusData);
    reply.resize(16 + kHdcpStatusData, 0);
    reply[16] = provisioned ? 1 : 0;
    return true;
  }
  Put32(reply, 8, ResultFor(name, 0));  // status query
  return true;
}

bool Firmware::HandleRemote(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  const uint8_t *d = request.data;
  if (request.length < 12) {
    Violation("remote-management request of " + std::to_string(request.length) + " bytes");
    return false;
  }
  const uint32_t command = Le32(d + 4);
  // Starts as a bare 16-byte header, which is also the full reply to an unknown command.
  reply.assign(16, 0);
  reply[0] = d[0];
  reply[1] = d[1];
  // The reply repeats the command with one more bit set: 0x04000048 comes back as 0x04800048.
  Put32(reply, 4, command | 0x00800000u);
  uint32_t status = settings_.remoteStatus;
  switch (command) {
    case kRemoteIpv4:
      reply.resize(36, 0);
      Put32(reply, 20, settings_.remoteWord);
      // Six bytes from offset 30 end exactly at the 36-byte size set above.
      memcpy(&reply[30], settings_.remoteBytes, 6);
      break;
    case kRemoteIpv6:
      reply.resize(212, 0);
      Put32(reply, 154, settings_.remoteIpv6Word);
      break;
    // Put32 extends the reply to 20 bytes here, so no resize is needed.
    case kRemote11: Put32(reply, 16, settings_.remoteValue11); break;
    case kRemote2B: Put32(reply, 16, settings_.remoteValue2B); break;
    case kRemote5C:
      reply.resize(32, 0);
      for (int i = 0; i < 16; ++i) reply[16 + i] = (uint8_t)(0xA0 + i);
      break;
    default: status = kRemoteUnknownCommand; break;
  }
  // Must come after the switch, since the length is taken from the final size: 20 for the IPv4
  // reply, 0 for an unknown command.
  Put32(reply, 8, (uint32_t)reply.size() - 16);
  Put32(reply, 12, ResultFor(name, status));
  return true;
}

bool Firmware::HandleUpdate(const Request &request, std::string &name, std::vector<uint8_t> &reply) {
  reply.assign(24, 0);
  if (name != "partitions") {
    Put32(reply, 4, 1);
    return true;
  }
  Put32(reply, 4, ResultFor(name, 0));
  // The count closes the 24-byte header, and one 48-byte record per partition follows; two
  // partitions make 120 bytes.
  Put32(reply, 20, (uint32_t)settings_.partitions.size());
  for (const Partition &p : settings_.partitions) {
    // Kept as an offset, not a pointer, because the resize may move the buffer.
    size_t at = reply.size();
    reply.resize(at + 48, 0);
    // At most four characters of the name are copied; a shorter one is padded by the zeros from
    // the resize, and a four-character one is followed by them.
    memcpy(&reply[at], p.name.data(), std::min<size_t>(4, p.name.size()));
    Put32(reply, at + 16, p.first);
    Put32(reply, at + 24, p.second);
  }
  (void)request;
  return true;
}

}  // namespace sim::engine
