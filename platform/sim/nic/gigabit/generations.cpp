// The gigabit device table and each generation's defaults.
#include "platform/sim/nic/gigabit/generations.h"

namespace sim::nic::gigabit {
namespace {

// Turns a PCI device id into a generation number, and that number into the EEPROM kind and PHY id
// a board gets by default. Both steps are linear searches over constant tables, and the other
// lookups go through MacTypeOf by device id. TableIds builds the match list from the same device
// table, so an id added there is both matched and typed. The only object built at run time is that
// list, on its first use.
constexpr uint16_t kVendor = 0x8086;

// Ties an id to a row of kGenerations through the type number. A type without a row there would
// silently get the first row's defaults from DefaultsOf.
struct TableEntry {
  uint16_t device;
  // Runs from 1 to 31; 0 has to stay unused, since MacTypeOf returns it for an id it does not
  // find.
  uint8_t type;
};

// Every physical-function id, by generation.
constexpr TableEntry kTable[] = {
    {0x1000, 1},  {0x1001, 2},  {0x1004, 2},  {0x1008, 3},  {0x1009, 3},  {0x100C, 3},  {0x100D, 3},
    {0x100E, 4},  {0x1015, 4},  {0x1016, 4},  {0x1017, 4},  {0x101E, 4},  {0x100F, 5},  {0x1011, 5},
    {0x1026, 6},  {0x1027, 6},  {0x1028, 6},  {0x1010, 7},  {0x1012, 7},  {0x101D, 7},  {0x1079, 8},
    {0x107A, 8},  {0x107B, 8},  {0x108A, 8},  {0x1099, 8},  {0x109B, 8},  {0x10B5, 8},  {0x1013, 9},
    {0x1014, 9},  {0x1018, 9},  {0x1076, 10}, {0x1077, 10}, {0x1078, 10}, {0x107C, 10}, {0x1019, 11},
    {0x101A, 11}, {0x1075, 12}, {0x105E, 13}, {0x105F, 13}, {0x1060, 13}, {0x10A0, 13}, {0x10A1, 13},
    {0x10A4, 13}, {0x10A5, 13}, {0x10BC, 13}, {0x10C1, 13}, {0x10D5, 13}, {0x10D9, 13}, {0x10DA, 13},
    {0x107D, 14}, {0x107E, 14}, {0x107F, 14}, {0x10B9, 14}, {0x108B, 15}, {0x108C, 15}, {0x109A, 15},
    {0x10D3, 16}, {0x10F6, 16}, {0xF0F3, 16}, {0x150C, 17}, {0x1096, 18}, {0x1098, 18}, {0x10BA, 18},
    {0x10BB, 18}, {0x1049, 19}, {0x104A, 19}, {0x104B, 19}, {0x104C, 19}, {0x104D, 19}, {0x10C4, 19},
    {0x10C5, 19}, {0x1501, 19}, {0x10BD, 20}, {0x10BF, 20}, {0x10C0, 20}, {0x10C2, 20}, {0x10C3, 20},
    {0x10CB, 20}, {0x10CC, 20}, {0x10CD, 20}, {0x10CE, 20}, {0x10E5, 20}, {0x10F5, 20}, {0x294C, 20},
    {0x10DE, 21}, {0x10DF, 21}, {0x1525, 21}, {0xF0FC, 21}, {0xF0FD, 21}, {0xF0FE, 21}, {0x10EA, 22},
    {0x10EB, 22}, {0x10EF, 22}, {0x10F0, 22}, {0x1506, 22}, {0x1519, 22}, {0x1502, 23}, {0x1503, 23},
    {0x153A, 24}, {0x153B, 24}, {0x1559, 24}, {0x155A, 24}, {0x10A7, 25}, {0x10A9, 25}, {0x10AA, 25},
    {0x10AC, 25}, {0x10D6, 25}, {0x10E2, 25}, {0xF0E0, 25}, {0x10C9, 26}, {0x10E6, 26}, {0x10E7, 26},
    {0x10E8, 26}, {0x150A, 26}, {0x150D, 26}, {0x1518, 26}, {0x1526, 26}, {0xF0E1, 26}, {0x0436, 27},
    {0x0438, 27}, {0x043A, 27}, {0x043C, 27}, {0x0440, 27}, {0x1509, 27}, {0x150E, 27}, {0x150F, 27},
    {0x1510, 27}, {0x1511, 27}, {0x1516, 27}, {0x1527, 27}, {0xF0E2, 27}, {0x151F, 28}, {0x1521, 28},
    {0x1522, 28}, {0x1523, 28}, {0x1524, 28}, {0x1546, 28}, {0xF0F8, 28}, {0xF0F9, 28}, {0x1F40, 29},
    {0x1F41, 29}, {0x1F43, 29}, {0x1F45, 29}, {0x1531, 30}, {0x1533, 30}, {0x1534, 30}, {0x1535, 30},
    {0x1536, 30}, {0x1537, 30}, {0x1538, 30}, {0x157B, 30}, {0x157C, 30}, {0xF0F0, 30}, {0x1532, 31},
    {0x1539, 31}, {0xF0F1, 31},
};

// Per generation: the older parts carry a Microwire EEPROM of 64 words,
// the later ones an SPI part with 16 address bits; the PHY is one the
// generation's own PHY set-up accepts.
constexpr GenerationDefaults kGenerations[] = {
    {.type = 1, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 2, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C50},
    {.type = 3, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C30},
    {.type = 4, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 5, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 6, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 7, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 8, .eeprom = EepromKind::Microwire6, .phyId = 0x01410C20},
    {.type = 9, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 10, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 11, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 12, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 13, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 14, .eeprom = EepromKind::Spi16, .phyId = 0x02A80380},
    {.type = 15, .eeprom = EepromKind::Spi16, .phyId = 0x01410CC0},
    {.type = 16, .eeprom = EepromKind::Spi16, .phyId = 0x01410CB1},
    {.type = 17, .eeprom = EepromKind::Spi16, .phyId = 0x01410CB1},
    {.type = 18, .eeprom = EepromKind::Spi16, .phyId = 0x01410CA0},
    {.type = 19, .eeprom = EepromKind::Spi16, .phyId = 0x02A80390},
    {.type = 20, .eeprom = EepromKind::Spi16, .phyId = 0x02A80390},
    {.type = 21, .eeprom = EepromKind::Spi16, .phyId = 0x02A80390},
    {.type = 22, .eeprom = EepromKind::Spi16, .phyId = 0x01540050},
    {.type = 23, .eeprom = EepromKind::Spi16, .phyId = 0x01540090},
    {.type = 24, .eeprom = EepromKind::Spi16, .phyId = 0x015400A0},
    {.type = 25, .eeprom = EepromKind::Spi16, .phyId = 0x02A80390},
    {.type = 26, .eeprom = EepromKind::Spi16, .phyId = 0x01410CC0},
    {.type = 27, .eeprom = EepromKind::Spi16, .phyId = 0x015403A0},
    {.type = 28, .eeprom = EepromKind::Spi16, .phyId = 0x01410CC0},
    {.type = 29, .eeprom = EepromKind::Spi16, .phyId = 0x01410CC0},
    {.type = 30, .eeprom = EepromKind::Spi16, .phyId = 0x01410C00},
    {.type = 31, .eeprom = EepromKind::Spi16, .phyId = 0x01410C00},
};

// Catches a row added or dropped by mistake. It counts rows only, so a repeated or mistyped type
// number still compiles.
static_assert(sizeof(kGenerations) / sizeof(kGenerations[0]) == 31);

}  // namespace

// The first match wins, so an id entered twice would take the type of its earlier entry, and the
// table needs no sorting. For example 0x1533 gives 30.
uint8_t MacTypeOf(uint16_t device) {
  for (const TableEntry &e : kTable)
    if (e.device == device) return e.type;
  // Lies below the real types, so a range test that starts at 1 or higher is false for an unknown
  // device.
  return 0;
}

// Reads the id from the function on each call and caches nothing, so the answer follows whatever
// id the function reports at that moment.
uint8_t MacTypeOf(const Function &f) { return MacTypeOf(f.ids().deviceId); }

// Both ends belong to the range. For 13 to 17, device 0x10D3 (type 16) is inside and 0x1049 (type
// 19) is not. Passing the same type twice tests for that one generation, while a range starting at
// 0 would also take in unknown ids.
bool MacTypeIn(const Function &f, uint8_t first, uint8_t last) {
  uint8_t type = MacTypeOf(f);
  return type >= first && type <= last;
}

// Goes from id to type to row: 0x1502 is type 23, which gives an Spi16 EEPROM and PHY id
// 0x01540090. The reference points into the constant table, so it stays valid for the whole run
// and callers need no copy.
const GenerationDefaults &DefaultsOf(uint16_t device) {
  uint8_t type = MacTypeOf(device);
  // Compares the type field instead of indexing by it, so the result does not depend on the order
  // of the rows.
  for (const GenerationDefaults &g : kGenerations)
    if (g.type == type) return g;
  // An unknown id has type 0, matches no row and gets the type 1 defaults. The type in the result
  // is then 1, not 0, so a caller that must tell an unknown device apart has to ask MacTypeOf.
  return kGenerations[0];
}

// The list is built on the first call and shared by later ones, so callers may hold on to the
// reference. Its entries follow the order of the device table.
const std::vector<Match> &TableIds() {
  static const std::vector<Match> ids = [] {
    std::vector<Match> out;
    // Only the vendor and device go into the match; the generation is left out and is found again
    // from the device id through MacTypeOf.
    for (const TableEntry &e : kTable) out.push_back({kVendor, e.device});
    return out;
  }();
  return ids;
}

}  // namespace sim::nic::gigabit
