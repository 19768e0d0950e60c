// The queue-pair 10-gigabit module on its model: a board with the
// controller's functions, the adapter opened through the layer's API, and
// reach into the model's EEPROM, flash, PHY and indirect registers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "adapters/qp10g/sorv_i.h"
#include "platform/sim/nic/qp10g/qp10g.h"
#include "testbed_trace.h"

namespace sorvtest {

constexpr uint32_t kAllFlags = kSorvInitHardware | kSorvInitFlash | kSorvInitPhy;
constexpr ZYL_STATUS kTimeout = 0xC86A0004u;
constexpr ZYL_STATUS kInitializationFailed = 0xC86A8001u;
constexpr ZYL_STATUS kAdapterInitFailed = 0xC86A2002u;
constexpr ZYL_STATUS kHandleInvalid = 0xC86A2001u;
constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003u;

// Function 0 at 3:0.0 and function 1 at 3:0.1 of one controller.
inline const char kTwoFunctions[] = "nic.0 = 3:0.0 1678 0100\nnic.1 = 3:0.1 1678 0100\n";

class Sorv : public ::testing::Test {
 protected:
  // Powers the board on with the two functions and extra board.ini lines.
  void Board(const std::string &extra = "") {
    board_.reset();
    board_ = std::make_unique<adaptertest::Board>(kTwoFunctions + extra);
  }

  ZYL_STATUS Open(uint8_t function = 0, uint32_t flags = kAllFlags, ZYL_ADAPTER **out = nullptr) {
    if (board_ == nullptr) Board();
    ZylDeviceLocation location = adaptertest::PciIo(3, 0, function);
    ZYL_ADAPTER *handle = nullptr;
    ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
    (out != nullptr ? *out : adapter_) = handle;
    return status;
  }
  void TearDown() override {
    if (adapter_ != nullptr) ZylReleaseAdapter(adapter_);
    for (ZYL_ADAPTER *a : others_) ZylReleaseAdapter(a);
  }

  sim::nic::Function &Model(int index = 0) { return *sim::nic::FunctionOf(index); }
  sim::nic::qp10g::State &State(int index = 0) { return sim::nic::qp10g::StateOf(Model(index)); }
  ZylSorvAdapterInterface *Private() { return _ZylSorvPrivate(adapter_); }

  std::unique_ptr<adaptertest::Board> board_;
  ZYL_ADAPTER *adapter_ = nullptr;
  std::vector<ZYL_ADAPTER *> others_;
};

// The adapter started with its units on, and the frames and counts its
// traffic tests use.
class SorvTraffic : public Sorv {
 protected:
  void Up(const std::string &ini = "qp10g.wire_loop = true\n") {
    Board(ini);
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
    UnitsOn();
  }
  // As a caller does after a start, whatever the start left them at.
  void UnitsOn() {
    ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
  }
  static std::vector<uint8_t> Frame(uint32_t length) {
    std::vector<uint8_t> frame(length);
    for (uint32_t i = 0; i < length; ++i) frame[i] = (uint8_t)(i * 7 + 1);
    return frame;
  }
  // Frame n of a run, at any length: bytes of its own.
  static std::vector<uint8_t> Numbered(uint32_t length, uint32_t n) {
    std::vector<uint8_t> f(length);
    for (uint32_t i = 0; i < length; ++i) f[i] = (uint8_t)(n * 37 + i);
    return f;
  }
  // Receives frame `which` of the run: its length and its bytes.
  void ReceiveNumbered(uint32_t length, uint32_t which) {
    auto want = Numbered(length, which);
    std::vector<uint8_t> got(200);
    uint32_t size = 200;
    ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &size, nullptr), 0u) << "frame " << which;
    ASSERT_EQ(size, length) << "frame " << which;
    ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "frame " << which;
  }
  uint32_t FreeBuffers() { return _ZylGetFreeTransmitBufferCount(adapter_); }
  // The transmit buffers' use counts together.
  uint32_t References() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < adapter_->TransmitBufferPool.Count; ++i)
      n += adapter_->TransmitBufferPool.Entries[i].UseCount;
    return n;
  }
  // Loads the data's frames, and hands them over when asked.
  ZYL_STATUS Load(bool handOver, const std::vector<uint8_t> &data, uint32_t frame, uint32_t *count) {
    const uint32_t length = (uint32_t)data.size();
    return handOver ? ZylLoadAndTransmitPackets(adapter_, 0, data.data(), length, frame, count)
                    : ZylLoadPackets(adapter_, 0, data.data(), length, frame, count);
  }
  // Takes the queues down as a reset does, so that the receive buffers may
  // be given back; the records stay.
  void TakeDown() {
    _ZylSorvTeardownQueues(adapter_);
    adapter_->Started = 0;
  }
};

}  // namespace sorvtest
