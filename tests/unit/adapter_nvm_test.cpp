// EEPROM, flash and OTP members: the generic fallbacks through a small
// EEPROM of the test's own, flash identity and ownership, the OTP rules,
// the alternate RAM's bounds and the generic flash verify.
#include <vector>

#include "adapter_fixture.h"

using adaptertest::Board;
using adaptertest::kHandleInvalid;
using adaptertest::kNotImplemented;
using adaptertest::Plain;

namespace {

constexpr uint32_t kHardwareFailure = 0xC86A2019u;
constexpr uint32_t kFlashMissing = 0xC86A200Du;

// A 64-word EEPROM whose word `failAt` cannot be read or written.
struct Eeprom {
  // The operation slots take functions without captures, so the whole EEPROM lives in static
  // members that the adapters of all tests share. Install resets them.
  static uint16_t words[64];
  static int failAt;
  static std::vector<uint32_t> writes;
  static void Install(ZYL_ADAPTER *a) {
    // The low byte of each word is its own index, so no two words are equal. Word 3 is 0x3303 and
    // word 19 is 0x3313.
    for (int i = 0; i < 64; ++i) words[i] = (uint16_t)(0x1100 * (i % 16) + i);
    // -1 matches none of the 64 words, so no access is made to fail.
    failAt = -1;
    writes.clear();
    a->Operations.ReadEeprom16 = [](ZYL_ADAPTER *, uint32_t word, uint16_t *value) -> ZYL_STATUS {
      if ((int)word == failAt || word >= 64) return kHardwareFailure;
      *value = words[word];
      return 0;
    };
    a->Operations.WriteEeprom16 = [](ZYL_ADAPTER *, uint32_t word, uint16_t value) -> ZYL_STATUS {
      // The attempt is recorded before the failure check, so the list also shows writes that were
      // refused.
      writes.push_back(word);
      if ((int)word == failAt || word >= 64) return kHardwareFailure;
      words[word] = value;
      return 0;
    };
    a->Operations.GetEepromSize = [](ZYL_ADAPTER *, uint32_t *size) -> ZYL_STATUS {
      *size = 64;
      return 0;
    };
  }
};
uint16_t Eeprom::words[64];
int Eeprom::failAt;
std::vector<uint32_t> Eeprom::writes;

// The record has no module behind it. Only the three EEPROM functions are filled in, and the other
// members run on their generic fallbacks until a test sets more slots.
class AdapterNvm : public ::testing::Test {
 protected:
  void SetUp() override {
    ZylDeviceLocation location = Plain(3, 0, 0);
    ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter_), 0u);
    Eeprom::Install(adapter_);
  }
  void TearDown() override { _ZylFreeAdapter(adapter_); }
  Board board_;
  ZYL_ADAPTER *adapter_ = nullptr;
};

