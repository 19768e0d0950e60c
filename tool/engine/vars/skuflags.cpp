// Platform capability flags and the SKU flag word.
#include "tool/engine/vars/skuflags.h"

#include <stdlib.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/engine/commands.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/spi/platform.h"
#include "tool/spi/spiregs.h"
#include "tool/spi/startup.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {
// Answers yes/no questions about the platform and packs the answers into one 32-bit word. The
// answers come from cached capability and feature words, a firmware status register, PCI
// configuration space, a variable read and requests to the engine. BuildSkuFlagWord runs the
// queries once and ORs their bits into SkuFlagWord. GetSkuFlagWord and TestSkuFlags only read that
// word, so it stays 0 until the build has run. The cached words must be fetched beforehand, or the
// queries based on them return kStatusNotFetched.
constexpr uint32_t kRemoteNoHardware = 2501;
constexpr uint32_t kRemoteStatusOffset = 12;
// The four address bytes at 154 to 157 fit the 212-byte IPv6 minimum but not the 36-byte IPv4 one,
// so only the IPv6 queries may ask for an address.
constexpr uint32_t kRemoteAddressOffset = 154;
constexpr uint32_t kIpv4MinimumLength = 36;
constexpr uint32_t kIpv6MinimumLength = 212;
constexpr uint32_t kLanDevice = 25;
constexpr uint32_t kVendorMask = 0xFFFF;
constexpr uint32_t kSpiDescriptorOffset = 16;

constexpr uint32_t kVarnDeviceIds[] = {0x0A9A, 0x0A9C, 0x0A9E, 0x1A9A, 0x1A9C, 0x1A9E,
                                       0x5A9A, 0x5A9C, 0x5A9E, 0x319A, 0x319C, 0x319E};

// Bits are only ever added to this word; ResetSkuFlagWord is the one place that clears it.
uint32_t SkuFlagWord;
int32_t SkuFlagWordBuilt;
int32_t SpiAccessReady;

uint32_t CapabilityWord() { return GetLe32(FwCapabilities); }
uint32_t FeatureWord() { return GetLe32(FeatureEnablement); }
// Tells whether the cached words hold fetched data; the queries return this as their status.
int32_t FetchedGate() { return PlatformInfoFetched == 1 ? 0 : kStatusNotFetched; }

// A flag computed from the cached capability or feature word.
int32_t CachedFlag(int32_t *flag, bool value) {
  // The flag is written even when the gate then reports kStatusNotFetched, so a caller must check
  // the status before using the answer.
  if (flag == nullptr) return kStatusInternal;
  *flag = value ? 1 : 0;
  return FetchedGate();
}

// The bit number must be below 32, since a wider shift of a 32-bit word is undefined.
bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1) != 0; }

// One remote-management question about an interface's address hardware.
int32_t RemoteHardwareFlag(uint32_t command, uint32_t payload, uint32_t minimumLength, int32_t *flag,
                           uint32_t *address) {
  if (flag == nullptr) return kStatusInternal;
  *flag = 0;
  // Clearing the address first means that every early return leaves 0 there, and a caller reusing
  // one variable for two interfaces never sees the earlier address.
  if (address != nullptr) *address = 0;
  int32_t tuvo = 0;
  int32_t status = GetTuvoSkuFlag(&tuvo);
  // Without the TUVO flag no request is sent: the answer is 0 with status 0, so this case does not
  // count as a failure.
  if (status != 0 || tuvo == 0) return status;
  uint8_t request[16];
  // The payload selects the interface: the callers pass 1 for WLAN and 0 for LAN.
  uint32_t length = EncodePraxRequest(command, 4, &payload, request);
  EngineQuery query = {&PraxHostInterfaceClientGuid, &PraxConnection, minimumLength, kVoskPraxComm};
  uint8_t *reply = nullptr;
  uint32_t replyLength = 0;
  status = RunEngineQuery(query, request, length, &reply, &replyLength);
  if (status != 0) return status;
  // The fields are read from the zeroed reply buffer, which the query made
  // at least minimumLength bytes long; what did not arrive reads as zero.
  *flag = GetLe32(reply + kRemoteStatusOffset) != kRemoteNoHardware ? 1 : 0;
  // This must come before the free, as the address is copied straight out of the reply buffer.
  if (address != nullptr) *address = GetLe32(reply + kRemoteAddressOffset);
  free(reply);
  return 0;
}

}  // namespace

// The register value starts at 0 and the flag is computed whatever the status, so a failed read
// that stores nothing gives flag 0 together with the error.
int32_t GetManufEnFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  uint32_t fwsts1 = 0;
  int32_t status = GetFwStatusRegister(1, &fwsts1);
  *flag = (fwsts1 & kFwsts1ManufacturingMode) != 0 ? 1 : 0;
  return status;
}

