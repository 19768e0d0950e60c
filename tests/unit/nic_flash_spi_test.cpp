// Serial flash over bit-banged lines: the part table, identification of every
// row by its answer, the older identification with its unprotect, a flash
// that answers nothing, and the read commands.
#include <stdio.h>

#include "nic_flash_fixture.h"
#include "src/zylflash_ops.h"

namespace {

using namespace flashtest;

std::string SerialIni(uint32_t jedec, uint16_t legacy = 0xFFFF, uint16_t id15 = 0xFFFF, const char *more = "") {
  char text[256];
  snprintf(text, sizeof text, "nicflash.spi.jedec_id = 0x%06X\nnicflash.spi.legacy_id = 0x%04X\nnicflash.spi.id15 = 0x%04X\n%s",
           jedec, legacy, id15, more);
  return text;
}

TEST(FlashPartTable, RowsAndLookups) {
  ASSERT_EQ(ZylFlashPartCount, 56u);
  for (uint32_t i = 0; i < ZylFlashPartCount; ++i) {
    const ZylFlashPart &row = ZylFlashPartTable[i];
    EXPECT_EQ(row.Reserved, 0) << row.Name;
    EXPECT_LE(row.Kind, 2u) << row.Name;
    // An erase opcode wherever a sector size is, and a sector size wherever
    // an erase opcode is.
    EXPECT_EQ(row.SmallSector != 0, row.SmallErase != 0) << row.Name;
    EXPECT_EQ(row.LargeSector != 0, row.LargeErase != 0) << row.Name;
    // Sectors tile the part (the auto-increment ...B rows' 0x1000A aside).
    const bool oddLarge = row.LargeSector == 0x1000A;
    if (row.Size != 0 && row.SmallSector != 0) {
      EXPECT_EQ(row.Size % row.SmallSector, 0u) << row.Name;
    }
    if (row.Size != 0 && row.LargeSector != 0 && !oddLarge) {
      EXPECT_EQ(row.Size % row.LargeSector, 0u) << row.Name;
    }
    if (row.SmallSector != 0 && row.LargeSector != 0 && !oddLarge) {
      EXPECT_EQ(row.LargeSector % row.SmallSector, 0u) << row.Name;
    }
    // Every part can be programmed and write-enabled, but the two protected
    // rows that family code assigns itself.
    EXPECT_NE(row.Program, 0) << row.Name;
    if (row.Id != 0xFAFA && row.Id != 0xFEFE) {
      EXPECT_EQ(row.WriteEnable, kZylSpiWriteEnable) << row.Name;
    }
    // Each id finds its own row, also where two rows share a name.
    uint16_t id = row.Id;
    const ZylFlashPart *found = nullptr;
    EXPECT_TRUE(_ZylLookupFlashPart(&id, &found));
    EXPECT_EQ(found, &row);
  }
  EXPECT_STREQ(ZylFlashPartTable[0].Name, "Generic JEDEC Flash");
  uint16_t id = 0x1F45;
  const ZylFlashPart *part = nullptr;
  EXPECT_TRUE(_ZylLookupFlashPart(&id, &part));
  EXPECT_STREQ(part->Name, "Atmel 26DF081");
  // The SST ...B rows keep their odd large sector.
  id = 0xBF41;
  EXPECT_TRUE(_ZylLookupFlashPart(&id, &part));
  EXPECT_EQ(part->LargeSector, 0x1000Au);
}

// What a part answering id << 8 | capacity is recorded as.
TEST(SerialFlashIdentify, EveryRowByItsJedecAnswer) {
  Adapter t;
  for (uint32_t i = 0; i < ZylFlashPartCount; ++i) {
    const ZylFlashPart &row = ZylFlashPartTable[i];
    // Capacities that do not pick another row of a family.
    uint8_t capacity = row.Id == 0x2020 ? 0x18 : 0x14;
    uint32_t size = row.Size;
    if (size == 0) size = (row.Id >> 8) == 0x1F ? capacity * 0x20000u : 1u << capacity;
    SetSerialIds((uint32_t)row.Id << 8 | capacity, 0xFFFF, 0xFFFF);
    memset(&t.a->FlashInfo, 0, sizeof t.a->FlashInfo);
    t.BitBanged();
    gBeforeHooks = gAfterHooks = 0;
    ASSERT_EQ(_ZylIdentifySerialFlash(t.a), 0u) << row.Name;
    EXPECT_EQ(t.a->FlashInfo.FlashId, row.Id) << row.Name;
    EXPECT_EQ(t.a->FlashInfo.PartIdentified, 1) << row.Name;
    EXPECT_STREQ(t.a->FlashInfo.Part.Name, row.Name);
    EXPECT_EQ(t.a->FlashInfo.PartSize, size) << row.Name;
    EXPECT_EQ(t.a->FlashInfo.Part.Size, size) << row.Name;
    EXPECT_EQ(gBeforeHooks, gAfterHooks) << row.Name;
  }
}

TEST(SerialFlashIdentify, CapacityPicksTheFamilyRow) {
  struct Case {
    uint32_t jedec;
    uint16_t id;
    uint32_t size;
  } cases[] = {
      {0x202011, 0x20FD, 0x20000},   // M25P10 by its capacity
      {0x202010, 0x20FC, 0x10000},   // M25P05
      {0x202016, 0x20FE, 1u << 22},  // M25P family of 64 KiB sectors, size from the capacity
      {0x208015, 0x20FB, 0x200000},  // M25PE16
      {0x1F6604, 0x1F66, 0x80000},   // Atmel capacities count 128 KiB units
      {0xC22015, 0xC220, 1u << 21},
  };
  for (const Case &c : cases) {
    Adapter t(SerialIni(c.jedec));
    t.BitBanged();
    ASSERT_EQ(_ZylIdentifySerialFlash(t.a), 0u);
    EXPECT_EQ(t.a->FlashInfo.FlashId, c.id) << std::hex << c.jedec;
    EXPECT_EQ(t.a->FlashInfo.PartSize, c.size) << std::hex << c.jedec;
  }
}

// Parts without the JEDEC command: each older command in turn, then the
// part's protection is cleared with the status-write enable of its kind.
TEST(SerialFlashIdentify, OlderCommandsAndUnprotect) {
  struct Case {
    uint16_t legacy, id15;
  } cases[] = {{0xBF49, 0xFFFF}, {0xFFFF, 0xBF49}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.legacy);
    Adapter t(SerialIni(0x123456, c.legacy, c.id15, "nicflash.spi.status = 0x1C\nnicflash.spi.size = 0x20000\n"));
    t.BitBanged();
    ASSERT_EQ(SerialStatus() & 0x3C, 0x1C);
    ASSERT_EQ(_ZylIdentifySerialFlash(t.a), 0u);
    EXPECT_EQ(t.a->FlashInfo.FlashId, 0xBF49);
    EXPECT_STREQ(t.a->FlashInfo.Part.Name, "SST 25VF010");
    EXPECT_EQ(t.a->FlashInfo.PartSize, 0x20000u);
    EXPECT_EQ(SerialStatus() & 0x3C, 0) << "block protection cleared";
    // The third command closes its access itself, and the identification closes it again.
    EXPECT_EQ(gAfterHooks - gBeforeHooks, c.id15 == 0xBF49 ? 1 : 0);
  }
}

