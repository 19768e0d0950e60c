// Variable update engine: conversion, checks by FOV id, writes.
#include "tool/engine/vars/update.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/fuses.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/parsers.h"
#include "tool/engine/vars/skuflags.h"
#include "tool/engine/vars/table.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

// Turns variable values given as text into the bytes the engine takes, checks them and writes
// them. UpdateVariables starts from an input file or from one name and value; both routes fill
// VariableNameList and end in ApplyVariableUpdate, which walks the list and frees it. For a node
// to update, Convert fills a zeroed buffer from the text, ApplyRule checks or reshapes it by FOV
// id, and WriteNvar gets the result. Conversion must come first, because many rules judge the
// converted bytes. FOV ids 14 to 16 leave this path for UpdateHashFromFovFile, which builds its
// record from an OemCustomCertSlots entry and writes it itself.
constexpr int32_t kTooShort = 1;
constexpr int32_t kTooLong = 2;
constexpr int32_t kBadText = 3;

constexpr uint32_t kDetailSize = 255;
// The slot number in a certificate variable's name starts after this many characters.
constexpr uint32_t kCertPrefixLength = 13;
constexpr uint32_t kCertRecordSize = 214;
// Record layout: flags in byte 0, the name from byte 1, its length in byte 33, the algorithm in
// byte 34, then the hash. The longest hash taken is 48 bytes, so 35 + 48 = 83 bytes stay within
// the record.
constexpr uint32_t kCertHeaderSize = 35;
constexpr uint32_t kCertNameOffset = 1;
constexpr uint32_t kCertNameLengthOffset = 33;
constexpr uint32_t kCertAlgorithmOffset = 34;
constexpr uint32_t kHostSize = 64;
// 64 bytes of host part, then 192 bytes for the domain suffix.
constexpr uint32_t kDomainRecordSize = 256;
// Two bytes of address family and 16 bytes of address.
constexpr uint32_t kAddressRecordSize = 18;
// Two four-byte numbers, then eight bytes that stay zero.
constexpr uint32_t kIntervalRecordSize = 16;
constexpr uint32_t kGpioHeaderSize = 8;
constexpr uint32_t kNccReplySize = 4108;
// Room for 5120 characters and the terminator.
constexpr uint32_t kHashTextSize = 5121;

// The state of one variable's update.
struct Update {
  VariableNameNode *node;
  char name[kCvarNameSize];
  NvarSupportEntry support;
  uint8_t *bytes;     // the value written
  uint8_t *reversed;  // the value turned little-endian
  // Points at bytes or at reversed, whichever WriteNvar is to send; it is set back to bytes for
  // each node.
  const uint8_t *written;
  // Starts as the node's size and becomes the length to write when a rule builds a value of its
  // own length.
  uint32_t size;
  // Bytes the user really supplied, kept apart from size so that rules can tell a short or long
  // value.
  uint32_t count;
  // Extra text that ReportNode prints before the status; empty when the status says enough.
  char detail[kDetailSize];
};

bool OneOf(uint8_t value, const uint8_t *values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (values[i] == value) return true;
  return false;
}

// The value's bytes reversed, so that a number written most significant
// byte first is stored little-endian.
void Reverse(Update &u, uint32_t size) {
  if (size > kCvarValueSize) size = kCvarValueSize;
  for (uint32_t i = 0; i < size; ++i) u.reversed[i] = u.bytes[size - 1 - i];
  u.written = u.reversed;
}

void PrintWord(const Update &u) {
  ConsolePrint(kLevelVerbose1, "%s value: 0x%02X%02X%02X%02X \n", u.name, u.bytes[0], u.bytes[1], u.bytes[2],
               u.bytes[3]);
}

void PrintHalfWord(const Update &u) {
  ConsolePrint(kLevelVerbose1, "%s value: 0x%02X%02X \n", u.name, u.bytes[0], u.bytes[1]);
}

