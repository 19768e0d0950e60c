// Every unit in every state, under the board: the receive and transmit unit
// switches (the family fills neither slot: the layer answers Not
// Implemented), sending and loopback as the adapter test driver does them,
// and release, after each state a caller can leave a 40-gigabit adapter in.
// Whatever each call answers, the board notes nothing, the sanitizers
// report nothing and the layer holds nothing after the release.
//
// One device: every physical function of the family sets its LAN queues up
// the same way (the device id changes only the admin queue's poll step and,
// on the device without a firmware link, the link answers). The RDMA
// engine has no unit switches and is not in the table.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "forty_fixture.h"
#include "src/efi/zylos.h"

namespace {

// Every fault noted since the last call, as one text.
std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

enum class Step { Start, Stop, Reset, FreeTx, FreeRx, ReopenPlain, ReopenFlags };

struct State {
  const char *name;
  std::vector<Step> steps;
};

const State kStates[] = {
    {"open", {}},
    {"start", {Step::Start}},
    {"start, stop", {Step::Start, Step::Stop}},
    {"start, reset", {Step::Start, Step::Reset}},
    {"reset", {Step::Reset}},
    {"start, free tx", {Step::Start, Step::FreeTx}},
    {"start, free rx", {Step::Start, Step::FreeRx}},
    {"start, free both", {Step::Start, Step::FreeTx, Step::FreeRx}},
    {"free tx", {Step::FreeTx}},
    {"free rx", {Step::FreeRx}},
    {"free both", {Step::FreeTx, Step::FreeRx}},
    {"release, open without flags", {Step::ReopenPlain}},
    {"release, open with the flags", {Step::ReopenFlags}},
    {"start, release, open without flags", {Step::Start, Step::ReopenPlain}},
    {"start, release, open with the flags", {Step::Start, Step::ReopenFlags}},
};

// The init levels the family honours: none (the tools admin register set,
// no admin queue), EEPROM and flash (both become the tools level), hardware
// with bus mastering, and all of them as the family's tests open it.
const uint32_t kLevels[] = {0, 0x20000000u, 0x40000000u, 0x88000000u, fortytest::kAllFlags};

constexpr uint32_t kFrames = 2;

// `send 2 60`: broadcast frames from the adapter's address, each waited for.
void Send(ZYL_ADAPTER *adapter) {
  uint8_t frame[60];
  memset(frame, 0xFF, 6);
  if (ZylReadAdapterMacAddress(adapter, frame + 6) != 0) memset(frame + 6, 0, 6);
  for (uint32_t n = 0; n < kFrames; ++n) {
    for (uint32_t i = 12; i < sizeof frame; ++i) frame[i] = (uint8_t)(n + i);
    uint8_t flags[64] = {};
    if (ZylTransmitDataAndWait(adapter, frame, sizeof frame, 0, flags) != 0) return;
  }
}

// `loopback 1 2 64`: MAC loopback through a link reset, then each frame sent
// and polled for, 1 ms apart, up to 1 s.
void Loopback(ZYL_ADAPTER *adapter) {
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof settings);
  settings.Size = sizeof settings;
  if (ZylGetLinkSettings(adapter, &settings) != 0) return;
  settings.LoopbackMode = 1;
  uint8_t state[28] = {};
  if (ZylResetLink(adapter, &settings, state) != 0) return;
  uint8_t frame[64], back[16128];
  if (ZylReadAdapterMacAddress(adapter, frame) != 0) memset(frame, 0xFF, 6);
  memcpy(frame + 6, frame, 6);
  for (uint32_t n = 0; n < kFrames; ++n) {
    for (uint32_t i = 12; i < sizeof frame; ++i) frame[i] = (uint8_t)(n + i);
    uint8_t flags[64] = {};
    if (ZylTransmitData(adapter, frame, sizeof frame, flags) != 0) return;
    ZYL_STATUS received = 1;
    for (uint32_t poll = 0; poll < 1000 && received != 0; ++poll) {
      uint32_t length = sizeof back;
      received = ZylReceiveData(adapter, back, &length, flags);
      if (received != 0) ZylDelayMicroseconds(1000);
    }
    if (received != 0) return;
  }
}

TEST(FortyUnits, EveryUnitInEveryStateUnderTheBoard) {
  for (uint32_t flags : kLevels)
    for (const State &state : kStates) {
      char level[16];
      snprintf(level, sizeof level, "0x%08X", flags);
      SCOPED_TRACE(std::string(level) + ", " + state.name);
      Faults();
      ZylResourceCounts before;
      fortytest::Rig rig;
      rig.board.Start(fortytest::Nic());
      ZylGetResourceCounts(&before);
      const ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
      ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &rig.adapter, flags), 0u);
      for (Step step : state.steps) {
        switch (step) {
          case Step::Start: ZylStartAdapter(rig.adapter); break;
          case Step::Stop: ZylStopAdapter(rig.adapter); break;
          case Step::Reset: ZylResetAdapter(rig.adapter); break;
          case Step::FreeTx: ZylFreeTransmitResources(rig.adapter); break;
          case Step::FreeRx: ZylFreeReceiveResources(rig.adapter); break;
          case Step::ReopenPlain:
          case Step::ReopenFlags:
            ZylReleaseAdapter(rig.adapter);
            rig.adapter = nullptr;
            ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &rig.adapter, step == Step::ReopenFlags ? flags : 0),
                      0u);
            break;
        }
        EXPECT_EQ(Faults(), "") << "setting the state up";
      }
      const struct {
        const char *name;
        std::function<void()> run;
      } commands[] = {
          {"unit rx on", [&] { ZylSetReceiveUnit(rig.adapter, 1); }},
          {"unit tx on", [&] { ZylSetTransmitUnit(rig.adapter, 1); }},
          {"unit rx off", [&] { ZylSetReceiveUnit(rig.adapter, 0); }},
          {"unit tx off", [&] { ZylSetTransmitUnit(rig.adapter, 0); }},
          {"send", [&] { Send(rig.adapter); }},
          {"loopback", [&] { Loopback(rig.adapter); }},
          {"release",
           [&] {
             ZylReleaseAdapter(rig.adapter);
             rig.adapter = nullptr;
           }},
      };
      for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        command.run();
        EXPECT_EQ(Faults(), "");
      }
      ZylResourceCounts after;
      ZylGetResourceCounts(&after);
      EXPECT_EQ(after.MemoryBlocks, before.MemoryBlocks) << "memory blocks left with the layer";
      EXPECT_EQ(after.DmaBuffers, before.DmaBuffers) << "DMA buffers left with the layer";
      EXPECT_EQ(after.Mappings, before.Mappings) << "mappings left with the layer";
    }
}

}  // namespace
