// A board with one 40-gigabit function (nic.0 at 3:0.0) and its model, and
// an adapter opened on it through the layer.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapters/fortygig/module5.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"
#include "pal_board.h"
#include "platform/sim/nic/fortygig/fortygig.h"
#include "src/efi/efidevice_i.h"
#include "src/zyl.h"

namespace fortytest {

// DMA allocations of the adapter's PCI I/O counted from the last FailDma:
// the first-th to the last-th of them fail.
namespace dma {
inline decltype(EFI_PCI_IO_PROTOCOL::AllocateBuffer) gOriginal = nullptr;
inline uint64_t gCalls = 0, gFirst = 0, gLast = 0;
inline EFI_STATUS EFIAPI Allocate(EFI_PCI_IO_PROTOCOL *io, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory,
                                  UINTN pages, VOID **host, UINT64 attributes) {
  ++gCalls;
  if (gCalls >= gFirst && gCalls <= gLast) return EFI_OUT_OF_RESOURCES;
  return gOriginal(io, type, memory, pages, host, attributes);
}
}  // namespace dma

constexpr uint32_t kToolsFlags = 0x60000000u;  // EEPROM and flash level
constexpr uint32_t kAllFlags = 0xE0000000u;    // with the hardware level

inline std::string Nic(const char *device = "1572") { return std::string("nic.0 = 3:0.0 8086 ") + device + "\n"; }

// A status word of the module (severity 3, module 10).
inline uint32_t Status(uint32_t code) { return 0xC86A0000u | code; }

// The board, the model and the opened adapter, released in that order.
struct Rig {
  paltest::Board board;
  ZYL_ADAPTER *adapter = nullptr;

  // Powers the board on with the function and the extra keys, and opens it.
  ZYL_STATUS Open(uint32_t flags = kToolsFlags, const std::string &keys = "", const char *device = "1572") {
    board.Start(Nic(device) + keys);
    ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 0);
    return ZylInitializeAdapter(&plain, nullptr, &adapter, flags);
  }
  ~Rig() {
    if (adapter != nullptr) ZylReleaseAdapter(adapter);
  }
  // From now on, DMA allocations first to last (counted from 1) fail.
  void FailDma(uint64_t first, uint64_t last = UINT64_MAX) {
    EFI_PCI_IO_PROTOCOL *io = ZylGetOsAdapterRecord(adapter)->PciIo;
    if (io->AllocateBuffer != dma::Allocate) {
      dma::gOriginal = io->AllocateBuffer;
      io->AllocateBuffer = dma::Allocate;
    }
    dma::gCalls = 0;
    dma::gFirst = first;
    dma::gLast = last;
  }
  // MAC loopback, switched on as the module's own loopback operation does
  // it: a link reset asking for loopback mode 1. Frames sent come back on
  // the receive queue of their number only in loopback.
  ZYL_STATUS MacLoopback() {
    ZylLinkSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.Size = sizeof settings;
    ZYL_STATUS status = ZylGetLinkSettings(adapter, &settings);
    if (status != 0) return status;
    settings.LoopbackMode = 1;
    return ZylResetLink(adapter, &settings, nullptr);
  }
  sim::nic::Function &Fn() { return *sim::nic::FunctionOf(0); }
  sim::nic::fortygig::State &Model() { return *sim::nic::fortygig::StateOf(0); }
  ZylYolvAdapterInterface &Ai() { return *ZylYolvInterface(adapter); }
  yolv_hw *Hw() { return &Ai().hw; }
  // The commands the firmware took since the last call.
  std::vector<sim::nic::fortygig::Command> Taken() {
    std::vector<sim::nic::fortygig::Command> out;
    out.swap(Model().commands);
    return out;
  }
  std::vector<uint16_t> Opcodes() {
    std::vector<uint16_t> out;
    for (const auto &c : Taken()) out.push_back(c.opcode);
    return out;
  }
};

class Forty : public ::testing::Test, public Rig {};

}  // namespace fortytest