TEST_F(AdapterNvm, MacAddressFromEepromWords) {
  Eeprom::words[0] = 0x1B00;
  Eeprom::words[1] = 0x3D21;
  Eeprom::words[2] = 0x5F4E;
  uint8_t mac[6] = {};
  ASSERT_EQ(ZylReadMacAddressFromEeprom(adapter_, 0, mac), 0u);
  // Each word holds two address bytes, the low byte first: 0x1B00 gives 0x00 and then 0x1B.
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x1B, 0x21, 0x3D, 0x4E, 0x5F}));
  // Of the three indexes tried, only 0 is served by the generic reader. Index 1 and index 2 are
  // refused with different statuses.
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter_, 1, mac), 0xC86A2026u);
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter_, 2, mac), kNotImplemented);
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter_, 0, nullptr), 1u);

  // The first word that fails is the answer.
  Eeprom::failAt = 0;
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter_, 0, mac), kHardwareFailure);

  Eeprom::failAt = -1;
  const uint8_t written[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
  // The cast is needed because the function takes a pointer to non-const bytes.
  ASSERT_EQ(ZylWriteMacAddressToEeprom(adapter_, 0, const_cast<uint8_t *>(written)), 0u);
  EXPECT_EQ(Eeprom::words[0], 0x0002);
  // Bytes 2 and 3 are 0x5E and 0x10. The earlier byte goes into the low half, which makes 0x105E.
  EXPECT_EQ(Eeprom::words[1], 0x105E);
  EXPECT_EQ(Eeprom::words[2], 0x3020);
  Eeprom::failAt = 1;
  // The successful write above left its three entries in the list, so it is emptied before
  // counting again.
  Eeprom::writes.clear();
  // Every word is written even after a failure; the first failure answers.
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter_, 0, const_cast<uint8_t *>(written)), kHardwareFailure);
  EXPECT_EQ(Eeprom::writes, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(AdapterNvm, PbaNumberAndErase) {
  Eeprom::words[8] = 0xE123;
  Eeprom::words[9] = 0x4567;
  uint32_t pba = 0;
  ASSERT_EQ(ZylReadPbaNumber(adapter_, &pba), 0u);
  // Word 8 is the high half and word 9 the low half of the number.
  EXPECT_EQ(pba, 0xE1234567u);
  // The second of the two words fails here, so a good first half does not hide the failure.
  Eeprom::failAt = 9;
  EXPECT_EQ(ZylReadPbaNumber(adapter_, &pba), kHardwareFailure);

  // Every word is written even after a failure; the first failure answers.
  Eeprom::failAt = 10;
  Eeprom::writes.clear();
  EXPECT_EQ(ZylEraseEeprom(adapter_), kHardwareFailure);
  // All 64 words were tried, including word 10, which failed, and those after it.
  EXPECT_EQ(Eeprom::writes.size(), 64u);
  Eeprom::failAt = -1;
  EXPECT_EQ(ZylEraseEeprom(adapter_), 0u);
  for (uint16_t w : Eeprom::words) EXPECT_EQ(w, 0xFFFF);

  // The size function decides how many words are erased. Without it no write is attempted at all.
  adapter_->Operations.GetEepromSize = nullptr;
  Eeprom::writes.clear();
  EXPECT_EQ(ZylEraseEeprom(adapter_), kNotImplemented) << "no size: nothing to erase";
  EXPECT_TRUE(Eeprom::writes.empty());
}

TEST_F(AdapterNvm, FlashIdentityFromTheRecord) {
  uint16_t id = 0;
  uint32_t size = 0;
  ZylFlashInfo info = {};
  // The id decides whether there is a flash: the size below is filled in, but with this id all
  // three getters report the flash as missing.
  adapter_->FlashInfo.FlashId = 0xFFFF;
  adapter_->FlashInfo.FlashSize = 0x80000;
  EXPECT_EQ(ZylGetFlashId(adapter_, &id), kFlashMissing);
  EXPECT_EQ(ZylGetFlashSize(adapter_, &size), kFlashMissing);
  EXPECT_EQ(ZylGetFlashInfo(adapter_, &info), kFlashMissing);
  adapter_->FlashInfo.FlashId = 0x1234;  // not in the part table: the generic part
  EXPECT_EQ(ZylGetFlashId(adapter_, &id), 0u);
  EXPECT_EQ(id, 0x1234);
  EXPECT_EQ(ZylGetFlashSize(adapter_, &size), 0u);
  EXPECT_EQ(size, 0x80000u);
  EXPECT_EQ(ZylGetFlashInfo(adapter_, &info), 0u);
  // The whole structure is copied from the record, so the comparison covers its full size.
  EXPECT_EQ(memcmp(&info, &adapter_->FlashInfo, sizeof(info)), 0);
  // A module failure is not replaced.
  adapter_->Operations.GetFlashId = [](ZYL_ADAPTER *, uint16_t *) -> ZYL_STATUS { return kHardwareFailure; };
  // The record still holds a usable id, yet the module's failure is returned. The record only
  // stands in when the module has no function of its own.
  EXPECT_EQ(ZylGetFlashId(adapter_, &id), kHardwareFailure);
}

TEST_F(AdapterNvm, FlashOwnership) {
  // The order of the entries matters as much as their number, since a release has to come before
  // an acquire of the other kind.
  static std::vector<int> calls;  // 1 write, 0 read, -1 release
  static ZYL_STATUS acquireAnswer;
  calls.clear();
  acquireAnswer = 0;
  adapter_->Operations.AcquireFlashOwnership = [](ZYL_ADAPTER *, uint8_t write) -> ZYL_STATUS {
    calls.push_back(write);
    return acquireAnswer;
  };
  adapter_->Operations.ReleaseFlashOwnership = [](ZYL_ADAPTER *) -> ZYL_STATUS {
    calls.push_back(-1);
    return 0;
  };
  // Succeeds without reaching the module: the list checked below holds no -1 from this call.
  EXPECT_EQ(ZylReleaseFlashOwnership(adapter_), 0u) << "nothing held";
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter_, 1), 0u);
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter_, 1), 0u);
  EXPECT_EQ(calls, std::vector<int>{1}) << "reacquiring calls the module once";
  // The adapter holds write ownership at this point, so asking for read ownership gives up the
  // first before taking the second.
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter_, 0), 0u);
  EXPECT_EQ(calls, (std::vector<int>{1, -1, 0})) << "the other kind is released first";
  EXPECT_EQ(adapter_->FlashInfo.ReadOwnership, 1);
  EXPECT_EQ(adapter_->FlashInfo.WriteOwnership, 0);
  acquireAnswer = kHardwareFailure;
  // Read ownership was held and had to go before the attempt. A caller whose switch fails
  // therefore holds neither kind and must acquire again.
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter_, 1), kHardwareFailure);
  EXPECT_EQ(adapter_->FlashInfo.WriteOwnership, 0);
  EXPECT_EQ(adapter_->FlashInfo.ReadOwnership, 0) << "released before the failed acquire";
}

