// The simulated engine's file store behind the management client's
// variable-file messages: engine files by path, each with a committed and a
// pending content; fuses, which are burned at the end of manufacturing; and
// the end of manufacturing itself, reached when the end-of-manufacturing
// variable is committed as set. Kept in state.ini.
//
// Hosted C++: the standard library is fine here.
#include <stdio.h>
#include <string.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/engine_fw.h"
#include "platform/sim/internal.h"

namespace sim::engine {
namespace {

// The store's four requests share this group number. Header puts it in the low byte of a reply and
// Declare registers the handlers under it, so both uses must go through this constant.
constexpr uint8_t kGroup = 0x0A;
// The command numbers serve twice as well: to register a handler and to fill the second byte of
// its reply header.
constexpr uint8_t kAttribute = 1;
constexpr uint8_t kRead = 2;
constexpr uint8_t kSet = 3;
constexpr uint8_t kCommit = 4;

// Engine result codes of the file store.
constexpr uint8_t kOk = 0;
// Commit answers this in place of kOk when a fuse was among the files; the content has been
// committed all the same.
constexpr uint8_t kResetRequired = 1;
constexpr uint8_t kNoAccess = 2;
constexpr uint8_t kNoSuchFile = 3;
constexpr uint8_t kNothingToCommit = 8;
constexpr uint8_t kAfterEom = 10;
constexpr uint8_t kInvalidInput = 11;
// Read answers this for a known fuse without content, and kNoSuchFile for an ordinary file without
// content.
constexpr uint8_t kNotWritten = 15;

// A 4-byte header, the 64-byte path at 4, the offset at 68, the size at 72 and one last byte at 76
// make 77. The payload of Set starts right behind them.
constexpr uint32_t kFileRequestLength = 77;
// Header, path and one more byte: 4 + 64 + 1.
constexpr uint32_t kAttributeRequestLength = 69;
// A path may fill the whole field with no terminating zero, which is why PathAt uses strnlen.
constexpr uint32_t kNameLength = 64;

// Content is stored as hex text under a prefix plus the path. Set writes under the pending prefix
// and Commit moves the text to the file prefix.
constexpr char kFilePrefix[] = "engine.mgmt.file.";
constexpr char kPendingPrefix[] = "engine.mgmt.pending.";
// This is a state key. The board key of the same name is read once, by Seed, which copies a set
// flag into the state.
constexpr char kEomKey[] = "engine.mgmt.eom";
// Keeps PowerOn from seeding again and overwriting what earlier runs have committed.
constexpr char kSeededKey[] = "engine.mgmt.seeded";
constexpr char kEomFile[] = "/home/mca/eom";
constexpr char kRulesFile[] = "/home/policy/cfgmgr/cfg_rules";

// What the engine knows of each file.
struct FileInfo {
  const char *path;
  uint32_t fuseSize;  // 0 for a file, else the fuse's bytes
  // Once content is committed, Set still answers kOk for such a file but changes nothing.
  bool writeOnce;
  const char *seed;  // hex content of a new board; null: not written
};

// Every engine file the tool's tables name. The rules file is built apart.
const FileInfo kFiles[] = {
    {kRulesFile, 0, false, nullptr},
    {"/home/policy/Bist/auto_config", 0, false, "01"},
    {"/home/policy/skumgr/ftpm_enable", 0, false, "01"},
    {"/home/policy/hci/sysintid1", 0, true, "EEFFC000"},
    {"/home/policy/hci/sysintid2", 0, true, "0100ED5E"},
    {"/home/policy/hci/sysintid3", 0, true, "01000000"},
    {"/home/ruzo/lspcon_port", 0, false, "00"},
    {"/home/ruzo/hdcp_ports", 0, false, "01"},
    {"/home/ruzo/vga_ports", 0, false, "00"},
    {"/home/mca/manuf_lock", 0, false, "00"},
    {"/home/mca/spi_access", 0, false, "00"},
    {kEomFile, 0, false, "00"},
    {"/home/gpio/trw_haskip_pins", 0, false, "4750505F41312C4750505F4232"},
    {"/home/bup/bup_sku/crypto_dis", 0, false, "00"},
    {"/home/bup/dataclear", 0, false, "00"},
    {"/fpf/orvane/FtpmEnabled", 1, false, "01"},
    {"/fpf/orvane/Quib", 1, false, "00"},
    {"/fpf/orvane/Ufs", 1, false, "00"},
    {"/fpf/orvane/Emmc", 1, false, "00"},
    {"/fpf/orvane/SbPolicies", 2, false, "0701"},
    {"/fpf/orvane/OemPlatId", 2, false, "3412"},
    {"/fpf/orvane/VendorDefId", 2, false, "0100"},
    {"/fpf/orvane/QUIB_LED", 1, false, "00"},
    {"/fpf/orvane/NCC", 1, false, "01"},
};

// The rules file: one record per rule, an 8-byte header (rule id, three
// zero bytes, the value's length) and the value.
struct Rule {
  // The offset is that of the record's header in the file; the value starts 8 bytes later.
  uint32_t offset, id;
  std::vector<uint8_t> value;
};
// Rule 28 shows the layout: its id is at 336, its length byte at 343 and its four value bytes at
// 344 to 347. An item that sets the file at offset 344 therefore replaces that value.
const Rule kRules[] = {
    {204, 17, {0xFF}},
    {336, 28, {0x00, 0x10, 0x20, 0x00}},
    {396, 33, {0x00, 0x04, 0x00, 0x20}},
    {480, 40, {0x00}},
    {516, 43, {0xCD, 0xAB, 0x00, 0x00}},
};
// The last record ends here: 516 + 8 + 4 = 528. Seed copies values into a buffer of this size, so
// a record added further on needs a larger number.
constexpr uint32_t kRulesFileSize = 528;

// Exact, case-sensitive match. Null means that the engine has no such file, whatever the state
// holds.
const FileInfo *FindFile(const std::string &path) {
  for (const FileInfo &f : kFiles)
    if (path == f.path) return &f;
  return nullptr;
}

std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// An empty text is valid and gives no bytes, so an empty file differs from an absent one. On a bad
// digit the output keeps the bytes read so far, so callers must look at the return value.
bool Unhex(const std::string &text, std::vector<uint8_t> *out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    // Both characters are tested first because strtoul would also accept a space or a sign, as in
    // "+5".
    if (!isxdigit((unsigned char)text[i]) || !isxdigit((unsigned char)text[i + 1])) return false;
    out->push_back((uint8_t)strtoul(text.substr(i, 2).c_str(), nullptr, 16));
  }
  return true;
}

uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Writes little-endian and grows the vector with zeros, so a handler can build its reply from an
// empty one.
void Put32(std::vector<uint8_t> &v, size_t at, uint32_t value) {
  if (v.size() < at + 4) v.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(value >> (8 * i));
}

// Layout: group in bits 0 to 7, command from bit 8, bit 15 set, result from bit 24. A read that
// finds no file gives 0x0300820A.
uint32_t Header(uint8_t command, uint8_t result) {
  return (uint32_t)kGroup | ((uint32_t)command << 8) | (1u << 15) | ((uint32_t)result << 24);
}

std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Blank items are dropped, so "a, ,b," gives a and b, and an empty key gives no items.
std::vector<std::string> Items(const std::string &text) {
  std::vector<std::string> items;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Reads up to 64 bytes from offset 4, so callers check the request's length first.
std::string PathAt(const uint8_t *data) {
  const char *name = reinterpret_cast<const char *>(data + 4);
  return std::string(name, strnlen(name, kNameLength));
}

// ------------------------------------------------------------ the store
bool Exists(const std::string &path, std::vector<uint8_t> *content) {
  // The default "\x01" is not hex and so cannot be taken for stored content, not even for an empty
  // file. Pending content wins, so a read sees a write before it is committed.
  std::string pending = StateGet(kPendingPrefix + path, "\x01");
  std::string text = pending != "\x01" ? pending : StateGet(kFilePrefix + path, "\x01");
  if (text == "\x01") return false;
  std::vector<uint8_t> bytes;
  if (!Unhex(text, &bytes)) return false;
  if (content != nullptr) *content = bytes;
  return true;
}

// Leaves pending content out, unlike Exists. Set needs this view for the write-once test and to
// see whether a write changes anything.
bool Committed(const std::string &path, std::vector<uint8_t> *content) {
  std::string text = StateGet(kFilePrefix + path, "\x01");
  if (text == "\x01") return false;
  return Unhex(text, content);
}

bool EomReached() { return StateGet(kEomKey, "0") == "1"; }

// A result fault of the board for one of the store's requests.
bool FaultResult(const char *name, uint8_t *result) {
  // Items have the form name=number, as in nvar_read=3. The first item with the name decides and
  // replaces the result found so far; if its number cannot be parsed, the result stays.
  for (const std::string &item : Items(KeyText("fault.engine.result"))) {
    size_t eq = item.find('=');
    if (eq == std::string::npos || Trim(item.substr(0, eq)) != name) continue;
    uint64_t value = 0;
    if (ParseNumber(Trim(item.substr(eq + 1)), &value)) *result = (uint8_t)value;
    return true;
  }
  return false;
}

// A file whose writes the board refuses.
bool Refused(const std::string &path) {
  for (const std::string &item : Items(KeyText("fault.engine.refused_files")))
    if (item == path) return true;
  return false;
}

// ------------------------------------------------------------ the messages
bool Attribute(const Request &request, std::vector<uint8_t> &reply) {
  uint8_t result = kOk;
  std::vector<uint8_t> content;
  if (request.length != kAttributeRequestLength) {
    result = kInvalidInput;
  } else {
    const FileInfo *info = FindFile(PathAt(request.data));
    if (info == nullptr) result = kNoSuchFile;
    Exists(PathAt(request.data), &content);
  }
  FaultResult("nvar_attribute", &result);
  Put32(reply, 0, Header(kAttribute, result));
  // The size is in bytes for fuses too, whereas Read counts them in bits. A known file without
  // content gives 0.
  Put32(reply, 4, (uint32_t)content.size());
  return true;
}

// Errors travel in the result byte of the reply header, so the handler returns true for them as
// well.
bool Read(const Request &request, std::vector<uint8_t> &reply) {
  uint8_t result = kOk;
  std::vector<uint8_t> data;
  bool fuse = false;
  if (request.length != kFileRequestLength) {
    result = kInvalidInput;
  } else {
    const std::string path = PathAt(request.data);
    const FileInfo *info = FindFile(path);
    fuse = info != nullptr && info->fuseSize != 0;
    std::vector<uint8_t> content;
    if (info == nullptr) {
      result = kNoSuchFile;
    } else if (!Exists(path, &content)) {
      result = fuse ? kNotWritten : kNoSuchFile;
    } else {
      uint32_t offset = Le32(request.data + 68);
      uint32_t size = Le32(request.data + 72);
      // An offset at or past the end gives no data and still kOk. Otherwise the range is cut at
      // the end: offset 2 and size 10 on a 4-byte file return 2 bytes.
      if (offset < content.size()) {
        size_t end = std::min<size_t>(content.size(), (size_t)offset + size);
        data.assign(content.begin() + offset, content.begin() + end);
      }
    }
  }
  FaultResult("nvar_read", &result);
  Put32(reply, 0, Header(kRead, result));
  // Fuse files count their data in bits.
  Put32(reply, 4, (uint32_t)data.size() * (fuse ? 8 : 1));
  reply.insert(reply.end(), data.begin(), data.end());
  return true;
}

bool Set(const Request &request, std::vector<uint8_t> &reply) {
  uint8_t result = kOk;
  std::string path;
  const FileInfo *info = nullptr;
  uint32_t offset = 0, size = 0;
  // The length is tested first, so a short request is not read at offset 72. The size field must
  // equal the payload: a request of 79 bytes has to say 2.
  if (request.length < kFileRequestLength || Le32(request.data + 72) != request.length - kFileRequestLength) {
    result = kInvalidInput;
  } else {
    path = PathAt(request.data);
    info = FindFile(path);
    offset = Le32(request.data + 68);
    size = request.length - kFileRequestLength;
    // The order decides which code wins: an unknown file is reported as such even after the end of
    // manufacturing, and that state hides a fuse range error or a refusal.
    if (info == nullptr)
      result = kNoSuchFile;
    else if (EomReached())
      result = kAfterEom;
    else if (info->fuseSize != 0 && (uint64_t)offset + size > info->fuseSize)
      result = kInvalidInput;
    else if (Refused(path))
      result = kNoAccess;
  }
  // A refused write leaves the store as it was.
  FaultResult("nvar_set", &result);
  Put32(reply, 0, Header(kSet, result));
  if (result != kOk) return true;
  std::vector<uint8_t> committed;
  // Only committed content locks a write-once file, so a pending value can still be replaced
  // before Commit.
  const bool programmed = Committed(path, &committed) && !committed.empty();
  if (info->writeOnce && programmed) {
    LogEvent("engine variable %s is programmed already; the write has no effect", path.c_str());
    return true;
  }
  std::vector<uint8_t> content;
  // Starts from the pending content if there is one, so a file can be written in parts. Bytes
  // outside the written range stay: AA at offset 1 turns 01020304 into 01AA0304.
  Exists(path, &content);
  // A write past the end fills the gap with zeros.
  if (content.size() < (size_t)offset + size) content.resize((size_t)offset + size, 0);
  memcpy(content.data() + offset, request.data + kFileRequestLength, size);
  // Writing the committed content back drops the pending entry, so Commit then finds nothing to do
  // for this file.
  if (Committed(path, &committed) && committed == content)
    StateErase(kPendingPrefix + path);
  else
    StateSet(kPendingPrefix + path, Hex(content));
  LogEvent("engine variable %s written at %u, %u bytes", path.c_str(), offset, size);
  return true;
}

bool Commit(const Request &request, std::vector<uint8_t> &reply) {
  uint8_t result = kOk;
  // The keys are collected before the loop, which erases them one by one.
  std::vector<std::string> pending = StateKeys(kPendingPrefix);
  if (request.length != 4) {
    result = kInvalidInput;
  } else if (EomReached()) {
    result = kAfterEom;
  } else if (pending.empty()) {
    result = kNothingToCommit;
  }
  FaultResult("nvar_commit", &result);
  // With another result, from a check or from a fault, the pending content stays and can be
  // committed later.
  if (result == kOk) {
    bool fuses = false;
    for (const std::string &key : pending) {
      std::string path = key.substr(strlen(kPendingPrefix));
      StateSet(kFilePrefix + path, StateGet(key, ""));
      StateErase(key);
      const FileInfo *info = FindFile(path);
      fuses = fuses || (info != nullptr && info->fuseSize != 0);
    }
    LogEvent("engine variables committed, %zu files", pending.size());
    std::vector<uint8_t> eom;
    // Tested after the loop, so an end-of-manufacturing variable in this same commit counts, and
    // the files next to it are stored before the store closes. Later sets and commits get
    // kAfterEom.
    if (Committed(kEomFile, &eom) && !eom.empty() && eom[0] == 1) {
      StateSet(kEomKey, "1");
      LogEvent("engine end of manufacturing; fuses burned");
    }
    // Fuses take effect after a global reset.
    if (fuses) result = kResetRequired;
  }
  Put32(reply, 0, Header(kCommit, result));
  return true;
}

// ------------------------------------------------------------ board keys
// The size a file has on a new board before the key's items are applied.
size_t SeedSize(const FileInfo &info) {
  // The rules file has no seed in the table, but Seed builds it with its full size.
  if (strcmp(info.path, kRulesFile) == 0) return kRulesFileSize;
  return info.seed != nullptr ? strlen(info.seed) / 2 : 0;
}

// "path=hex" or "path@offset=hex".
const char *CheckFiles(const std::string &value) {
  // Sizes as the items before this one leave them.
  std::map<std::string, size_t> sizes;
  // Follows the items in the order in which Seed applies them. Null means the value is accepted;
  // otherwise the text is the reason.
  for (const std::string &item : Items(value)) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) return "expects path=hex or path@offset=hex items";
    std::string target = Trim(item.substr(0, eq));
    size_t at = target.find('@');
    uint64_t offset = 0;
    if (at != std::string::npos && !ParseNumber(target.substr(at + 1), &offset)) return "bad offset";
    const FileInfo *info = FindFile(target.substr(0, at));
    if (info == nullptr) return "unknown engine file";
    std::vector<uint8_t> bytes;
    if (!Unhex(Trim(item.substr(eq + 1)), &bytes)) return "value must be hex digits, two per byte";
    if (info->fuseSize != 0 && offset + bytes.size() > info->fuseSize) return "longer than the fuse";
    // emplace keeps a size recorded by an earlier item. For a plain file, path=01,path@1=02
    // passes: the first item leaves 1 byte, offset 1 is its end, and the size becomes 2.
    auto known = sizes.emplace(info->path, SeedSize(*info)).first;
    // A far offset would grow the stored file until memory runs out; a fuse
    // is bounded by its size above.
    if (at != std::string::npos && info->fuseSize == 0 && offset > known->second)
      return "offset past the end of the engine file";
    if (at == std::string::npos) known->second = bytes.size();
    else if (offset + bytes.size() > known->second) known->second = offset + bytes.size();
  }
  return nullptr;
}

