// The board's configuration (board.ini), its persistent state (state.ini),
// its event log (events.log), the device list and the power cycle.
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/key_given.h"
#include "platform/sim/internal.h"
#include "platform/sim/log.h"

namespace sim {
namespace {

constexpr char kLockFile[] = "board.lock";
constexpr char kStateTemp[] = "state.ini.new";

struct KeyEntry {
  KeyInfo info;
  uint64_t minimum = 0, maximum = UINT64_MAX;
  std::function<const char *(const std::string &)> check;
  std::string value;  // the default until board.ini sets it
  int line = 0;       // board.ini line that set it, 0 for the default
};

struct StateEntry {
  StateCheck check;
};

struct Board {
  std::string dir;
  int lock = -1;                  // the board directory's lock, held while powered
  MemoryBoard *memory = nullptr;  // a board in memory instead of dir
  bool powered = false;
  std::vector<std::string> keyOrder;
  std::map<std::string, KeyEntry> keys;
  std::map<std::string, StateEntry> stateKeys;  // declared state.ini keys and prefixes
  std::map<std::string, std::string> state;
  std::vector<std::string> events;
  std::string placer;       // what places windows and functions now (PlacedBy)
  bool placing = false;     // the devices are powering on
  std::string placeError;   // the first collision (or refused key) of this power-on
  std::vector<std::pair<std::string, std::string>> deviceFiles;  // key and path (ClaimDeviceFile)
};

// Function-local statics: devices register from static constructors of
// other units, whose order is not defined.
Board &TheBoard() {
  static Board board;
  return board;
}
std::vector<Device> &Devices() {
  static std::vector<Device> devices;
  return devices;
}

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (auto &c : s) c = (char)tolower((unsigned char)c);
  return s;
}

bool ParseFlag(const std::string &text, bool *value) {
  std::string t = Lower(text);
  if (t == "1" || t == "yes" || t == "true" || t == "on") {
    *value = true;
    return true;
  }
  if (t == "0" || t == "no" || t == "false" || t == "off") {
    *value = false;
    return true;
  }
  return false;
}

KeyEntry &FindKey(const char *key) {
  auto &keys = TheBoard().keys;
  auto it = keys.find(key);
  if (it == keys.end()) {
    // A device asking for a key it never declared is a bug of the board.
    fprintf(stderr, "board: key \"%s\" was never declared\n", key);
    abort();
  }
  return it->second;
}

// Checks a value against its key's type and check; the reason goes to *why.
bool CheckType(const KeyEntry &entry, const std::string &value, std::string *why);
bool CheckValue(const KeyEntry &entry, const std::string &value, std::string *why) {
  if (!CheckType(entry, value, why)) return false;
  if (entry.check) {
    if (const char *reason = entry.check(value)) {
      *why = reason;
      return false;
    }
  }
  return true;
}

bool CheckType(const KeyEntry &entry, const std::string &value, std::string *why) {
  switch (entry.info.type) {
    case KeyType::Number: {
      uint64_t n;
      if (!ParseNumber(value, &n)) {
        *why = "is not a number";
        return false;
      }
      if (n < entry.minimum || n > entry.maximum) {
        char range[96];
        snprintf(range, sizeof range, "is outside %llu to %llu (0x%llX to 0x%llX)", (unsigned long long)entry.minimum,
                 (unsigned long long)entry.maximum, (unsigned long long)entry.minimum,
                 (unsigned long long)entry.maximum);
        *why = range;
        return false;
      }
      return true;
    }
    case KeyType::Flag: {
      bool b;
      if (!ParseFlag(value, &b)) {
        *why = "is not 0 or 1";
        return false;
      }
      return true;
    }
    case KeyType::Text:
      return true;
  }
  return false;
}

std::string LineError(const std::string &file, int line, const std::string &what) {
  return file + ":" + std::to_string(line) + ": " + what;
}

// A key or value as a message shows it: a control byte as \xNN, so that a
// NUL cannot cut the message short nor a line feed split it.
std::string Shown(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += (char)c;
    }
  }
  return out;
}

// What board.ini and state.ini say alike of a line they refuse.
std::string UnknownKey(const std::string &key) { return "unknown key \"" + Shown(key) + "\""; }

std::string AlreadySet(const std::string &key, int line) {
  return "key \"" + Shown(key) + "\" already set on line " + std::to_string(line);
}

std::string BadValue(const std::string &key, const std::string &value, const std::string &why) {
  return "bad value \"" + Shown(value) + "\" for \"" + Shown(key) + "\": " + why;
}

