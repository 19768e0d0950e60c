// The test module.
#include "adapter_fixture.h"

#include "src/strings.h"

namespace adaptertest {

// The module entries are plain functions without a context argument, so they reach the test's
// object through this pointer. It can serve only one TestModule at a time.
TestModule *TestModule::current = nullptr;

// The vendor is read from bytes 0 and 1 of the configuration data and the device from bytes 2 and
// 3. With no TestModule alive, no device matches.
static bool IsTestDevice(const uint8_t *config) {
  uint16_t vendor, device;
  memcpy(&vendor, config, 2);
  memcpy(&device, config + 2, 2);
  TestModule *m = TestModule::current;
  return m != nullptr && vendor == m->vendor && device == m->device;
}

static bool Supported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, IsTestDevice, __FILE__, __LINE__);
}

static ZYL_STATUS Initialize(ZylDeviceLocation location, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t flags) {
  TestModule *m = TestModule::current;
  // The call is recorded before the answer is chosen, so a test can also inspect a failing
  // initialization. The filler runs only on success.
  ++m->initCalls;
  m->initFlags = flags;
  m->initLocation = location;
  if (m->initAnswer == 0 && m->filler) m->filler(*handle);
  return m->initAnswer;
}

// 0xFFFF and 0xFF match any value. The closing row is the fallback, and the lookup below counts it
// as one of the 2 rows.
static const ZylAdapterNameEntry kNames[] = {
    {kTestVendor, kTestDevice, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Test Network Adapter", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};

static ZYL_STATUS Name(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  return _ZylLookupAdapterName(location, buffer, length, kNames, 2);
}

static bool Enabled(void) { return true; }

// A mismatch is simulated by answering a constant instead of the table's entry for this position.
static uint32_t Signature(void) {
  TestModule *m = TestModule::current;
  return m->signatureMatches ? ZylModuleSignatureTable[m->index] : 0x0BADu;
}

static uint32_t Hook(void *, uint64_t) { return 0; }
static ZYL_STATUS VirtualInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

static const ZylModuleEntries kEntries = {Supported, Initialize, Name, Enabled, Signature, Hook, VirtualInfo};

TestModule::TestModule(uint32_t position) : index(position) {
  // Set before the entries are installed, because Initialize and Signature use the pointer without
  // checking it. The destructor undoes the two steps in reverse order.
  current = this;
  ZylReplaceModuleEntries(index, &kEntries);
}

TestModule::~TestModule() {
  ZylReplaceModuleEntries(index, nullptr);
  current = nullptr;
}

}  // namespace adaptertest