// OTP of 16 words of 4 bytes, 4 words per lock unit.
struct Otp {
  // Static for the same reason as the EEPROM words: the functions in the slots cannot carry any
  // state.
  static uint32_t words[16];
  static uint8_t locks[16];
  // Counts word writes and lock writes together.
  static int writes;
  static void Install(ZYL_ADAPTER *a) {
    memset(words, 0, sizeof(words));
    memset(locks, 0, sizeof(locks));
    writes = 0;
    // 16 words of 4 bytes make 64 bytes, and 4 words per unit make four lock units of 16 bytes.
    a->OtpInfo = {4, 16, 4, 0};
    a->Operations.IsOtpAvailable = [](ZYL_ADAPTER *, uint8_t *available) -> ZYL_STATUS {
      *available = 1;
      return 0;
    };
    // The size comes from the library's own function, which works from OtpInfo, so a test that
    // changes OtpInfo changes the limits too.
    a->Operations.GetOtpSize = _ZylGetOtpSize;
    a->Operations.ReadOtp32 = [](ZYL_ADAPTER *, uint32_t address, uint32_t *value) -> ZYL_STATUS {
      *value = words[address / 4];
      return 0;
    };
    a->Operations.WriteOtp32 = [](ZYL_ADAPTER *, uint32_t address, uint32_t value) -> ZYL_STATUS {
      ++writes;
      // Addresses are in bytes, so address 4 is word 1.
      words[address / 4] = value;
      return 0;
    };
    a->Operations.GetOtpLockBit = [](ZYL_ADAPTER *, uint32_t index, uint8_t *value) -> ZYL_STATUS {
      *value = locks[index / 16];
      return 0;
    };
    a->Operations.SetOtpLockBit = [](ZYL_ADAPTER *, uint32_t index, uint8_t value) -> ZYL_STATUS {
      ++writes;
      // A lock is named by a byte address, not by its unit number: index 16 is the lock of the
      // second unit.
      locks[index / 16] = value;
      return 0;
    };
    // The transfers under test are the library's generic ones. They run on the small read, write
    // and lock functions above.
    a->Operations.ReadOtp = _ZylReadOtp;
    a->Operations.WriteOtp = _ZylWriteOtp;
    a->Operations.GetAvailableOtpSize = _ZylGetAvailableOtpSize;
  }
};
uint32_t Otp::words[16];
uint8_t Otp::locks[16];
int Otp::writes;