const char *CheckPaths(const std::string &value) {
  for (const std::string &item : Items(value))
    if (FindFile(item) == nullptr) return "unknown engine file";
  return nullptr;
}

void Declare() {
  DeclareState(kFilePrefix, StateBytes(0, SIZE_MAX));
  DeclareState(kPendingPrefix, StateBytes(0, SIZE_MAX));
  DeclareState(kEomKey, StateFlag());
  DeclareState(kSeededKey, StateFlag());
  DeclareKey("engine.mgmt.files", KeyType::Text, "",
             "engine files of a new board, as path=hex or path@offset=hex items, e.g. "
             "/fpf/orvane/Quib=01,/home/policy/cfgmgr/cfg_rules@344=00100000");
  CheckKey("engine.mgmt.files", CheckFiles);
  DeclareKey("engine.mgmt.absent", KeyType::Text, "",
             "engine files not written on a new board (reads find no file; fuses read as not written)");
  CheckKey("engine.mgmt.absent", CheckPaths);
  DeclareKey("engine.mgmt.eom", KeyType::Flag, "0", "a new board is past the end of manufacturing");
  DeclareKey("fault.engine.refused_files", KeyType::Text, "",
             "engine files whose SET_FILE the engine refuses with result 2, as paths separated by commas");
  CheckKey("fault.engine.refused_files", CheckPaths);
  // The store's requests are known before board.ini names them in faults.
  static bool registered = false;
  // A repeated call must not register the handlers twice.
  if (!registered) {
    registered = true;
    // These names are also the ones the handlers pass to FaultResult, so the two must stay equal.
    RegisterManagementCommand(kGroup, kAttribute, "nvar_attribute", Attribute);
    RegisterManagementCommand(kGroup, kRead, "nvar_read", Read);
    RegisterManagementCommand(kGroup, kSet, "nvar_set", Set);
    RegisterManagementCommand(kGroup, kCommit, "nvar_commit", Commit);
  }
}