// A text value with its terminator, of length 1 (or minimum) up to below
// or up to the size.
int32_t TextWithTerminator(Update &u, uint32_t minimum, bool belowSize, const char *detail) {
  const char *text = u.node->value;
  uint32_t length = (uint32_t)strlen(text);
  bool fits = belowSize ? length < u.size : length <= u.size;
  if (length < minimum || !fits || length + 1 > kCvarValueSize) {
    snprintf(u.detail, sizeof u.detail, "%s", detail);
    GlobalContext.LastErrorCode = kStatusBadLength;
    return kStatusBadLength;
  }
  memcpy(u.bytes, text, length + 1);
  u.size = length + 1;
  return 0;
}

// Splits a full name at its second-last dot. For "host.example.com" the last dot is at 12 and the
// one before it at 4, so the four bytes "host" go to the start of the record, while the suffix
// goes to offset 64.
int32_t DomainRecord(Update &u) {
  const char *text = u.node->value;
  uint32_t length = (uint32_t)strlen(text);
  if (length < 2 || length >= u.size) {
    snprintf(u.detail, sizeof u.detail, "Invalid Domain and Host Name(FQDN) length.");
    GlobalContext.LastErrorCode = kStatusBadLength;
    return kStatusBadLength;
  }
  memset(u.bytes, 0, kDomainRecordSize);
  int32_t status = ExtractDomainSuffix((char *)u.bytes + kHostSize, text);
  if (status != 0) return status;
  uint32_t last = FindLastChar(text, length, '.');
  uint32_t second = FindLastChar(text, last, '.');
  // A host part of exactly 64 bytes is accepted and fills its field with no zero after it; a
  // longer one would run into the suffix already stored behind it.
  if (second > kHostSize) return kStatusBadLength;
  memcpy(u.bytes, text, second);
  u.size = kDomainRecordSize;
  return 0;
}

int32_t AddressRecord(Update &u) {
  const char *text = u.node->value;
  uint32_t length = (uint32_t)strlen(text);
  if (length < 1 || length >= u.size) {
    snprintf(u.detail, sizeof u.detail, "Invalid Config Server IPv6/IPv4 Address length.");
    GlobalContext.LastErrorCode = kStatusBadLength;
    return kStatusBadLength;
  }
  // A colon occurs in IPv6 text but not in dotted IPv4 text, so it alone picks the family.
  uint16_t family = strchr(text, ':') != nullptr ? kAddressFamilyIpv6 : kAddressFamilyIpv4;
  // Clearing first keeps zero whatever part of the address field the parser does not fill.
  memset(u.bytes, 0, kAddressRecordSize);
  // The family is stored low byte first, whatever the byte order of the host.
  u.bytes[0] = (uint8_t)family;
  u.bytes[1] = (uint8_t)(family >> 8);
  if (ParseAddressText(family, text, u.bytes + 2) != 0) return kStatusBadValue;
  u.size = kAddressRecordSize;
  return 0;
}

// Expands one byte into a record: the low half gives the mode, the high half the flag. 0x1F gives
// mode 0xFFFFFFFF and flag 1, stored as FF FF FF FF 01 00 00 00 and eight zero bytes.
int32_t IntervalRecord(Update &u) {
  static const uint8_t kAllowed[] = {0x00, 0x01, 0x0F, 0x10, 0x11, 0x1F};
  // Copied out because the record is built in the same buffer, which is cleared before it is
  // filled.
  const uint8_t value = u.bytes[0];
  if (!OneOf(value, kAllowed, sizeof kAllowed)) return kStatusBadValue;
  const uint8_t low = value & 0x0F;
  uint32_t mode = low == 0 ? 0 : low == 1 ? 1 : 0xFFFFFFFFu;
  uint32_t flags = (value >> 4) == 1 ? 1 : 0;
  memset(u.bytes, 0, kIntervalRecordSize);
  for (uint32_t i = 0; i < 4; ++i) {
    u.bytes[i] = (uint8_t)(mode >> (8 * i));
    u.bytes[4 + i] = (uint8_t)(flags >> (8 * i));
  }
  u.size = kIntervalRecordSize;
  return 0;
}

// One is accepted without a look at the fuses. Zero is accepted only if the fuse file can be read
// and its first data byte is zero too; a failed read returns its own status. Other values are
// refused.
int32_t NccRule(const Update &u) {
  if (u.bytes[0] == 1) return 0;
  if (u.bytes[0] != 0) return kStatusNcc;
  uint8_t *reply = (uint8_t *)calloc(kNccReplySize, 1);
  if (reply == nullptr) return kStatusNoMemory;
  int32_t status = FpfGet("/fpf/orvane/NCC", 1, reply, 1);
  if (status == 0 && reply[kFpfDataOffset] != 0) status = kStatusNcc;
  free(reply);
  return status;
}