// Splits "key = value" with an optional comment after the value; a quoted
// value keeps everything between its quotes.
bool SplitLine(const std::string &raw, std::string *key, std::string *value, std::string *why) {
  size_t eq = raw.find('=');
  if (eq == std::string::npos) {
    *why = "malformed line (expected key = value)";
    return false;
  }
  *key = Trim(raw.substr(0, eq));
  std::string rest = Trim(raw.substr(eq + 1));
  if (key->empty()) {
    *why = "malformed line (no key before =)";
    return false;
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    std::string after = close == std::string::npos ? "" : Trim(rest.substr(close + 1));
    if (close == std::string::npos || (!after.empty() && after[0] != '#')) {
      *why = "malformed line (unterminated quoted value)";
      return false;
    }
    *value = rest.substr(1, close - 1);
    return true;
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
      rest = Trim(rest.substr(0, i));
      break;
    }
  }
  *value = rest;
  return true;
}

std::vector<std::string> SplitLines(const std::string &all) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    lines.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// An editor's UTF-8 byte-order mark is no part of the first key.
std::string WithoutMark(const std::string &text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

// The lines of a board file, from the directory or from memory; a missing
// file has none. The name for messages goes to *path.
bool ReadLines(const char *name, std::vector<std::string> *lines, std::string *path, std::string *error) {
  Board &b = TheBoard();
  if (b.memory != nullptr) {
    *path = name;
    *lines = SplitLines(WithoutMark(strcmp(name, "state.ini") == 0 ? b.memory->state : b.memory->ini));
    return true;
  }
  *path = BoardPath(name);
  FILE *f = fopen(path->c_str(), "rb");
  if (f == nullptr) {
    if (errno == ENOENT) return true;
    *error = *path + ": cannot be read: " + strerror(errno);
    return false;
  }
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) {
    *error = *path + ": cannot be read: " + strerror(errno);
    return false;
  }
  *lines = SplitLines(WithoutMark(all));
  return true;
}

bool LoadBoardIni(std::string *error) {
  Board &b = TheBoard();
  std::string path;
  std::vector<std::string> lines;
  if (!ReadLines("board.ini", &lines, &path, error)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineNo = (int)i + 1;
    std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    std::string key, value, why;
    if (!SplitLine(line, &key, &value, &why)) {
      *error = LineError(path, lineNo, why);
      return false;
    }
    auto it = b.keys.find(key);
    if (it == b.keys.end()) {
      *error = LineError(path, lineNo, UnknownKey(key));
      return false;
    }
    KeyEntry &entry = it->second;
    if (entry.line != 0) {
      *error = LineError(path, lineNo, AlreadySet(key, entry.line));
      return false;
    }
    if (!CheckValue(entry, value, &why)) {
      *error = LineError(path, lineNo, BadValue(key, value, why));
      return false;
    }
    entry.value = value;
    entry.line = lineNo;
  }
  return true;
}

// state.ini values are single lines: a backslash and a line feed are escaped.
std::string EscapeState(const std::string &v) {
  std::string out;
  for (char c : v) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

bool UnescapeState(const std::string &v, std::string *out) {
  out->clear();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      *out += v[i];
      continue;
    }
    if (++i >= v.size()) return false;
    if (v[i] == '\\')
      *out += '\\';
    else if (v[i] == 'n')
      *out += '\n';
    else if (v[i] == 'r')
      *out += '\r';
    else
      return false;
  }
  return true;
}

// The declared state key that covers key: itself, or the longest prefix.
const StateEntry *FindStateKey(const std::string &key) {
  auto &keys = TheBoard().stateKeys;
  auto it = keys.find(key);
  if (it != keys.end()) return &it->second;
  const StateEntry *best = nullptr;
  size_t bestLength = 0;
  for (const auto &kv : keys)
    if (kv.first.back() == '.' && kv.first.size() > bestLength && key.compare(0, kv.first.size(), kv.first) == 0) {
      best = &kv.second;
      bestLength = kv.first.size();
    }
  return best;
}