// Builds a new board in layers: the rules file, the table's seeds, the items of engine.mgmt.files,
// then the removals. A file named in both keys therefore ends up absent.
void Seed() {
  std::vector<uint8_t> rules(kRulesFileSize, 0);
  for (const Rule &rule : kRules) {
    Put32(rules, rule.offset, rule.id);
    // The length takes one byte, the last of the header; the three before it stay zero from the
    // initial fill.
    rules[rule.offset + 7] = (uint8_t)rule.value.size();
    memcpy(rules.data() + rule.offset + 8, rule.value.data(), rule.value.size());
  }
  StateSet(std::string(kFilePrefix) + kRulesFile, Hex(rules));
  for (const FileInfo &f : kFiles)
    if (f.seed != nullptr) StateSet(std::string(kFilePrefix) + f.path, f.seed);
  for (const std::string &item : Items(KeyText("engine.mgmt.files"))) {
    // Neither the '=' nor the parsing results are tested here, because CheckFiles turns down items
    // without them.
    size_t eq = item.find('=');
    std::string target = Trim(item.substr(0, eq));
    size_t at = target.find('@');
    uint64_t offset = 0;
    if (at != std::string::npos) ParseNumber(target.substr(at + 1), &offset);
    std::string path = target.substr(0, at);
    std::vector<uint8_t> bytes, content;
    Unhex(Trim(item.substr(eq + 1)), &bytes);
    // With an offset the item patches the content so far; without one it starts from nothing and
    // replaces the whole file.
    if (at != std::string::npos) Committed(path, &content);
    if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), 0);
    memcpy(content.data() + offset, bytes.data(), bytes.size());
    StateSet(kFilePrefix + path, Hex(content));
  }
  for (const std::string &path : Items(KeyText("engine.mgmt.absent"))) StateErase(kFilePrefix + path);
  if (KeyFlag("engine.mgmt.eom")) StateSet(kEomKey, "1");
  // Written last, so that a seeding cut short before this point is done again.
  StateSet(kSeededKey, "1");
}

// The keys for a new board have no effect once the state is marked as seeded.
void PowerOn() {
  if (StateGet(kSeededKey, "0") != "1") Seed();
}

void PowerOff() {}

const Device kManagementStore = {"engine management store", Declare, PowerOn, PowerOff};
DeviceRegistrar gRegistrar(kManagementStore);

}  // namespace
}  // namespace sim::engine
