// Network functions on the simulated PCI bus, as board.ini lists them: their
// ids, a memory BAR backed by a register file (plain registers that read
// back what was written), a PCI Express configuration space with its
// capability list, and the chain of PCI Express bridges above them whose
// top bridge is the slot: slot capabilities, control and status, a power
// controller that cuts the slot and a presence detect.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/nic/model.h"

namespace sim {
namespace {

constexpr int kNics = 8;
// The largest plain register file: half a function's memory slot.
constexpr uint64_t kRegisterFileLimit = nic::kFunctionMemorySlot / 2;
constexpr uint32_t kEthernetClass = 0x020000;
constexpr uint32_t kBridgeClass = 0x060400;
constexpr uint16_t kBridgeVendor = 0x8086;
constexpr uint16_t kBridgeDevice = 0x5AB0;
constexpr uint8_t kFirstSlotDevice = 0x10;  // top bridges sit at 0:16.0 upward

// Configuration space.
constexpr uint16_t kCommand = 0x04, kStatus = 0x06, kHeaderType = 0x0E, kBar0 = 0x10;
constexpr uint16_t kPrimaryBus = 0x18, kSecondaryBus = 0x19, kSubordinateBus = 0x1A;
constexpr uint16_t kCapabilityPointer = 0x34;
constexpr uint16_t kStatusCapabilityList = 0x10;
// The function's capabilities: power management, MSI, PCI Express, MSI-X.
constexpr uint16_t kPmAt = 0x40, kMsiAt = 0x50, kExpressAt = 0x60, kMsixAt = 0xA0;
// A bridge's PCI Express capability.
constexpr uint16_t kBridgeExpressAt = 0x40;
constexpr uint16_t kDeviceControl = 0x08, kDeviceStatus = 0x0A, kSlotCapabilities = 0x14, kSlotControl = 0x18, kSlotStatus = 0x1A;
constexpr uint32_t kSlotPowerController = 1u << 1, kSlotIndicator = 1u << 4, kSlotHotPlug = 1u << 6;
constexpr uint16_t kSlotPowerOff = 1u << 10, kSlotIndicatorMask = 3u << 8, kSlotInterruptEnable = 1u << 5;
constexpr uint16_t kPresenceDetect = 1u << 6, kPresenceChanged = 1u << 3;
// Command bits software sets (I/O, memory, bus master, memory write and
// invalidate, which the conventional-PCI generations still use, parity, SERR,
// INTx disable) and status bits that record events (cleared when written as 1).
constexpr uint32_t kCommandWritable = 0x0557;
constexpr uint16_t kStatusEvents = 0xF900;
constexpr uint32_t kPmeStatus = 1u << 15;
// A device status event pending since power-on, which a careless write of
// the status register would clear.
constexpr uint16_t kUnsupportedRequest = 1u << 3;

std::string KeyName(int index, const char *field = nullptr) {
  std::string name = "nic." + std::to_string(index);
  if (field != nullptr) name += std::string(".") + field;
  return name;
}

struct NicIds {
  unsigned bus, device, function, vendor, deviceId, subsystemVendor, subsystem, revision;
};

// "bus:device.function vendor device [subsystem-vendor subsystem [revision]]"
// in hexadecimal; the subsystem ids default to the function's own ids.
bool ParseNic(const std::string &text, NicIds *ids) {
  unsigned v[8] = {};
  char tail = 0;
  int n = sscanf(text.c_str(), "%x:%x.%x %x %x %x %x %x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                 &tail);
  if (n != 5 && n != 7 && n != 8) return false;
  if (v[0] > 255 || v[1] > 31 || v[2] > 7 || v[3] > 0xFFFF || v[4] > 0xFFFF || v[5] > 0xFFFF || v[6] > 0xFFFF ||
      v[7] > 0xFF)
    return false;
  if (n == 5) {
    v[5] = v[3];
    v[6] = v[4];
  }
  *ids = NicIds{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return true;
}

const char *CheckNic(const std::string &value) {
  NicIds ids;
  if (value.empty() || ParseNic(value, &ids)) return nullptr;
  return "is not \"bus:device.function vendor device [subsystem-vendor subsystem [revision]]\" (hexadecimal)";
}

// "total vf-device [first-offset stride]" in hexadecimal.
bool ParseSriov(const std::string &text, unsigned v[4]) {
  char tail = 0;
  v[2] = 0x80;
  v[3] = 2;
  int n = sscanf(text.c_str(), "%x %x %x %x%c", &v[0], &v[1], &v[2], &v[3], &tail);
  return (n == 2 || n == 4) && v[0] >= 1 && v[0] <= 0xFFFF && v[1] <= 0xFFFF && v[2] >= 1 && v[2] <= 0xFFFF &&
         v[3] <= 0xFFFF;
}

const char *CheckSriov(const std::string &value) {
  unsigned v[4];
  if (value.empty() || ParseSriov(value, v)) return nullptr;
  return "is not \"total vf-device [first-offset stride]\" (hexadecimal, total at least 1)";
}

const char *CheckSize(const std::string &value) {
  uint64_t size = 0;
  if (!ParseNumber(value, &size) || size < 0x1000 || size > kRegisterFileLimit || (size & (size - 1)) != 0)
    return "is not a power of two from 0x1000 to 0x1000000";
  return nullptr;
}

// ------------------------------------------------------------ the model
struct Bridge;

// A function below a slot: a network function or a bridge under the top one.
struct Node {
  PciFunction *f = nullptr;
  std::vector<uint8_t> reset;  // what the function holds after its slot powers up
  Bridge *above = nullptr;     // the bridge whose secondary bus it sits on
  bool powered = true;
  nic::Function *model = nullptr;  // a network function's
  // Status registers: their event bits (the mask) clear when written as 1,
  // the others cannot be written.
  struct Status {
    uint16_t offset, events;
  };
  std::vector<Status> status;
};

struct Bridge : Node {
  uint8_t secondary = 0;
  uint32_t slotNumber = 0;
  bool powerController = false, indicator = false, off = false;
  uint16_t lastIndicator = 1;
  std::vector<Node *> below;  // everything the slot powers
};

std::vector<std::unique_ptr<Node>> gNodes;
std::vector<std::unique_ptr<Bridge>> gBridges;

uint16_t Get16(const PciFunction *f, uint16_t offset) { return (uint16_t)(f->config[offset] | f->config[offset + 1] << 8); }

// A function answers when its slot has power and every bridge between it
// and the root forwards its bus.
bool Reachable(const Node *node) {
  if (!node->powered) return false;
  for (const Bridge *b = node->above; b != nullptr; b = b->above)
    if (!b->powered || b->f->config[kSecondaryBus] != b->secondary) return false;
  return true;
}

// Wraps the function's configuration access (a network function's model,
// or plain bytes with the node's status registers) in its reachability.
void Hook(Node *node, std::function<void(uint16_t, int, uint32_t)> afterWrite = nullptr) {
  PciFunction *f = node->f;
  auto innerRead = f->onRead;
  auto innerWrite = f->onWrite;
  f->onRead = [node, f, innerRead](uint16_t offset, int size) -> uint32_t {
    if (!Reachable(node)) return 0xFFFFFFFFu;
    if (innerRead) return innerRead(offset, size);
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= (uint32_t)f->config[offset + i] << (8 * i);
    return v;
  };
  f->onWrite = [node, f, innerWrite, afterWrite](uint16_t offset, int size, uint32_t value) {
    if (!Reachable(node)) return;
    if (innerWrite) {
      innerWrite(offset, size, value);
    } else {
      for (int i = 0; i < size; ++i) {
        uint16_t at = (uint16_t)(offset + i);
        uint8_t byte = (uint8_t)(value >> (8 * i));
        const Node::Status *register_ = nullptr;
        for (const Node::Status &r : node->status)
          if (at >= r.offset && at < r.offset + 2) register_ = &r;
        if (register_ == nullptr) {
          f->config[at] = byte;
          continue;
        }
        uint8_t events = (uint8_t)(register_->events >> (8 * (at - register_->offset)));
        f->config[at] = (uint8_t)(f->config[at] & ~(byte & events));
      }
    }
    if (afterWrite) afterWrite(offset, size, value);
  };
}

void SetSlotPower(Bridge *slot, bool on) {
  for (Node *node : slot->below) {
    if (on) memcpy(node->f->config, node->reset.data(), node->reset.size());
    node->powered = on;
    if (node->model != nullptr) {
      if (on)
        node->model->PowerUp();
      else
        node->model->PowerOff();
    }
  }
  slot->off = !on;
  LogEvent("slot %u power %s", slot->slotNumber, on ? "on" : "off");
}

// What the top bridge does when its slot control is written.
void SlotControlWritten(Bridge *slot) {
  PciFunction *f = slot->f;
  uint16_t at = kBridgeExpressAt + kSlotControl;
  uint16_t control = Get16(f, at);
  if (!slot->powerController) control &= (uint16_t)~kSlotPowerOff;
  if (!slot->indicator) control &= (uint16_t)~kSlotIndicatorMask;
  PutConfig16(f, at, control);
  bool off = (control & kSlotPowerOff) != 0;
  if (off != slot->off) SetSlotPower(slot, !off);
  static const char *const kIndicator[] = {"reserved", "on", "blink", "off"};
  uint16_t indicator = (uint16_t)((control & kSlotIndicatorMask) >> 8);
  if (slot->indicator && indicator != slot->lastIndicator)
    LogEvent("slot %u indicator %s", slot->slotNumber, kIndicator[indicator]);
  slot->lastIndicator = indicator;
}

void PutCapabilityHeader(PciFunction *f, uint16_t at, uint8_t id, uint8_t next) {
  f->config[at] = id;
  f->config[at + 1] = next;
}

PciFunction *AddBridge(uint8_t bus, uint8_t device, uint8_t secondary, uint8_t subordinate, int level,
                       uint32_t payload) {
  PciFunction *f = AddPciFunction(bus, device, 0);
  PutConfig16(f, 0x00, kBridgeVendor);
  PutConfig16(f, 0x02, (uint16_t)(kBridgeDevice + level));
  f->config[0x09] = (uint8_t)kBridgeClass;
  f->config[0x0A] = (uint8_t)(kBridgeClass >> 8);
  f->config[0x0B] = (uint8_t)(kBridgeClass >> 16);
  f->config[kHeaderType] = 0x01;
  PutConfig16(f, kStatus, kStatusCapabilityList);
  f->config[kPrimaryBus] = bus;
  f->config[kSecondaryBus] = secondary;
  f->config[kSubordinateBus] = subordinate;
  f->config[kCapabilityPointer] = kBridgeExpressAt;
  PutCapabilityHeader(f, kBridgeExpressAt, 0x10, 0);
  // Version 2; a root port at the top, downstream ports below; the top one
  // implements the slot.
  uint16_t type = level == 0 ? 0x4 : 0x6;
  PutConfig16(f, kBridgeExpressAt + 2, (uint16_t)(0x2 | type << 4 | (level == 0 ? 1u << 8 : 0)));
  PutConfig16(f, kBridgeExpressAt + kDeviceControl, (uint16_t)(payload << 5));
  PutConfig16(f, kBridgeExpressAt + kDeviceStatus, kUnsupportedRequest);
  return f;
}

void BuildFunction(int index, const NicIds &ids) {
  PciFunction *f = AddPciFunction((uint8_t)ids.bus, (uint8_t)ids.device, (uint8_t)ids.function);
  PutConfig16(f, 0x00, (uint16_t)ids.vendor);
  PutConfig16(f, 0x02, (uint16_t)ids.deviceId);
  PutConfig16(f, kStatus, kStatusCapabilityList);
  f->config[0x08] = (uint8_t)ids.revision;
  f->config[0x09] = (uint8_t)kEthernetClass;
  f->config[0x0A] = (uint8_t)(kEthernetClass >> 8);
  f->config[0x0B] = (uint8_t)(kEthernetClass >> 16);
  PutConfig16(f, 0x2C, (uint16_t)ids.subsystemVendor);
  PutConfig16(f, 0x2E, (uint16_t)ids.subsystem);
  f->config[kCapabilityPointer] = kPmAt;
  PutCapabilityHeader(f, kPmAt, 0x01, kMsiAt);
  PutConfig16(f, kPmAt + 2, 0x0003);
  PutCapabilityHeader(f, kMsiAt, 0x05, kExpressAt);
  PutConfig16(f, kMsiAt + 2, 0x0080);  // 64-bit messages
  PutCapabilityHeader(f, kExpressAt, 0x10, kMsixAt);
  PutConfig16(f, kExpressAt + 2, 0x0002);            // version 2, endpoint
  PutConfig32(f, kExpressAt + 4, 0x00000002);        // up to 512-byte payloads
  PutCapabilityHeader(f, kMsixAt, 0x11, 0);
  PutConfig16(f, kMsixAt + 2, 0x0003);               // four vectors
  PutConfig32(f, kMsixAt + 4, 0x00002000);           // table at BAR 0 + 0x2000
  PutConfig32(f, kMsixAt + 8, 0x00003000);           // pending bits at BAR 0 + 0x3000
  if (ids.function != 0) {
    if (PciFunction *zero = FindPciFunction(0, (uint8_t)ids.bus, (uint8_t)ids.device, 0)) zero->config[kHeaderType] |= 0x80;
  }
  nic::Ids modelIds{index,       (uint8_t)ids.bus,      (uint8_t)ids.device,    (uint8_t)ids.function,
                    (uint16_t)ids.vendor, (uint16_t)ids.deviceId, (uint16_t)ids.subsystemVendor,
                    (uint16_t)ids.subsystem, (uint8_t)ids.revision};
  nic::Function *model = nic::CreateFunction(modelIds, f);
  // What software can change in the standard header and capabilities; the
  // family's model comes after and may change any of this.
  uint16_t control = (uint16_t)(KeyNumber(KeyName(index, "max_payload").c_str()) << 5);
  constexpr uint32_t kFixed = 0xFFFFFFFFu;
  model->DeclareConfig({
      {.offset = 0x00, .name = "vendor and device", .reset = model->ConfigRead(0x00, 4), .readOnly = kFixed},
      {.offset = kCommand,
       .name = "command and status",
       .reset = (uint32_t)kStatusCapabilityList << 16,
       .readOnly = ~(kCommandWritable | (uint32_t)kStatusEvents << 16),
       .writeOneToClear = (uint32_t)kStatusEvents << 16},
      {.offset = 0x08, .name = "revision and class", .reset = model->ConfigRead(0x08, 4), .readOnly = kFixed},
      {.offset = 0x0C, .name = "header type", .reset = model->ConfigRead(0x0C, 4), .readOnly = 0xFFFF0000u},
      {.offset = 0x2C, .name = "subsystem", .reset = model->ConfigRead(0x2C, 4), .readOnly = kFixed},
      {.offset = kCapabilityPointer, .name = "capabilities", .reset = kPmAt, .readOnly = kFixed},
      {.offset = kPmAt, .name = "PM capabilities", .reset = model->ConfigRead(kPmAt, 4), .readOnly = kFixed},
      // Power state written; PME status clears when written as 1.
      {.offset = kPmAt + 4, .name = "PM control", .readOnly = ~0x3u & ~kPmeStatus, .writeOneToClear = kPmeStatus},
      // MSI and MSI-X: only their enables (and MSI's granted vectors) change.
      {.offset = kMsiAt, .name = "MSI control", .reset = model->ConfigRead(kMsiAt, 4), .readOnly = ~(0x0071u << 16)},
      {.offset = kExpressAt, .name = "PCI Express capabilities", .reset = model->ConfigRead(kExpressAt, 4), .readOnly = kFixed},
      {.offset = kExpressAt + 4, .name = "device capabilities", .reset = model->ConfigRead(kExpressAt + 4, 4), .readOnly = kFixed},
      // Device status: its event bits clear when written as 1.
      {.offset = kExpressAt + kDeviceControl,
       .name = "device control and status",
       .reset = control | (uint32_t)kUnsupportedRequest << 16,
       .readOnly = 0xFFF00000u,
       .writeOneToClear = 0x000F0000u},
      {.offset = kMsixAt, .name = "MSI-X control", .reset = model->ConfigRead(kMsixAt, 4), .readOnly = ~(0xC000u << 16)},
      {.offset = kMsixAt + 4, .name = "MSI-X table", .reset = model->ConfigRead(kMsixAt + 4, 4), .readOnly = kFixed},
      {.offset = kMsixAt + 8, .name = "MSI-X pending bits", .reset = model->ConfigRead(kMsixAt + 8, 4), .readOnly = kFixed},
  });
  nic::Attach(*model);
  unsigned sriov[4];
  if (ParseSriov(KeyText(KeyName(index, "sriov").c_str()), sriov)) {
    nic::Sriov config = model->SriovConfig() != nullptr ? *model->SriovConfig() : nic::Sriov{};
    config.totalVfs = (uint16_t)sriov[0];
    config.vfDevice = (uint16_t)sriov[1];
    config.firstOffset = (uint16_t)sriov[2];
    config.stride = (uint16_t)sriov[3];
    model->AddSriov(config);
  }
  f->onRead = [model](uint16_t offset, int size) { return model->ConfigRead(offset, size); };
  f->onWrite = [model](uint16_t offset, int size, uint32_t value) { model->ConfigWrite(offset, size, value); };
}

// The chain of bridges from the root down to `bus`, made once per bus.
Bridge *ChainFor(int index, uint8_t bus, std::vector<std::pair<uint8_t, Bridge *>> *chains) {
  for (auto &c : *chains)
    if (c.first == bus) return c.second;
  int depth = (int)KeyNumber(KeyName(index, "bridges").c_str());
  if (depth > bus) depth = bus;
  uint32_t bridgePayload = (uint32_t)KeyNumber(KeyName(index, "bridge_max_payload").c_str());
  Bridge *above = nullptr, *slot = nullptr;
  for (int level = 0; level < depth; ++level) {
    uint8_t at = level == 0 ? 0 : (uint8_t)(bus - depth + level);
    uint8_t device = level == 0 ? (uint8_t)(kFirstSlotDevice + chains->size()) : 0;
    uint8_t secondary = (uint8_t)(bus - depth + level + 1);
    if (FindPciFunction(0, at, device, 0) != nullptr) return slot;
    auto owned = std::make_unique<Bridge>();
    Bridge *b = owned.get();
    b->f = AddBridge(at, device, secondary, bus, level, bridgePayload);
    b->secondary = secondary;
    b->above = above;
    b->status = {{(uint16_t)(kBridgeExpressAt + kDeviceStatus), 0x000F}};
    if (level == 0) {
      slot = b;
      b->status.push_back({(uint16_t)(kBridgeExpressAt + kSlotStatus), 0x011F});
      b->slotNumber = (uint32_t)KeyNumber(KeyName(index, "slot").c_str());
      b->powerController = KeyFlag(KeyName(index, "power_controller").c_str());
      b->indicator = KeyFlag(KeyName(index, "power_indicator").c_str());
      uint32_t capabilities = b->slotNumber << 19 | (KeyFlag(KeyName(index, "hotplug").c_str()) ? kSlotHotPlug : 0) |
                              (b->powerController ? kSlotPowerController : 0) | (b->indicator ? kSlotIndicator : 0);
      PutConfig32(b->f, kBridgeExpressAt + kSlotCapabilities, capabilities);
      PutConfig16(b->f, kBridgeExpressAt + kSlotControl,
                  (uint16_t)(kSlotInterruptEnable | (b->indicator ? 1u << 8 : 0)));
      PutConfig16(b->f, kBridgeExpressAt + kSlotStatus, kPresenceDetect | kPresenceChanged);
      Hook(b, [b](uint16_t offset, int size, uint32_t) {
        uint16_t control = kBridgeExpressAt + kSlotControl;
        if (offset < control + 2 && offset + size > control) SlotControlWritten(b);
      });
    } else {
      slot->below.push_back(b);
      b->reset.assign(b->f->config, b->f->config + sizeof(b->f->config));
      // A bridge that lost power forgets its bus numbers.
      b->reset[kPrimaryBus] = b->reset[kSecondaryBus] = b->reset[kSubordinateBus] = 0;
      b->reset[kCommand] = b->reset[kCommand + 1] = 0;
      Hook(b);
    }
    above = b;
    gBridges.push_back(std::move(owned));
  }
  if (slot != nullptr) chains->push_back({bus, above});
  return slot != nullptr ? above : nullptr;
}

void Declare() {
  static std::vector<std::string> names;
  static std::vector<std::string> defaults;
  names.clear();
  defaults.clear();
  names.reserve(kNics * 9);
  defaults.reserve(kNics);
  for (int i = 0; i < kNics; ++i) {
    names.push_back(KeyName(i));
    DeclareKey(names.back().c_str(), KeyType::Text, "",
               "a network function on segment 0: \"bus:device.function vendor device [subsystem-vendor subsystem "
               "[revision]]\" in hexadecimal, for example \"3:0.0 8086 1048 8086 a01f 02\"; the subsystem ids "
               "default to the vendor and device ids; empty: none");
    CheckKey(names.back().c_str(), CheckNic);
    names.push_back(KeyName(i, "bridges"));
    DeclareKey(names.back().c_str(), KeyType::Number, "1",
               "PCI Express bridges stacked above the function's bus (at most the bus number); the top one, on "
               "bus 0, is the slot");
    LimitKey(names.back().c_str(), 1, 3);
    names.push_back(KeyName(i, "slot"));
    defaults.push_back(std::to_string(i + 1));
    DeclareKey(names.back().c_str(), KeyType::Number, defaults.back().c_str(),
               "physical slot number of the slot above the function");
    LimitKey(names.back().c_str(), 0, 0x1FFF);
    names.push_back(KeyName(i, "hotplug"));
    DeclareKey(names.back().c_str(), KeyType::Flag, "1", "1: the slot is hot-plug capable");
    names.push_back(KeyName(i, "power_controller"));
    DeclareKey(names.back().c_str(), KeyType::Flag, "1", "1: the slot has a power controller");
    names.push_back(KeyName(i, "power_indicator"));
    DeclareKey(names.back().c_str(), KeyType::Flag, "1", "1: the slot has a power indicator");
    names.push_back(KeyName(i, "sriov"));
    DeclareKey(names.back().c_str(), KeyType::Text, "",
               "an SR-IOV capability at 0x160: \"total vf-device [first-offset stride]\" in hexadecimal (offset 80 "
               "and stride 2 when left out), for example \"8 10ca\"; empty: the family's own, or none");
    CheckKey(names.back().c_str(), CheckSriov);
    names.push_back(KeyName(i, "max_payload"));
    DeclareKey(names.back().c_str(), KeyType::Number, "0",
               "maximum payload field of the function's device control (0: 128 bytes to 5: 4096 bytes)");
    LimitKey(names.back().c_str(), 0, 5);
    names.push_back(KeyName(i, "bridge_max_payload"));
    DeclareKey(names.back().c_str(), KeyType::Number, "0",
               "maximum payload field of the device control of the bridges above the function");
    LimitKey(names.back().c_str(), 0, 5);
  }
  DeclareKey("nic.register_file_size", KeyType::Number, "0x20000",
             "bytes of the register file behind BAR 0 of each network function (a power of two); network function "
             "N decodes it at 0xD0000000 + N * 0x2000000");
  CheckKey("nic.register_file_size", CheckSize);
  nic::DeclareFamilies();
}

void PowerOn() {
  nic::ClearFunctions();
  gNodes.clear();
  gBridges.clear();
  std::vector<std::pair<uint8_t, Bridge *>> chains;
  for (int i = 0; i < kNics; ++i) {
    std::string key = KeyName(i);
    NicIds ids;
    if (!ParseNic(KeyText(key.c_str()), &ids)) continue;
    PlacedBy placed(key);
    BuildFunction(i, ids);
    if (ids.bus == 0) continue;
    Bridge *above = ChainFor(i, (uint8_t)ids.bus, &chains);
    if (above == nullptr) continue;
    auto node = std::make_unique<Node>();
    node->f = FindPciFunction(0, (uint8_t)ids.bus, (uint8_t)ids.device, (uint8_t)ids.function);
    node->above = above;
    node->reset.assign(node->f->config, node->f->config + sizeof(node->f->config));
    // After power comes back the function is unconfigured.
    memset(&node->reset[kBar0], 0, 4);
    node->reset[kCommand] = node->reset[kCommand + 1] = 0;
    Bridge *slot = above;
    while (slot->above != nullptr) slot = slot->above;
    slot->below.push_back(node.get());
    node->model = nic::FunctionOf(i);
    Node *reach = node.get();
    node->model->SetReachable([reach] { return Reachable(reach); });
    Hook(node.get());
    gNodes.push_back(std::move(node));
  }
}

DeviceRegistrar registrar(Device{"network-functions", Declare, PowerOn, nullptr, nullptr});

}  // namespace
}  // namespace sim
