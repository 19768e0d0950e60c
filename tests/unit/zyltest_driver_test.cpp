// The adapter test driver run in-process on an adapter of the test module:
// each command reaches its API member, answers in its line format, and
// bad input gets an error line without touching the adapter or a file.
#include <stdio.h>

#include <deque>
#include <fstream>
#include <vector>

#include "adapter_fixture.h"
#include "nic_flash_fixture.h"
#include "tests/tools/zyltest/zyltest.h"
#include "zyltest_run.h"

using adaptertest::Board;
using adaptertest::TestModule;

namespace {

// Words of the test device, with texts of their own.
ZYL_STATUS Failure() { return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, 0x7E01, "test device failure"); }
// Each test status has its own low half, so an answer line shows which slot failed: this one
// prints as 0xC86A7E02.
ZYL_STATUS BadChecksum() { return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, 0x7E02, "test bad checksum"); }
ZYL_STATUS NothingIn() { return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, 0x7E03, "test nothing received"); }

// What the test module's slots answer: a register file, a 64-word EEPROM
// with word operations only, a 4 KiB flash, and a loop that gives back what
// was sent (or drops or changes it).
struct Device {
  // Indexed by byte offset / 4, so offsets 0 to 0x3F are served and 0x40 is the first to fail.
  static uint32_t registers[16];
  static uint16_t eeprom[64];
  static uint8_t flash[4096];
  static std::vector<uint16_t> image;
  // 0xFF after Reset means that no image write has arrived; the driver's own values in these tests
  // are 0 and 1.
  static uint8_t imageFlag;
  static std::vector<uint8_t> flashWritten;
  // Frames queue here in the order sent. Both transmit slots append and ReceiveData takes from the
  // front, so frames nobody receives stay for a test to inspect.
  static std::deque<std::vector<uint8_t>> loop;
  static uint32_t loopbackMode;
  // Read by TransmitData alone; TransmitDataAndWait queues its frame whatever this and changeByte
  // say.
  static bool drop;
  // Index of the byte to alter in each frame, negative for none. It has to be smaller than the
  // frame length, since it indexes the queued copy directly.
  static int changeByte;
  static std::vector<std::string> calls;

  // The state is static and outlives a test, so each fixture test has to start from here. The fill
  // values differ by index so that a wrong offset shows: register 2 holds 0x1002, EEPROM word 2
  // holds 0xA002.
  static void Reset() {
    for (uint32_t i = 0; i < 16; ++i) registers[i] = 0x1000 + i;
    for (uint32_t i = 0; i < 64; ++i) eeprom[i] = (uint16_t)(0xA000 + i);
    // The low byte of the offset, so a read at 0x10 gives 10 11 12 13; the pattern repeats every
    // 256 bytes.
    for (uint32_t i = 0; i < sizeof(flash); ++i) flash[i] = (uint8_t)i;
    image.clear();
    imageFlag = 0xFF;
    flashWritten.clear();
    loop.clear();
    loopbackMode = 0xFFFF;
    drop = false;
    changeByte = -1;
    calls.clear();
  }