TEST_F(AdapterNvm, OtpBitsOnlyGoUp) {
  Otp::Install(adapter_);
  constexpr uint32_t kCannotUpdate = 0xC86A1008u;
  Otp::words[1] = 0x0F;
  // The rows build on each other. 0x0F to 0x1F adds a bit and writes once; 0x1E would clear bit 0
  // and is refused; 0x1F again matches what is stored, so it succeeds without a write.
  struct Case {
    uint32_t value;
    ZYL_STATUS status;
    int writes;
  } cases[] = {{0x1F, 0, 1}, {0x1E, kCannotUpdate, 0}, {0x1F, 0, 0}};
  for (const Case &c : cases) {
    Otp::writes = 0;
    EXPECT_EQ(ZylWriteOtp32(adapter_, 4, c.value), c.status) << c.value;
    EXPECT_EQ(Otp::writes, c.writes) << c.value;
  }
  uint32_t value = 0;
  EXPECT_EQ(ZylReadOtp32(adapter_, 6, &value), 1u) << "unaligned";
  EXPECT_EQ(ZylReadOtp32(adapter_, 64, &value), 1u) << "past the OTP";
  // 60 is the last aligned address in 64 bytes.
  EXPECT_EQ(ZylReadOtp32(adapter_, 60, &value), 0u);

  Otp::writes = 0;
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 16, 1), 0u);
  EXPECT_EQ(Otp::locks[1], 1);
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 16, 0), kCannotUpdate);
  // Setting a lock that is already set succeeds without touching the hardware, so the write count
  // below stays at 1.
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 16, 1), 0u);
  EXPECT_EQ(Otp::writes, 1);
  // A lock past the OTP cannot be read: setting it answers the failed read,
  // clearing it meets a lock taken as set, other values change nothing.
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 64, 1), 1u);
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 64, 0), kCannotUpdate);
  EXPECT_EQ(ZylSetOtpLockBit(adapter_, 64, 2), 0u);
  EXPECT_EQ(Otp::writes, 1);
  // A failed size query leaves no room for any address or lock.
  adapter_->Operations.GetOtpSize = [](ZYL_ADAPTER *, uint32_t *) -> ZYL_STATUS { return kHardwareFailure; };
  uint8_t lock = 0;
  EXPECT_EQ(ZylReadOtp32(adapter_, 0, &value), 1u);
  EXPECT_EQ(ZylGetOtpLockBit(adapter_, 0, &lock), 1u);
  // The working size function goes back in, so the refusals below come from the availability query
  // alone.
  adapter_->Operations.GetOtpSize = _ZylGetOtpSize;

  // Without OTP every member says so.
  adapter_->Operations.IsOtpAvailable = [](ZYL_ADAPTER *, uint8_t *available) -> ZYL_STATUS {
    *available = 0;
    return 0;
  };
  ZylOtpInfo info;
  EXPECT_EQ(ZylGetOtpInfoStructure(adapter_, &info), 0xC86A0005u);
  EXPECT_EQ(ZylWriteOtp32(adapter_, 4, 0xFF), 0xC86A0005u);
}

