// The bolsk and cundo controllers' shadow RAM and flash software interface
// as tests reach them.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

constexpr uint32_t kEecFlup = 1u << 23;
constexpr uint32_t kEecSec1Valid = 1u << 25;
constexpr uint32_t kEecFludone = 1u << 26;
constexpr uint32_t kEecExtra = 0x1001C;
constexpr uint32_t kFlswPresent = 1u << 6;
constexpr uint32_t kFlswCtl = 0x15F48;
constexpr uint32_t kFlswAccepted = 1u << 28;
constexpr uint32_t kFlswDone = 1u << 30;
constexpr uint32_t kFlswData = 0x15F4C;
constexpr uint32_t kFlswSize = 0x15F50;
constexpr uint32_t kDmacr = 0x02400;
constexpr uint32_t kDmacCtrl = 0x15F20;
constexpr uint32_t kDmcTh0 = 0x03300;
constexpr uint32_t kRxPbSize0 = 0x03C00;

struct ShadowState {
  std::vector<uint16_t> flash;  // the image the last flash update committed
  uint32_t flashUpdates = 0;
  bool updating = false;
  bool flswPresent = false;
  bool flswRefuse = false;
  std::vector<std::pair<uint32_t, uint16_t>> flswWords;  // word, value, as written
};

ShadowState &ShadowOf(Function &f);
void ShadowEecWritten(Function &f, uint32_t eec);
void DeclareShadowKeys();
void AttachShadowRam(Function &f, bool cundo);

}  // namespace sim::nic::tengig
