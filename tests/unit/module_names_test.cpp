// The name tables of the 10/100, first 10-gigabit, queue-pair 10-gigabit and
// switch-interface modules: every device the module takes has a row of its
// own, and a device no row holds gets the table's fallback.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapters/fastether/demby_i.h"
#include "adapters/fastether/module1.h"
#include "adapters/firstxg/module2.h"
#include "adapters/qp10g/module4.h"
#include "adapters/switch/module6.h"

namespace {

// One module's name table with the ids it should cover. The supported check may be null where a
// test only looks names up, since NameOf does not use it.
struct Family {
  const char *what;
  const ZylAdapterNameEntry *table;
  uint32_t rows;
  bool (*supported)(const uint8_t *config);
  uint16_t vendor;
  std::vector<uint16_t> devices;
  const char *fallback;
};

// Looks a name up as the module would. The default subsystem ids differ from the fiber board's
// pair used below, so device 0x1229 gets its general row unless a test passes that pair. A null
// result becomes an empty string, because a std::string must not be built from null.
std::string NameOf(const Family &f, uint16_t vendor, uint16_t device, uint16_t subVendor = 0x1234,
                   uint16_t subId = 0x5678) {
  ZylDeviceIds ids = {vendor, device, subVendor, subId, 1};
  uint32_t length = 0;
  const char *name = _ZylMatchAdapterName(&ids, &length, f.table, f.rows);
  return name == nullptr ? "" : name;
}

// Taken from the module's own device table, so a device added there without a name row makes the
// test below fail.
std::vector<uint16_t> DembyDevices() {
  std::vector<uint16_t> ids;
  for (uint32_t i = 0; i < ZylDembyDeviceTableRows; ++i) ids.push_back(ZylDembyDeviceTable[i].DeviceId);
  return ids;
}

TEST(ModuleNames, EverySupportedDeviceHasItsOwnRow) {
  // Each fallback is the name in the table's last row. The queue-pair table has no "Unknown
  // Device" row: its last row names device 0110, so an unlisted device gets that name.
  const Family families[] = {
      {"10/100", ZylDembyNameTable, ZylDembyNameTableRows, _ZylDembyIsDeviceSupported, 0x8086, DembyDevices(),
       "Unknown Device"},
      {"first 10-gigabit", ZylFeskoNameTable, ZylFeskoNameTableRows, _ZylFeskoIsDeviceSupported, 0x8086,
       {0x1048, 0x109E, 0x1A48, 0x1B48}, "Unknown Device"},
      {"queue-pair", ZylSorvNameTable, ZylSorvNameTableRows, _ZylSorvIsDeviceSupported, 0x1678, {0x0100, 0x0110},
       "10-gigabit queue-pair adapter, device 0110"},
      {"switch", ZylTesskNameTable, ZylTesskNameTableRows, _ZylTesskIsDeviceSupported, 0x8086, {0x15A4, 0x15A5},
       "Unknown Device"},
  };
  for (const Family &f : families) {
    EXPECT_STREQ(f.table[f.rows - 1].Name, f.fallback) << f.what;
    for (uint16_t device : f.devices) {
      uint8_t config[256] = {};
      // PCI configuration space starts with the vendor id and then the device id, both low byte
      // first: 0x8086 is stored as 86 80.
      config[0] = (uint8_t)f.vendor;
      config[1] = (uint8_t)(f.vendor >> 8);
      config[2] = (uint8_t)device;
      config[3] = (uint8_t)(device >> 8);
      EXPECT_TRUE(f.supported(config)) << f.what << " " << std::hex << device;
      // Counted in the table itself because the name alone proves too little: queue-pair device
      // 0x0110 would get the right text from the fallback even without a row. More than one row is
      // allowed, as boards with their own subsystem ids may have extra ones.
      uint32_t rowsForDevice = 0;
      for (uint32_t r = 0; r < f.rows; ++r)
        if (f.table[r].VendorId == f.vendor && f.table[r].DeviceId == device) ++rowsForDevice;
      EXPECT_GE(rowsForDevice, 1u) << f.what << " " << std::hex << device;
      std::string name = NameOf(f, f.vendor, device);
      EXPECT_NE(name, "Unknown Device") << f.what << " " << std::hex << device;
      EXPECT_FALSE(name.empty());
    }
    EXPECT_EQ(NameOf(f, f.vendor, 0x0001), f.fallback) << f.what << ": a device of no row";
  }
}

TEST(ModuleNames, NamesSayFamilyGenerationAndMedium) {
  // Just the table and its row count matter from here on, so the check, the devices and the
  // fallback stay empty.
  const Family demby = {"10/100", ZylDembyNameTable, ZylDembyNameTableRows, nullptr, 0x8086, {}, ""};
  EXPECT_EQ(NameOf(demby, 0x8086, 0x1229), "10/100 adapter, generation 0, copper");
  // Same device id as the line above; the subsystem ids alone turn copper into fiber.
  EXPECT_EQ(NameOf(demby, 0x8086, 0x1229, 0x0E11, 0xB0E1), "10/100 adapter, generation 0, fiber")
      << "the fiber board's own row wins";
  EXPECT_EQ(NameOf(demby, 0x8086, 0x1050), "10/100 adapter, generation 5, copper");
  EXPECT_EQ(NameOf(demby, 0x8086, 0x10FE), "10/100 adapter, generation 7, copper");
  const Family fesko = {"first", ZylFeskoNameTable, ZylFeskoNameTableRows, nullptr, 0x8086, {}, ""};
  EXPECT_EQ(NameOf(fesko, 0x8086, 0x1048), "10-gigabit adapter, first generation, fiber");
  EXPECT_EQ(NameOf(fesko, 0x8086, 0x1A48), "10-gigabit adapter, first generation, pluggable optics");
  const Family sorv = {"qp", ZylSorvNameTable, ZylSorvNameTableRows, nullptr, 0x1678, {}, ""};
  // Must be the row for 0100 itself: falling through to the last row would name 0110.
  EXPECT_EQ(NameOf(sorv, 0x1678, 0x0100), "10-gigabit queue-pair adapter, device 0100");
  const Family tessk = {"switch", ZylTesskNameTable, ZylTesskNameTableRows, nullptr, 0x8086, {}, ""};
  EXPECT_EQ(NameOf(tessk, 0x8086, 0x15A5), "switch-interface adapter, virtual function");
}

}  // namespace
