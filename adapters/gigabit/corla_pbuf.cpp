// The gigabit module's packet buffer memory slots: the size and layout of
// the on-chip receive and transmit FIFOs and dword access to them, through
// a direct window on the older controllers and through the indirect line
// command on the server-class ones.
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"

namespace {

// The line command addresses 16-byte lines, so the low four bits of a byte offset are dropped and
// the dword is picked through the data register instead.
constexpr uint32_t kLineMask = ~0xFu;
constexpr uint32_t kKb = 1024, kPageBytes = 4096;
constexpr uint32_t kWindowCap = 0x5800;  // the window of shared-code MAC type 20 ends there
constexpr uint32_t kManageabilityEnd = 0x9200;
// Values of the callers' type argument, which is not the same as the region's place in Regions.
constexpr uint32_t kRegionRx = 0, kRegionMng = 4;

// Size codes of the buffer size registers of MAC ids 64-67.
constexpr uint32_t kRxCodes[] = {0x9000, 0x12000, 0x24000, 0x400, 0x800, 0x1000,
                                 0x2000, 0x4000, 0x8C00, 0x11800, 0x23000};
// Entries are in bytes already, so they are not multiplied by kKb as the register fields of the
// other kinds are. Code 0 means 0x5000, or 20 KB.
constexpr uint32_t kTxCodes[] = {0x5000, 0xA000, 0x14000, 0x400, 0x800, 0x1000,
                                 0x2000, 0x4000, 0x4C00, 0x9800, 0x13000};
// Runs parallel to kMngSelect: entry f of both belongs to LAN f, so the two must keep the same
// order and length.
constexpr uint16_t kMngWords[] = {QUON_NVM_MNG_BUFFER_LAN0, QUON_NVM_MNG_BUFFER_LAN1, QUON_NVM_MNG_BUFFER_LAN2,
                                  QUON_NVM_MNG_BUFFER_LAN3};
constexpr uint32_t kMngSelect[] = {QUON_FWCFG_MNG_LAN0, QUON_FWCFG_MNG_LAN1, QUON_FWCFG_MNG_LAN2, QUON_FWCFG_MNG_LAN3};

uint32_t Read(ZYL_ADAPTER *a, uint32_t r) { return ZylGetMacRegister32(a, r); }
void Write(ZYL_ADAPTER *a, uint32_t r, uint32_t v) { ZylWriteMacRegister32(a, r, v); }
// Takes a bit field out of a register value: Field(0x000E0022, 16, 16) is 14. The width must stay
// below 32, since shifting 1u by 32 is undefined.
uint32_t Field(uint32_t value, uint32_t shift, uint32_t bits) { return (value >> shift) & ((1u << bits) - 1); }
// A code beyond the table gives size 0, so the region counts as empty rather than reading past the
// array.
uint32_t Code(const uint32_t (&table)[11], uint32_t code) { return code < 11 ? table[code] : 0; }

using Kind = ZylCorlaPacketBuffer;

Kind KindOf(uint64_t id) { return ZylCorlaMacRowOf(id).packetBuffer; }
bool Paged(ZYL_ADAPTER *a) { return ZylCorlaMacRowOf(a->MacType).packetBufferPaged; }

// The regions' sizes in bytes, in address order.
struct Regions {
  // Entries beyond count are zero, because the aggregate assignments in RegionsOf clear what they
  // do not name.
  uint32_t size[4];
  uint32_t count;
  uint32_t Total() const {
    uint32_t t = 0;
    for (uint32_t i = 0; i < count; ++i) t += size[i];
    return t;
  }
};

// Reads the size registers on each call and caches nothing, so the result follows a change of the
// buffer split. A kind without a case leaves count at 0, which makes the total 0.
Regions RegionsOf(ZYL_ADAPTER *a) {
  Regions r = {};
  switch (KindOf(a->MacType)) {
    case Kind::kDirect: {
      // Receive size is in the low ten bits and transmit size in the upper half, both in KB:
      // 0x000E0022 gives 34816 and 14336 bytes.
      uint32_t pba = Read(a, QUON_PBA);
      r = {{Field(pba, 0, 10) * kKb, Field(pba, 16, 16) * kKb}, 2};
      break;
    }
    case Kind::kOstrin: {
      // Each register carries two partial sizes, at bit 0 and at bit 16, and a region is their
      // sum.
      uint32_t rx = Read(a, QUON_RXPBS), tx = Read(a, QUON_TXPBS), x = Read(a, QUON_PBS_THIRD_OSTRIN);
      r = {{(Field(rx, 0, 7) + Field(rx, 16, 7)) * kKb, (Field(tx, 0, 6) + Field(tx, 16, 6)) * kKb,
            (Field(x, 0, 5) + Field(x, 16, 5)) * kKb},
           3};
      break;
    }
    case Kind::kPerPort: r = {{Code(kRxCodes, Read(a, QUON_RXPBS)), Code(kTxCodes, Read(a, QUON_TXPBS))}, 2}; break;
    case Kind::kFlashless: {
      uint32_t rx = Read(a, QUON_RXPBS), tx = Read(a, QUON_TXPBS);
      // The transmit region is split into four 6-bit sizes that lie back to back, so they are
      // added into one; four fields of 5 make 20 KB.
      uint32_t c = Field(tx, 0, 6) + Field(tx, 6, 6) + Field(tx, 12, 6) + Field(tx, 18, 6);
      r = {{Field(rx, 0, 6) * kKb, Field(rx, 6, 6) * kKb, c * kKb, Field(tx, 24, 6) * kKb}, 4};
      break;
    }
  }
  return r;
}

// Gives the port number by which a per-port region size is multiplied to find that port's share of
// the shared memory.
uint32_t Port(ZYL_ADAPTER *a, bool write) {
  if (write) return _ZylCorlaHw(a)->bus.func;
  return _ZylCorlaGetLanFunctionId(a);
}

// Loads the addressed line and returns its dword.
uint32_t LineRead(ZYL_ADAPTER *a, uint32_t command, uint32_t index) {
  // The command must precede the data read, since the four data registers present the line that
  // was last loaded. The low two bits of the dword index choose among them.
  Write(a, QUON_PBMEM_COMMAND, command | QUON_PBMEM_COMMAND_READ);
  return Read(a, QUON_PBMEM_DATA + 4 * (index & 3));
}

// A store command writes back a whole line, so the line is loaded first and one dword replaced;
// without the load the other three would be overwritten with stale data.
void LineWrite(ZYL_ADAPTER *a, uint32_t command, uint32_t index, uint32_t value) {
  Write(a, QUON_PBMEM_COMMAND, command | QUON_PBMEM_COMMAND_READ);
  Write(a, QUON_PBMEM_DATA + 4 * (index & 3), value);
  // The read bit is cleared as the write bit is set, so the command asks for the store alone.
  Write(a, QUON_PBMEM_COMMAND, (command & ~QUON_PBMEM_COMMAND_READ) | QUON_PBMEM_COMMAND_WRITE);
}

// The indirect line command for a byte offset of the MAC id 62 buffer.
uint32_t OstrinCommand(const Regions &r, uint32_t o) {
  uint32_t region, line;
  if (o < r.size[0]) {
    region = 0, line = o & kLineMask;
  } else if (o < r.size[0] + r.size[1]) {
    region = 1, line = (o - r.size[0]) & kLineMask;
  } else {
    region = 2, line = o - ((r.size[0] + r.size[1]) & kLineMask);
  }
  return region << QUON_PBMEM_COMMAND_REGION_SHIFT | (line & QUON_PBMEM_COMMAND_LINE_MASK);
}

uint32_t PerPortWriteCommand(ZYL_ADAPTER *a, const Regions &r, uint32_t o) {
  uint32_t port = Port(a, true);
  bool rx = o < r.size[0];
  // A port's share starts at its number times the region size, which relies on equal sizes in the
  // ports below. For receive size 0x9000, port 2 and offset 0x24 the line is 0x20 + 0x12000 =
  // 0x12020.
  uint32_t line = rx ? (o & kLineMask) + r.size[0] * port : ((o - r.size[0]) & kLineMask) + r.size[1] * port;
  return (rx ? 0u : 1u) << QUON_PBMEM_COMMAND_REGION_SHIFT | (line & QUON_PBMEM_COMMAND_LINE_MASK_PER_PORT);
}

}  // namespace