// Needs bits 0 and 2 set, while the STD and SMB queries need bit 0 clear, so TUVO excludes both.
// Low bits 0101 give TUVO, 0110 STD and 1100 SMB; 1110 gives STD and SMB together.
int32_t GetTuvoSkuFlag(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 0) && Bit(CapabilityWord(), 2)); }
int32_t GetStdSkuFlag(int32_t *flag) {
  uint32_t word = CapabilityWord();
  return CachedFlag(flag, !Bit(word, 0) && Bit(word, 1) && Bit(word, 2));
}
int32_t GetSmbSkuFlag(int32_t *flag) {
  uint32_t word = CapabilityWord();
  return CachedFlag(flag, !Bit(word, 0) && Bit(word, 2) && Bit(word, 3));
}
int32_t GetPraxFlag(int32_t *flag) { return CachedFlag(flag, Bit(FeatureWord(), 2)); }
int32_t GetSbFlag(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 28)); }
int32_t GetWixFlag(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 29)); }
int32_t GetNfcFlag(int32_t *flag) { return CachedFlag(flag, Bit(FeatureWord(), 31)); }
int32_t GetVumoFlag(int32_t *flag) { return CachedFlag(flag, Bit(FeatureWord(), 10)); }
int32_t GetTouchFlag(int32_t *flag) { return CachedFlag(flag, Bit(FeatureWord(), 4)); }
int32_t GetBrenloFlag(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 6)); }
int32_t GetIpv6Flag(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 17)); }
int32_t GetCapabilityBit2(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 2)); }
int32_t GetCapabilityBit9(int32_t *flag) { return CachedFlag(flag, Bit(CapabilityWord(), 9)); }

// Looks the device id up in kVarnDeviceIds. An id that cannot be read, or is 0, gives
// kStatusUnknownPlatform with flag 0. The final status still depends on the fetched gate, although
// the answer does not use the cached words.
int32_t GetVarnDepFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  *flag = 0;
  uint32_t id = 0;
  if (GetVoskDeviceId(&id) != 0 || id == 0) return kStatusUnknownPlatform;
  for (uint32_t known : kVarnDeviceIds)
    if (known == id) *flag = 1;
  return FetchedGate();
}

// Sets the flag when the low byte of the decoded variable is nonzero. A failed allocation or read
// counts as flag 0 with status 0, so the caller cannot tell it from a real zero.
int32_t GetCryptoDisFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  *flag = 0;
  NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
  if (value == nullptr) return 0;
  if (ReadNvar("Crypto HW Support", value, kNvarDecode, 0) == 0 && (value->number & 0xFF) != 0) *flag = 1;
  free(value);
  return 0;
}

int32_t GetWlanFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  // The row starts zeroed and its RemoteManaged field counts only when the search returns 1.
  WirelessDeviceRow row = {};
  *flag = FindInstalledWirelessDevice(reinterpret_cast<uint8_t *>(&row)) == 1 && row.RemoteManaged != 0 ? 1 : 0;
  return 0;
}

// Sets up SPI access until it has succeeded once. Only a failed base address lookup is reported; a
// base of 0 or an unsuccessful controller init returns 0 but leaves SpiAccessReady clear, so the
// next call tries again.
int32_t SpiAccessInitOnce(void) {
  if (SpiAccessReady == 1) return 0;
  uint32_t base = 0;
  int32_t status = GetSpiBaseAddress(&base);
  if (status != 0) return status;
  if (base == 0) return 0;
  // Hardware access has to be prepared before the controller init that follows touches the device.
  PrepareHardwareAccess();
  uint32_t boundary = 0, firstSize = 0;
  if (SpiControllerInitQuiet(base, &boundary, &firstSize, kSpiDescriptorOffset) >= 1) SpiAccessReady = 1;
  SpiIsLockedDown(base);
  SpiIsLockedDownCopy(base);
  return 0;
}

int32_t GetLanFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  int32_t spi = 0;
  IsSpiBootMedia(&spi);
  // Only a platform that boots from SPI needs the SPI setup. If that setup fails, the flag is set
  // to 1 and the error is returned without looking at the PCI device.
  if (spi == 1) {
    int32_t status = SpiAccessInitOnce();
    if (status != 0) {
      *flag = 1;
      return status;
    }
  }
  uint32_t dword = 0;
  // Register 0 of PCI configuration space holds the vendor id in its low 16 bits, hence the mask.
  // A failed read returns before the flag is written, so the caller's old value stays.
  if (PciConfigRead32(0, kLanDevice, 0, 0, &dword) != 0) return kStatusPciAccess;
  *flag = (dword & kVendorMask) == kMakerVendorId ? 1 : 0;
  return 0;
}