// Zero-based slot for a name: a number of 3 gives 2. Missing, zero and negative numbers give slot
// 0, so the result is never negative.
int32_t CertificateSlot(const char *name) {
  long number = strtol(name + kCertPrefixLength, nullptr, 10);
  return number <= 1 ? 0 : (int32_t)number - 1;
}

// Checks and shapes the value by the rule of its FOV id.
int32_t ApplyRule(Update &u, int32_t fovId) {
  // Rules that judge one byte use this copy, which is zero for formats that Convert leaves to the
  // rule.
  const uint8_t first = u.bytes[0];
  switch (fovId) {
    case 1: {
      if (CheckPasswordPolicy(u.node->value) != 0) {
        snprintf(u.detail, sizeof u.detail, "Invalid Password. ");
        return kStatusPassword;
      }
      // The password is written without a terminator, so the size is exactly the text length.
      u.size = (uint32_t)strlen(u.node->value);
      memcpy(u.bytes, u.node->value, u.size);
      return 0;
    }
    case 7:
    case 8:
      // Checked before the reversal: a short value would otherwise have its missing bytes reversed
      // in as part of the number.
      if (u.count < u.size) return kTooShort;
      PrintWord(u);
      Reverse(u, u.size & 0xFF);
      return 0;
    case 34:
    case 70:
      PrintWord(u);
      Reverse(u, u.size);
      return 0;
    case 35: {
      static const uint8_t kAllowed[] = {0x80, 0x81, 0x82, 0x83, 0x86};
      return OneOf(first, kAllowed, sizeof kAllowed) ? 0 : kStatusBadValue;
    }
    case 40: {
      NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
      if (value == nullptr) return kStatusNoMemory;
      int32_t status = ReadNvar("WIX", value, kNvarDecode, 1);
      free(value);
      if (status != 0) return status;
      return first <= 1 ? 0 : kStatusBadValue;
    }
    case 44: return TextWithTerminator(u, 2, true, "Invalid CfgSrvFqdn length.");
    case 33: return first >= 1 && first <= 3 ? 0 : kStatusBadValue;
    // Accepts 0 to 12 except 7 and 11.
    case 39: return first <= 6 || (first >= 8 && first <= 10) || first == 12 ? 0 : kStatusBadValue;
    case 51: return first == 0 || first == 2 || first == 4 || first == 8 ? 0 : kStatusBadValue;
    case 62:
    case 46:
    case 47:
    case 49:
    case 50:
    case 13:
    case 59:
    case 58: return first <= 1 ? 0 : kStatusBadValue;
    case 41: return first >= 40 && first <= 43 ? 0 : kStatusBadValue;
    case 45: return TextWithTerminator(u, 1, false, "Invalid PKI Domain Name Suffix length.");
    case 36:
    case 37:
    case 38:
      // The conversion also returns 0 for a size outside 1 to 4, so this refuses such sizes as
      // well as a true zero.
      if (BigEndianBytesToNumber(u.bytes, u.size) == 0) return kStatusBadValue;
      PrintWord(u);
      Reverse(u, u.size);
      return 0;
    case 53: return first < 8 ? 0 : kStatusBadValue;
    case 54: return IntervalRecord(u);
    case 55: return DomainRecord(u);
    case 56: return AddressRecord(u);
    case 57:
      PrintHalfWord(u);
      Reverse(u, u.size);
      return 0;
    case 12:
    case 75:
      // The limit matters for values of three or four bytes: 00 01 00 00 is 65536 and is refused,
      // while 00 00 FF FF passes.
      if (BigEndianBytesToNumber(u.bytes, u.size) > 0xFFFF) return kStatusBadValue;
      PrintHalfWord(u);
      Reverse(u, u.size);
      return 0;
    case 48:
      if (u.count > u.size) return kTooLong;
      if (u.count < u.size) return kTooShort;
      // The length already equals the row's size here; it must also be a whole number of pin
      // records.
      if (u.count % (uint32_t)GetGpioPinRecordSize() != 0) return kStatusGpioSize;
      u.size = u.count;
      return 0;
    case 69: {
      uint8_t policy[2];
      // The profile is looked up from the node's text, and the two policy bytes it gives replace
      // whatever the buffer held.
      int32_t status = SecureBootProfileToPolicy(u.name, u.node->value, (uint32_t)strlen(u.node->value), policy);
      if (status != 0) {
        snprintf(u.detail, sizeof u.detail, "Invalid Policy Profile string input.\n");
        return status;
      }
      u.bytes[0] = policy[0];
      u.bytes[1] = policy[1];
      u.size = 2;
      return 0;
    }
    case 74: return NccRule(u);
    default: return 0;
  }
}