bool LoadState(std::string *error) {
  Board &b = TheBoard();
  std::string path;
  std::vector<std::string> lines;
  if (!ReadLines("state.ini", &lines, &path, error)) return false;
  std::map<std::string, int> seen;
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineNo = (int)i + 1;
    std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find(" = ");
    std::string key, value;
    if (eq != std::string::npos && eq != 0 && UnescapeState(line.substr(eq + 3), &value)) {
      key = line.substr(0, eq);
    } else if (line.size() > 2 && line.compare(line.size() - 2, 2, " =") == 0) {
      // A value may be empty, which leaves "key =" after trimming.
      key = Trim(line.substr(0, line.size() - 2));
      value.clear();
    } else {
      *error = LineError(path, lineNo, "malformed line (expected key = value)");
      return false;
    }
    // A line its owner cannot take would be dropped or misread: the run
    // stops instead, and the file stays as it is.
    const StateEntry *entry = FindStateKey(key);
    if (entry == nullptr) {
      *error = LineError(path, lineNo, UnknownKey(key));
      return false;
    }
    if (!seen.emplace(key, lineNo).second) {
      *error = LineError(path, lineNo, AlreadySet(key, seen[key]));
      return false;
    }
    if (const char *why = entry->check ? entry->check(key, value) : nullptr) {
      *error = LineError(path, lineNo, BadValue(key, value, why));
      return false;
    }
    b.state[key] = value;
  }
  return true;
}

bool SaveState() {
  std::string text = "# Board state kept between runs; written by the board at the end of each run.\n";
  for (const auto &kv : TheBoard().state) text += kv.first + " = " + EscapeState(kv.second) + "\n";
  if (TheBoard().memory != nullptr) {
    TheBoard().memory->state = text;
    return true;
  }
  // The new state goes to a file of its own beside the old one, which it
  // replaces only once complete: a full disk leaves the old state whole.
  std::string path = BoardPath("state.ini");
  std::string temp = BoardPath(kStateTemp);
  FILE *f = fopen(temp.c_str(), "wb");
  bool ok = f != nullptr && fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = f != nullptr && fflush(f) == 0 && !ferror(f) && ok;
  // Some file systems report a full disk only when the data is synced.
  ok = f != nullptr && fsync(fileno(f)) == 0 && ok;
  ok = f != nullptr && fclose(f) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  fprintf(stderr, "board: %s: cannot be written: %s; the state of this run is lost\n", path.c_str(), strerror(errno));
  remove(temp.c_str());
  return false;
}

bool MakeDirs(const std::string &dir) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    partial = dir.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Unlock() {
  Board &b = TheBoard();
  if (b.lock >= 0) close(b.lock);
  b.lock = -1;
}

// One run at a time holds a board: another's state.ini would overwrite this
// one's. The lock goes with the process, however it ends.
bool Lock(std::string *error) {
  Board &b = TheBoard();
  Unlock();
  std::string path = BoardPath(kLockFile);
  b.lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (b.lock < 0) {
    *error = path + ": cannot be opened: " + strerror(errno);
    return false;
  }
  if (flock(b.lock, LOCK_EX | LOCK_NB) == 0) return true;
  int why = errno;
  Unlock();
  *error = why == EWOULDBLOCK ? b.dir + ": the board is in use by another run; try again once it has ended"
                              : path + ": cannot be locked: " + strerror(why);
  return false;
}

const char kDefaultBoardIni[] =
    "# Vexa simulated board. Every key is optional; docs/board.md lists each\n"
    "# key with its default and meaning. Lines are \"key = value\".\n";

}  // namespace

// ------------------------------------------------------------ configuration

void DeclareKey(const char *key, KeyType type, const char *defaultValue, const char *meaning) {
  Board &b = TheBoard();
  if (b.keys.count(key) != 0) {
    fprintf(stderr, "board: key \"%s\" declared twice\n", key);
    abort();
  }
  KeyEntry entry;
  entry.info = KeyInfo{key, type, defaultValue, meaning};
  entry.value = defaultValue;
  b.keys[key] = entry;
  b.keyOrder.push_back(key);
}

void LimitKey(const char *key, uint64_t minimum, uint64_t maximum) {
  KeyEntry &entry = FindKey(key);
  entry.minimum = minimum;
  entry.maximum = maximum;
}

void CheckKey(const char *key, std::function<const char *(const std::string &value)> check) {
  FindKey(key).check = std::move(check);
}

void DeclareState(const char *key, StateCheck check) { TheBoard().stateKeys[key] = StateEntry{std::move(check)}; }

StateCheck StateFlag() {
  return [](const std::string &, const std::string &value) -> const char * {
    return value == "0" || value == "1" ? nullptr : "is not 0 or 1";
  };
}

StateCheck StateUpTo(uint64_t maximum) {
  return [maximum](const std::string &, const std::string &value) -> const char * {
    uint64_t n;
    if (!ParseNumber(value, &n)) return "is not a number";
    return n <= maximum ? nullptr : "is too large for its register";
  };
}