// Without TUVO the answer is 0 and no command is sent. Otherwise both commands must succeed, and
// the flag is 1 only for a first value of 1 or 2 with a second value of 2; 2 and 1, for example,
// gives 0.
int32_t GetMacAddressFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  *flag = 0;
  int32_t tuvo = 0;
  int32_t status = GetTuvoSkuFlag(&tuvo);
  if (status != 0 || tuvo == 0) return status;
  uint32_t value2B = 0, value11 = 0;
  status = QueryPraxCommand2B(&value2B);
  if (status != 0) return status;
  status = QueryPraxCommand11(&value11);
  if (status != 0) return status;
  *flag = (value2B == 1 || value2B == 2) && value11 == 2 ? 1 : 0;
  return 0;
}

int32_t GetIpv4WlanHwFlag(int32_t *flag) {
  return RemoteHardwareFlag(kPraxIpv4Settings, 1, kIpv4MinimumLength, flag, nullptr);
}
int32_t GetIpv4LanHwFlag(int32_t *flag) {
  return RemoteHardwareFlag(kPraxIpv4Settings, 0, kIpv4MinimumLength, flag, nullptr);
}
int32_t GetIpv6WlanHwFlag(int32_t *flag, uint32_t *address) {
  return RemoteHardwareFlag(kPraxIpv6Settings, 1, kIpv6MinimumLength, flag, address);
}
int32_t GetIpv6LanHwFlag(int32_t *flag, uint32_t *address) {
  return RemoteHardwareFlag(kPraxIpv6Settings, 0, kIpv6MinimumLength, flag, address);
}

// The answer is capability bit 2 alone. The platform type and the bit-2-clear query serve only as
// checks that must succeed; on any error the flag is left unwritten.
int32_t GetCorpSkuFlag(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  uint32_t type = 0;
  int32_t status = GetPlatformType(&type);
  if (status != 0) return status;
  int32_t clear = 0, set = 0;
  if (IsFwCapabilityBit2Clear(&clear) != 0 || GetCapabilityBit2(&set) != 0) return kStatusNotFetched;
  *flag = set;
  return 0;
}

namespace {

// One entry of the query loop in BuildSkuFlagWord. It fits queries that take a single flag pointer
// and fill a single bit; the others are asked one by one after the loop.
struct Query {
  int32_t (*ask)(int32_t *flag);
  uint32_t bit;
  const char *trace;
};

int32_t OsTypeIs0(int32_t *flag) {
  *flag = GetOsType() == 0 ? 1 : 0;
  return 0;
}

}  // namespace

// Builds the word once per run. A failed query is traced and turns the result into
// kStatusNotFetched, but the remaining queries still run and their bits are kept.
int32_t BuildSkuFlagWord(void) {
  if (SkuFlagWordBuilt == 1) return 0;
  // Marked as built before the first query, so a failed build is not repeated: later calls return
  // 0 and keep the word as it is until ResetSkuFlagWord.
  SkuFlagWordBuilt = 1;
  int32_t result = 0;
  int32_t flag = 0;
  // Each query leaves its answer in the one shared flag; a failed query
  // leaves the previous answer there.
  auto record = [&](int32_t status, const char *trace) {
    if (status == 0) return;
    DebugPrint("\nFailed to retrieve %s", trace);
    result = kStatusNotFetched;
  };
  auto orBit = [&](uint32_t bit, bool value) {
    if (value) SkuFlagWord |= 1u << bit;
  };
  const Query first[] = {
      {GetManufEnFlag, 0, "MANUF_EN"}, {GetTuvoSkuFlag, 2, "TUVO_SKU"}, {GetStdSkuFlag, 3, "STD_SKU"},
      {GetSmbSkuFlag, 4, "SMB_SKU"},   {GetPraxFlag, 6, "PRAX"},         {GetSbFlag, 7, "SB"},
      {GetWixFlag, 8, "WIX"},          {GetNfcFlag, 9, "NFC"},           {GetLanFlag, 10, "LAN"},
      {GetWlanFlag, 11, "WLAN"},       {GetCryptoDisFlag, 12, "CRYPTO_DIS"}, {GetVarnDepFlag, 13, "VARN_DEP"},
      {OsTypeIs0, 14, ""},
  };
  for (const Query &q : first) {
    record(q.ask(&flag), q.trace);
    // Bit 6 says the feature is off.
    orBit(q.bit, q.bit == 6 ? flag == 0 : flag != 0);
  }
  record(IsFwCapabilityBit2Clear(&flag), "SKU_5MB/SKU_1_5MB");
  // Bits 15 and 16 are opposites taken from one answer, so exactly one of them is set here.
  orBit(15, flag == 0);
  orBit(16, flag != 0);
  record(GetBrenloFlag(&flag), "BRENLO");
  orBit(18, flag != 0);
  record(GetIpv6Flag(&flag), "IPV6");
  orBit(19, flag != 0);
  record(GetIpv4WlanHwFlag(&flag), "IPV4_WLAN_HW");
  orBit(23, flag != 0);
  record(GetIpv4LanHwFlag(&flag), "IPV4_LAN_HW");
  orBit(22, flag != 0);
  uint32_t address = 0;
  record(GetIpv6WlanHwFlag(&flag, &address), "IPV6_WLAN_HW");
  orBit(20, flag != 0);
  // The address bit needs both hardware and a nonzero address; hardware that reports address 0
  // sets bit 20 but not bit 5.
  orBit(5, flag != 0 && address != 0);
  record(GetIpv6LanHwFlag(&flag, &address), "IPV6_LAN_HW");
  orBit(21, flag != 0);
  orBit(1, flag != 0 && address != 0);
  record(IsGraphicsDevicePresent(&flag), "GFX Status");
  orBit(25, flag != 0);
  const int32_t os = GetOsType();
  // Together with bit 14 from the loop, OS types 0, 1, 2 and 3 map to bits 14, 28, 26 and 27;
  // another type sets none of them.
  orBit(26, os == 2);
  orBit(27, os == 3);
  orBit(28, os == 1);
  record(GetVumoFlag(&flag), "VUMO");
  orBit(29, flag != 0);
  record(GetTouchFlag(&flag), "Touch Status");
  orBit(30, flag != 0);
  record(GetMacAddressFlag(&flag), "Mac Address Status");
  orBit(31, flag != 0);
  record(IsSpiBootMedia(&flag), "SPI Status");
  orBit(24, flag != 0);
  orBit(17, flag == 0);
  return result;
}