  // Installed as the module's filler. The lambdas capture nothing and reach the device through its
  // static members, which is why all of its state is static.
  static void Fill(ZYL_ADAPTER *a) {
    ZylAdapterFunctionTable &op = a->Operations;
    // push_back returns nothing; the comma operator makes 0 the status that is returned.
    op.StartAdapter = [](ZYL_ADAPTER *) -> ZYL_STATUS { return calls.push_back("start"), 0; };
    op.StopAdapter = [](ZYL_ADAPTER *) -> ZYL_STATUS { return calls.push_back("stop"), 0; };
    op.ResetAdapter = [](ZYL_ADAPTER *) -> ZYL_STATUS { return calls.push_back("reset"), 0; };
    op.ReadMacRegister32 = [](ZYL_ADAPTER *, uint32_t offset, uint32_t *value) -> ZYL_STATUS {
      // Division rounds down, so offset 9 reaches register 2 as offset 8 does; 0x40 / 4 is 16 and
      // is refused.
      if (offset / 4 >= 16) return Failure();
      *value = registers[offset / 4];
      return 0;
    };
    op.WriteMacRegister32 = [](ZYL_ADAPTER *, uint32_t offset, uint32_t value) -> ZYL_STATUS {
      if (offset / 4 >= 16) return Failure();
      registers[offset / 4] = value;
      return 0;
    };
    op.ReadEeprom16 = [](ZYL_ADAPTER *, uint32_t word, uint16_t *value) -> ZYL_STATUS {
      // A read of four words from 62 gets words 62 and 63 and then fails at 64, which is how a
      // failure in the middle of a command is provoked.
      if (word >= 64) return Failure();
      *value = eeprom[word];
      return 0;
    };
    op.WriteEeprom16 = [](ZYL_ADAPTER *, uint32_t word, uint16_t value) -> ZYL_STATUS {
      if (word >= 64) return Failure();
      eeprom[word] = value;
      return 0;
    };
    // Copies the words, so a test can compare them after the script has ended and the caller's
    // buffer is gone. The EEPROM array itself stays as it was.
    op.WriteEepromImage = [](ZYL_ADAPTER *, uint16_t *words, uint32_t count, uint8_t flag, uint16_t *) -> ZYL_STATUS {
      image.assign(words, words + count);
      imageFlag = flag;
      return 0;
    };
    // No sum is computed: the image counts as valid when its last word is 0xBABA. Reset leaves
    // 0xA03F there, so a check fails until a script writes that word.
    op.ValidateEepromChecksum = [](ZYL_ADAPTER *) -> ZYL_STATUS { return eeprom[0x3F] == 0xBABA ? 0 : BadChecksum(); };
    op.ReadFlash8 = [](ZYL_ADAPTER *, uint32_t offset, uint8_t *value) -> ZYL_STATUS {
      if (offset >= sizeof(flash)) return Failure();
      *value = flash[offset];
      return 0;
    };
    // Only records the data: the flash array keeps its pattern, so a later read doesn't show what
    // was written. The progress callback is not called.
    op.WriteFlashImage = [](ZYL_ADAPTER *, const void *data, uint32_t size, ZylProgressCallback) -> ZYL_STATUS {
      flashWritten.assign((const uint8_t *)data, (const uint8_t *)data + size);
      return 0;
    };
    op.EraseFlashImage = [](ZYL_ADAPTER *) -> ZYL_STATUS { return calls.push_back("erase"), 0; };
    op.ReadAdapterMacAddress = [](ZYL_ADAPTER *, uint8_t *address) -> ZYL_STATUS {
      const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF};
      memcpy(address, mac, 6);
      return 0;
    };
    op.GetLinkSettings = [](ZYL_ADAPTER *, ZylLinkSettings *settings) -> ZYL_STATUS {
      settings->LoopbackMode = loopbackMode;
      return 0;
    };
    // The only slot that changes the loopback mode; GetLinkSettings and GetLinkState report what
    // was stored here.
    op.ResetLink = [](ZYL_ADAPTER *, ZylLinkSettings *settings, void *) -> ZYL_STATUS {
      loopbackMode = settings->LoopbackMode;
      return 0;
    };
    // Writes the state by byte offset: the link flag at 4, the speed as a little-endian 0x20 at 8,
    // the loopback mode at 24. Bytes outside these keep what the caller put there.
    op.GetLinkState = [](ZYL_ADAPTER *, void *state) -> ZYL_STATUS {
      uint8_t *s = (uint8_t *)state;
      s[4] = 1;                        // established
      memcpy(s + 8, "\x20\0\0\0", 4);  // 1000 full
      memcpy(s + 24, &loopbackMode, 4);
      return 0;
    };
    op.TransmitData = [](ZYL_ADAPTER *, uint32_t, const void *data, uint32_t length, void *) -> ZYL_STATUS {
      // Reports success, so the loss shows only when the receive side finds nothing.
      if (drop) return 0;
      loop.emplace_back((const uint8_t *)data, (const uint8_t *)data + length);
      // Flips the lowest bit, which always makes the byte differ from what was sent, whatever its
      // value.
      if (changeByte >= 0) loop.back()[changeByte] ^= 0x01;
      return 0;
    };
    op.TransmitDataAndWait = [](ZYL_ADAPTER *, uint32_t, const void *data, uint32_t length, uint32_t,
                                void *) -> ZYL_STATUS {
      loop.emplace_back((const uint8_t *)data, (const uint8_t *)data + length);
      return 0;
    };
    // The length is written, not read, so the caller's buffer must hold the longest frame that was
    // sent. The copy has to come before pop_front, which destroys the frame.
    op.ReceiveData = [](ZYL_ADAPTER *, uint32_t, void *buffer, uint32_t *length, void *) -> ZYL_STATUS {
      if (loop.empty()) return NothingIn();
      memcpy(buffer, loop.front().data(), loop.front().size());
      *length = (uint32_t)loop.front().size();
      loop.pop_front();
      return 0;
    };
  }
};
// Static members declared without inline need one definition outside the class.
uint32_t Device::registers[16];
uint16_t Device::eeprom[64];
uint8_t Device::flash[4096];
std::vector<uint16_t> Device::image;
uint8_t Device::imageFlag;
std::vector<uint8_t> Device::flashWritten;
std::deque<std::vector<uint8_t>> Device::loop;
uint32_t Device::loopbackMode;
bool Device::drop;
int Device::changeByte;
std::vector<std::string> Device::calls;

