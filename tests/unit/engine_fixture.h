// The tool's engine client against the simulated engine firmware, in
// process: boot services of our own (protocol lookup, pool, stall on a
// virtual clock) and a firmware model with in-memory state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/engine_fw.h"
#include "tool/engine/hostif.h"
#include "tool/state.h"

namespace enginetest {

struct World {
  uint64_t clock = 0;
  std::map<std::string, std::string> state;
  std::vector<std::string> events;
  bool installed = true;
};

inline World *&CurrentWorld() {
  static World *world = nullptr;
  return world;
}

inline EFI_STATUS EFIAPI Locate(const EFI_GUID *guid, VOID *, VOID **interface) {
  World *w = CurrentWorld();
  if (w == nullptr || !w->installed || !EfiGuidEqual(*guid, VoskProtocolGuid)) return EFI_NOT_FOUND;
  *interface = sim::engine::Protocol();
  return *interface != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}
inline EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  *buffer = malloc(size);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
inline EFI_STATUS EFIAPI Free(VOID *buffer) {
  free(buffer);
  return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  CurrentWorld()->clock += (uint64_t)microseconds * 1000;
  return EFI_SUCCESS;
}

// Each test builds its engine from settings, then talks to it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBs_ = gBS;
    bs_ = EFI_BOOT_SERVICES{};
    bs_.LocateProtocol = Locate;
    bs_.AllocatePool = Allocate;
    bs_.FreePool = Free;
    bs_.Stall = Stall;
    gBS = &bs_;
    CurrentWorld() = &world_;
    ResetGlobalContext();
    JovUnsecuredMode = 0;
    ForgetRecords();
  }
  void TearDown() override {
    sim::engine::SetActiveFirmware(nullptr);
    CurrentWorld() = nullptr;
    gBS = savedBs_;
  }

  // Starts the engine; call once per test, after adjusting settings.
  sim::engine::Firmware &Start() {
    sim::engine::Environment env;
    World *w = &world_;
    env.stateGet = [w](const std::string &k, const std::string &fallback) {
      auto it = w->state.find(k);
      return it == w->state.end() ? fallback : it->second;
    };
    env.stateSet = [w](const std::string &k, const std::string &v) { w->state[k] = v; };
    env.stateErase = [w](const std::string &k) { w->state.erase(k); };
    env.now = [w] { return w->clock; };
    env.advance = [w](uint64_t ns) { w->clock += ns; };
    env.log = [w](const std::string &line) { w->events.push_back(line); };
    firmware_ = std::make_unique<sim::engine::Firmware>(settings, std::move(env));
    sim::engine::SetActiveFirmware(firmware_.get());
    return *firmware_;
  }

  // Records are static and survive tests; every test starts from zero.
  static void ForgetRecords() {
    for (VoskClientConnection *r : {&EngineConnection, &ManagementQueryConnection, &PraxConnection,
                                    &FwUpdateConnection, &PuxoConnection, &HdcpRxConnection})
      *r = VoskClientConnection{};
  }

  sim::engine::Firmware &Fw() { return *firmware_; }
  bool HasEvent(const std::string &text) const {
    for (const std::string &e : world_.events)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  sim::engine::Settings settings;
  World world_;

 private:
  EFI_BOOT_SERVICES bs_{};
  EFI_BOOT_SERVICES *savedBs_ = nullptr;
  std::unique_ptr<sim::engine::Firmware> firmware_;
};

}  // namespace enginetest