StateCheck StateBytes(size_t minimum, size_t maximum) {
  return [minimum, maximum](const std::string &, const std::string &value) -> const char * {
    for (char c : value)
      if (!isxdigit((unsigned char)c)) return "is not hexadecimal bytes";
    if (value.size() % 2 != 0) return "is not hexadecimal bytes (an odd number of digits)";
    return value.size() / 2 >= minimum && value.size() / 2 <= maximum ? nullptr : "does not hold as many bytes as it should";
  };
}

std::vector<KeyInfo> DeclaredKeys() {
  std::vector<KeyInfo> out;
  for (const auto &k : TheBoard().keyOrder) out.push_back(TheBoard().keys[k].info);
  return out;
}

std::string KeyText(const char *key) { return FindKey(key).value; }

bool KeyGiven(const char *key) { return FindKey(key).line != 0; }

uint64_t KeyNumber(const char *key) {
  uint64_t n = 0;
  ParseNumber(FindKey(key).value, &n);
  return n;
}

bool KeyFlag(const char *key) {
  bool b = false;
  ParseFlag(FindKey(key).value, &b);
  return b;
}

bool ParseNumber(const std::string &text, uint64_t *value) {
  std::string t = Trim(text);
  int base = 10;
  size_t i = 0;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= t.size()) return false;
  uint64_t n = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (n > (UINT64_MAX - (uint64_t)d) / (uint64_t)base) return false;
    n = n * (uint64_t)base + (uint64_t)d;
  }
  *value = n;
  return true;
}

// ------------------------------------------------------------ devices

DeviceRegistrar::DeviceRegistrar(const Device &device) {
  auto &devices = Devices();
  auto before = [](const Device &a, const Device &b) {
    return a.stage != b.stage ? a.stage < b.stage : strcmp(a.name, b.name) < 0;
  };
  devices.insert(std::upper_bound(devices.begin(), devices.end(), device, before), device);
}

// ------------------------------------------------------------ placement

PlacedBy::PlacedBy(std::string what) : previous_(std::move(TheBoard().placer)) { TheBoard().placer = std::move(what); }

PlacedBy::~PlacedBy() { TheBoard().placer = std::move(previous_); }

std::string Placer() { return TheBoard().placer.empty() ? "a device of the board" : TheBoard().placer; }

bool RefusePlacement(const std::string &newer, const std::string &newerWhat, const std::string &older,
                     const std::string &olderWhat) {
  Board &b = TheBoard();
  if (!b.placing) return false;
  if (!b.placeError.empty()) return true;
  auto lineOf = [&b](const std::string &what) {
    auto it = b.keys.find(what);
    return it == b.keys.end() ? 0 : it->second.line;
  };
  auto name = [&b](const std::string &what) { return b.keys.count(what) ? "\"" + what + "\"" : what; };
  // The key set on the later line made the collision; the other is named.
  bool blameNewer = lineOf(newer) >= lineOf(older);
  const std::string &blamed = blameNewer ? newer : older, &other = blameNewer ? older : newer;
  const std::string &blamedWhat = blameNewer ? newerWhat : olderWhat, &otherWhat = blameNewer ? olderWhat : newerWhat;
  std::string path = b.memory != nullptr ? "board.ini" : BoardPath("board.ini");
  int line = lineOf(blamed);
  b.placeError = (line != 0 ? LineError(path, line, "") : path + ": ") + name(blamed) + " places " + blamedWhat +
                 ", where " + name(other) + " has " + (otherWhat == blamedWhat ? "one" : otherWhat);
  return true;
}

bool RefuseKeys(const std::vector<std::string> &keys, const std::string &why) {
  Board &b = TheBoard();
  if (!b.placing || keys.empty()) return false;
  if (!b.placeError.empty()) return true;
  const std::string *blamed = &keys.front();
  int line = 0;
  for (const std::string &key : keys) {
    auto it = b.keys.find(key);
    if (it != b.keys.end() && it->second.line > line) {
      line = it->second.line;
      blamed = &key;
    }
  }
  std::string path = b.memory != nullptr ? "board.ini" : BoardPath("board.ini");
  auto it = b.keys.find(*blamed);
  std::string value = it == b.keys.end() ? "" : it->second.value;
  b.placeError = (line != 0 ? LineError(path, line, "") : path + ": ") + BadValue(*blamed, value, why);
  return true;
}