using zyltest_run::RunScript;

class Zyltest : public ::testing::Test {
 protected:
  // The filler has to be in place before a script opens the adapter, as the open is what fills the
  // slots.
  void SetUp() override {
    Device::Reset();
    module_.filler = Device::Fill;
  }
  std::string Run(const std::string &script, int *exit = nullptr) { return RunScript(script, exit); }

  // Declared before the module, so it is built first and destroyed last.
  Board board_;
  TestModule module_;
};

TEST_F(Zyltest, AdapterSessionThroughTheApi) {
  int exit = -1;
  // Numbers are taken as decimal or hexadecimal and command names in either case, so the write to
  // 8 is read back by REG READ 0x8. The check passes because the script itself puts 0xBABA in word
  // 0x3F; writing EEPROM words answers their count.
  EXPECT_EQ(Run("open 3:0.0\n"
                "reg read 0x8\n"
                "reg write 8 0xDEADBEEF\n"
                "REG READ 0x8\n"
                "eeprom read 2 3\n"
                "eeprom write 0x3E 0x1234 0xBABA\n"
                "eeprom read 0x3e 2\n"
                "eeprom check\n"
                "mac\n"
                "start\nstop\nreset\n"
                "flash erase\n"
                "link\n"
                "release\n",
                &exit),
            "ok 03:00.0 Test Network Adapter\n"
            "ok 0x00001002\n"
            "ok\n"
            "ok 0xDEADBEEF\n"
            "ok A002 A003 A004\n"
            "ok 2\n"
            "ok 1234 BABA\n"
            "ok\n"
            "ok 00:1B:21:AB:CD:EF\n"
            "ok\nok\nok\n"
            "ok\n"
            "ok up speed 0x0020 media 0 loopback 65535\n"
            "ok\n");
  EXPECT_EQ(exit, 0);
  // The order matches the script, and each command reached its slot exactly once.
  EXPECT_EQ(Device::calls, (std::vector<std::string>{"start", "stop", "reset", "erase"}));
  for (ZYL_ADAPTER *entry : ZylAdapterHandleTable) EXPECT_EQ(entry, nullptr);
}