// Turns the value text into bytes by the node's format.
int32_t Convert(Update &u) {
  VariableNameNode *node = u.node;
  uint32_t count = 0;
  int32_t odd = 0;
  GetHexStringByteCount(node->value, &count, &odd);
  u.count = count;
  switch (node->format) {
    case kCvarFormatNumber: {
      // A digest may be of several lengths, so its own text sets the byte count; other numbers
      // must fill the row's size. A digest with one full byte and an odd digit gives 1 + 1 = 2
      // bytes.
      uint32_t n = (u.support.NvarDetail & kNvarDigest) != 0 ? count + (uint32_t)odd : node->size;
      if (n > kCvarValueSize) return kTooLong;
      int32_t status = HexStringToBytes(node->value, u.bytes, n);
      if (status == kStatusHexDataSize) return kTooLong;
      if (status == kStatusHexValue) return kStatusBadValue;
      if (status != 0) return kBadText;
      if (odd != 0) ++u.count;
      return 0;
    }
    case kCvarFormatText: {
      // Hex digits and spaces only (after an optional 0x): a number where a text is wanted.
      if (IsHexStringOfLength(node->value, (uint32_t)strlen(node->value)) != 0) return kBadText;
      // Copied without a terminator; the cleared buffer supplies the zeros behind a text shorter
      // than the size.
      uint32_t length = (uint32_t)strlen(node->value);
      if (length > node->size) return kTooLong;
      memcpy(u.bytes, node->value, length);
      return 0;
    }
    case kCvarFormatBytes:
    // Nothing to convert: the buffer stays zero, and a rule or the certificate path reads the
    // node's text or slot instead.
    case kCvarFormatCertificate: return 0;
    case kCvarFormatGpio: {
      uint8_t *data = nullptr;
      uint32_t size = 0;
      // An empty file is read successfully with a null buffer, so the size test is what stops it.
      // It also keeps the subtraction of the header below from wrapping around.
      if (ReadFileToMemory(node->value, &data, &size) != 0 || size < kGpioHeaderSize) {
        free(data);
        return kStatusOpenUnknown;
      }
      int32_t status = size - kGpioHeaderSize > kCvarValueSize ? kTooLong : 0;
      if (status == 0) {
        // The header is dropped: a 24-byte file supplies 16 bytes of pin data.
        u.count = size - kGpioHeaderSize;
        memcpy(u.bytes, data + kGpioHeaderSize, u.count);
      }
      free(data);
      return status;
    }
    default:
      snprintf(u.detail, sizeof u.detail, "Data type not defined in configuration file..");
      return kTooLong;
  }
}

// The report of a variable that could not be updated; the status it ends
// with.
int32_t ReportNode(const Update &u, int32_t status) {
  ConsolePrint(kLevelError, "\nCould not update [%s]..\n", u.name);
  if (u.detail[0] != '\0') ConsolePrint(kLevelError, "%s", u.detail);
  const char *text = u.node->value;
  switch (status) {
    case kStatusBadValue:
      ConsolePrint(kLevelError, "%s is an invalid value for this CVAR. \n", text);
      ErrorReport(status);
      break;
    case kStatusOpenUnknown:
    case kStatusGpioSize: ErrorReport(status, text); break;
    case kStatusBadLength: ErrorReport(status); break;
    case kTooShort:
      ConsolePrint(kLevelError, "The value entered is too short.  It needs to be %d bytes.\n", (int)u.size);
      status = kStatusBadLength;
      ErrorReport(status);
      break;
    case kTooLong:
      ConsolePrint(kLevelError, "The value entered is too long.  It needs to be %d bytes.\n", (int)u.size);
      status = kStatusBadLength;
      ErrorReport(status);
      break;
    case kBadText:
      ConsolePrint(kLevelError, "\"%s\" is an invalid value for this CVAR. \n", text);
      status = kStatusBadString;
      ErrorReport(status);
      break;
    default: ErrorReport(status, u.name); break;
  }
  GlobalContext.LastErrorCode = status;
  return status;
}

}  // namespace

