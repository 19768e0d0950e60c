// The hamli and later controllers' IPsec security-association tables as
// tests reach them: the receive address, SPI and key tables and the
// transmit table, filled and read through their index registers.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

constexpr uint32_t kIpsecAddressEntries = 128;
constexpr uint32_t kIpsecEntries = 1024;

struct IpsecTables {
  uint32_t address[kIpsecAddressEntries][4] = {};
  struct Spi {
    uint32_t spi, addressIndex;
  } spi[kIpsecEntries] = {};
  struct Key {
    uint32_t key[4], salt, mode;
  } rxKey[kIpsecEntries] = {};
  struct TxKey {
    uint32_t key[4], salt;
  } txKey[kIpsecEntries] = {};
};

IpsecTables &IpsecTablesOf(Function &f);
void DeclareIpsecKeys();
void AttachIpsec(Function &f);

}  // namespace sim::nic::tengig