TEST_F(Zyltest, ModuleFailuresAndBadArgumentsGiveErrorLines) {
  // Statuses starting 0xC86A come from the device's slots; 0x00000001 is the driver refusing the
  // line itself.
  struct Case {
    const char *line, *expected;
  } cases[] = {
      {"reg read 0x40", "error 0xC86A7E01 test device failure\n"},
      {"eeprom check", "error 0xC86A7E02 test bad checksum\n"},
      {"reg read 0x100000000",
       "error 0x00000001 bad number \"0x100000000\" (decimal or 0x hexadecimal, at most 0xFFFFFFFF)\n"},
      {"reg write 4 -1", "error 0x00000001 bad number \"-1\" (decimal or 0x hexadecimal, at most 0xFFFFFFFF)\n"},
      {"reg write 4 12ab", "error 0x00000001 bad number \"12ab\" (decimal or 0x hexadecimal, at most 0xFFFFFFFF)\n"},
      {"reg write 4 0x", "error 0x00000001 bad number \"0x\" (decimal or 0x hexadecimal, at most 0xFFFFFFFF)\n"},
      {"reg write 4", "error 0x00000001 usage: reg write OFF VAL\n"},
      {"eeprom write 0 0x10000",
       "error 0x00000001 bad number \"0x10000\" (decimal or 0x hexadecimal, at most 0xFFFF)\n"},
      {"eeprom read 0 0", "error 0x00000001 COUNT must be 1 or more\n"},
      {"eeprom read 0 0x8001", "error 0x00000001 bad number \"0x8001\" (decimal or 0x hexadecimal, at most 0x8000)\n"},
      {"eeprom read 62 4", "error 0xC86A7E01 test device failure\n"},
      {"flash read 0xFFFFFFFF 2 out.bin", "error 0x00000001 OFF + COUNT beyond 4 GiB\n"},
      {"loopback 1 1 59", "error 0x00000001 SIZE must be 60 to 16128 bytes\n"},
      // The documented ranges of the modes, before the layer sees them.
      {"loopback 7 1 60", "error 0x00000001 bad number \"7\" (decimal or 0x hexadecimal, at most 0x6)\n"},
      {"loopback 0xFFFF 0 60", "error 0x00000001 bad number \"0xFFFF\" (decimal or 0x hexadecimal, at most 0x6)\n"},
      {"relink 0x2F 4", "error 0x00000001 bad number \"4\" (decimal or 0x hexadecimal, at most 0x3)\n"},
      {"send 0 60", "error 0x00000001 COUNT must be 1 or more\n"},
      {"open 3:0.0", "error 0x00000001 an adapter is already open (release it first)\n"},
      {"eeprom image x.bin some", "error 0x00000001 usage: eeprom image FILE [all]\n"},
  };
  // Each case gets a session of its own, but the device is not reset in between, so the register
  // check after the loop covers every refused write to offset 4, which is register 1.
  for (const Case &c : cases) {
    int exit = 0;
    EXPECT_EQ(Run(std::string("open 3:0.0\n") + c.line + "\n", &exit),
              std::string("ok 03:00.0 Test Network Adapter\n") + c.expected)
        << c.line;
    EXPECT_EQ(exit, 1) << c.line;
  }
  // Nothing reached the device on a refused line.
  EXPECT_EQ(Device::registers[1], 0x1001u);
  // 0xFFFFFFFF + 2 passes 4 GiB, and the refusal comes before the output file is created.
  EXPECT_FALSE(std::ifstream("out.bin").good());
}

