// Yes/no questions about the platform and its engine firmware, and the SKU
// flag word built from their answers.
#pragma once

#include <stdint.h>

// Every query writes one flag (1 yes, 0 no) and returns a status.
int32_t GetManufEnFlag(int32_t *flag);
int32_t GetTuvoSkuFlag(int32_t *flag);
int32_t GetStdSkuFlag(int32_t *flag);
int32_t GetSmbSkuFlag(int32_t *flag);
int32_t GetPraxFlag(int32_t *flag);
int32_t GetSbFlag(int32_t *flag);
int32_t GetWixFlag(int32_t *flag);
int32_t GetNfcFlag(int32_t *flag);
int32_t GetVumoFlag(int32_t *flag);
int32_t GetTouchFlag(int32_t *flag);
int32_t GetBrenloFlag(int32_t *flag);
int32_t GetIpv6Flag(int32_t *flag);
int32_t GetCapabilityBit2(int32_t *flag);
int32_t GetCapabilityBit9(int32_t *flag);
int32_t GetVarnDepFlag(int32_t *flag);
int32_t GetCryptoDisFlag(int32_t *flag);
int32_t GetWlanFlag(int32_t *flag);
int32_t GetLanFlag(int32_t *flag);
int32_t GetMacAddressFlag(int32_t *flag);
int32_t GetIpv4WlanHwFlag(int32_t *flag);
int32_t GetIpv4LanHwFlag(int32_t *flag);
int32_t GetIpv6WlanHwFlag(int32_t *flag, uint32_t *address);
int32_t GetIpv6LanHwFlag(int32_t *flag, uint32_t *address);
int32_t GetCorpSkuFlag(int32_t *flag);
int32_t SpiAccessInitOnce(void);

int32_t BuildSkuFlagWord(void);
uint32_t GetSkuFlagWord(void);
int32_t SkuFlagWordToText(uint32_t word, char *text, uint32_t size);
int32_t TestSkuFlags(uint32_t required, uint32_t excluded, int32_t *result);
// Back to the state of a new run (for tests).
void ResetSkuFlagWord(void);
