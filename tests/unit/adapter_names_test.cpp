// Adapter and flash names: table matching, the caller's buffer, the board
// override and the flash name's generic path.
#include <string>

#include "adapter_fixture.h"
#include "src/strings.h"
#include "src/zylflash.h"

using adaptertest::Board;
using adaptertest::Plain;
using adaptertest::TestModule;

namespace {

constexpr uint32_t kNotEnoughSpace = 0xC86A0002u;
constexpr uint32_t kFlashMissing = 0xC86A200Du;

TEST(AdapterNames, FirstMatchingRowWinsAndTheLastRowIsTheFallback) {
  // Row order matters, since the search stops at the first match. The rows go from narrow to wide:
  // an exact subsystem, then any subsystem at revision 2, then any subsystem and revision.
  const ZylAdapterNameEntry table[] = {
      {0x8086, 0x10D3, 0x8086, 0xA01F, 0xFF, 0xFF, {}, "Specific", ""},
      {0x8086, 0x10D3, 0xFFFF, 0xFFFF, 0x02, 0xFF, {}, "Revision two", ""},
      {0x8086, 0x10D3, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Any", ""},
      ZYL_UNKNOWN_DEVICE_ROW,
  };
  // The first case fits all three named rows and must get the first. Changing the subsystem to
  // 0xA01E leaves the second, and revision 3 leaves the third. Device 0x10D4 fits none of them and
  // falls to the last row.
  struct Case {
    ZylDeviceIds ids;
    const char *name;
  } cases[] = {
      {{0x8086, 0x10D3, 0x8086, 0xA01F, 2}, "Specific"},
      {{0x8086, 0x10D3, 0x8086, 0xA01E, 2}, "Revision two"},
      {{0x8086, 0x10D3, 0x1028, 0x0001, 3}, "Any"},
      {{0x8086, 0x10D4, 0x8086, 0xA01F, 2}, "Unknown Device"},
  };
  for (const Case &c : cases) {
    // The length is only an output here: it goes in as 0 and comes back as the name's length
    // without the terminator.
    uint32_t length = 0;
    EXPECT_STREQ(_ZylMatchAdapterName(&c.ids, &length, table, 4), c.name);
    EXPECT_EQ(length, strlen(c.name));
  }
}

// On entry the length is the buffer's capacity including the terminator; on return it is the full
// length of the name, also when the name was cut.
TEST(AdapterNames, CallersBufferIsNeverOverrun) {
  const char *name = "Twenty Character Nam";  // 20 characters
  // A size of 4 leaves three characters and the terminator. Size 20 is still one short for a name
  // of 20 characters, and 21 is the first that fits.
  struct Case {
    uint32_t size;
    ZYL_STATUS status;
    const char *copied;
  } cases[] = {
      {4, kNotEnoughSpace, "Twe"},
      {20, kNotEnoughSpace, "Twenty Character Na"},
      {21, 0, "Twenty Character Nam"},
      {64, 0, "Twenty Character Nam"},
  };
  for (const Case &c : cases) {
    // The name is written 8 bytes into the buffer, which leaves marker bytes on both sides. The
    // largest case ends at 8 + 64 = 72, inside the 80 bytes.
    char buffer[80];
    memset(buffer, '#', sizeof(buffer));
    uint32_t length = c.size;
    EXPECT_EQ(_ZylCopyName(name, buffer + 8, &length), c.status) << c.size;
    EXPECT_EQ(length, 20u);
    EXPECT_STREQ(buffer + 8, c.copied);
    EXPECT_EQ(buffer[7], '#');
    EXPECT_EQ(buffer[8 + c.size], '#') << "nothing past the caller's length";
  }
  char untouched = '#';
  uint32_t length = 0;
  // With a capacity of 0 there is no room even for a terminator, so nothing is written, but the
  // needed length is still reported.
  EXPECT_EQ(_ZylCopyName(name, &untouched, &length), kNotEnoughSpace);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(length, 20u);
}

TEST(AdapterNames, ByLocationAndByHeader) {
  Board board;
  char buffer[64];
  uint32_t length = sizeof(buffer);
  ZylDeviceLocation fesko = Plain(3, 0, 1);
  EXPECT_EQ(ZylGetAdapterNameFromLocation(&fesko, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "10-gigabit adapter, first generation, fiber");
  ZylDeviceLocation tessk = Plain(3, 0, 2);
  // The previous call replaced the capacity with the length of the name it found, so it has to be
  // set again before each lookup that needs the whole buffer.
  length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterNameFromLocation(&tessk, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "switch-interface adapter, physical function");
  // No module supports it: the default table's fallback.
  ZylDeviceLocation nobody = Plain(4, 0, 0);
  length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterNameFromLocation(&nobody, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "Unknown Device");
  EXPECT_EQ(ZylGetAdapterNameFromLocation(nullptr, buffer, &length), 1u);

  // This path works from the identification fields of a configuration header alone, without a
  // location on the board.
  PCI_DEVICE header = {};
  header.VendorId = 0x8086;
  header.DeviceId = 0x1048;
  header.SubsystemVendorId = 0x8086;
  header.SubsystemId = 0x1048;
  length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterNameFromPciDevice(&header, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "10-gigabit adapter, first generation, fiber");
  // Unlike the lookup by location, the lookup by header has no fallback name: an unsupported
  // device fails and the buffer keeps its text.
  header.DeviceId = 0x1049;
  strcpy(buffer, "kept");
  EXPECT_EQ(ZylGetAdapterNameFromPciDevice(&header, buffer, &length), 0xC86A4006u);
  EXPECT_STREQ(buffer, "kept");
}

TEST(AdapterNames, AdapterNameWithTheBoardOverride) {
  Board board;
  // The module has to be installed before the adapter is initialized, because its filler puts the
  // EEPROM function into the new record.
  TestModule module;
  // Static so that the captureless EEPROM function can read it and the test can change the word
  // between two calls.
  static uint16_t word3;
  module.filler = [](ZYL_ADAPTER *a) {
    a->Operations.ReadEeprom16 = [](ZYL_ADAPTER *, uint32_t word, uint16_t *value) -> ZYL_STATUS {
      *value = word == 3 ? word3 : 0;
      return 0;
    };
  };
  ZylDeviceLocation plain = Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0x20000000), 0u);
  char buffer[64];
  uint32_t length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterName(handle, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "Test Network Adapter");

  // Only the identity in the record is changed; the location stays the same. The table name is
  // therefore still found, and these four numbers decide whether the board override is considered.
  handle->VendorId = 0x8086;
  handle->DeviceId = 0x107B;
  handle->SubsystemVendorId = 0x1028;
  handle->SubsystemId = 0x018A;
  word3 = 0;
  length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterName(handle, buffer, &length), 0u);
  EXPECT_STRNE(buffer, "Test Network Adapter");
  EXPECT_EQ(length, strlen("Test Network Adapter")) << "the table name's length stays";
  // With 0x800 set in EEPROM word 3 the override does not apply, and the table name comes back.
  word3 = 0x800;
  length = sizeof(buffer);
  EXPECT_EQ(ZylGetAdapterName(handle, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "Test Network Adapter");

  ASSERT_EQ(ZylReleaseAdapter(handle), 0u);
  EXPECT_EQ(ZylGetAdapterName(handle, buffer, &length), 1u) << "a released handle is refused";
}

TEST(AdapterNames, FlashNames) {
  Board board;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = Plain(3, 0, 0);
  // The record is allocated without a module, so the naming slot is empty and the generic path is
  // used until the test fills the slot.
  ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter), 0u);
  char buffer[32];
  struct Case {
    uint16_t id;
    ZYL_STATUS status;
    const char *name;
  } cases[] = {
      {0xFFFF, kFlashMissing, "No FLASH"}, {0x0000, kFlashMissing, "No FLASH"}, {0x9090, kFlashMissing, "No FLASH"},
      {0x1234, 0, "Generic JEDEC Flash"},   {0x1F45, 0, "Atmel 26DF081"},
  };
  for (const Case &c : cases) {
    adapter->FlashInfo.FlashId = c.id;
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(ZylGetFlashName(adapter, buffer, &length), c.status) << c.id;
    EXPECT_STREQ(buffer, c.name);
  }
  // A part that was identified is named by its own copy.
  adapter->FlashInfo.FlashId = 0x1234;
  // Once this is set, the name comes from the part stored in the record and no longer from the id:
  // 0x1234 alone would give the generic name.
  adapter->FlashInfo.PartIdentified = 1;
  adapter->FlashInfo.Part = ZylFlashPartTable[2];
  uint32_t length = sizeof(buffer);
  EXPECT_EQ(ZylGetFlashName(adapter, buffer, &length), 0u);
  EXPECT_STREQ(buffer, ZylFlashPartTable[2].Name);
  adapter->FlashInfo.Part.Name = nullptr;
  // An identified part without a name is reported as missing flash instead of being copied from a
  // null pointer.
  EXPECT_EQ(ZylGetFlashName(adapter, buffer, &length), kFlashMissing);

  // The module's own naming is taken unless it answers "Not Implemented".
  adapter->Operations.GetFlashName = [](ZYL_ADAPTER *, char *b, uint32_t *) -> ZYL_STATUS {
    strcpy(b, "Module");
    return 0;
  };
  EXPECT_EQ(ZylGetFlashName(adapter, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "Module");
  EXPECT_EQ(ZylGetFlashName(nullptr, buffer, &length), adaptertest::kHandleInvalid);
  _ZylFreeAdapter(adapter);

  // Starts as a real string so that the check below proves the failing call set it to null.
  const char *name = "x";
  EXPECT_EQ(_ZylGetFlashNameFromId(0xE700, &name), kFlashMissing);
  EXPECT_EQ(name, nullptr);
  uint16_t id = 0x1234;
  const ZylFlashPart *part = nullptr;
  EXPECT_FALSE(_ZylLookupFlashPart(&id, &part));
  // A miss changes both outputs: the id is replaced by 0xFDFD and the part points at the first row
  // of the table. A caller that needs the original id must keep its own copy.
  EXPECT_EQ(id, 0xFDFD);
  EXPECT_EQ(part, &ZylFlashPartTable[0]);
  // The id was overwritten by the miss above, so it has to be set again before this lookup.
  id = 0xBF00;
  EXPECT_TRUE(_ZylLookupFlashPart(&id, &part));
  EXPECT_EQ(part->Id, 0xBF00);
}

}  // namespace