// Returns bytes. The dword read and write routines use it as their limit, so the cap below also
// keeps them inside the window.
uint32_t _ZylCorlaGetPacketBufferMemorySize(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return 0;
  uint32_t total = RegionsOf(adapter).Total();
  if (KindOf(adapter->MacType) == Kind::kDirect && _ZylCorlaHw(adapter)->mac.type == quon_pelk8lan_b &&
      total > kWindowCap)
    total = kWindowCap;
  return total;
}

ZYL_STATUS _ZylCorlaReadPacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (!ZYL_VALID(adapter) || value == nullptr) return 1;
  // Multiplied in 64 bits, because index 0x40000000 would wrap to offset 0 in 32 bits and pass the
  // range test.
  uint64_t o64 = (uint64_t)index * 4;
  // A kind without regions has size 0, so this test refuses any index there before a register
  // command is built.
  if (o64 >= _ZylCorlaGetPacketBufferMemorySize(adapter)) return 1;
  uint32_t o = (uint32_t)o64;
  Regions r = RegionsOf(adapter);
  switch (KindOf(adapter->MacType)) {
    case Kind::kDirect:
      if (Paged(adapter)) {
        // The window shows one 4 KB page, so the page is selected before the access and the offset
        // reduced to it: 0x1234 becomes page 1, offset 0x234.
        Write(adapter, QUON_PBMEM_PAGE, o / kPageBytes);
        o %= kPageBytes;
      }
      *value = Read(adapter, QUON_PBMEM_WINDOW + o);
      return 0;
    case Kind::kOstrin: *value = LineRead(adapter, OstrinCommand(r, o), index); return 0;
    case Kind::kPerPort:
      *value = LineRead(adapter, ((o & kLineMask) + r.size[0] * Port(adapter, false)) & QUON_PBMEM_COMMAND_LINE_MASK,
                        index);
      return 0;
    // The regions form one flat address range here, so the command carries no region number and no
    // port offset.
    case Kind::kFlashless:
      *value = LineRead(adapter, o & QUON_PBMEM_COMMAND_LINE_MASK_PER_PORT & kLineMask, index);
      return 0;
  }
  return 1;
}