// Each step shifts the number up a byte: 01 02 gives 1, then 0x0102 = 258. The result 0 is
// ambiguous, as it also stands for a null pointer or an unsupported length.
uint32_t BigEndianBytesToNumber(const uint8_t *bytes, uint32_t n) {
  if (bytes == nullptr || n < 1 || n > 4) return 0;
  uint32_t number = 0;
  for (uint32_t i = 0; i < n; ++i) number = (number << 8) | bytes[i];
  return number;
}

// Wants 8 to 32 printable ASCII characters with at least one digit, one upper-case letter, one
// lower-case letter and one symbol. "Passw0rd!" passes; without the "!" it has no symbol and
// fails.
int32_t CheckPasswordPolicy(const char *text) {
  if (text == nullptr) return kStatusPassword;
  size_t length = strlen(text);
  if (length < 8 || length > 32) return kStatusPassword;
  bool digit = false, letter = false, upper = false, lower = false, symbol = false;
  for (const char *p = text; *p != '\0'; ++p) {
    const int c = (unsigned char)*p;
    // Comma, colon and double quote are refused even though they lie in the symbol ranges below. A
    // space is allowed but counts towards none of the classes.
    if (c == ',' || c == ':' || c == '"' || c < 32 || c > 126) return kStatusPassword;
    if (c >= '0' && c <= '9') digit = true;
    if (c >= 'A' && c <= 'Z') upper = letter = true;
    if (c >= 'a' && c <= 'z') lower = letter = true;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126))
      symbol = true;
  }
  return digit && letter && upper && lower && symbol ? 0 : kStatusPassword;
}

int32_t UpdateVariables(void) {
  if (GlobalContext.InputFileGiven == 0) return UpdateCvar(GlobalContext.VariableName, GlobalContext.VariableValue);
  const char *path = GlobalContext.InputFile;
  if (path == nullptr) return kBadText;
  if (CheckFileExists(path) == kStatusFileMissing) {
    ErrorReportOnce(kStatusFileMissing, path);
    return kStatusFileMissing;
  }
  // A path that opens but cannot be read (a directory) would read as an
  // empty file and change nothing while reporting success.
  FILE *probe = FileOpen(path, "r");
  // An empty file also gives EOF but sets no stream error, so it still counts as readable.
  const bool readable = probe != nullptr && (fgetc(probe) != EOF || ferror(probe) == 0);
  FileClose(probe);
  if (!readable) {
    ErrorReportOnce(kStatusFileAccess, path);
    return kStatusFileAccess;
  }
  int32_t status = ApplyFovFile(path);
  if (status != 0) {
    if (status == kStatusUnknownCvar) GlobalContext.LastErrorCode = status;
    // The input file may have added nodes before it failed; they are dropped so that none of them
    // is written.
    FreeVariableNameList();
    return status;
  }
  return ApplyVariableUpdate();
}