TEST_F(Zyltest, EepromImageFromALittleEndianFile) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the script reads it.
  std::ofstream("image.bin", std::ios::binary).write("\x34\x12\xCD\xAB", 4);
  std::ofstream("odd.bin", std::ios::binary).write("\x01\x02\x03", 3);
  std::ofstream("empty.bin", std::ios::binary).close();
  // 0x10002 is 65,538 bytes, an even number, so only the size limit can refuse this file.
  std::ofstream("big.bin", std::ios::binary) << std::string(0x10002, '\0');
  EXPECT_EQ(Run("open 3:0.0\neeprom image image.bin\n"), "ok 03:00.0 Test Network Adapter\nok 2\n");
  EXPECT_EQ(Device::image, (std::vector<uint16_t>{0x1234, 0xABCD}));
  EXPECT_EQ(Device::imageFlag, 0);
  // The keyword is accepted in capitals too and turns the flag from 0 to 1.
  Run("open 3:0.0\neeprom image image.bin ALL\n");
  EXPECT_EQ(Device::imageFlag, 1);
  // Emptied so that the last check proves none of the four bad files reached the device.
  Device::image.clear();
  EXPECT_EQ(Run("open 3:0.0\n"
                "eeprom image odd.bin\n"
                "eeprom image missing.bin\n"
                "eeprom image empty.bin\n"
                "eeprom image big.bin\n"),
            "ok 03:00.0 Test Network Adapter\n"
            "error 0xC86F0003 \"odd.bin\" holds an odd number of bytes\n"
            "error 0xC86F0003 cannot open \"missing.bin\"\n"
            "error 0xC86F0003 \"empty.bin\" is empty\n"
            "error 0xC86F0003 \"big.bin\" is larger than 65536 bytes\n");
  EXPECT_TRUE(Device::image.empty());
}