TEST_F(AdapterNvm, OtpTransfers) {
  Otp::Install(adapter_);
  uint8_t data[64], locks[4];
  uint32_t length = 64, lockLength = 4;
  // Word i holds the bytes 4i to 4i + 3 with the lowest first, so word 1 is 0x07060504 and byte n
  // of the whole OTP has the value n.
  for (int i = 0; i < 16; ++i) Otp::words[i] = 0x03020100u + 0x04040404u * i;
  Otp::locks[2] = 1;
  ASSERT_EQ(ZylReadOtp(adapter_, data, &length, locks, &lockLength), 0u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(data[i], i) << i;
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(std::vector<uint8_t>(locks, locks + 4), (std::vector<uint8_t>{0, 0, 1, 0}));

  length = 63;
  EXPECT_EQ(ZylReadOtp(adapter_, data, &length, locks, &lockLength), 0xC86A0002u) << "data shorter than the OTP";
  length = 64;
  // The data length is right this time; three locks are too few for the four units.
  lockLength = 3;
  EXPECT_EQ(ZylReadOtp(adapter_, data, &length, locks, &lockLength), 0xC86A0002u);
  EXPECT_EQ(ZylReadOtp(adapter_, data, &length, locks, nullptr), 1u) << "locks come with their length";
  // The transfer checks do not wait on the availability query.
  adapter_->Operations.IsOtpAvailable = [](ZYL_ADAPTER *, uint8_t *available) -> ZYL_STATUS {
    *available = 0;
    return 0;
  };
  EXPECT_EQ(ZylReadOtp(adapter_, data, &length, locks, &lockLength), 0xC86A0002u);
  // Installing again brings back the availability function and clears the words and locks for the
  // write checks.
  Otp::Install(adapter_);

  // The last 8 bytes are not written through the API.
  length = 57;
  lockLength = 4;
  // 64 - 8 leaves 56 writable bytes, so 57 is the first length that is too long.
  EXPECT_EQ(ZylWriteOtp(adapter_, data, &length, locks, &lockLength), 0xC86A0002u);

  // An OTP description without lock units is refused, not divided by.
  adapter_->OtpInfo.WordsPerLockUnit = 0;
  length = 64;
  EXPECT_EQ(ZylReadOtp(adapter_, data, &length, locks, &lockLength), 0xC86A0005u);
  // A value the failing call has to replace, which shows that the output is zeroed on failure.
  uint32_t available = 99;
  EXPECT_EQ(_ZylGetAvailableOtpSize(adapter_, &available), 0xC86A0005u);
  EXPECT_EQ(available, 0u);
}

// Bytes per lock unit are an 8-bit product of the word width and the
// words per unit: 4 x 65 is a 4-byte unit, 4 x 64 none at all.
TEST_F(AdapterNvm, OtpLockUnitIsAnEightBitProduct) {
  // The OTP is 64 bytes long. 4 * 4 gives units of 16 bytes and 4 locks; 4 * 65 = 260 wraps to 4
  // and gives 16 locks; 4 * 64 = 256 and 4 * 128 = 512 both wrap to 0.
  struct Case {
    uint8_t wordsPerUnit;
    ZYL_STATUS withLocks;
    uint32_t lockCount;
  } cases[] = {{4, 0, 4}, {65, 0, 16}, {64, 0xC86A0005u, 0}, {128, 0xC86A0005u, 0}};
  for (const Case &c : cases) {
    Otp::Install(adapter_);
    adapter_->OtpInfo.WordsPerLockUnit = c.wordsPerUnit;
    uint8_t data[64] = {}, locks[64] = {};
    // The generic reader is called directly here. It does not take these as capacities: it starts
    // with 0 and 99 and reports what it copied.
    uint32_t done = 0, count = 99;
    EXPECT_EQ(_ZylReadOtp(adapter_, data, &done, locks, &count), c.withLocks) << +c.wordsPerUnit;
    EXPECT_EQ(count, c.lockCount) << +c.wordsPerUnit;
    done = 0;
    // Without a lock array the unit size is not needed, so even a unit of 0 bytes does not stop
    // the data from being read.
    EXPECT_EQ(_ZylReadOtp(adapter_, data, &done, nullptr, nullptr), 0u) << "no locks asked: " << +c.wordsPerUnit;
    EXPECT_EQ(done, 64u);
  }
}

TEST_F(AdapterNvm, AvailableOtpAndNarrowWords) {
  Otp::Install(adapter_);
  uint32_t available = 0;
  EXPECT_EQ(ZylGetAvailableOtpSize(adapter_, &available), 0u);
  EXPECT_EQ(available, 64u - 16u) << "all zero: everything but the reserved tail";
  // Words 0 and 1 are not zero and so count as used; with words 4 to 7 locked, the first gap is
  // words 2 and 3. Words 8 to 11 form a longer run before the tail, but the size is that of the
  // first run, not the longest.
  Otp::words[0] = 1;  // used
  Otp::words[1] = 1;
  Otp::locks[1] = 1;   // words 4 to 7 locked
  EXPECT_EQ(ZylGetAvailableOtpSize(adapter_, &available), 0u);
  EXPECT_EQ(available, 8u) << "the first free run: words 2 and 3";

  // The generic reader handles only some word widths; 2 bytes is refused, and the count is cleared
  // to 0.
  adapter_->OtpInfo.BytesPerWord = 2;
  uint8_t data[64];
  uint32_t done = 99;
  EXPECT_EQ(_ZylReadOtp(adapter_, data, &done, nullptr, nullptr), 0xC86A0005u);
  EXPECT_EQ(done, 0u);
}

TEST_F(AdapterNvm, AlternateRamBounds) {
  uint32_t value = 0, buffer[8] = {};
  EXPECT_EQ(ZylReadAltRam32(adapter_, 0, &value), 1u) << "no size: nothing is in range";
  adapter_->Operations.GetAltRamSize = [](ZYL_ADAPTER *, uint32_t *size) -> ZYL_STATUS {
    *size = 2048;
    return 0;
  };
  adapter_->Operations.ReadAltRam = [](ZYL_ADAPTER *, uint32_t, uint32_t, void *) -> ZYL_STATUS { return 0; };
  adapter_->Operations.ReadAltRam32 = [](ZYL_ADAPTER *, uint32_t, uint32_t *) -> ZYL_STATUS { return 0; };
  // 2047 is the last start address below the reported size, and 2048 is the first one refused.
  EXPECT_EQ(ZylReadAltRam32(adapter_, 2047, &value), 0u);
  EXPECT_EQ(ZylReadAltRam32(adapter_, 2048, &value), 1u);
  EXPECT_EQ(ZylReadAltRam(adapter_, 2040, 8, buffer), 0u);
  EXPECT_EQ(ZylReadAltRam(adapter_, 2041, 8, buffer), 0u) << "only the start address is checked";
  // Start plus length would wrap around to 1 in 32 bits, but the start address alone is already
  // out of range.
  EXPECT_EQ(ZylReadAltRam(adapter_, 0xFFFFFFFFu, 2, buffer), 1u);
  EXPECT_EQ(ZylWriteAltRam(adapter_, 0, 8, nullptr), 1u);
}

TEST_F(AdapterNvm, GenericVerify) {
  static uint8_t flash[256];
  static uint32_t flashSize;
  static int failReadAt;
  // 7 is odd, so the 256 products are all different in their low byte. Data read from a wrong
  // offset could not match by chance.
  for (int i = 0; i < 256; ++i) flash[i] = (uint8_t)(i * 7);
  flashSize = 256;
  failReadAt = -1;
  adapter_->Operations.GetFlashSize = [](ZYL_ADAPTER *, uint32_t *size) -> ZYL_STATUS {
    *size = flashSize;
    // A size of 0 doubles as a failing query, which the test uses further down.
    return flashSize == 0 ? kHardwareFailure : 0;
  };
  adapter_->Operations.ReadFlash8 = [](ZYL_ADAPTER *, uint32_t offset, uint8_t *value) -> ZYL_STATUS {
    if ((int)offset == failReadAt) return kHardwareFailure;
    *value = flash[offset];
    return 0;
  };
  adapter_->Operations.VerifyFlash = _ZylGenericVerifyFlash;
  uint8_t image[256];
  memcpy(image, flash, sizeof(image));
  uint32_t mismatch = 0;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 256, &mismatch, nullptr), 0u);
  // Flips one bit, which makes offset 100 the only difference.
  image[100] ^= 1;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 256, &mismatch, nullptr), 0xC86A2010u) << "a mismatch is a status";
  EXPECT_EQ(mismatch, 100u);
  // The failing read lies before the difference at 100, so it is met first. It has its own status,
  // and the offset reported is that of the read.
  failReadAt = 50;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 256, &mismatch, nullptr), 0xC86A2011u);
  EXPECT_EQ(mismatch, 50u);
  // One byte more than the flash holds is refused as out of range.
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 257, &mismatch, nullptr), 0xC86A203Fu);
  // A failed size query is not the answer: the size it leaves is weighed.
  flashSize = 0;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 16, &mismatch, nullptr), 0xC86A203Fu);
  adapter_->Operations.GetFlashSize = [](ZYL_ADAPTER *, uint32_t *size) -> ZYL_STATUS {
    *size = 256;
    return kHardwareFailure;
  };
  // Flips the same bit back, so the image matches the flash again for the check of a query that
  // fails but leaves a usable size.
  image[100] ^= 1;
  failReadAt = -1;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image, 256, &mismatch, nullptr), 0u);
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, nullptr, 16, &mismatch, nullptr), 1u);
}

