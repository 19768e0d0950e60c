// PCI Express on the simulated bus: bridges with their bus numbers, their
// PCI Express capability and, on request, a slot with a hot-plug power
// controller, a power indicator and presence detect; and the PCI Express
// capability added to functions that other keys made. A slot whose power is
// off hides the functions below it; when power returns they come back, after
// link training on the virtual clock, as they were at power-on.
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {
namespace {

// Turns the bridge and function keys into configuration-space images, then guards those images
// with hooks. PowerOn writes the registers and gives bridges a write hook; Ready, run once all
// devices are on, saves an image of each function below a slot and wraps its hooks. A hooked
// configuration write goes through WriteByRules, which masks each byte by RuleFor and then hands
// the old and new slot control to SlotControlChanged. That sets a bridge's power state, which
// BusLive reads on each access to a wrapped function. The bridge hooks hold pointers into
// Bridges(), so that list must not change between PowerOn and the last access.
constexpr int kBridges = 8;
constexpr int kFunctions = 8;
constexpr uint32_t kMaxSlotNumber = 8191;
constexpr uint32_t kMaxPayload = 5;  // 4096 bytes
// 100 ms of virtual time, counted from the write that turns the power on.
constexpr uint64_t kLinkTrainingNs = 100ull * 1000 * 1000;
constexpr uint16_t kConfigSize = 4096;

constexpr uint16_t kBridgeVendor = 0x8086, kBridgeDevice = 0x7AB8;
constexpr uint16_t kEndpointVendor = 0x8086, kEndpointDevice = 0x10D3;
// Class codes are 24 bits, stored low byte first from 0x09: 0x060400 puts 00 at 0x09, 04 at 0x0A
// and 06 at 0x0B.
constexpr uint32_t kBridgeClass = 0x060400, kEndpointClass = 0x020000;

// Standard header.
constexpr uint16_t kVendorId = 0x00, kDeviceId = 0x02, kCommand = 0x04, kStatus = 0x06, kClassCode = 0x09,
                   kHeaderType = 0x0E, kPrimaryBus = 0x18, kSecondaryBus = 0x19, kSubordinateBus = 0x1A,
                   kCapabilityPointer = 0x34;
constexpr uint16_t kStatusCapabilityList = 1u << 4;
constexpr uint8_t kHeaderBridge = 0x01;
constexpr uint16_t kBridgeCommand = 0x0007;  // I/O, memory, bus master: as firmware left it

// Capabilities: power management, then PCI Express (version 2, 60 bytes).
constexpr uint16_t kPmCap = 0x40, kExpCap = 0x50, kExpCapEnd = kExpCap + 0x3C;
constexpr uint8_t kPmCapId = 0x01, kExpCapId = 0x10;
constexpr uint16_t kPmCapabilities = 0x0003;  // version 3
constexpr uint16_t kExpCapabilities = 0x02, kDeviceCapabilities = 0x04, kDeviceControl = 0x08,
                   kDeviceStatus = 0x0A, kLinkCapabilities = 0x0C, kLinkStatus = 0x12, kSlotCapabilities = 0x14,
                   kSlotControl = 0x18, kSlotStatus = 0x1A;
constexpr uint16_t kExpVersion = 2;
constexpr uint16_t kPortEndpoint = 0, kPortRoot = 4, kPortDownstream = 6;
constexpr int kPortTypeShift = 4;
constexpr uint16_t kSlotImplemented = 1u << 8;
constexpr int kPayloadShift = 5;
constexpr uint32_t kSlotCapPowerController = 1u << 1, kSlotCapPowerIndicator = 1u << 4,
                   kSlotCapHotPlugCapable = 1u << 6;
constexpr int kSlotNumberShift = 19;
constexpr uint16_t kSlotCtlIndicatorMask = 3u << 8, kSlotCtlPowerOff = 1u << 10;
constexpr int kSlotCtlIndicatorShift = 8;
constexpr uint16_t kIndicatorOn = 1;
constexpr uint16_t kSlotStatusPresence = 1u << 6;

// Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined. Size 1
// gives 0xFF and size 2 gives 0xFFFF.
uint32_t Ones(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1; }

// ------------------------------------------------------------ board.ini
struct BridgeSpec {
  // Secondary and subordinate bound, both included, the buses that the slot's power governs.
  unsigned bus = 0, device = 0, function = 0, secondary = 0, subordinate = 0;
  bool slot = false, hotplug = false, power = false, indicator = false, empty = false;
  // The payload is the encoded register field, not bytes: 128 shifted left by it, so 0 is 128
  // bytes and 5 is 4096.
  unsigned slotNumber = 0, payload = 0;
};
struct FunctionSpec {
  unsigned bus = 0, device = 0, function = 0, payload = 0;
};

bool ParseLocation(const std::string &token, unsigned *bus, unsigned *device, unsigned *function) {
  char tail = 0;
  // The extra %c catches trailing text: "0:1c.0" converts three items and passes, "0:1c.0x"
  // converts four and fails. The outputs may already be written when the answer is false.
  return sscanf(token.c_str(), "%x:%x.%x%c", bus, device, function, &tail) == 3 && *bus <= 255 && *device <= 31 &&
         *function <= 7;
}

bool ParseHexByte(const std::string &token, unsigned *value) {
  char tail = 0;
  return sscanf(token.c_str(), "%x%c", value, &tail) == 1 && *value <= 255;
}

// "name=N" with N decimal (or 0x hexadecimal) up to maximum.
bool ParseOption(const std::string &token, const char *name, unsigned maximum, unsigned *value, bool *matched) {
  std::string prefix = std::string(name) + "=";
  // Another option's token is no error: the result is true with matched untouched, so the caller
  // tries the next name.
  if (token.compare(0, prefix.size(), prefix) != 0) return true;
  *matched = true;
  uint64_t n = 0;
  // The limit is tested on the 64-bit number, before the narrowing, so a huge value cannot wrap
  // into range.
  if (!ParseNumber(token.substr(prefix.size()), &n) || n > maximum) return false;
  *value = (unsigned)n;
  return true;
}

// Returns null on success, else the end of a sentence that begins with the value. The key check
// and PowerOn both use it, so they accept the same texts. After a failure the spec may be partly
// filled.
const char *ParseBridge(const std::string &text, BridgeSpec *spec) {
  static const char kForm[] =
      "is not \"bus:device.function secondary subordinate [slot=N] [hotplug] [power] [indicator] [empty] "
      "[payload=N]\"";
  std::istringstream in(text);
  std::string location, secondary, subordinate, token;
  if (!(in >> location >> secondary >> subordinate)) return kForm;
  if (!ParseLocation(location, &spec->bus, &spec->device, &spec->function) ||
      !ParseHexByte(secondary, &spec->secondary) || !ParseHexByte(subordinate, &spec->subordinate))
    return kForm;
  // BusLive and Ready test buses against this range, and an inverted one would match none. Equal
  // numbers are fine: "2 2" is the single bus 2.
  if (spec->subordinate < spec->secondary) return "has a subordinate bus below its secondary bus";
  if (spec->secondary <= spec->bus) return "has a secondary bus that is not above the bridge's own bus";
  bool needsSlot = false;
  // Options may come in any order, and a repeated one overwrites the earlier value.
  while (in >> token) {
    bool matched = false;
    if (!ParseOption(token, "slot", kMaxSlotNumber, &spec->slotNumber, &matched)) return "has a slot number above 8191";
    if (matched) {
      spec->slot = true;
      continue;
    }
    if (!ParseOption(token, "payload", kMaxPayload, &spec->payload, &matched)) return "has a payload field above 5";
    if (matched) continue;
    if (token == "hotplug")
      spec->hotplug = true;
    else if (token == "power")
      spec->power = true;
    else if (token == "indicator")
      spec->indicator = true;
    else if (token == "empty")
      spec->empty = true;
    else
      return kForm;
    // Only the four bare words get here, since slot and payload went back to the loop above. A
    // payload therefore needs no slot.
    needsSlot = true;
  }
  // Tested after the loop, so that "hotplug slot=5" is as good as "slot=5 hotplug".
  if (needsSlot && !spec->slot) return "names a slot feature without slot=N";
  return nullptr;
}

const char *ParseFunction(const std::string &text, FunctionSpec *spec) {
  static const char kForm[] = "is not \"bus:device.function [payload=N]\"";
  std::istringstream in(text);
  std::string location, token;
  if (!(in >> location) || !ParseLocation(location, &spec->bus, &spec->device, &spec->function)) return kForm;
  while (in >> token) {
    bool matched = false;
    if (!ParseOption(token, "payload", kMaxPayload, &spec->payload, &matched)) return "has a payload field above 5";
    // Unlike a bridge, a function has no option but payload.
    if (!matched) return kForm;
  }
  return nullptr;
}

// ------------------------------------------------------------ the model
struct Bridge {
  PciFunction *f = nullptr;
  BridgeSpec spec;
  // Must agree with the power bit in slot control, which AddCapabilities leaves clear, meaning
  // power on.
  bool powered = true;
  uint64_t linkUpNs = 0;  // when the link below is trained; up from the start
  // The location for the log; the longest, "ff:1f.7", needs 8 bytes with its terminator.
  char name[16] = {};
};

std::vector<Bridge> &Bridges() {
  static std::vector<Bridge> bridges;
  return bridges;
}
// Taken from the fault key at power-on; RuleFor looks at it for each write to the upper slot
// control byte.
bool gPowerControllerStuck;

// Functions below a slot: their power-on image, to come back with.
struct Hidden {
  PciFunction *f;
  std::vector<uint8_t> image;
};
std::vector<Hidden> &Below() {
  static std::vector<Hidden> below;
  return below;
}

// Low byte first, straight from the image, so no read hook runs.
uint16_t Get16(const PciFunction *f, uint16_t offset) {
  return (uint16_t)(f->config[offset] | f->config[offset + 1] << 8);
}

// Whether the functions on a bus are up: every slot above them has a card,
// power, and a trained link.
bool BusLive(uint8_t bus) {
  // All bridges are asked, not just the nearest: with one slot over buses 1 to 4 and another over
  // 3 to 4, bus 3 needs both of them up.
  for (const Bridge &b : Bridges()) {
    if (!b.spec.slot || bus < b.spec.secondary || bus > b.spec.subordinate) continue;
    // The link counts as up from the very nanosecond linkUpNs; its start value 0 makes a slot live
    // at power-on.
    if (b.spec.empty || !b.powered || NowNanoseconds() < b.linkUpNs) return false;
  }
  return true;
}

// What software can do to each byte of a function's first 256 bytes: bits it
// may set, and bits that a written one clears. The rest is read-only;
// everything from the end of the capabilities up is plain storage.
struct ByteRule {
  // No rule sets the same bit in both masks; a bit in neither keeps its value whatever is written.
  uint8_t rw, w1c;
};
// The slot is null for plain functions and for bridges without a slot. Rules are per byte, so a
// wider write is simply several rules side by side.
ByteRule RuleFor(uint16_t offset, const Bridge *slot) {
  if (offset >= kExpCapEnd) return {0xFF, 0};
  switch (offset) {
    case kCommand:
      return {0xFF, 0};
    case kCommand + 1:
      // Bits 8 to 10 of the command register; the upper five stay as they are.
      return {0x07, 0};
    case kStatus + 1:
      // 0xF9 leaves out bits 9 and 10, the device select timing, which is a fixed property and no
      // error.
      return {0, 0xF9};  // error bits 8 and 11 to 15
    case kPmCap + 4:
      return {0x03, 0};  // power state
    case kPmCap + 5:
      return {0, 0x80};  // PME status
    case kExpCap + kDeviceControl:
    case kExpCap + kDeviceControl + 1:
      return {0xFF, 0};
    case kExpCap + kDeviceStatus:
      return {0, 0x0F};  // error detected bits
    case kExpCap + kLinkStatus + 1:
      // Bits 14 and 15 of link status, which record bandwidth changes.
      return {0, 0xC0};
    case kExpCap + kSlotControl: {
      if (slot == nullptr) return {0, 0};
      return {0xFF, 0};
    }
    case kExpCap + kSlotControl + 1: {
      if (slot == nullptr) return {0, 0};
      uint8_t rw = 0x18;  // electromechanical lock, link state changed enable
      // Bits 8 and 9, the power indicator field, can be written only when the slot has an
      // indicator.
      if (slot->spec.indicator) rw |= 0x03;
      // Bit 10, the power control. Without this permission the bit keeps its value,
      // SlotControlChanged sees no difference, and the slot stays powered.
      if (slot->spec.power && !gPowerControllerStuck) rw |= 0x04;
      return {rw, 0};
    }
    case kExpCap + kSlotStatus:
      // The five event bits at the bottom of slot status; presence detect state, bit 6, is outside
      // the mask and cannot be cleared by a write.
      return {0, slot != nullptr ? (uint8_t)0x1F : (uint8_t)0};
    case kExpCap + kSlotStatus + 1:
      // Bit 8 of slot status, data link layer state changed.
      return {0, slot != nullptr ? (uint8_t)0x01 : (uint8_t)0};
    default:
      break;
  }
  if (offset < 0x40) {
    bool readOnly = offset < kCommand || (offset >= 0x08 && offset < 0x0C) || offset == kHeaderType ||
                    offset == kHeaderType + 1 || offset == kStatus || offset == kCapabilityPointer ||
                    offset == 0x3D;
    // The rest of the header, base addresses and bus numbers among it, is storage. Rewriting a
    // bridge's bus numbers does not move what its slot hides, for BusLive uses the numbers from
    // the spec.
    return {readOnly ? (uint8_t)0 : (uint8_t)0xFF, 0};
  }
  // Capability registers not named above are read-only, and so are the
  // slot registers of a bridge without a slot; the rest of the PCI Express
  // capability (link, root and second-version controls) is plain storage.
  if (offset < kExpCap) return {0, 0};
  // From here on the offset is counted from the start of the PCI Express capability. Device
  // control and the status bytes with clearable bits have returned from the switch already.
  uint16_t in = (uint16_t)(offset - kExpCap);
  if (in < kLinkCapabilities + 4 || (in >= kSlotCapabilities && in < kSlotCapabilities + 4)) return {0, 0};
  if (in >= kLinkStatus && in < kLinkStatus + 2) return {0, 0};
  return {0xFF, 0};
}

const char *IndicatorName(uint16_t control) {
  static const char *const names[] = {"reserved", "on", "blink", "off"};
  // The mask leaves two bits, so the index stays within the four names: 0x0100 gives 1, "on", and
  // 0x0300 gives 3, "off".
  return names[(control & kSlotCtlIndicatorMask) >> kSlotCtlIndicatorShift];
}

// Acts on changed bits only, so writing the same value again logs nothing and does not restart
// link training.
void SlotControlChanged(Bridge &b, uint16_t before, uint16_t after) {
  if ((before ^ after) & kSlotCtlIndicatorMask)
    LogEvent("pcie slot at %s power indicator %s", b.name, IndicatorName(after));
  if (((before ^ after) & kSlotCtlPowerOff) == 0) return;
  if (after & kSlotCtlPowerOff) {
    // The images go back at power off rather than at power on. BusLive keeps the functions dark in
    // between, so they hold their power-on contents when the link comes up. The bus range also
    // takes in functions behind further bridges.
    b.powered = false;
    LogEvent("pcie slot at %s power off", b.name);
    // What was below loses its state with its power.
    for (Hidden &h : Below())
      if (h.f->bus >= b.spec.secondary && h.f->bus <= b.spec.subordinate)
        memcpy(h.f->config, h.image.data(), h.image.size());
  } else {
    b.powered = true;
    // Each power-on trains anew: a slot switched on at 2 s answers from 2.1 s.
    b.linkUpNs = NowNanoseconds() + kLinkTrainingNs;
    LogEvent("pcie slot at %s power on", b.name);
  }
}

void WriteByRules(PciFunction *f, Bridge *slot, uint16_t offset, int size, uint32_t value) {
  // The whole register is compared before and after, so a write of any size or offset that touches
  // slot control is noticed.
  uint16_t controlBefore = slot ? Get16(f, kExpCap + kSlotControl) : 0;
  // Bytes that would fall beyond the 4096 of configuration space are dropped.
  for (int i = 0; i < size && offset + i < kConfigSize; ++i) {
    uint16_t at = (uint16_t)(offset + i);
    uint8_t v = (uint8_t)(value >> (8 * i));
    ByteRule r = RuleFor(at, slot);
    // Clears the writable bits and those cleared by a written one, then puts in the writable bits
    // of v. In the upper status byte (rw 0, w1c 0xF9) an old 0x09 with 0x08 written becomes 0x01.
    f->config[at] = (uint8_t)((f->config[at] & ~r.rw & ~(v & r.w1c)) | (v & r.rw));
  }
  // Only after the last byte, so that a 16-bit write counts as one change and not two.
  if (slot) SlotControlChanged(*slot, controlBefore, Get16(f, kExpCap + kSlotControl));
}

// The power management and PCI Express capabilities at 0x40 and 0x50.
void AddCapabilities(PciFunction *f, uint16_t portType, unsigned payload, const BridgeSpec *slot) {
  // Clears 0x40 to 0x8B, whatever an earlier key had put there, so registers not set below read
  // zero.
  memset(f->config + kPmCap, 0, kExpCapEnd - kPmCap);
  // Or-ed in, to keep status bits that the function's maker set.
  PutConfig16(f, kStatus, (uint16_t)(Get16(f, kStatus) | kStatusCapabilityList));
  // Starts the list afresh: the pointer leads to 0x40, that entry to 0x50, and a next pointer of 0
  // ends it.
  f->config[kCapabilityPointer] = (uint8_t)kPmCap;
  f->config[kPmCap] = kPmCapId;
  f->config[kPmCap + 1] = (uint8_t)kExpCap;
  PutConfig16(f, kPmCap + 2, kPmCapabilities);
  f->config[kExpCap] = kExpCapId;
  f->config[kExpCap + 1] = 0;
  // A root port gives 4 << 4 | 2 = 0x42, and 0x142 once the slot bit is added.
  uint16_t caps = (uint16_t)(kExpVersion | portType << kPortTypeShift);
  if (slot != nullptr && slot->slot) caps |= kSlotImplemented;
  PutConfig16(f, kExpCap + kExpCapabilities, caps);
  // The supported payload sits in the lowest bits of device capabilities, so the field needs no
  // shift.
  PutConfig32(f, kExpCap + kDeviceCapabilities, payload);
  // The payload in use starts out equal to the one supported: field 5 becomes 0xA0.
  PutConfig16(f, kExpCap + kDeviceControl, (uint16_t)(payload << kPayloadShift));
  if (slot == nullptr || !slot->slot) return;
  // The slot number fills bits 19 to 31, hence the limit of 8191. Slot 5 gives 0x280000, and with
  // hotplug, power and indicator 0x280052.
  uint32_t slotCaps = (uint32_t)slot->slotNumber << kSlotNumberShift;
  if (slot->power) slotCaps |= kSlotCapPowerController;
  if (slot->indicator) slotCaps |= kSlotCapPowerIndicator;
  if (slot->hotplug) slotCaps |= kSlotCapHotPlugCapable;
  PutConfig32(f, kExpCap + kSlotCapabilities, slotCaps);
  // Bit 10 stays clear in either case: the slot starts with its power on.
  PutConfig16(f, kExpCap + kSlotControl, slot->indicator ? (uint16_t)(kIndicatorOn << kSlotCtlIndicatorShift) : 0);
  PutConfig16(f, kExpCap + kSlotStatus, slot->empty ? 0 : kSlotStatusPresence);
}

std::string BridgeKey(int i) { return "pcie.bridge." + std::to_string(i); }
std::string FunctionKey(int i) { return "pcie.function." + std::to_string(i); }

void Declare() {
  // Static, so that the text behind the pointers passed to DeclareKey outlives this call.
  static std::string bridges[kBridges], functions[kFunctions];
  for (int i = 0; i < kBridges; ++i) {
    bridges[i] = BridgeKey(i);
    DeclareKey(bridges[i].c_str(), KeyType::Text, "",
               "a PCI Express bridge on segment 0: \"bus:device.function secondary subordinate [slot=N] [hotplug] "
               "[power] [indicator] [empty] [payload=N]\", location and bus numbers in hexadecimal, for example "
               "\"0:1c.0 2 2 slot=5 hotplug power indicator\"; empty: none");
    // The spec here is thrown away; only the verdict counts. An empty value means no bridge and
    // passes.
    CheckKey(bridges[i].c_str(), [](const std::string &value) -> const char * {
      BridgeSpec spec;
      return value.empty() ? nullptr : ParseBridge(value, &spec);
    });
  }
  for (int i = 0; i < kFunctions; ++i) {
    functions[i] = FunctionKey(i);
    DeclareKey(functions[i].c_str(), KeyType::Text, "",
               "a function with the PCI Express capability: \"bus:device.function [payload=N]\" in hexadecimal; a "
               "function no other key made is made as a network function 8086:10D3; empty: none");
    CheckKey(functions[i].c_str(), [](const std::string &value) -> const char * {
      FunctionSpec spec;
      return value.empty() ? nullptr : ParseFunction(value, &spec);
    });
  }
  DeclareKey("fault.pcie.power_controller", KeyType::Flag, "0",
             "1: the slots' power controllers ignore writes to the power controller control bit");
}

void PowerOn() {
  // Ready skips functions already listed in Below, so entries from an earlier power-on must go
  // first.
  Bridges().clear();
  Below().clear();
  gPowerControllerStuck = KeyFlag("fault.pcie.power_controller");
  for (int i = 0; i < kFunctions; ++i) {
    std::string key = FunctionKey(i);
    FunctionSpec spec;
    std::string text = KeyText(key.c_str());
    // Nothing is reported here: an empty or unusable value just leaves its number without a
    // function.
    if (text.empty() || ParseFunction(text, &spec) != nullptr) continue;
    PciFunction *f = FindPciFunction(0, (uint8_t)spec.bus, (uint8_t)spec.device, (uint8_t)spec.function);
    // A function that another key made keeps its identity and gains only the capabilities below.
    if (f == nullptr) {
      f = AddPciFunction((uint8_t)spec.bus, (uint8_t)spec.device, (uint8_t)spec.function);
      PutConfig16(f, kVendorId, kEndpointVendor);
      PutConfig16(f, kDeviceId, kEndpointDevice);
      f->config[kClassCode] = (uint8_t)kEndpointClass;
      f->config[kClassCode + 1] = (uint8_t)(kEndpointClass >> 8);
      f->config[kClassCode + 2] = (uint8_t)(kEndpointClass >> 16);
      PutConfig16(f, 0x2C, kEndpointVendor);
      PutConfig16(f, 0x2E, kEndpointDevice);
      // Software looks for functions 1 to 7 only when bit 7 of function 0's header type is set.
      if (spec.function != 0)
        if (PciFunction *zero = FindPciFunction(0, (uint8_t)spec.bus, (uint8_t)spec.device, 0))
          zero->config[kHeaderType] |= 0x80;
    }
    AddCapabilities(f, kPortEndpoint, spec.payload, nullptr);
    // A function with hooks of its own keeps them; the others get the
    // registers' write rules.
    if (!f->onRead && !f->onWrite)
      f->onWrite = [f](uint16_t offset, int size, uint32_t value) {
        WriteByRules(f, nullptr, offset, size, value);
      };
  }
  Bridges().reserve(kBridges);
  for (int i = 0; i < kBridges; ++i) {
    std::string key = BridgeKey(i);
    Bridge b;
    std::string text = KeyText(key.c_str());
    if (text.empty() || ParseBridge(text, &b.spec) != nullptr) continue;
    const BridgeSpec &s = b.spec;
    snprintf(b.name, sizeof b.name, "%x:%x.%x", s.bus, s.device, s.function);
    PciFunction *f = AddPciFunction((uint8_t)s.bus, (uint8_t)s.device, (uint8_t)s.function);
    b.f = f;
    PutConfig16(f, kVendorId, kBridgeVendor);
    PutConfig16(f, kDeviceId, kBridgeDevice);
    PutConfig16(f, kCommand, kBridgeCommand);
    f->config[kClassCode] = (uint8_t)kBridgeClass;
    f->config[kClassCode + 1] = (uint8_t)(kBridgeClass >> 8);
    f->config[kClassCode + 2] = (uint8_t)(kBridgeClass >> 16);
    f->config[kHeaderType] = kHeaderBridge;
    f->config[kPrimaryBus] = (uint8_t)s.bus;
    f->config[kSecondaryBus] = (uint8_t)s.secondary;
    f->config[kSubordinateBus] = (uint8_t)s.subordinate;
    // A bridge on bus 0 hangs off the root complex and is a root port; on a higher bus it is a
    // switch's downstream port.
    AddCapabilities(f, s.bus == 0 ? kPortRoot : kPortDownstream, s.payload, &s);
    if (s.function != 0)
      if (PciFunction *zero = FindPciFunction(0, (uint8_t)s.bus, (uint8_t)s.device, 0))
        zero->config[kHeaderType] |= 0x80;
    Bridges().push_back(b);
  }
  // A pass of its own after the last push_back, because the hooks keep pointers to the elements
  // and a growing vector could move them.
  for (size_t i = 0; i < Bridges().size(); ++i) {
    Bridge *b = &Bridges()[i];
    // A null slot makes the slot registers read-only and leaves out the power handling.
    Bridge *slot = b->spec.slot ? b : nullptr;
    b->f->onWrite = [b, slot](uint16_t offset, int size, uint32_t value) {
      WriteByRules(b->f, slot, offset, size, value);
    };
  }
}

bool IsBridge(const PciFunction *f) {
  for (const Bridge &b : Bridges())
    if (b.f == f) return true;
  return false;
}

// Once every device is on: the functions below a slot follow its power.
void Ready() {
  for (const Bridge &b : Bridges()) {
    if (!b.spec.slot) continue;
    // The counter is wider than a bus number on purpose: with subordinate 255 a uint8_t would wrap
    // to 0 and the loop would not end.
    for (unsigned bus = b.spec.secondary; bus <= b.spec.subordinate; ++bus) {
      for (uint8_t d = 0; d < 32; ++d) {
        for (uint8_t fn = 0; fn < 8; ++fn) {
          PciFunction *f = FindPciFunction(0, (uint8_t)bus, d, fn);
          // Bridges keep the hook PowerOn gave them and get no image.
          if (f == nullptr || IsBridge(f)) continue;
          // Ranges of nested slots overlap; without this check a function below two slots would be
          // wrapped twice.
          bool known = false;
          for (const Hidden &h : Below()) known = known || h.f == f;
          if (known) continue;
          // Taken before any wrapping and with the capabilities in place. It covers configuration
          // space only, not state a device keeps elsewhere.
          Below().push_back(Hidden{f, std::vector<uint8_t>(f->config, f->config + kConfigSize)});
          // Copies of the function's own hooks, which the new ones carry along and call while the
          // bus is live.
          auto read = f->onRead;
          auto write = f->onWrite;
          f->onRead = [f, read](uint16_t offset, int size) -> uint32_t {
            // All ones is what a read of an absent function returns on real hardware.
            if (!BusLive(f->bus)) return Ones(size);
            if (read) return read(offset, size);
            uint32_t v = 0;
            for (int i = 0; i < size; ++i) v |= (uint32_t)f->config[offset + i] << (8 * i);
            return v;
          };
          f->onWrite = [f, write](uint16_t offset, int size, uint32_t value) {
            // A write to a dark bus is lost, so it cannot alter the image that was put back.
            if (!BusLive(f->bus)) return;
            if (write) {
              write(offset, size, value);
              return;
            }
            for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
          };
        }
      }
    }
  }
}

// After the functions that the network and extra-function keys make, so
// that the capability goes onto them and bridges replace nothing of theirs
// unasked.
DeviceRegistrar registrar(Device{"pcie-topology", Declare, PowerOn, nullptr, Ready, 2});

}  // namespace
}  // namespace sim