ZYL_STATUS _ZylCorlaWritePacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  if (!ZYL_VALID(adapter)) return 1;
  uint64_t o64 = (uint64_t)index * 4;
  if (o64 >= _ZylCorlaGetPacketBufferMemorySize(adapter)) return 1;
  uint32_t o = (uint32_t)o64;
  Regions r = RegionsOf(adapter);
  switch (KindOf(adapter->MacType)) {
    // Without paging a single dword write is enough; with paging a full line is read, changed and
    // written back.
    case Kind::kDirect: {
      if (!Paged(adapter)) {
        Write(adapter, QUON_PBMEM_WINDOW + o, value);
        return 0;
      }
      // The window takes whole 16-byte lines: the other three dwords go back as they were.
      Write(adapter, QUON_PBMEM_PAGE, o / kPageBytes);
      uint32_t line = (o % kPageBytes) & kLineMask, line4[4];
      for (uint32_t k = 0; k < 4; ++k) line4[k] = Read(adapter, QUON_PBMEM_WINDOW + line + 4 * k);
      line4[index & 3] = value;
      for (uint32_t k = 0; k < 4; ++k) Write(adapter, QUON_PBMEM_WINDOW + line + 4 * k, line4[k]);
      return 0;
    }
    case Kind::kOstrin: LineWrite(adapter, OstrinCommand(r, o), index, value); return 0;
    case Kind::kPerPort: LineWrite(adapter, PerPortWriteCommand(adapter, r, o), index, value); return 0;
    case Kind::kFlashless:
      LineWrite(adapter, o & QUON_PBMEM_COMMAND_LINE_MASK_PER_PORT & kLineMask, index, value);
      return 0;
  }
  return 1;
}