// ------------------------------------------------------------ board files

std::string BoardPath(const char *name) { return TheBoard().memory ? std::string() : TheBoard().dir + "/" + name; }

namespace {

// Whether two paths reach one file: the same file where both exist, else
// the same name in the same directory, by whatever name it goes.
bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  size_t slashA = a.rfind('/'), slashB = b.rfind('/');
  std::string nameA = slashA == std::string::npos ? a : a.substr(slashA + 1);
  std::string nameB = slashB == std::string::npos ? b : b.substr(slashB + 1);
  if (nameA != nameB) return false;
  std::string dirA = slashA == std::string::npos ? "." : slashA == 0 ? "/" : a.substr(0, slashA);
  std::string dirB = slashB == std::string::npos ? "." : slashB == 0 ? "/" : b.substr(0, slashB);
  char *ra = realpath(dirA.c_str(), nullptr), *rb = realpath(dirB.c_str(), nullptr);
  bool same = ra != nullptr && rb != nullptr && strcmp(ra, rb) == 0;
  free(ra);
  free(rb);
  return same;
}

}  // namespace

bool IsBoardFile(const std::string &path) {
  Board &b = TheBoard();
  if (b.memory != nullptr || path.empty()) return false;
  std::string full = path[0] == '/' ? path : b.dir + "/" + path;
  for (const char *file : {"board.ini", "state.ini", "events.log", kLockFile, kStateTemp})
    if (SameFile(BoardPath(file), full)) return true;
  return false;
}

bool ClaimDeviceFile(const char *key, const std::string &path) {
  Board &b = TheBoard();
  for (const auto &claim : b.deviceFiles) {
    if (claim.first == key) {
      if (claim.second == path) return true;
      continue;
    }
    if (SameFile(claim.second, path)) {
      // The key set on the later line made the clash; the other is named.
      bool blameThis = FindKey(key).line >= FindKey(claim.first.c_str()).line;
      std::string other = blameThis ? claim.first : std::string(key);
      RefuseKeys({blameThis ? std::string(key) : claim.first}, "names the file that \"" + other + "\" names");
      return false;
    }
  }
  b.deviceFiles.emplace_back(key, path);
  return true;
}

bool RefusesSoftwareWrite(const char *path) {
  Board &b = TheBoard();
  if (b.memory != nullptr || b.dir.empty() || path == nullptr || path[0] == '\0') return false;
  // The software takes a relative name from its current directory.
  std::string full = path;
  if (full[0] != '/') {
    char *here = getcwd(nullptr, 0);
    if (here == nullptr) return false;
    full = std::string(here) + "/" + full;
    free(here);
  }
  if (IsBoardFile(full)) return true;
  for (const auto &claim : b.deviceFiles)
    if (SameFile(claim.second, full)) return true;
  return false;
}

std::vector<uint8_t> *MemoryFlash() { return TheBoard().memory ? &TheBoard().memory->flash : nullptr; }

std::string StateGet(const std::string &key, const std::string &fallback) {
  auto &state = TheBoard().state;
  auto it = state.find(key);
  return it == state.end() ? fallback : it->second;
}

void StateSet(const std::string &key, const std::string &value) { TheBoard().state[key] = value; }

void StateErase(const std::string &key) { TheBoard().state.erase(key); }

