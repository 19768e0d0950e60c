// The command table, and the commands on adapters as a whole: discovery,
// open and release, start, stop and reset, registers and the MAC address.
#include "tests/tools/zyltest/commands.h"

#include <stdlib.h>
#include <string.h>

#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"

// Names are matched ignoring case; two-word names take their second word
// from the line too. Columns: name, argument syntax, least and most
// arguments, needs an open adapter, function.
constexpr bool kAdapter = true;
constexpr bool kNoAdapter = false;
constexpr uint8_t kAny = kZyltestAnyCount;
// clang-format off
constexpr ZyltestCommand ZyltestCommands[] = {
    {"list",         "",               0, 0,    kNoAdapter, ZyltestList},
    {"open",         "LOC [FLAGS] [keep]", 1, 3, kNoAdapter, ZyltestOpen},
    {"release",      "",               0, 0,    kAdapter,   ZyltestRelease},
    {"handle",       "PLACE",          1, 1,    kNoAdapter, ZyltestHandle},
    {"config read",  "LOC OFF",        2, 2,    kNoAdapter, ZyltestConfigRead},
    {"config write", "LOC OFF VAL",    3, 3,    kNoAdapter, ZyltestConfigWrite},
    {"start",        "",               0, 0,    kAdapter,   ZyltestStart},
    {"stop",         "",               0, 0,    kAdapter,   ZyltestStop},
    {"reset",        "",               0, 0,    kAdapter,   ZyltestReset},
    {"reg read",     "OFF",            1, 1,    kAdapter,   ZyltestRegRead},
    {"reg write",    "OFF VAL",        2, 2,    kAdapter,   ZyltestRegWrite},
    {"access",       "MODE SECOND",    2, 2,    kAdapter,   ZyltestAccess},
    {"secondary read", "INDEX",        1, 1,    kAdapter,   ZyltestSecondaryRead},
    {"secondary write", "INDEX VAL",   2, 2,    kAdapter,   ZyltestSecondaryWrite},
    {"eeprom read",  "OFF COUNT",      2, 2,    kAdapter,   ZyltestEepromRead},
    {"eeprom write", "OFF WORD...",    2, kAny, kAdapter,   ZyltestEepromWrite},
    {"eeprom image", "FILE [all]",     1, 2,    kAdapter,   ZyltestEepromImage},
    {"eeprom check", "",               0, 0,    kAdapter,   ZyltestEepromCheck},
    {"eeprom checksum", "",            0, 0,    kAdapter,   ZyltestEepromChecksum},
    {"flash id",     "",               0, 0,    kAdapter,   ZyltestFlashId},
    {"flash read",   "OFF COUNT FILE", 3, 3,    kAdapter,   ZyltestFlashRead},
    {"flash write",  "FILE",           1, 1,    kAdapter,   ZyltestFlashWrite},
    {"flash erase",  "",               0, 0,    kAdapter,   ZyltestFlashErase},
    {"flash verify", "FILE",           1, 1,    kAdapter,   ZyltestFlashVerify},
    {"flash shared", "FILE",           1, 1,    kAdapter,   ZyltestFlashShared},
    {"otp read",     "OFF COUNT",      2, 2,    kAdapter,   ZyltestOtpRead},
    {"otp write",    "OFF DWORD...",   2, kAny, kAdapter,   ZyltestOtpWrite},
    {"module read",  "TYPE OFF COUNT FILE", 4, 4, kAdapter, ZyltestModuleRead},
    {"module update", "TYPE FILE",     2, 2,    kAdapter,   ZyltestModuleUpdate},
    {"mac",          "",               0, 0,    kAdapter,   ZyltestMac},
    {"link",         "",               0, 0,    kAdapter,   ZyltestLink},
    {"relink",       "SPEEDS FC",      2, 2,    kAdapter,   ZyltestRelink},
    {"loopback",     "MODE COUNT SIZE [FORCED]", 3, 4, kAdapter, ZyltestLoopback},
    {"send",         "COUNT SIZE",     2, 2,    kAdapter,   ZyltestSend},
    {"unit",         "UNIT MODE",      2, 2,    kAdapter,   ZyltestUnit},
    {"offload",      "[FLAGS]",        0, 1,    kAdapter,   ZyltestOffload},
    {"method",       "UNIT METHOD",    2, 2,    kAdapter,   ZyltestMethod},
    {"phy",          "",               0, 0,    kAdapter,   ZyltestPhy},
    {"sfp read",     "OFF COUNT",      2, 2,    kAdapter,   ZyltestSfpRead},
    {"bypass mode",  "EVENT [MODE]",   1, 2,    kAdapter,   ZyltestBypassMode},
    {"bypass watchdog", "[CODE ENABLE]", 0, 2,  kAdapter,   ZyltestBypassWatchdog},
    {"bypass clear", "",               0, 0,    kAdapter,   ZyltestBypassClear},
    {"pba",          "",               0, 0,    kAdapter,   ZyltestPba},
    {"vf enable",    "COUNT",          1, 1,    kAdapter,   ZyltestVfEnable},
    {"vf list",      "",               0, 0,    kAdapter,   ZyltestVfList},
    {"vf open",      "INDEX [FLAGS] [PLACE] [keep]", 1, 4, kAdapter, ZyltestVfOpen},
    {"quit",         "",               0, 0,    kNoAdapter, ZyltestQuit},
};
// clang-format on
constexpr uint32_t ZyltestCommandCount = sizeof(ZyltestCommands) / sizeof(ZyltestCommands[0]);

