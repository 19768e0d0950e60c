/*
 * Converts text into the bytes and numbers of variable values. The address parsers fill a local
 * array and copy it out only once the whole text has passed, so a failed call leaves the output
 * untouched. The profile lookup first reads the current policy with ReadNvarRaw, because a profile
 * changes only some of its bits. ParseValueField keeps its place in the caller's position and
 * edits the line as it goes, so the fields of a line must be taken in order.
 */
#include "tool/engine/vars/parsers.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/status.h"

namespace {

// Bits in neither mask keep the value read from the variable.
struct Profile {
  const char *name;
  uint16_t set;
  uint16_t clear;
};
constexpr uint16_t kPolicyBits = 0x010F;  // bits 0 to 3 and 8
constexpr Profile kProfiles[] = {
    {"Profile 0 - Legacy", 0x0000, kPolicyBits},
    {"Profile 1 - V", 0x0107, 0x0008},
    {"Profile 2 - VM", 0x010F, 0x0000},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t ParseIpv4Text(const char *text, uint8_t out[4]) {
  if (text == nullptr || out == nullptr) return 1;
  uint8_t bytes[4];
  uint32_t component = 0;
  const char *p = text;
  while (true) {
    // An empty text, "1..2" and "1.2.3." all fail here, since each component must begin with a
    // digit.
    if (!isdigit((unsigned char)*p)) return 1;
    // No leading zero in a component of more than one digit.
    if (*p == '0' && isdigit((unsigned char)p[1])) return 1;
    uint32_t value = 0;
    // Stopping at three digits keeps value at or below 999, so it cannot overflow before the range
    // check.
    for (int digits = 0; isdigit((unsigned char)*p); ++p) {
      if (++digits > 3) return 1;
      value = value * 10 + (uint32_t)(*p - '0');
    }
    if (value > 255) return 1;
    bytes[component++] = (uint8_t)value;
    if (component == 4) break;
    if (*p != '.') return 1;
    ++p;
  }
  if (*p != '\0') return 1;
  memcpy(out, bytes, sizeof bytes);
  return 0;
}

int32_t ParseIpv6Text(const char *text, uint8_t out[16]) {
  if (text == nullptr || out == nullptr) return 1;
  if (text[0] == ':' && text[1] != ':') return 1;
  uint8_t bytes[16] = {};
  uint32_t stored = 0;
  int32_t gap = -1;
  uint32_t group = 0;
  bool pending = false;
  for (const char *p = text; *p != '\0'; ++p) {
    int digit = HexDigit(*p);
    if (digit >= 0) {
      group = (group << 4) | (uint32_t)digit;
      // Checked after each digit, so group never grows far enough to lose high bits in the next
      // shift.
      if (group > 0xFFFF) return 1;
      pending = true;
      continue;
    }
    if (*p != ':') return 1;
    if (pending) {
      // A single colon may not end the text, while "1::" passes because another colon follows the
      // first.
      if (p[1] == '\0' || stored >= 16) return 1;
      bytes[stored++] = (uint8_t)(group >> 8);
      bytes[stored++] = (uint8_t)group;
      group = 0;
      pending = false;
    } else if (p != text || p[1] == ':') {
      // A ':' after another ':' (or the leading "::") marks the gap.
      if (gap >= 0) return 1;
      // The gap is kept as a byte position in the output; a second "::" is refused because the
      // split of zeros would be ambiguous.
      gap = (int32_t)stored;
      if (p == text) ++p;
    } else {
      return 1;
    }
  }
  if (pending) {
    if (stored >= 16) return 1;
    bytes[stored++] = (uint8_t)(group >> 8);
    bytes[stored++] = (uint8_t)group;
  }
  if (gap >= 0) {
    if (stored >= 16) return 1;
    // For "fe80::1", gap is 2 and stored is 4, so the last two bytes move to 14 and the twelve
    // from 2 to 13 become zero.
    uint32_t after = stored - (uint32_t)gap;
    memmove(bytes + 16 - after, bytes + gap, after);
    memset(bytes + gap, 0, 16 - after - (uint32_t)gap);
  } else if (stored < 16) {
    return 1;
  }
  memcpy(out, bytes, sizeof bytes);
  return 0;
}

int32_t ParseAddressText(uint16_t family, const char *text, uint8_t *out) {
  if (family == kAddressFamilyIpv4) return ParseIpv4Text(text, out);
  if (family == kAddressFamilyIpv6) return ParseIpv6Text(text, out);
  return 3;
}

uint32_t FindLastChar(const char *text, uint32_t length, char character) {
  if (text == nullptr) return 0;
  uint32_t found = 0;
  for (uint32_t i = 0; i < length && text[i] != '\0'; ++i)
    if (text[i] == character) found = i;
  return found;
}

int32_t ExtractDomainSuffix(char *out, const char *host) {
  if (out == nullptr || host == nullptr) return kStatusBadString;
  uint32_t length = (uint32_t)strlen(host);
  uint32_t last = FindLastChar(host, length, '.');
  // A result of 0 means no dot or a dot in first place; both are refused.
  if (last == 0) return kStatusBadString;
  // For "host.example.com" the last dot is at 12 and this finds the one at 4, so 11 characters,
  // "example.com", are copied.
  uint32_t second = FindLastChar(host, last, '.');
  if (second == 0) return kStatusBadString;
  uint32_t suffix = length - second - 1;
  if (suffix > kDomainSuffixSize) return kStatusBadLength;
  memcpy(out, host + second + 1, suffix);
  return 0;
}

int32_t SecureBootProfileToPolicy(const char *name, const char *profile, uint32_t length, uint8_t out[2]) {
  if (name == nullptr || profile == nullptr || out == nullptr) return kStatusBadString;
  out[0] = out[1] = 0;
  uint8_t current[2] = {};
  int32_t status = ReadNvarRaw("OEM Secure Boot Policy", current, sizeof current, 1);
  if (status != 0) return status;
  // The first profile whose name starts with the text: a leading part of a
  // name is enough to select it.
  const Profile *chosen = nullptr;
  for (const Profile &candidate : kProfiles) {
    if (strncmp(candidate.name, profile, length) == 0) {
      chosen = &candidate;
      break;
    }
  }
  if (chosen == nullptr) return kStatusBadString;
  uint16_t policy = (uint16_t)(current[0] | (current[1] << 8));
  // With a current policy of 0x0208, Profile 1 clears bit 3 and sets 0x0107, giving 0x0307; out
  // then holds 07 03, low byte first.
  policy = (uint16_t)((policy & ~chosen->clear) | chosen->set);
  out[0] = (uint8_t)policy;
  out[1] = (uint8_t)(policy >> 8);
  ConsolePrint(kLevelVerbose1, "%s value: 0x%02X%02X \n", name, out[1], out[0]);
  return 0;
}

// With "0x10,7\n" at position 0 and width 4, the first call gives 16 and moves to 5, the second
// gives 7 and stops at the newline, and the third returns 0.
int32_t ParseValueField(char *line, uint32_t *position, uint32_t *out32, uint16_t *out16, uint8_t *bytes,
                        uint32_t width) {
  if (line == nullptr || position == nullptr) return 0;
  char *p = line + *position;
  while (*p == ',') ++p;
  if (*p == '\n') {
    *position = (uint32_t)(p - line);
    return 0;
  }
  int base = 10;
  // The prefix picks the base and is skipped; a lone "0" leaves an empty field, which strtoul
  // reads as 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
    ++p;
  }
  char *field = p;
  while (*p != '\0' && *p != ',' && *p != '\n') ++p;
  bool comma = *p == ',';
  const char saved = *p;
  *p = '\0';
  *position = (uint32_t)(p - line) + (comma ? 1 : 0);
  int32_t converted = 0;
  if (width == 4) {
    if (out32 != nullptr) {
      *out32 = (uint32_t)strtoul(field, nullptr, base);
      converted = 1;
    }
  } else if (width == 2) {
    if (out16 != nullptr) {
      *out16 = (uint16_t)strtoul(field, nullptr, base);
      converted = 1;
    }
  } else if (bytes != nullptr && strlen(field) == 2 * width) {
    // A byte field needs exactly two characters per byte, so width 16 takes 32. If a later pair
    // fails, the bytes before it stay written.
    converted = 1;
    // Each pair is scanned as a two-character hexadecimal field from its
    // place in the text, as the value files have always been read.
    for (uint32_t i = 0; i < width && converted != 0; ++i) {
      unsigned int pair = 0;
      if (sscanf(field + 2 * i, "%02x", &pair) != 1)
        converted = 0;
      else
        bytes[i] = (uint8_t)pair;
    }
  }
  // The newline goes back so that the next call can see the end of the line; a comma stays
  // overwritten, as position is already past it.
  if (saved == '\n') *p = '\n';
  return converted;
}