uint32_t GetSkuFlagWord(void) { return SkuFlagWord; }

// Clears SpiAccessReady too, so the next LAN query on an SPI platform sets up access again.
void ResetSkuFlagWord(void) {
  SkuFlagWord = 0;
  SkuFlagWordBuilt = 0;
  SpiAccessReady = 0;
}

// Joins the names of the set bits in table order, not bit order. Word 0x404 has bits 2 and 10 and
// becomes "TUVO|LAN". Bits 14, 17, 24, 26, 27, 28 and 30 have no name and add nothing. If an
// append fails, the caller's text is left untouched and kStatusUnexpected is returned.
int32_t SkuFlagWordToText(uint32_t word, char *text, uint32_t size) {
  if (text == nullptr) return kStatusInternal;
  static const struct {
    uint32_t bit;
    const char *name;
  } kNames[] = {
      {0, "EOM|"},        {2, "TUVO|"},          {3, "STD|"},          {4, "SMB|"},
      {6, "PRAX_DIS|"},   {7, "Keelgate|"},      {8, "Quarnel|"},      {9, "NFC|"},
      {10, "LAN|"},       {11, "WLAN|"},         {12, "CRYPTO_DIS|"},  {13, "VARN_DEP|"},
      {15, "CORP|"},      {16, "CONS|"},         {18, "Brenlo|"},      {19, "IPV6|"},
      {23, "IPV4_WLAN_HW|"}, {22, "IPV4_LAN_HW|"}, {20, "IPV6_WLAN_HW|"}, {5, "IPV6_WLAN_ADDR|"},
      {21, "IPV6_LAN_HW|"}, {1, "IPV6_LAN_ADDR|"}, {25, "GFX|"},       {29, "VUMO|"},
      {31, "WLAN_MAC_ADDR_AVAIL|"},
  };
  // One byte more than the text may take, so that an empty work text of
  // size 0 still ends; every append and the copy see the caller's size.
  char *work = (char *)calloc((size_t)size + 1, 1);
  if (work == nullptr) return kStatusNoMemory;
  bool failed = false;
  for (const auto &entry : kNames)
    if (Bit(word, entry.bit) && SafeStrcat(work, size, entry.name) != 0) failed = true;
  if (!failed) {
    size_t length = strlen(work);
    // Each name ends in a bar, so the last one is cut; the length check avoids writing before the
    // start of an empty text.
    if (length > 0) work[length - 1] = '\0';
    failed = SafeStrcpy(text, size, work) != 0;
  }
  free(work);
  return failed ? kStatusUnexpected : 0;
}

int32_t TestSkuFlags(uint32_t required, uint32_t excluded, int32_t *result) {
  if (result == nullptr) return kStatusInternal;
  // No word can have a bit both set and clear, so overlapping masks are an error and the result is
  // not written.
  if ((required & excluded) != 0) return kStatusMaskOverlap;
  *result = (SkuFlagWord & required) == required && (SkuFlagWord & excluded) == 0 ? 1 : 0;
  return 0;
}