// ------------------------------------------------------------ the run
// Ends the run before the end of the input: the way out of an interactive
// session on a console that has no end of input.
ZYL_STATUS ZyltestQuit(ZyltestSession *session, const ZyltestArgs *) {
  session->Quit = true;
  return ZyltestPlain(session, 0);
}

// ------------------------------------------------------------ list
constexpr uint32_t kClassNetwork = 0x02;
constexpr uint32_t kNameBytes = 128;

namespace {

struct Found {
  ZylDeviceLocation Location;
  uint32_t Key;  // segment, bus, device, function: the listing order
};

uint32_t KeyOf(const ZylDeviceLocation *l) {
  return (uint32_t)ZylLocationSegment(l) << 16 | (uint32_t)ZylLocationBus(l) << 8 |
         (uint32_t)ZylLocationDevice(l) << 3 | ZylLocationFunction(l);
}

// Adds the locations whose function is not yet in the list.
uint32_t Merge(Found *list, uint32_t count, const ZylDeviceLocation *more, uint32_t moreCount) {
  for (uint32_t i = 0; i < moreCount; ++i) {
    uint32_t key = KeyOf(&more[i]);
    bool known = false;
    for (uint32_t k = 0; k < count && !known; ++k) known = list[k].Key == key;
    if (known) continue;
    list[count].Location = more[i];
    list[count].Key = key;
    ++count;
  }
  return count;
}

bool IsNetworkFunction(const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  memset(device, 0, sizeof(*device));
  ZYL_STATUS status = ZylIsPciIoLocation(location) ? ZylGetDeviceInformation(location, device)
                                                   : ZylBuildDeviceInformationFromConfig(location, device);
  return status == 0 && device->Class == kClassNetwork;
}

}  // namespace

// The firmware's PCI I/O instances, and the functions a bus scan finds
// beside them (virtual functions enabled after the firmware enumerated).
ZYL_STATUS ZyltestList(ZyltestSession *session, const ZyltestArgs *) {
  uint32_t ioCount = ZylGetPciDeviceCount();
  uint32_t scanCount = 0;
  ZylScanPciBus(nullptr, &scanCount);
  ZylDeviceLocation *io = (ZylDeviceLocation *)calloc(ioCount + 1, sizeof(ZylDeviceLocation));
  ZylDeviceLocation *scan = (ZylDeviceLocation *)calloc(scanCount + 1, sizeof(ZylDeviceLocation));
  Found *list = (Found *)calloc(ioCount + scanCount + 1, sizeof(Found));
  ZYL_STATUS status = 0;
  uint32_t count = 0;
  if (io == nullptr || scan == nullptr || list == nullptr) {
    status = ZylStatusAllocationFailed();
  } else {
    uint32_t got = ioCount;
    if (ioCount != 0 && ZylGetPciDeviceLocations(io, &got) == 0)
      count = Merge(list, 0, io, got < ioCount ? got : ioCount);
    got = scanCount;
    if (scanCount != 0 && ZylScanPciBus(scan, &got) == 0)
      count = Merge(list, count, scan, got < scanCount ? got : scanCount);
  }
  // Network functions only, in bus order.
  uint32_t kept = 0;
  ZYL_DEVICE device;
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsNetworkFunction(&list[i].Location, &device)) continue;
    Found entry = list[i];
    uint32_t at = kept++;
    for (; at > 0 && list[at - 1].Key > entry.Key; --at) list[at] = list[at - 1];
    list[at] = entry;
  }
  if (status == 0) {
    ZyltestOk(session, " %u", kept);
    for (uint32_t i = 0; i < kept; ++i) {
      const ZylDeviceLocation *l = &list[i].Location;
      IsNetworkFunction(l, &device);
      char where[32], name[kNameBytes] = "";
      uint32_t length = sizeof(name);
      ZyltestFormatLocation(l, where, sizeof(where));
      // A name cut to the buffer is still a name.
      ZylGetAdapterNameFromLocation(l, name, &length);
      int32_t module = ZylGetDeviceModuleIndex(l);
      fprintf(session->Out, "  %s %04X:%04X ", where, device.VendorId, device.DeviceId);
      if (module < 0)
        fprintf(session->Out, "- %s\n", name);
      else
        fprintf(session->Out, "%d %s\n", (int)module, name);
    }
  }
  free(io);
  free(scan);
  free(list);
  return status;
}