// An adapter without flash: nothing answers, and the id kept says so.
TEST(SerialFlashIdentify, NoAnswerIsNoFlash) {
  struct Case {
    const char *ini;
    uint16_t stored;
  } cases[] = {
      {"fault.nicflash.spi.id_all_ones = 1\nnicflash.spi.legacy_id = 0xBF49\n", 0xFFFF},
      {"nicflash.spi.jedec_id = 0x000000\n", 0x0000},
      // A part that answers but is not in the table is the generic part.
      {"nicflash.spi.jedec_id = 0x123456\n", 0xFDFD},
      {"nicflash.spi.jedec_id = 0xFFFFFF\nnicflash.spi.legacy_id = 0x4711\n", 0xFDFD},
  };
  for (const Case &c : cases) {
    Adapter t(c.ini);
    t.BitBanged();
    EXPECT_EQ(_ZylIdentifySerialFlash(t.a), kFlashMissing) << c.ini;
    EXPECT_EQ(t.a->FlashInfo.FlashId, c.stored) << c.ini;
    EXPECT_EQ(t.a->FlashInfo.Part.Id, c.stored) << c.ini;
    EXPECT_EQ(t.a->FlashInfo.PartIdentified, 0) << c.ini;
    EXPECT_EQ(gAfterHooks - gBeforeHooks, 1) << c.ini << "the third command's access is closed twice";
  }
  Adapter t("fault.nicflash.spi.id_all_ones = 1\n");
  t.BitBanged();
  _ZylIdentifySerialFlash(t.a);
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashSize(t.a, &size), kFlashMissing) << "the adapter reports no flash";
}

