// The first 10-gigabit controller's model: registration, board keys, the
// register table, the management bus with the optics module behind it, the
// statistics and the packet buffer windows. The EEPROM, the rings and the
// flash are in eeprom.cpp, datapath.cpp and flash.cpp.
#include <string.h>

#include "platform/sim/board.h"
#include "platform/sim/nic/firstxg/firstxg.h"

namespace sim {
namespace nic {
namespace firstxg {
namespace {

constexpr uint16_t kVendor = 0x8086;
constexpr uint64_t kMdioCycleNs = 5'000;                    // one management cycle takes 5 us
constexpr uint64_t kForeverNs = 3'600'000'000'000ull;       // a stuck cycle: an hour, past any wait
constexpr uint32_t kIoBarSize = 0x20;
constexpr uint32_t kOpticsResetBit = 0x8000;
// The last offset is included, so (0x21D8 - 0x2000) / 4 + 1 gives 119 registers.
constexpr uint32_t kStatisticsRegisters = (kStatisticsLast - kStatisticsFirst) / 4 + 1;
constexpr uint32_t kWindowRegisters = kPacketBufferPage / 4;

void Declare() {
  DeclareKey("firstxg.mac", KeyType::Number, "0x001B21F00D00", "MAC address in the first 10-gigabit EEPROM (words 0-2)");
  LimitKey("firstxg.mac", 0, 0xFFFFFFFFFFFFull);
  DeclareKey("firstxg.eeprom_word10", KeyType::Number, "0x4000",
             "first 10-gigabit EEPROM word 10; bits 15:14 = 01 mark a valid image");
  LimitKey("firstxg.eeprom_word10", 0, 0xFFFF);
  DeclareKey("firstxg.eeprom_device_id", KeyType::Number, "0",
             "first 10-gigabit EEPROM word 13, the device id that chooses the optics (0: the function's device id)");
  LimitKey("firstxg.eeprom_device_id", 0, 0xFFFF);
  DeclareKey("firstxg.eeprom_word15", KeyType::Number, "0x0600",
             "first 10-gigabit EEPROM word 15; bits 10:9 limit the flash window (64 KB << n)");
  LimitKey("firstxg.eeprom_word15", 0, 0xFFFF);
  DeclareKey("firstxg.eeprom_bad_checksum", KeyType::Flag, "false",
             "the first 10-gigabit EEPROM's words do not sum to 0xBABA");
  DeclareKey("fault.firstxg.eeprom_stuck", KeyType::Flag, "false",
             "the first 10-gigabit EEPROM never reports a write finished");
  DeclareKey("fault.firstxg.eeprom_word", KeyType::Number, "0x10000",
             "the first 10-gigabit EEPROM word that fails: it reads all ones, and its write never reports ready "
             "and changes nothing (0x10000: none)");
  // Addresses have six bits, so the default 0x10000 can't match one and leaves the fault off.
  LimitKey("fault.firstxg.eeprom_word", 0, 0x10000);
  DeclareKey("firstxg.link", KeyType::Flag, "true", "a link partner is on the first 10-gigabit port");
  DeclareKey("firstxg.aligned", KeyType::Flag, "true",
             "the first 10-gigabit interface's lanes align when the link is up");
  DeclareKey("firstxg.pcix", KeyType::Flag, "false", "the first 10-gigabit device runs in PCI-X mode (status bit 13)");
  DeclareKey("firstxg.optics_vendor", KeyType::Text, "WIMBA",
             "the five-letter vendor name in the first 10-gigabit optics module (registers 0x803A-0x803E of MMD 1)");
  // The length has to match kOpticsVendorLength, since Attach stores one character in each of
  // those registers.
  CheckKey("firstxg.optics_vendor",
           [](const std::string &v) -> const char * { return v.size() == 5 ? nullptr : "is not five letters"; });
  DeclareKey("fault.firstxg.mdio_stuck", KeyType::Flag, "false",
             "the first 10-gigabit management bus never finishes a cycle");
  DeclareKey("firstxg.flash_id", KeyType::Number, "0xBFD7",
             "identification of the first 10-gigabit parallel flash: manufacturer << 8 | device");
  LimitKey("firstxg.flash_id", 0, 0xFFFF);
  DeclareKey("firstxg.flash_size", KeyType::Number, "0x80000",
             "bytes of the first 10-gigabit parallel flash (BAR 2), a power of two from 32 KiB to 16 MiB");
  LimitKey("firstxg.flash_size", 0x8000, 0x1000000);
  // Subtracting one flips the lowest set bit and the zeros below it, so only a single-bit number
  // ANDs to zero: 0x80000 & 0x7FFFF is 0, but 0x18000 & 0x17FFF leaves 0x10000. Zero would pass
  // too; the lower limit above is what excludes it.
  CheckKey("firstxg.flash_size", [](const std::string &v) -> const char * {
    uint64_t n = 0;
    return ParseNumber(v, &n) && (n & (n - 1)) == 0 ? nullptr : "is not a power of two";
  });
}

// The value is built afresh on each read and ignores what the register file holds. The link state
// comes from State, while the PCI-X key is looked up every time.
uint32_t StatusRead(Function &f, const Access &) {
  State &s = StateOf(f);
  uint32_t value = s.link ? kStatusLinkUp : 0;
  // A PCI-X bus at its fastest code; a conventional one at 66 MHz, 64 bits.
  value |= KeyFlag("firstxg.pcix") ? kStatusPciX | kStatusPciXSpeedMask : kStatusBusSpeed;
  return value | kStatusBusWidth;
}

// Packs EEPROM words 0-2 into the address pair, with the first MAC byte lowest. The default MAC is
// stored as words 0x1B00, 0xF021 and 0x000D, which gives RAL 0xF0211B00 and RAH 0x8000000D with
// the valid bit. The words must be loaded before this runs.
void ReloadReceiveAddress(Function &f) {
  const std::vector<uint16_t> &w = StateOf(f).eeprom.words;
  f.Poke(kRal0, (uint32_t)w[0] | (uint32_t)w[1] << 16);
  f.Poke(kRah0, (uint32_t)w[2] | kRahValid);
}

void ControlWrite(Function &f, const Access &a) {
  State &s = StateOf(f);
  if (a.value & kCtrlLinkReset) ++s.linkResets;
  // Every bit of the mask has to be set; a write with only some of them is no global reset.
  if ((a.value & kCtrlGlobalReset) == kCtrlGlobalReset) {
    // A global reset returns the MAC to power-on: units off, loopback off.
    ++s.globalResets;
    // The table lists only the link reset bit as self-clearing, so this is what clears the global
    // reset bits.
    f.Poke(kCtrl, 0);
    f.Poke(kRctl, 0);
    f.Poke(kTctl, 0);
    f.Poke(kLoopbackControl, 0);
  }
}

// A transfer takes two commands: an address cycle latches the register number, then a read or
// write uses the latch and ignores its own low 16 bits. For example, 0x4001803A latches register
// 0x803A of device 1 on PHY 0, and 0x48010000 then reads it. The effect is immediate, but the go
// bit stays up for the cycle time, so callers still have to wait for it.
void MdioWrite(Function &f, const Access &a) {
  State &s = StateOf(f);
  if ((a.value & kMdioGo) == 0) return;
  // A stuck bus never carries the cycle out.
  if (s.mdioStuck) return f.HoldBits(kMdioCommand, kMdioGo, kForeverNs);
  // The five-bit masks also keep both indexes inside the 32 by 32 latch array.
  uint32_t phy = (a.value >> kMdioPhyShift) & 0x1F, device = (a.value >> kMdioDeviceShift) & 0x1F;
  uint32_t &latched = s.mdioAddress[phy][device];
  // Device and register share one key, so register 0x803A of device 1 is 0x1803A. Attach fills the
  // map with the same layout.
  uint32_t key = device << 16 | latched;
  switch (a.value & kMdioOpcodeMask) {
    case kMdioOpAddress: latched = a.value & kMdioRegisterMask; break;
    case kMdioOpWrite:
      // Only PHY address 0 carries the optics module.
      if (phy == 0) {
        // The cast keeps the low half, which the host writes; the high half holds the last read's
        // result.
        uint16_t data = (uint16_t)f.Peek(kMdioData);
        // The reset is counted and its bit dropped before storing, so a later read of the control
        // register finds it already clear.
        if (device == kOpticsDevice && latched == kOpticsControl && (data & kOpticsResetBit)) {
          ++s.opticsResets;
          data &= (uint16_t)~kOpticsResetBit;
        }
        s.optics[key] = data;
      }
      break;
    case kMdioOpRead: {
      // Other PHY addresses answer all ones, as if nobody were there, while a register of PHY 0
      // that was never stored reads zero.
      uint16_t data = 0xFFFF;
      auto it = s.optics.find(key);
      if (phy == 0 && it != s.optics.end()) data = it->second;
      if (phy == 0 && it == s.optics.end()) data = 0;
      // Only the high half is replaced, so the host's write data survives a read cycle.
      f.Poke(kMdioData, (f.Peek(kMdioData) & 0xFFFF) | (uint32_t)data << kMdioReadShift);
      break;
    }
    // The remaining opcode moves no data but still occupies the bus for a cycle.
    default: break;
  }
  f.HoldBits(kMdioCommand, kMdioGo, kMdioCycleNs);
}

// The page register is rounded down to 4 KB and added to the window's base and the offset within
// the window. Through the high window, page 0x7000 and offset 0x6010 reach byte 0x47010. Page
// 0x8000 would start at 0x48000, the buffer's end, and reads all ones. The sum is 64 bits wide so
// that a huge page value can't wrap back into the buffer.
uint32_t PacketWindow(Function &f, const Access &a, uint32_t window, uint32_t page, uint32_t base) {
  const std::vector<uint8_t> &m = StateOf(f).packetBuffer;
  uint64_t at = (uint64_t)base + (f.Peek(page) & ~(kPacketBufferPage - 1)) + (a.offset - window);
  if (at + 4 > m.size()) return 0xFFFFFFFF;
  uint32_t v = 0;
  memcpy(&v, m.data() + at, 4);
  return v;
}

std::vector<Register> Table() {
  return {
      {.offset = kCtrl, .name = "CTRL", .selfClearing = kCtrlLinkReset, .onWrite = ControlWrite},
      {.offset = kCtrl2, .name = "CTRL_EXT", .selfClearing = kCtrl2EepromReload,
       // Reloading from the EEPROM puts its address back into entry 0.
       .onWrite = [](Function &f, const Access &a) {
         if (a.value & kCtrl2EepromReload) ReloadReceiveAddress(f);
       }},
      {.offset = kStatus, .name = "STATUS", .readOnly = 0xFFFFFFFF, .onRead = StatusRead},
      {.offset = kEecd, .name = "EECD", .readOnly = kEecdDataOut, .onRead = EecdRead, .onWrite = EecdWrite},
      {.offset = kIcr, .name = "ICR", .clearOnRead = 0xFFFFFFFF},
      {.offset = kRctl, .name = "RCTL", .onWrite = UnitControl},
      {.offset = kTctl, .name = "TCTL", .onWrite = UnitControl},
      {.offset = kRdt, .name = "RDT", .onWrite = ReceiveTail},
      {.offset = kTdt, .name = "TDT", .onWrite = TransmitTail},
      {.offset = kXpcss, .name = "XPCSS", .readOnly = 0xFFFFFFFF,
       .onRead = [](Function &f, const Access &) {
         State &s = StateOf(f);
         return s.link && s.aligned ? kXpcssAligned : 0u;
       }},
      {.offset = kMdioCommand, .name = "MDIRW", .onWrite = MdioWrite},
      {.offset = kMdioData, .name = "MDIDATA", .readOnly = 0xFFFF0000u},
      {.offset = kStatisticsFirst, .name = "STATS", .clearOnRead = 0xFFFFFFFF, .count = kStatisticsRegisters},
      {.offset = kPacketBufferWindowLow, .name = "PBMEM_LOW", .readOnly = 0xFFFFFFFF,
       .onRead = [](Function &f, const Access &a) {
         return PacketWindow(f, a, kPacketBufferWindowLow, kPacketBufferPageLow, 0);
       },
       .count = kWindowRegisters},
      {.offset = kPacketBufferWindowHigh, .name = "PBMEM_HIGH", .readOnly = 0xFFFFFFFF,
       .onRead = [](Function &f, const Access &a) {
         return PacketWindow(f, a, kPacketBufferWindowHigh, kPacketBufferPageHigh, kPacketBufferSplit);
       },
       .count = kWindowRegisters},
  };
}

// Order matters at the end: LoadEeprom has to fill the words before ReloadReceiveAddress copies
// the MAC out of them.
void Attach(Function &f) {
  f.SetRegisterFileSize(kRegisterWindowSize);
  f.Declare(Table());
  f.AddBar({.index = 0, .kind = BarKind::Memory32});
  f.AddBar({.index = 1, .kind = BarKind::Io, .size = kIoBarSize});
  AttachFlash(f);
  State &s = StateOf(f);
  s.link = KeyFlag("firstxg.link");
  s.aligned = KeyFlag("firstxg.aligned");
  s.mdioStuck = KeyFlag("fault.firstxg.mdio_stuck");
  std::string vendor = KeyText("firstxg.optics_vendor");
  for (uint32_t i = 0; i < kOpticsVendorLength && i < vendor.size(); ++i)
    s.optics[kOpticsDevice << 16 | (kOpticsVendorName + i)] = (uint8_t)vendor[i];
  // 4096 * 7 is a multiple of 256, so the first term alone would make every 4 KB page identical.
  // Adding the page number makes each of the 72 pages start with its own value, which exposes a
  // window showing the wrong page.
  for (size_t i = 0; i < s.packetBuffer.size(); ++i) s.packetBuffer[i] = (uint8_t)(i * 7 + (i >> 12));
  // The function's own device id is the fallback for word 13 when its key is 0.
  LoadEeprom(f, f.ids().deviceId);
  ReloadReceiveAddress(f);
  f.SetDmaUses(DmaUses);
}

// Constructing this object registers the family, with no explicit call; Declare and Attach are
// local to the file and are reached through it.
FamilyRegistrar registrar({.name = "firstxg",
                           .ids = {{kVendor, 0x1048}, {kVendor, 0x109E}, {kVendor, 0x1A48}, {kVendor, 0x1B48}},
                           .declare = Declare,
                           .attach = Attach});

}  // namespace

// Defined outside the unnamed namespace because the EEPROM and flash code share this same State.
State &StateOf(Function &f) { return f.State<State>(); }

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
