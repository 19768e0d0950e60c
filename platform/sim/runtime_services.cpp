// The firmware's runtime services: the real-time clock, variables (the
// non-volatile ones kept in state.ini), the monotonic count and reset.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

// Serves the runtime services from one state object, reached through Rt(). RuntimeServicesPowerOn
// sets the time base, fills the service table and loads the stored variables; from then on the
// variable services work on the map in memory alone. RuntimeServicesPowerOff writes the
// non-volatile ones back, so a change reaches the state only then. DecodeVariable serves both the
// loader and the check of state lines, which keeps the two in agreement. The clock adds virtual
// time to the base and so moves only when the virtual clock does.
struct Variable {
  uint32_t attributes;
  std::vector<uint8_t> data;
};
// Variables sort by GUID text, then name.
using VariableKey = std::pair<std::string, std::u16string>;

struct RuntimeState {
  // The sorted order is also the order in which GetNextVariableName walks.
  std::map<VariableKey, Variable> variables;
  // Seconds since 1970 at virtual time zero.
  time_t timeBase = 0;
  // Not kept in the state, so it starts from 0 again after a clear.
  uint32_t highCount = 0;
};

RuntimeState &Rt() {
  static RuntimeState state;
  return state;
}

// 36 characters and a terminator. The digits are upper case, so one GUID always gives the same map
// key.
std::string GuidText(const EFI_GUID &g) {
  char text[40];
  snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool ParseGuid(const std::string &text, EFI_GUID *g) {
  unsigned d1, d2, d3, b[8];
  int used = 0;
  // %n stores how many characters were read and does not count among the 11 conversions. The 36
  // catches short fields, which %8x and the like would accept. Text past the 36th character is not
  // looked at.
  if (sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
             &b[5], &b[6], &b[7], &used) != 11 ||
      used != 36)
    return false;
  g->Data1 = d1;
  g->Data2 = (uint16_t)d2;
  g->Data3 = (uint16_t)d3;
  for (int i = 0; i < 8; ++i) g->Data4[i] = (uint8_t)b[i];
  return true;
}