// ------------------------------------------------------------ open and release
// `keep` as the last word: a refused open's record stays in the place,
// for the script to try calls on it and give it back with `release`.
bool ZyltestKeepsRefused(const ZyltestArgs *args) {
  return args->Count > 1 && strcmp(args->Words[args->Count - 1], "keep") == 0;
}

ZYL_STATUS ZyltestOpen(ZyltestSession *session, const ZyltestArgs *args) {
  if (session->Adapter != nullptr)
    return ZyltestFail(session, kZylInvalidParameter, "an adapter is already open (release it first)");
  ZylDeviceLocation location;
  uint32_t flags = 0;
  bool keep = ZyltestKeepsRefused(args);
  uint32_t words = keep ? args->Count - 1 : args->Count;
  if (!ZyltestLocation(session, args->Words[0], &location)) return kZylInvalidParameter;
  if (words > 2) return ZyltestFail(session, kZylInvalidParameter, "usage: open LOC [FLAGS] [keep]");
  if (words > 1 && !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &flags)) return kZylInvalidParameter;
  ZYL_ADAPTER *handle = nullptr;
  ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
  if (status != 0) {
    // A failed open can still hold a record: give it back, or keep it.
    if (handle != nullptr && keep)
      session->Adapter = handle;
    else if (handle != nullptr)
      (void)ZylReleaseAdapter(handle);
    return status;
  }
  session->Adapter = handle;
  char where[32], name[kNameBytes] = "";
  uint32_t length = sizeof(name);
  ZyltestFormatLocation(&location, where, sizeof(where));
  ZylGetAdapterName(handle, name, &length);
  ZyltestOk(session, " %s %s", where, name);
  return 0;
}

ZYL_STATUS ZyltestRelease(ZyltestSession *session, const ZyltestArgs *) {
  ZYL_STATUS status = ZylReleaseAdapter(session->Adapter);
  // A handle the layer refuses is gone either way.
  session->Adapter = nullptr;
  return ZyltestPlain(session, status);
}

ZYL_STATUS ZyltestHandle(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t place = 0;
  if (!ZyltestNumber32(session, args->Words[0], kZyltestPlaces - 1, &place)) return kZylInvalidParameter;
  session->Places[session->Place] = session->Adapter;
  session->Place = place;
  session->Adapter = session->Places[place];
  session->Places[place] = nullptr;
  ZyltestOk(session, " %u %s", (unsigned)place, session->Adapter != nullptr ? "held" : "empty");
  return 0;
}

void ZyltestReleaseAll(ZyltestSession *session) {
  session->Places[session->Place] = session->Adapter;
  session->Adapter = nullptr;
  for (uint32_t i = 0; i < kZyltestPlaces; ++i) {
    if (session->Places[i] != nullptr) (void)ZylReleaseAdapter(session->Places[i]);
    session->Places[i] = nullptr;
  }
  session->Place = 0;
}

// ------------------------------------------------------------ configuration space
// A dword of the function's 4 KiB configuration space, by byte offset: any
// function, open or not. The first 256 bytes go through the firmware's
// configuration access, which every platform has; the extended space needs
// the PCI Express window.
static bool ConfigArguments(ZyltestSession *session, const ZyltestArgs *args, ZylDeviceLocation *location,
                            uint32_t *index) {
  uint32_t offset = 0;
  if (!ZyltestLocation(session, args->Words[0], location) ||
      !ZyltestNumber32(session, args->Words[1], kZylExtendedConfigBytes - 4, &offset))
    return false;
  if (offset % 4 != 0) {
    ZyltestFail(session, kZylInvalidParameter, "OFF must be a multiple of 4");
    return false;
  }
  *index = offset / 4;
  return true;
}