TEST_F(Zyltest, FlashFilesAreWrittenOnlyWhole) {
  std::ofstream("keep.bin", std::ios::binary) << "old";
  std::ofstream("new.bin", std::ios::binary).write("\x01\x02\x03\x04\x05", 5);
  // The second read gets bytes 4094 and 4095 and fails at 4096, after part of the data has already
  // arrived.
  EXPECT_EQ(Run("open 3:0.0\n"
                "flash read 0x10 4 dump.bin\n"
                "flash read 4094 4 keep.bin\n"
                "flash write new.bin\n"
                "flash read 0 1 no/such/dir/x.bin\n"),
            "ok 03:00.0 Test Network Adapter\n"
            "ok 4\n"
            "error 0xC86A7E01 test device failure\n"
            "ok 5\n"
            "error 0xC86F0003 cannot create \"no/such/dir/x.bin\"\n");
  EXPECT_EQ(paltest::ReadText("dump.bin"), std::string("\x10\x11\x12\x13", 4));
  EXPECT_EQ(paltest::ReadText("keep.bin"), "old");  // a failed read leaves the file alone
  EXPECT_EQ(Device::flashWritten, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(Zyltest, LoopbackChecksEveryFrameByteExact) {
  EXPECT_EQ(Run("open 3:0.0\nloopback 1 5 60\nlink\n"),
            "ok 03:00.0 Test Network Adapter\nok 5\nok up speed 0x0020 media 0 loopback 1\n");
  EXPECT_EQ(Device::loopbackMode, 1u);
  // All five frames were taken back out, none left over.
  EXPECT_TRUE(Device::loop.empty());

  // Byte 70 exists only because the next script sends 128-byte frames; the error line has to name
  // the same index.
  Device::changeByte = 70;
  EXPECT_EQ(Run("open 3:0.0\nloopback 2 3 128\n"),
            "ok 03:00.0 Test Network Adapter\nerror 0xC86F0002 frame 1 of 3 came back changed at byte 70\n");
  Device::changeByte = -1;
  Device::drop = true;
  EXPECT_EQ(Run("open 3:0.0\nloopback 2 3 128\n"),
            "ok 03:00.0 Test Network Adapter\n"
            "error 0xC86F0001 frame 1 of 3 did not come back (last answer 0xC86A7E03)\n");
  // Mode 0 without frames only leaves loopback.
  EXPECT_EQ(Run("open 3:0.0\nloopback 0 0 60\n"), "ok 03:00.0 Test Network Adapter\nok 0\n");
  EXPECT_EQ(Device::loopbackMode, 0u);
}

TEST_F(Zyltest, SendNumbersItsFrames) {
  EXPECT_EQ(Run("open 3:0.0\nsend 3 64\n"), "ok 03:00.0 Test Network Adapter\nok 3\n");
  // Stops the test here on a wrong count, as the loop below indexes the queue.
  ASSERT_EQ(Device::loop.size(), 3u);
  for (uint32_t n = 0; n < 3; ++n) {
    const std::vector<uint8_t> &frame = Device::loop[n];
    ASSERT_EQ(frame.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 6), std::vector<uint8_t>(6, 0xFF));
    // The source address starts at byte 6, so byte 7 is the second byte of 00:1B:21:AB:CD:EF.
    EXPECT_EQ(frame[6 + 1], 0x1B);  // the adapter's own address as the source
    // Numbers start at 0 here, while the loopback errors count frames from 1.
    EXPECT_EQ(frame[17], n);        // the frame number
  }
}

// UCS-2 with its byte-order mark (as the UEFI shell writes files), UTF-8
// with one, and plain bytes read alike.
TEST_F(Zyltest, ScriptEncodings) {
  const std::string plain = "open 3:0.0\r\nmac\r\n";
  std::string wide = "\xFF\xFE";
  // Each ASCII character becomes its own byte followed by a zero byte, the little-endian order
  // that the mark FF FE announces.
  for (char c : plain) wide += std::string{c, '\0'};
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  wide += std::string("\xE9\x00\n\x00", 4);  // a character beyond ASCII
  const std::string expected = "ok 03:00.0 Test Network Adapter\nok 00:1B:21:AB:CD:EF\n";
  EXPECT_EQ(Run(plain), expected);
  EXPECT_EQ(Run("\xEF\xBB\xBF" + plain), expected);
  EXPECT_EQ(Run(wide), expected + "error 0x00000001 unknown command \"?\"\n");
  EXPECT_EQ(Run(wide + "m"), expected + "error 0x00000001 unknown command \"?\"\n");  // a dangling byte
  // Beyond ASCII in plain bytes: one '?' a UTF-8 character, and a byte
  // that starts no sequence; what follows a cut sequence stays.
  struct Case {
    // One '?' stands for a whole sequence, E2 82 AC, or for its cut start, E2 82. In C3 78 the x
    // cannot continue the sequence, so it is kept: "?x". The split literal in the third case keeps
    // the digit 1 out of the hex escape.
    const char *line, *read;
  } cases[] = {
      {"\xFF", "?"},
      {"l\xC3\xAFst", "l?st"},
      {"\xE2\x82\xAC" "1", "?1"},
      {"\xF0\x9F\x98\x80x", "?x"},
      {"\xC3x", "?x"},
      {"\xAF\xAFx", "??x"},
      {"\xE2\x82", "?"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Run(std::string(c.line) + "\n"), std::string("error 0x00000001 unknown command \"") + c.read + "\"\n")
        << c.read;
}

TEST_F(Zyltest, AnAdapterLeftOpenIsReleasedAtTheEnd) {
  Run("open 3:0.0\nreg read 0\n");
  for (ZYL_ADAPTER *entry : ZylAdapterHandleTable) EXPECT_EQ(entry, nullptr);
  int exit = -1;
  // quit ends the script: foo gets no unknown-command line and the exit code stays 0, with the
  // open adapter released all the same.
  EXPECT_EQ(Run("open 3:0.0\nquit\nfoo\n", &exit), "ok 03:00.0 Test Network Adapter\nok\n");
  EXPECT_EQ(exit, 0);
  for (ZYL_ADAPTER *entry : ZylAdapterHandleTable) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(Run("open 3:0.0\nrelease\nrelease\n"),
            "ok 03:00.0 Test Network Adapter\nok\nerror 0xC86A2001 no adapter is open (open LOC first)\n");
}

// The flash and EEPROM commands on the board's simulated adapter, through
// the layer's generic bit-banged flash support and the EEPROM registers, as
// a module that leaves its flash to the layer has it.
TEST(ZyltestGenericFlash, FlashAndEepromThroughTheLayer) {
  Board board("nicflash.present = 1\nnic.0 = 3:0.0 1234 5678\n");
  TestModule module;
  module.filler = [](ZYL_ADAPTER *a) {
    flashtest::FillAdapterSlots(a);
    flashtest::FillBitBangedSlots(a);
    EXPECT_EQ(_ZylIdentifySerialFlash(a), 0u);
  };
  // This replaces a global function set, so the old one is kept to be put back after the run.
  ZylAdapterAccessSet saved = flashtest::UsePhysicalMemory();
  std::vector<uint8_t> image = flashtest::Pattern(0x2000);
  std::ofstream("image.bin", std::ios::binary).write((const char *)image.data(), (std::streamsize)image.size());

  // 0x2000 is 8192 bytes. The final read at 0x1000 lies inside the image just written, so blank
  // bytes there come from the erase.
  std::string out = RunScript(
      "open 3:0.0\n"
      "flash id\n"
      "flash write image.bin\n"
      "flash read 0 0x2000 back.bin\n"
      "eeprom write 2 0xBEEF\n"
      "eeprom read 2 1\n"
      "flash erase\n"
      "flash read 0x1000 4 blank.bin\n");
  // Restored before the first ASSERT, which would otherwise leave the test early and pass the
  // changed set on to later tests.
  ZylAdapterAccessFunctions = saved;
  // The part the board's flash answers as, named by the part table.
  uint16_t id = 0x1F45;
  const ZylFlashPart *part = nullptr;
  // The name below is read through this pointer, so a failed lookup has to end the test.
  ASSERT_TRUE(_ZylLookupFlashPart(&id, &part));
  EXPECT_EQ(out, std::string("ok 03:00.0 Test Network Adapter\nok 0x1F45 ") + part->Name +
                     "\nok 8192\nok 8192\nok 1\nok BEEF\nok\nok 4\n");
  EXPECT_EQ(paltest::ReadText("back.bin"), std::string(image.begin(), image.end()));
  EXPECT_EQ(paltest::ReadText("blank.bin"), std::string(4, '\xFF'));
  // The word was written before the flash erase and is still there, so the erase left the EEPROM
  // alone.
  EXPECT_EQ(sim::nicflash::EepromWords()[2], 0xBEEF);
}

// A module that keeps a block past its adapter's release fails the run.
TEST_F(Zyltest, WhatTheRunLeavesBehindIsAnError) {
  // Static so that the captureless filler can store the pointer and the test can free the block
  // afterwards.
  static void *kept;
  // Replaces the filler from SetUp, so it has to call Device::Fill itself.
  module_.filler = [](ZYL_ADAPTER *a) {
    Device::Fill(a);
    kept = ZylAllocateMemory(64, __FILE__, __LINE__);
  };
  int exit = -1;
  EXPECT_EQ(Run("open 3:0.0\nmac\n", &exit),
            "ok 03:00.0 Test Network Adapter\nok 00:1B:21:AB:CD:EF\n"
            "error 0xC86F0004 outstanding after the run: 1 memory blocks\n");
  // Every line of the script succeeded; the leftover block alone makes the run fail.
  EXPECT_EQ(exit, 1);
  // Freed here so that the block is not still outstanding when a later test counts.
  ZylFreeMemory(kept, __FILE__, __LINE__);
}

// Every row is reachable (no name hides another) and documented.
TEST(ZyltestTable, NamesAreDistinctAndDocumented) {
  std::string doc = paltest::ReadText(VEXA_SOURCE_DIR "/docs/zyltest.md");
  for (uint32_t i = 0; i < ZyltestCommandCount; ++i) {
    const ZyltestCommand &c = ZyltestCommands[i];
    // Compared without regard to case because the driver matches commands that way; k < i visits
    // each pair once.
    for (uint32_t k = 0; k < i; ++k) EXPECT_STRCASENE(c.Name, ZyltestCommands[k].Name);
    EXPECT_LE(c.MinArgs, c.MaxArgs) << c.Name;
    // A command without arguments has an empty syntax and gets no space after its name; reg write
    // with OFF VAL gives "| `reg write OFF VAL` |". The document has to hold the row character for
    // character.
    std::string row = std::string("| `") + c.Name + (c.Syntax[0] != '\0' ? std::string(" ") + c.Syntax : "") + "` |";
    EXPECT_NE(doc.find(row), std::string::npos) << "docs/zyltest.md has no row " << row;
  }
}

}  // namespace