EFI_STATUS EFIAPI GetTime(EFI_TIME *t, EFI_TIME_CAPABILITIES *caps) {
  if (t == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t elapsed = NowNanoseconds();
  // Whole seconds go onto the base and the rest into Nanosecond: 2.5 s after power-on is the base
  // plus 2, with 500000000 ns.
  time_t now = Rt().timeBase + (time_t)(elapsed / 1000000000ULL);
  struct tm parts;
  gmtime_r(&now, &parts);
  memset(t, 0, sizeof *t);
  // gmtime_r counts years from 1900 and months from 0.
  t->Year = (UINT16)(parts.tm_year + 1900);
  t->Month = (UINT8)(parts.tm_mon + 1);
  t->Day = (UINT8)parts.tm_mday;
  t->Hour = (UINT8)parts.tm_hour;
  t->Minute = (UINT8)parts.tm_min;
  t->Second = (UINT8)parts.tm_sec;
  t->Nanosecond = (UINT32)(elapsed % 1000000000ULL);
  t->TimeZone = 0x7FF;  // unspecified: local time
  // One count per second and, in units of a millionth of a part per million, an accuracy of 50
  // ppm.
  if (caps != nullptr) *caps = EFI_TIME_CAPABILITIES{1, 50000000, 0};
  return EFI_SUCCESS;
}

// With no way to set the clock, the base stays as chosen at power-on.
EFI_STATUS EFIAPI SetTime(EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *count) {
  // The increment comes first, so the first call after a clear gives 1.
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = ++Rt().highCount;
  return EFI_SUCCESS;
}

// Variable names are bounded so that a name without its terminator is
// refused rather than read past.
constexpr size_t kMaxVariableName = 1024;

bool NameOf(const CHAR16 *name, std::u16string *out) {
  if (name == nullptr) return false;
  size_t n = 0;
  while (name[n] != 0)
    if (++n > kMaxVariableName) return false;
  out->assign(name, n);
  return true;
}

EFI_STATUS EFIAPI GetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *dataSize,
                              VOID *data) {
  std::u16string n;
  if (!NameOf(name, &n) || guid == nullptr || dataSize == nullptr) return EFI_INVALID_PARAMETER;
  auto it = Rt().variables.find(VariableKey{GuidText(*guid), n});
  if (it == Rt().variables.end()) return EFI_NOT_FOUND;
  const Variable &v = it->second;
  // Filled in before the size is checked, so a caller that only asks for the size learns the
  // attributes too.
  if (attributes != nullptr) *attributes = v.attributes;
  // A size of 0 with null data is the usual query: it gets the needed size. Null data is an error
  // only when the size would have been enough.
  if (*dataSize < v.data.size()) {
    *dataSize = v.data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr && !v.data.empty()) return EFI_INVALID_PARAMETER;
  if (!v.data.empty()) memcpy(data, v.data.data(), v.data.size());
  *dataSize = v.data.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextVariableName(UINTN *nameSize, CHAR16 *name, EFI_GUID *guid) {
  if (nameSize == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  auto &vars = Rt().variables;
  std::u16string n;
  if (!NameOf(name, &n)) return EFI_INVALID_PARAMETER;
  auto it = vars.begin();
  // An empty name starts the walk. Otherwise name and GUID must be those of the previous answer,
  // and the search goes on from there.
  if (!n.empty()) {
    it = vars.find(VariableKey{GuidText(*guid), n});
    // Also the result when the variable last returned was deleted meanwhile: the walk has lost its
    // place.
    if (it == vars.end()) return EFI_INVALID_PARAMETER;
    ++it;
  }
  if (it == vars.end()) return EFI_NOT_FOUND;
  // Bytes with the terminator: a name of four characters needs 10.
  UINTN need = (it->first.second.size() + 1) * sizeof(CHAR16);
  // Name and GUID are left alone, so the caller can repeat the call with a larger buffer.
  if (*nameSize < need) {
    *nameSize = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(name, it->first.second.c_str(), need);
  // Cannot fail, since the map's GUID texts come from GuidText.
  ParseGuid(it->first.first, guid);
  *nameSize = need;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN dataSize,
                              const VOID *data) {
  std::u16string n;
  // An empty name is refused because GetNextVariableName takes it as the start of its walk.
  if (!NameOf(name, &n) || n.empty() || guid == nullptr) return EFI_INVALID_PARAMETER;
  const uint32_t known = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // Appending and authenticated writes, whose attribute bits are not among these three, are
  // refused here.
  if ((attributes & ~known) != 0) return EFI_UNSUPPORTED;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS))
    return EFI_INVALID_PARAMETER;
  if (dataSize != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  // Exactly 65536 bytes still pass.
  if (dataSize > 64 * 1024) return EFI_OUT_OF_RESOURCES;
  VariableKey key{GuidText(*guid), n};
  auto &vars = Rt().variables;
  // Either a zero size or zero attributes deletes, and the stored attributes are not compared.
  // Deleting what does not exist reports "not found".
  if (dataSize == 0 || attributes == 0) {
    // Deleting
    return vars.erase(key) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  auto it = vars.find(key);
  // Attributes are fixed once a variable exists; to change them the caller must delete it first.
  if (it != vars.end() && it->second.attributes != attributes) return EFI_INVALID_PARAMETER;
  // Copies the caller's bytes, so the buffer may be reused after the call.
  Variable v{attributes, std::vector<uint8_t>((const uint8_t *)data, (const uint8_t *)data + dataSize)};
  vars[key] = std::move(v);
  return EFI_SUCCESS;
}

VOID EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS, UINTN, const VOID *) {
  static const char *const kinds[] = {"uefi cold", "uefi warm", "uefi shutdown", "uefi platform-specific"};
  // The cast to unsigned sends negative types to "uefi unknown" as well, so the table is not read
  // out of bounds.
  PlatformReset((unsigned)type < 4 ? kinds[type] : "uefi unknown");
}

// ------------------------------------------------------------ variables in state.ini
constexpr char kVariablePrefix[] = "uefi.variable.";

std::string Hex(const uint8_t *data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool Unhex(const std::string &text, std::vector<uint8_t> *out) {
  // Two digits make one byte, so an odd length cannot be right.
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned b;
    // The digit tests are needed because %2x alone would take a blank or a sign, as in "+5".
    if (sscanf(text.substr(i, 2).c_str(), "%2x", &b) != 1 || !isxdigit((unsigned char)text[i]) ||
        !isxdigit((unsigned char)text[i + 1]))
      return false;
    // Appends, so the caller must pass an empty vector. After a failure the bytes read so far
    // remain in it.
    out->push_back((uint8_t)b);
  }
  return true;
}

// state key: uefi.variable.<GUID>.<name as UTF-16LE hex>; value: <attributes hex> <data hex>.
// The reason a line cannot be a variable, else null with the variable.
const char *DecodeVariable(const std::string &key, const std::string &value, VariableKey *id, Variable *v) {
  // The key must begin with the prefix. The 1 taken off is the terminator that sizeof counts.
  std::string rest = key.substr(sizeof kVariablePrefix - 1);
  EFI_GUID guid;
  std::vector<uint8_t> nameBytes;
  // 38 is the GUID's 36, the dot and at least one more character. The length is tested first, so
  // rest[36] exists.
  if (rest.size() < 38 || !ParseGuid(rest.substr(0, 36), &guid) || rest[36] != '.')
    return "the key is not uefi.variable.<GUID>.<name>";
  if (!Unhex(rest.substr(37), &nameBytes) || nameBytes.size() % 2 != 0)
    return "the name is not UTF-16LE bytes in hexadecimal";
  // Without a space the whole value is taken as attributes, and the missing data are reported
  // further down.
  size_t space = value.find(' ');
  std::string attributes = value.substr(0, space);
  // At most 8 digits keep the number within 32 bits, and the digit test refuses signs and "0x",
  // which strtoul would accept.
  if (attributes.empty() || attributes.size() > 8 ||
      attributes.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return "the attributes are not a 32-bit hexadecimal number";
  v->attributes = (uint32_t)strtoul(attributes.c_str(), nullptr, 16);
  // Only non-volatile variables are kept: another would not be written back.
  if (!(v->attributes & EFI_VARIABLE_NON_VOLATILE)) return "the attributes lack the non-volatile bit (1)";
  // Cleared because Unhex appends. Empty data are refused below, as SetVariable cannot store an
  // empty variable either.
  v->data.clear();
  if (space == std::string::npos || !Unhex(value.substr(space + 1), &v->data) || v->data.empty())
    return "the data are not bytes in hexadecimal";
  // Formatted anew from the parsed GUID, so that a line with lower-case digits finds the same key.
  id->first = GuidText(guid);
  id->second.clear();
  // Low byte first: the bytes 41 00 make the letter A.
  for (size_t i = 0; i < nameBytes.size(); i += 2) id->second += (char16_t)(nameBytes[i] | nameBytes[i + 1] << 8);
  return nullptr;
}

void LoadVariables() {
  for (const std::string &key : StateKeys(kVariablePrefix)) {
    VariableKey id;
    Variable v;
    // state.ini refused a line that is no variable before the board came on.
    if (DecodeVariable(key, StateGet(key, ""), &id, &v) == nullptr) Rt().variables[id] = std::move(v);
  }
}

void SaveVariables() {
  // All old lines go first; otherwise a variable deleted during the run would return at the next
  // power-on.
  for (const std::string &key : StateKeys(kVariablePrefix)) StateErase(key);
  for (const auto &kv : Rt().variables) {
    // Volatile variables end here with the power.
    if (!(kv.second.attributes & EFI_VARIABLE_NON_VOLATILE)) continue;
    std::vector<uint8_t> nameBytes;
    // The reverse of DecodeVariable. A variable named A with attributes 7 and the one data byte 01
    // gets a key ending in ".4100" and the value "7 01".
    for (char16_t c : kv.first.second) {
      nameBytes.push_back((uint8_t)(c & 0xFF));
      nameBytes.push_back((uint8_t)(c >> 8));
    }
    char attributes[16];
    snprintf(attributes, sizeof attributes, "%X", kv.second.attributes);
    StateSet(kVariablePrefix + kv.first.first + "." + Hex(nameBytes.data(), nameBytes.size()),
             std::string(attributes) + " " + Hex(kv.second.data.data(), kv.second.data.size()));
  }
}

}  // namespace

const char *VariableStateProblem(const std::string &key, const std::string &value) {
  // Other state keys are no concern here and count as good. The test also secures the prefix that
  // DecodeVariable cuts off unchecked.
  if (key.compare(0, sizeof kVariablePrefix - 1, kVariablePrefix) != 0) return nullptr;
  VariableKey id;
  Variable v;
  return DecodeVariable(key, value, &id, &v);
}

// Forgets the variables, time base and count without saving; LoadVariables only adds to the map
// and does not empty it.
void RuntimeServicesClear() { Rt() = RuntimeState(); }

void RuntimeServicesPowerOn(EFI_RUNTIME_SERVICES *rt) {
  // A key value of 0 means the host's present time; another value fixes the start, so runs can be
  // repeated with the same dates.
  Rt().timeBase = KeyNumber("uefi.time") != 0 ? (time_t)KeyNumber("uefi.time") : time(nullptr);
  rt->GetTime = GetTime;
  rt->SetTime = SetTime;
  rt->GetWakeupTime = GetWakeupTime;
  rt->SetWakeupTime = SetWakeupTime;
  rt->SetVirtualAddressMap = SetVirtualAddressMap;
  rt->ConvertPointer = ConvertPointer;
  rt->GetVariable = GetVariable;
  rt->GetNextVariableName = GetNextVariableName;
  rt->SetVariable = SetVariable;
  rt->GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  rt->ResetSystem = ResetSystem;
  LoadVariables();
}

void RuntimeServicesPowerOff() { SaveVariables(); }

}  // namespace sim