TEST(SerialFlashRead, CommandsReadWhatTheFlashHolds) {
  Adapter t("nicflash.spi.size = 0x10000\n");
  t.BitBanged();
  std::vector<uint8_t> data = Pattern(0x10000);
  SerialArray() = data;
  uint8_t byte = 0;
  EXPECT_EQ(_ZylSerialFlashReadByte(t.a, 0x1234, &byte), 0u);
  EXPECT_EQ(byte, data[0x1234]);
  uint16_t word = 0;
  EXPECT_EQ(_ZylSerialFlashRead16(t.a, 0x101, &word), 0u);
  EXPECT_EQ(word, data[0x101] | data[0x102] << 8);
  uint32_t dword = 0;
  EXPECT_EQ(_ZylSerialFlashRead32(t.a, 0xFFFC, &dword), 0u);
  EXPECT_EQ(dword, (uint32_t)(data[0xFFFC] | data[0xFFFD] << 8 | data[0xFFFE] << 16 | (uint32_t)data[0xFFFF] << 24));
  std::vector<uint8_t> start(300);
  EXPECT_EQ(_ZylSerialFlashReadFromStart(t.a, 300, start.data()), 0u);
  EXPECT_EQ(start, Slice(data, 0, 300));
  EXPECT_EQ(gBeforeHooks, gAfterHooks);

  EXPECT_EQ(_ZylSerialFlashReadByte(t.a, 0, nullptr), 1u);
  EXPECT_EQ(_ZylSerialFlashRead16(t.a, 0, nullptr), 1u);
  EXPECT_EQ(_ZylSerialFlashReadFromStart(t.a, 1, nullptr), 1u);
  EXPECT_EQ(_ZylSerialFlashReadByte(nullptr, 0, &byte), kHandleInvalid);
  EXPECT_EQ(_ZylSerialFlashReadFromStart((ZYL_ADAPTER *)&byte, 1, &byte), kHandleInvalid);
}

TEST(SerialFlashPart, RecordingUnprotectsPartsThatAskForIt) {
  const ZylFlashPart *sst = nullptr;
  uint16_t id = 0xBF44;
  ASSERT_TRUE(_ZylLookupFlashPart(&id, &sst));
  {
    Adapter t("nicflash.spi.status = 0x1C\n");
    t.BitBanged();
    EXPECT_EQ(_ZylSetFlashPart(t.a, sst, 0x80000), 0u);
    EXPECT_EQ(t.a->FlashInfo.FlashId, 0xBF44);
    EXPECT_EQ(t.a->FlashInfo.PartSize, 0x80000u);
    EXPECT_EQ(SerialStatus() & 0x3C, 0);
  }
  {
    // A module that reaches its flash otherwise: the part is recorded and
    // its unprotect runs all the same (hooks and settle time), over lines
    // the module left undescribed.
    Adapter t("nicflash.spi.status = 0x1C\n");
    t.SoftwareSequenced();
    t.a->FlashInfo.BeforeAccess = BeforeHook;
    t.a->FlashInfo.AfterAccess = AfterHook;
    ResetCounters();
    uint64_t start = sim::NowNanoseconds();
    EXPECT_EQ(_ZylSetFlashPart(t.a, sst, 0x80000), 0u);
    EXPECT_GE(sim::NowNanoseconds() - start, 10000000u) << "the 10 ms settle";
    EXPECT_EQ(gBeforeHooks, 1);
    EXPECT_EQ(gAfterHooks, 1);
    EXPECT_EQ(t.a->FlashInfo.PartIdentified, 1);
    EXPECT_EQ(t.a->FlashInfo.Part.Size, 0x80000u);
    EXPECT_EQ(Count().spiWrites, 0u);
    EXPECT_EQ(SerialStatus() & 0x3C, 0x1C);
    const ZylFlashPart *plain = nullptr;
    uint16_t plainId = 0x20FD;
    ASSERT_TRUE(_ZylLookupFlashPart(&plainId, &plain));
    ASSERT_NE(plain->Unprotect, 1);
    EXPECT_EQ(_ZylSetFlashPart(t.a, plain, 0x20000), 0u);
    EXPECT_EQ(gBeforeHooks, 1) << "a part that does not ask is not unprotected";
    EXPECT_EQ(_ZylSetFlashPart(nullptr, sst, 1), 1u);
    EXPECT_EQ(_ZylSetFlashPart(t.a, nullptr, 1), 1u);
  }
}

}  // namespace