// Makes no range test, so the caller must keep the index inside the buffer. The out pointer
// receives one uint32_t. On the flashless kind type is ignored, as the address is flat.
ZYL_STATUS _ZylCorlaReadPacketBufferIndirect(ZYL_ADAPTER *adapter, uint32_t index, uint32_t type, void *out) {
  if (!ZYL_VALID(adapter) || out == nullptr) return 1;
  auto *value = (uint32_t *)out;
  uint32_t o = index * 4;
  if (KindOf(adapter->MacType) == Kind::kFlashless) {
    *value = LineRead(adapter, (index << 2) & QUON_PBMEM_COMMAND_LINE_MASK_PER_PORT & kLineMask, index);
    return 0;
  }
  // Receive and transmit add the port's share, manageability does not. For other types the index
  // counts from the start of the receive region, so it must be at least r.size[0] / 4.
  Regions r = RegionsOf(adapter);
  uint32_t port = Port(adapter, false), command;
  if (type == kRegionRx)
    command = ((o & kLineMask) + r.size[0] * port) & QUON_PBMEM_COMMAND_LINE_MASK;
  else if (type == kRegionMng)
    command = o & kLineMask & QUON_PBMEM_COMMAND_LINE_MASK;
  else
    command = type << QUON_PBMEM_COMMAND_REGION_SHIFT |
              ((((o - r.size[0]) & kLineMask) + r.size[1] * port) & QUON_PBMEM_COMMAND_LINE_MASK);
  *value = LineRead(adapter, command, index);
  return 0;
}

// Gives the range in dwords, with end one past the last. These are units of the index taken by the
// dword access routines.
ZYL_STATUS _ZylCorlaGetPacketBufferLayout(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *start, uint32_t *end) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (start == nullptr || end == nullptr) return 1;
  Regions r = RegionsOf(adapter);
  uint32_t s = 0, e = 0;
  switch (KindOf(adapter->MacType)) {
    case Kind::kDirect:
      s = type == 0 ? 0 : r.size[0];
      e = type == 0 ? r.size[0] : r.size[0] + r.size[1];
      break;
    case Kind::kOstrin:
      // Type 2 selects the third region; a type other than 0 and 2 gets the transmit range.
      if (type == 0) s = 0, e = r.size[0];
      else if (type == 2) s = r.size[0] + r.size[1], e = r.Total();
      else s = r.size[0], e = r.size[0] + r.size[1];
      break;
    case Kind::kPerPort:
      if (type == 0) {
        s = 0, e = r.size[0];
      } else if (type == kRegionMng) {
        // The manageability start is the sum of the receive sizes that the NVM words name for the
        // LANs selected in this register. With one LAN at code 0 the range is 0x9000 to 0x9200
        // bytes, or dwords 0x2400 to 0x2480.
        uint32_t fwcfg = Read(adapter, QUON_FWCFG);
        for (uint32_t f = 0; f < 4; ++f) {
          if ((fwcfg & kMngSelect[f]) == 0) continue;
          uint16_t word = 0;
          // A word that cannot be read adds nothing to the start, and the call still succeeds.
          if (ZylReadEeprom16(adapter, kMngWords[f], &word) == 0)
            s += Code(kRxCodes, (word >> QUON_NVM_MNG_BUFFER_SHIFT) & QUON_NVM_MNG_BUFFER_MASK);
        }
        e = kManageabilityEnd;
      } else {
        s = r.size[0], e = r.size[0] + r.size[1];
      }
      break;
    case Kind::kFlashless: {
      // Regions in address order: receive, manageability, transmit, the last.
      static constexpr int kOrder[] = {0, 2, -1, 3, 1};
      // Type 1 maps to slot 2, transmit, and type 4 to slot 1, manageability. Type 2 and types
      // above 4 have no slot.
      int slot = type < 5 ? kOrder[type] : -1;
      uint32_t at = 0;
      if (slot < 0) {
        // An unknown type gets an empty range at the end of the buffer instead of an error.
        s = e = r.Total();
        break;
      }
      // The start is the sum of the regions before the slot, so transmit begins after receive and
      // manageability together.
      for (int i = 0; i < slot; ++i) at += r.size[i];
      s = at, e = at + r.size[slot];
      break;
    }
  }
  *start = s / 4;
  *end = e / 4;
  return 0;
}

void _ZylCorlaFillPacketBufferSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.GetPacketBufferMemorySize = _ZylCorlaGetPacketBufferMemorySize;
  op.ReadPacketBufferMemory32 = _ZylCorlaReadPacketBufferMemory32;
  op.WritePacketBufferMemory32 = _ZylCorlaWritePacketBufferMemory32;
  op.GetPacketBufferLayout = _ZylCorlaGetPacketBufferLayout;
  // The indirect slot is filled for just two kinds, because its command building knows only the
  // per-port and the flat layout.
  Kind kind = KindOf(adapter->MacType);
  if (kind == Kind::kPerPort || kind == Kind::kFlashless) op.ReadPacketBufferIndirect = _ZylCorlaReadPacketBufferIndirect;
}
