// The SR-IOV capability of a physical function: VF Enable puts virtual
// functions on the bus, VF memory space enable maps their BAR windows.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/sim/internal.h"
#include "platform/sim/nic/model.h"

namespace sim {
namespace nic {

Function *MakeOwned(const Ids &ids, PciFunction *pci, uint64_t memorySlot, uint32_t ioSlot);

namespace {

// Offsets in the capability.
constexpr uint16_t kCapabilities = 0x04, kControl = 0x08, kTotalVfs = 0x0C, kNumVfs = 0x10, kOffsetStride = 0x14,
                   kVfDeviceId = 0x18, kSupportedPageSizes = 0x1C, kSystemPageSize = 0x20, kVfBar0 = 0x24,
                   kMigrationState = 0x3C;
constexpr uint32_t kVfEnable = 1u << 0, kVfMemorySpaceEnable = 1u << 3;
constexpr uint32_t kControlWritable = 0x1F;  // enable, migration, interrupt, memory space, ARI hierarchy
constexpr uint32_t kPageSizes = 0x553;       // 4K, 8K, 64K, 256K, 1M, 4M
constexpr uint32_t kSriovId = 0x0010, kAriId = 0x000E, kCapabilityVersion = 1;
constexpr uint64_t kPage = 4096;

constexpr uint16_t kStatus = 0x06, kCapabilityPointer = 0x34, kExpressAt = 0x40;
constexpr uint16_t kStatusCapabilityList = 0x10;
constexpr uint32_t kEthernetClass = 0x020000;

uint32_t Header(uint32_t id, uint16_t next) { return id | kCapabilityVersion << 16 | (uint32_t)next << 20; }

// The header of a VF's configuration space. Its BARs read as zero, as a
// VF's do: its windows are where the PF's capability puts them.
void BuildVfConfig(PciFunction *vf, const Ids &ids) {
  PutConfig16(vf, 0x00, ids.vendor);
  PutConfig16(vf, 0x02, ids.deviceId);
  PutConfig16(vf, kStatus, kStatusCapabilityList);
  vf->config[0x08] = ids.revision;
  vf->config[0x09] = (uint8_t)kEthernetClass;
  vf->config[0x0A] = (uint8_t)(kEthernetClass >> 8);
  vf->config[0x0B] = (uint8_t)(kEthernetClass >> 16);
  PutConfig16(vf, 0x2C, ids.subsystemVendor);
  PutConfig16(vf, 0x2E, ids.subsystem);
  vf->config[kCapabilityPointer] = kExpressAt;
  vf->config[kExpressAt] = 0x10;                 // PCI Express, last in the list
  PutConfig16(vf, kExpressAt + 2, 0x0002);       // version 2, endpoint
}

}  // namespace

void Function::AddSriov(const Sriov &sriov) {
  if (sriov_) DestroyVfs();
  sriov_ = std::make_unique<SriovState>();
  sriov_->config = sriov;
  auto update = [](Function &f, const Access &) { f.UpdateVfs(); };
  std::vector<Register> rows = {
      {.offset = kAriAt, .name = "ARI header", .reset = Header(kAriId, kSriovAt), .readOnly = 0xFFFFFFFFu},
      {.offset = kAriAt + 4, .name = "ARI capability", .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt, .name = "SR-IOV header", .reset = Header(kSriovId, 0), .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt + kCapabilities, .name = "SR-IOV capabilities", .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt + kControl, .name = "SR-IOV control", .readOnly = ~kControlWritable, .onWrite = update},
      {.offset = kSriovAt + kTotalVfs,
       .name = "InitialVFs TotalVFs",
       .reset = sriov.totalVfs | (uint32_t)sriov.totalVfs << 16,
       .readOnly = 0xFFFFFFFFu},
      // NumVFs holds while VFs are enabled.
      {.offset = kSriovAt + kNumVfs,
       .name = "NumVFs",
       .readOnly = 0xFFFF0000u,
       .onWrite =
           [](Function &f, const Access &a) {
             if (f.ConfigDword(kSriovAt + kControl) & kVfEnable) f.PutConfigDword(kSriovAt + kNumVfs, a.old);
           }},
      {.offset = kSriovAt + kOffsetStride,
       .name = "First VF Offset, VF Stride",
       .reset = sriov.firstOffset | (uint32_t)sriov.stride << 16,
       .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt + kVfDeviceId, .name = "VF Device ID", .reset = (uint32_t)sriov.vfDevice << 16, .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt + kSupportedPageSizes, .name = "Supported Page Sizes", .reset = kPageSizes, .readOnly = 0xFFFFFFFFu},
      {.offset = kSriovAt + kSystemPageSize, .name = "System Page Size", .reset = 1, .onWrite = update},
      {.offset = kSriovAt + kMigrationState, .name = "VF Migration State", .readOnly = 0xFFFFFFFFu},
  };
  // The firmware gives each VF BAR its windows in the function's memory
  // slot right after the PF's own BARs (laid out as MapBars lays them),
  // for the reset system page size; the software may move them.
  uint64_t firmware = memorySlot_, slotEnd = memorySlot_ + kFunctionMemorySlot;
  for (const Bar &b : bars_.empty() ? std::vector<Bar>{Bar{0, BarKind::Memory32, RegisterFileSize()}} : bars_)
    if (b.kind != BarKind::Io) firmware = ((firmware + b.size - 1) & ~(b.size - 1)) + b.size;
  for (int i = 0; i < 6; ++i) {
    const VfBar *bar = nullptr;
    for (const VfBar &b : sriov.bars)
      if (b.index == i) bar = &b;
    uint32_t readOnly = bar != nullptr ? (uint32_t)(bar->size - 1) | 0xFu : 0xFFFFFFFFu;
    uint32_t assigned = 0;
    if (bar != nullptr && memorySlot_ != 0) {
      uint64_t window = (bar->size + kPage - 1) & ~(kPage - 1), span = window * sriov.totalVfs;
      firmware = (firmware + bar->size - 1) & ~(bar->size - 1);
      if (span != 0 && firmware + span <= slotEnd && firmware + span <= 0x100000000ull) {
        assigned = (uint32_t)firmware;
        firmware += span;
      }
    }
    rows.push_back({.offset = (uint32_t)(kSriovAt + kVfBar0 + 4 * i),
                    .name = "VF BAR",
                    .reset = assigned,
                    .readOnly = readOnly,
                    .onWrite = update});
  }
  DeclareConfig(rows);
}

std::vector<Function *> Function::Vfs() const { return sriov_ ? sriov_->vfs : std::vector<Function *>(); }

void Function::UpdateVfs() {
  uint32_t control = ConfigDword(kSriovAt + kControl);
  uint16_t want = 0;
  if (control & kVfEnable)
    want = std::min<uint16_t>((uint16_t)ConfigDword(kSriovAt + kNumVfs), sriov_->config.totalVfs);
  if (want != sriov_->vfs.size()) {
    DestroyVfs();
    CreateVfs(want);
    LogEvent("nic %02X:%02X.%X: %u virtual functions", ids_.bus, ids_.device, ids_.function, want);
  }
  MapVfWindows((control & kVfEnable) && (control & kVfMemorySpaceEnable));
}

void Function::CreateVfs(uint16_t count) {
  const Sriov &config = sriov_->config;
  uint32_t rid = (uint32_t)ids_.bus << 8 | (uint32_t)ids_.device << 3 | ids_.function;
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t at = rid + config.firstOffset + (uint32_t)i * config.stride;
    if (at > 0xFFFF) break;
    uint8_t bus = (uint8_t)(at >> 8), device = (uint8_t)((at >> 3) & 0x1F), function = (uint8_t)(at & 7);
    // A routing id that another function already answers gets no VF.
    if (FindPciFunction(0, bus, device, function) != nullptr) continue;
    PciFunction *pci = AddPciFunction(bus, device, function);
    Ids vfIds{-1,           bus,       device, function, ids_.vendor, config.vfDevice, ids_.subsystemVendor,
              ids_.subsystem, ids_.revision};
    BuildVfConfig(pci, vfIds);
    Function *vf = MakeOwned(vfIds, pci, 0, 0);
    vf->parent_ = this;
    vf->vfNumber_ = i;
    vf->family_ = family_;
    const VfBar *bar0 = nullptr;
    for (const VfBar &b : config.bars)
      if (b.index == 0) bar0 = &b;
    vf->SetRegisterFileSize(bar0 != nullptr ? (uint32_t)bar0->size : 0x4000);
    if (config.attachVf) config.attachVf(*vf);
    pci->onRead = [vf](uint16_t offset, int size) { return vf->ConfigRead(offset, size); };
    pci->onWrite = [vf](uint16_t offset, int size, uint32_t value) { vf->ConfigWrite(offset, size, value); };
    PciIoAdd(pci);
    sriov_->vfs.push_back(vf);
  }
}

void Function::DestroyVfs() {
  MapVfWindows(false);
  for (Function *vf : sriov_->vfs) {
    PciIoRemove(vf->pci_);
    RemovePciFunction(vf->pci_);
    *vf->alive_ = false;
    RetireFunction(vf);
  }
  sriov_->vfs.clear();
  sriov_->plain.clear();
}

// Unmaps the VF windows and, when decoding, maps them again where the VF
// BARs and the system page size put them now.
void Function::MapVfWindows(bool decode) {
  for (uint64_t base : sriov_->windows) UnmapMemory(base);
  sriov_->windows.clear();
  if (!decode) return;
  uint32_t pageSizes = ConfigDword(kSriovAt + kSystemPageSize) & kPageSizes;
  uint64_t page = pageSizes != 0 ? kPage << __builtin_ctz(pageSizes) : kPage;
  for (const VfBar &bar : sriov_->config.bars) {
    uint64_t base = ConfigDword((uint16_t)(kSriovAt + kVfBar0 + 4 * bar.index)) & ~0xFull;
    if (base == 0) continue;
    uint64_t size = (bar.size + page - 1) & ~(page - 1);
    for (Function *vf : sriov_->vfs) {
      AccessHandler handler = bar.handler;
      if (!handler.read && !handler.write) {
        if (bar.index == 0) {
          handler = vf->DirectRegisters(Path::Memory);
        } else {
          // Plain memory keeps its contents while the windows move.
          auto &bytes = sriov_->plain[{vf->vfNumber_, bar.index}];
          if (!bytes || bytes->size() != size) bytes = std::make_shared<std::vector<uint8_t>>(size);
          handler = AccessHandler{[bytes](uint64_t o, int s) {
                                    uint64_t v = 0;
                                    memcpy(&v, bytes->data() + o, (size_t)s);
                                    return v;
                                  },
                                  [bytes](uint64_t o, int s, uint64_t v) { memcpy(bytes->data() + o, &v, (size_t)s); }};
        }
      }
      handler.overrun = [vf, size](uint64_t o, int s) { vf->CheckAccessWithin("VF BAR", o, s, size); };
      uint64_t at = base + size * (uint64_t)vf->vfNumber_;
      // A window the software put over another decodes nothing.
      if (TryMapMemory(at, size, handler)) sriov_->windows.push_back(at);
    }
  }
}

}  // namespace nic
}  // namespace sim
