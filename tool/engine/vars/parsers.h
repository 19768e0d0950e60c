// Parsers of the text forms of variable values: IPv4 and IPv6 addresses,
// the domain suffix of a host name, secure boot profile names and one
// comma-separated field of a value line.
#pragma once

#include <stdint.h>

constexpr uint16_t kAddressFamilyIpv4 = 2;
constexpr uint16_t kAddressFamilyIpv6 = 28;
constexpr uint32_t kDomainSuffixSize = 192;

// 0 success, 1 invalid text; 3 for another family.
int32_t ParseAddressText(uint16_t family, const char *text, uint8_t *out);
int32_t ParseIpv4Text(const char *text, uint8_t out[4]);
int32_t ParseIpv6Text(const char *text, uint8_t out[16]);
// Position of the last character among the first length, 0 when none.
uint32_t FindLastChar(const char *text, uint32_t length, char character);
// The host name's text after its second-last dot into out (at least 192
// bytes, not terminated): 0, 540 or 356.
int32_t ExtractDomainSuffix(char *out, const char *host);
// The OEM secure boot policy word for a profile name: 0, 540 or the read's
// status.
int32_t SecureBootProfileToPolicy(const char *name, const char *profile, uint32_t length, uint8_t out[2]);
// 1 when a field was converted, 0 otherwise.
int32_t ParseValueField(char *line, uint32_t *position, uint32_t *out32, uint16_t *out16, uint8_t *bytes,
                        uint32_t width);