// The layer hands a segment that no root bridge reports to the first root
// bridge, and its configuration window is segment 0's; the driver names a
// function by its own segment, so a function on a segment without a root
// bridge is not there (it reads all ones and takes no write), and the
// extended space of another segment is out of the window's reach.
enum class ConfigReach { kFunction, kNothing, kNoWindow };

static ConfigReach Reach(const ZylDeviceLocation *location, uint32_t index) {
  uint32_t segment = ZylLocationSegment(location);
  uint64_t count = ZylGetRootBridgeCount();
  // Firmware without root bridges has segment 0 alone.
  bool present = count == 0 && segment == 0;
  for (uint64_t i = 0; i < count && !present; ++i) {
    const ZylRootBridgeEntry *entry = ZylGetRootBridge(i);
    present = entry != nullptr && entry->Protocol != nullptr && entry->Protocol->SegmentNumber == segment;
  }
  if (!present) return ConfigReach::kNothing;
  return index >= kZylStandardConfigDwords && segment != 0 ? ConfigReach::kNoWindow : ConfigReach::kFunction;
}

static ZYL_STATUS NoWindow(ZyltestSession *session) {
  return ZyltestFail(session, kZylInvalidParameter, "the PCI Express window serves segment 0 alone");
}

ZYL_STATUS ZyltestConfigRead(ZyltestSession *session, const ZyltestArgs *args) {
  ZylDeviceLocation location;
  uint32_t index = 0, value = 0xFFFFFFFF;
  if (!ConfigArguments(session, args, &location, &index)) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  switch (Reach(&location, index)) {
    case ConfigReach::kNothing: break;
    case ConfigReach::kNoWindow: return NoWindow(session);
    case ConfigReach::kFunction:
      status = index < kZylStandardConfigDwords ? ZylReadPciConfig32(&location, index, &value)
                                                : ZylReadPciExConfigDword(&location, index, &value);
      break;
  }
  if (status == 0) ZyltestOk(session, " 0x%08X", value);
  return status;
}

ZYL_STATUS ZyltestConfigWrite(ZyltestSession *session, const ZyltestArgs *args) {
  ZylDeviceLocation location;
  uint32_t index = 0, value = 0;
  if (!ConfigArguments(session, args, &location, &index) ||
      !ZyltestNumber32(session, args->Words[2], UINT32_MAX, &value))
    return kZylInvalidParameter;
  switch (Reach(&location, index)) {
    case ConfigReach::kNothing: return ZyltestPlain(session, 0);
    case ConfigReach::kNoWindow: return NoWindow(session);
    case ConfigReach::kFunction: break;
  }
  return ZyltestPlain(session, index < kZylStandardConfigDwords ? ZylWritePciConfig32(&location, index, value)
                                                                : ZylWritePciExConfigDword(&location, index, value));
}

// ------------------------------------------------------------ device control
ZYL_STATUS ZyltestStart(ZyltestSession *session, const ZyltestArgs *) {
  return ZyltestPlain(session, ZylStartAdapter(session->Adapter));
}
ZYL_STATUS ZyltestStop(ZyltestSession *session, const ZyltestArgs *) {
  return ZyltestPlain(session, ZylStopAdapter(session->Adapter));
}
ZYL_STATUS ZyltestReset(ZyltestSession *session, const ZyltestArgs *) {
  return ZyltestPlain(session, ZylResetAdapter(session->Adapter));
}

// ------------------------------------------------------------ registers and address
ZYL_STATUS ZyltestRegRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, value = 0;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset)) return kZylInvalidParameter;
  ZYL_STATUS status = ZylReadMacRegister32(session->Adapter, offset, &value);
  if (status == 0) ZyltestOk(session, " 0x%08X", value);
  return status;
}

ZYL_STATUS ZyltestRegWrite(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, value = 0;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset) ||
      !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &value))
    return kZylInvalidParameter;
  return ZyltestPlain(session, ZylWriteMacRegister32(session->Adapter, offset, value));
}

ZYL_STATUS ZyltestMac(ZyltestSession *session, const ZyltestArgs *) {
  uint8_t address[6] = {};
  ZYL_STATUS status = ZylReadAdapterMacAddress(session->Adapter, address);
  if (status == 0)
    ZyltestOk(session, " %02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3], address[4],
              address[5]);
  return status;
}