// Makes a one-node list from a table row and a value. The node belongs to this function until it
// becomes the list; after that ApplyVariableUpdate frees it.
int32_t UpdateCvar(const char *name, const char *value) {
  if (name == nullptr || value == nullptr) return kBadText;
  char copy[kCvarNameSize];
  snprintf(copy, sizeof copy, "%s", name);
  ConsolePrint(kLevelVerbose1, "Update %s CVAR\n", copy);
  VariableNameNode *node = NewVariableNameNode();
  if (node == nullptr) return kStatusNoMemory;
  node->status = kNodeToUpdate;
  const CvarEntry *row = nullptr;
  int32_t status = FindCvarRow(copy, &row);
  uint32_t count = 0;
  int32_t odd = 0;
  GetHexStringByteCount(value, &count, &odd);
  // A left-over single digit still takes a byte, so it counts against the row's size.
  count += (uint32_t)odd;
  if (status == 0 && row->size < count) status = kStatusUnexpectedSize;
  // The length must stay below the field's size, which leaves room for the terminator copied with
  // the value further down.
  if (status == 0 && strlen(value) >= sizeof node->value) status = kStatusUnexpectedSize;
  if (status != 0) {
    // A code already in LastErrorCode is taken as reported and is not printed a second time.
    if (status != GlobalContext.LastErrorCode) {
      if (status == kStatusUnexpectedSize)
        ErrorReport(status, copy, (unsigned)row->size, (unsigned)count);
      else
        ErrorReport(status, copy);
    }
    GlobalContext.LastErrorCode = status;
    free(node);
    return status;
  }
  node->size = row->size;
  node->format = row->format;
  node->kind = row->kind;
  node->state = row->state;
  memcpy(node->fovId, row->fovId, kCvarFovIdSize);
  memcpy(node->value, value, strlen(value) + 1);
  // Replaces the list head without looking at it, so no earlier list may still be held here.
  VariableNameList = node;
  return ApplyVariableUpdate();
}

// Returns 2 for an empty list, else 0 or a failure status. Once there is a list, every way out
// frees it, so nodes must not be used after the call.
int32_t ApplyVariableUpdate(void) {
  if (VariableNameList == nullptr) return 2;
  Update u;
  memset(&u, 0, sizeof u);
  u.bytes = (uint8_t *)malloc(kCvarValueSize);
  u.reversed = (uint8_t *)malloc(kCvarValueSize);
  if (u.bytes == nullptr || u.reversed == nullptr) {
    free(u.bytes);
    free(u.reversed);
    FreeVariableNameList();
    return kStatusNoMemory;
  }
  int32_t firstFailure = 0;
  for (VariableNameNode *node = VariableNameList; node != nullptr; node = node->next) {
    if (node->status != kNodeToUpdate) continue;
    u.node = node;
    u.detail[0] = '\0';
    u.written = u.bytes;
    u.size = node->size;
    memset(u.name, 0, sizeof u.name);
    // A node whose FOV id has no variable is passed over without a message and does not affect the
    // result.
    if (FindCvarByFovId(node->fovId, u.name) != 0) continue;
    memset(&u.support, 0, sizeof u.support);
    // Needed for each node: conversions may fill only part of the buffer, and bytes of the
    // previous variable would otherwise be written with this one.
    memset(u.bytes, 0, kCvarValueSize);
    int32_t status = 0;
    // A variable the tool cannot find is reported by its name.
    if (FindNvarEntry(u.name, "", &u.support, 1) != 0) status = kStatusUnknownCvar;
    if (status == 0) status = Convert(u);
    if (status == 0) {
      int32_t tuvo = 1;
      // Skips the variable quietly only when the flag was read and is 0; if it cannot be read, the
      // update goes on. This comes after Convert, so a malformed value is reported even for a
      // variable that would be skipped.
      if (GetTuvoSkuFlag(&tuvo) == 0 && tuvo == 0 && u.support.Dependency == kNvarNeedsTuvoSku) continue;
    }
    const int32_t fovId = atoi(node->fovId);
    if (status == 0 && fovId >= 14 && fovId <= 16) {
      // Certificates come from the hash file that the input file named.
      OemCustomCertSlot &slot = OemCustomCertSlots[CertificateSlot(u.name) % kCertSlotCount];
      if (slot.rawHashFile[0] == '\0') {
        snprintf(u.detail, sizeof u.detail, "Wrong usage, a certificate can only be updated through a parameter file.");
        ErrorReportOnce(kStatusNoHashSource, slot.rawHashFile);
        status = kStatusNoHashSource;
      } else {
        status = UpdateHashFromFovFile(node, slot.rawHashFile);
      }
      // A failed certificate does not stop the walk, unlike a failed check of another variable.
      if (firstFailure == 0) firstFailure = status;
      continue;
    }
    if (status == 0) status = ApplyRule(u, fovId);
    if (status != 0) {
      // A check that stops the walk answers for it.
      firstFailure = ReportNode(u, status);
      // Later nodes are not tried, but variables written earlier in the walk are not undone.
      break;
    }
    status = WriteNvar(u.name, u.written, u.size & 0xFFFF, 1);
    // A failed write does not stop the others, but it stays the result.
    if (firstFailure == 0) firstFailure = status;
  }
  free(u.bytes);
  free(u.reversed);
  FreeVariableNameList();
  return firstFailure;
}