TEST_F(AdapterNvm, ModuleNumbersAndArguments) {
  // Catches the third argument that the module function receives, which the caller of the public
  // function cannot choose.
  static uint32_t second;
  adapter_->Operations.UpdateFlashModule = [](ZYL_ADAPTER *, uint32_t, uint32_t zero, const void *,
                                              uint32_t) -> ZYL_STATUS {
    second = zero;
    return 0;
  };
  uint8_t image[4] = {};
  // 99 is a value the module function must overwrite, so the 0 below proves that it was called.
  second = 99;
  EXPECT_EQ(ZylUpdateFlashModule(adapter_, 16, image, 4), 0u);
  EXPECT_EQ(second, 0u);
  // 16 is the highest module number accepted. From 17 on, the update and the size query answer 1,
  // and the support query says false.
  EXPECT_EQ(ZylUpdateFlashModule(adapter_, 17, image, 4), 1u);
  EXPECT_EQ(ZylUpdateFlashModule(adapter_, 1, image, 0), 1u);
  EXPECT_FALSE(ZylIsFlashModuleSupported(adapter_, 17));
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashModuleSize(adapter_, 17, &size), 1u);

  static bool lastUpdate;
  adapter_->Operations.EvaluateManageabilityCrcs = [](ZYL_ADAPTER *, uint16_t *, uint32_t, bool update) -> ZYL_STATUS {
    lastUpdate = update;
    return 0;
  };
  // The Ex form only evaluates, so it passes false for the update argument.
  ZylEvaluateManageabilityCrcsEx(adapter_, nullptr, 0);
  EXPECT_FALSE(lastUpdate);
  adapter_->Operations.UpdateEepromChecksum = [](ZYL_ADAPTER *) -> ZYL_STATUS { return kHardwareFailure; };
  EXPECT_EQ(ZylUpdateAllEepromChecksums(adapter_), kHardwareFailure);
  // The CRC step still ran in update mode although the checksum step failed, and that failure is
  // what the caller gets.
  EXPECT_TRUE(lastUpdate);
  EXPECT_EQ(ZylUpdateAllEepromChecksums(nullptr), kHandleInvalid);
}

}  // namespace