std::vector<std::string> StateKeys(const std::string &prefix) {
  std::vector<std::string> out;
  auto &state = TheBoard().state;
  for (auto it = state.lower_bound(prefix); it != state.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    out.push_back(it->first);
  return out;
}

void LogEvent(const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // One event, one line.
  for (char *p = text; *p; ++p)
    if (*p == '\n' || *p == '\r') *p = ' ';
  Board &b = TheBoard();
  AppendToLog(b.events, std::string(text));
  if (b.dir.empty()) return;
  // Appended at once, so that the log survives however the run ends.
  FILE *f = fopen(BoardPath("events.log").c_str(), "a");
  if (f == nullptr) return;
  fprintf(f, "%s\n", text);
  fclose(f);
}

std::vector<std::string> Events() { return TheBoard().events; }

namespace {
std::vector<std::string> &SoftwareFaults() {
  static std::vector<std::string> faults;
  return faults;
}
}  // namespace

void NoteSoftwareFault(const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  AppendToLog(SoftwareFaults(), std::string(text));
  LogEvent("%s%s", kSoftwareFault, text);
}

std::vector<std::string> TakeSoftwareFaults() {
  std::vector<std::string> faults;
  faults.swap(SoftwareFaults());
  return faults;
}

std::vector<std::string> ClaimSoftwareFaults(const std::string &content) {
  std::vector<std::string> claimed, left;
  for (std::string &fault : SoftwareFaults())
    (fault.find(content) != std::string::npos ? claimed : left).push_back(std::move(fault));
  SoftwareFaults().swap(left);
  return claimed;
}

// ------------------------------------------------------------ board life

std::string DefaultBoardDir() {
  const char *env = getenv("VEXA_BOARD");
  if (env != nullptr && env[0] != '\0') return env;
  return "vexa-board";
}

namespace {

// The power-on of either kind of board, once b.dir or b.memory is set.
bool PowerOnBoard(std::string *error) {
  Board &b = TheBoard();
  b.state.clear();
  b.events.clear();
  b.deviceFiles.clear();
  ClockClear();
  MemoryClear();
  FirmwareClear();
  PciClear();
  PciIoClear();

  // Every power-on declares the same keys: declared once per process (a
  // fuzz target powers on thousands of times), then set back to defaults.
  if (b.keys.empty()) {
    ClockDeclare();
    FirmwareDeclare();
    PciDeclare();
    for (const auto &d : Devices())
      if (d.declare) d.declare();
  } else {
    for (auto &kv : b.keys) {
      kv.second.value = kv.second.info.defaultValue;
      kv.second.line = 0;
    }
  }

  if (b.memory == nullptr) {
    struct stat st;
    if (stat(BoardPath("board.ini").c_str(), &st) != 0) {
      FILE *f = fopen(BoardPath("board.ini").c_str(), "w");
      if (f != nullptr) {
        fputs(kDefaultBoardIni, f);
        fclose(f);
      }
    }
  }
  if (!LoadBoardIni(error) || !LoadState(error)) return false;

  b.powered = true;
  b.placing = true;
  b.placeError.clear();
  b.placer.clear();
  ClockPowerOn();
  MemoryPowerOn();
  FirmwarePowerOn();
  PciPowerOn();
  for (const auto &d : Devices())
    if (d.powerOn) d.powerOn();
  b.placing = false;
  if (!b.placeError.empty()) {
    // A board that cannot be built writes no state over its files (a new
    // board's default flash image is already in place by now).
    b.powered = false;
    *error = b.placeError;
    return false;
  }
  // The firmware's bus driver enumerates what the devices built.
  PciIoPowerOn();
  for (const auto &d : Devices())
    if (d.ready) d.ready();
  return true;
}

}  // namespace

bool PowerOn(const std::string &boardDir, std::string *error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Board &b = TheBoard();
  if (b.powered) PowerOff();
  b.memory = nullptr;
  b.dir = boardDir;
  while (b.dir.size() > 1 && b.dir.back() == '/') b.dir.pop_back();
  if (!MakeDirs(b.dir)) {
    *error = b.dir + ": cannot create the board directory: " + strerror(errno);
    return false;
  }
  if (!Lock(error)) return false;
  if (PowerOnBoard(error)) return true;
  Unlock();
  return false;
}

bool PowerOn(MemoryBoard *board, std::string *error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Board &b = TheBoard();
  if (b.powered) PowerOff();
  b.memory = board;
  b.dir.clear();
  if (PowerOnBoard(error)) return true;
  b.memory = nullptr;
  return false;
}

bool PowerOff() {
  Board &b = TheBoard();
  if (!b.powered) return true;
  b.powered = false;
  auto &devices = Devices();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    if (it->powerOff) it->powerOff();
  FirmwarePowerOff();
  bool saved = SaveState();
  // The caller's board in memory may go away once it is off.
  b.memory = nullptr;
  Unlock();
  return saved;
}

void PlatformReset(const char *kind) {
  // The tool's output first: on a real machine it is on the screen already.
  fflush(stdout);
  LogEvent("reset %s", kind);
  bool saved = PowerOff();
  fflush(nullptr);
  // exit, not _Exit: the tool's exit handlers (its log files) still run.
  exit(saved ? 0 : 1);
}

}  // namespace sim

// The product's fopen on this board (product_files.h).
extern "C" FILE *SimProductFopen(const char *name, const char *mode) {
  if (mode != nullptr && strpbrk(mode, "wa+") != nullptr && sim::RefusesSoftwareWrite(name)) {
    sim::LogEvent("software open refused: %s is one of the board's files", name);
    errno = EACCES;
    return nullptr;
  }
  return fopen(name, mode);
}