// The source is either the path of a file whose first line is the hash in hex, or the hex text
// itself. The record is built from that hash and the slot's name and flags, and node->size is
// changed to its length.
int32_t UpdateHashFromFovFile(VariableNameNode *node, const char *source) {
  if (source == nullptr) {
    ErrorReportOnce(kStatusNoHashSource, "");
    return kStatusNoHashSource;
  }
  if (node == nullptr) return 2;
  char name[kCvarNameSize] = {};
  if (FindCvarByFovId(node->fovId, name) != 0) return kStatusUnknownCvar;
  long slotNumber = strtol(name + kCertPrefixLength, nullptr, 10);
  // Numbers in names count from 1, so number 2 uses slot index 1. Anything outside the array is
  // refused, not mapped to another slot.
  if (slotNumber < 1 || slotNumber > (long)kCertSlotCount) return kBadText;
  OemCustomCertSlot &slot = OemCustomCertSlots[slotNumber - 1];
  uint8_t *record = (uint8_t *)calloc(kCertRecordSize, 1);
  char *text = (char *)calloc(kHashTextSize, 1);
  if (record == nullptr || text == nullptr) {
    free(record);
    free(text);
    return kStatusNoMemory;
  }
  ConsolePrint(kLevelNormal, "Updating variable [%s]..\n", name);
  int32_t status = 0;
  // A source that does not open as a file is taken to be the hash text.
  if (CheckFileExists(source) == kStatusFileMissing) {
    ConsolePrint(kLevelNormal, "Retrieving Hash Data from FOV Input File.\n");
    snprintf(text, kHashTextSize, "%s", source);
  } else {
    FILE *file = fopen(source, "r");
    if (file == nullptr) {
      status = kStatusOpenUnknown;
    } else {
      if (fseek(file, 0, SEEK_END) != 0 || ftell(file) < 0) {
        status = kStatusOpenUnknown;
        ErrorReport(status, source);
      } else {
        long size = ftell(file);
        rewind(file);
        ConsolePrint(kLevelNormal, "Reading file [%s]..\n", source);
        // One more than the file size, because fgets counts the terminator in its limit; a large
        // file is capped at the buffer.
        int limit = size + 1 < (long)kHashTextSize ? (int)size + 1 : (int)kHashTextSize;
        if (fgets(text, limit, file) == nullptr) text[0] = '\0';
      }
      fclose(file);
    }
  }
  if (status == 0) {
    // Cuts the line end, which would otherwise count as hash characters.
    size_t length = strcspn(text, "\r\n");
    text[length] = '\0';
    uint32_t n = (uint32_t)length / 2;
    // The hash length alone picks the algorithm: 64 hex digits are 32 bytes, which gives 2. Other
    // lengths give 0 and are refused below.
    uint8_t algorithm = n == 20 ? 1 : n == 32 ? 2 : n == 48 ? 3 : 0;
    // Only the low three flag bits go into the record.
    record[0] = (uint8_t)(slot.flags & 0x07);
    memcpy(record + kCertNameOffset, slot.friendlyName, sizeof slot.friendlyName);
    record[kCertNameLengthOffset] = slot.friendlyNameLength;
    if (algorithm == 0) {
      ConsolePrint(kLevelError, "Cannot update %s. Invalid data length..\n", name);
      status = kStatusBadLength;
    } else {
      slot.hashAlgorithm = algorithm;
      // Only the used part of the record is written: a 32-byte hash gives 35 + 32 = 67 bytes.
      node->size = kCertHeaderSize + n;
      record[kCertAlgorithmOffset] = algorithm;
      status = HexStringToBytes(text, record + kCertHeaderSize, n);
      if (status != 0) ConsolePrint(kLevelError, "Cannot update %s. Invalid data length..\n", name);
    }
  }
  if (status == 0) status = WriteNvar(name, record, node->size, 1);
  free(record);
  free(text);
  return status;
}
