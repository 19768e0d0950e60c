// The board's firmware: the system table and the boot services (pool and
// pages, events and timers on the virtual clock, the protocol database, the
// configuration table).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"
#include "platform/sim/nic/model.h"

namespace sim {
namespace {

constexpr uint64_t kSystemTableSignature = 0x5453595320494249ULL;
constexpr uint64_t kBootServicesSignature = 0x56524553544F4F42ULL;
constexpr uint64_t kRuntimeServicesSignature = 0x56524553544E5552ULL;
constexpr uint64_t kPageSize = 4096;
// A periodic timer of period 0 fires on every tick of the firmware's clock.
constexpr uint64_t kTimerTickNs = 10 * 1000 * 1000;
// A failed CheckEvent costs this much virtual time, so a loop that only
// checks an event still sees its timer expire.
constexpr uint64_t kCheckEventCostNs = 1000;

// ------------------------------------------------------------ state
struct OpenRecord {
  // Agent and controller together identify an opener; CloseProtocol matches on both and not on the
  // attributes.
  EFI_HANDLE agent, controller;
  // A repeated identical open raises the count instead of adding a record.
  uint32_t attributes, count;
};
// One protocol on a handle. A handle has at most one entry per GUID, which
// InstallProtocolInterface enforces.
struct Interface {
  EFI_GUID guid;
  void *iface;
  std::vector<OpenRecord> opens;
  bool refused = false;  // listed, but its interface cannot be had (a fault)
};
// An EFI_HANDLE is the address of one of these, so the objects are held by pointer and do not move
// while they live.
struct Handle {
  std::vector<Interface> interfaces;
};

// Either a notify function or the signaled flag takes the signal, depending on the type:
// EVT_NOTIFY_SIGNAL events run their function, the others keep the flag until a check consumes it.
struct Event {
  uint32_t type;
  EFI_TPL tpl;
  EFI_EVENT_NOTIFY notify;
  void *context;
  bool signaled = false;
  // Set by SetTimer and cleared by a cancel, by CloseEvent or when a one-shot expires. NextTimer
  // skips events without it.
  bool armed = false;
  // Blocks re-entry: while the function runs, the event is not fired again and its timer is not
  // picked.
  bool inNotify = false;
  uint64_t trigger = 0, period = 0;  // nanoseconds; period 0 for a one-shot
  uint64_t order;                    // creation order breaks ties
  std::function<bool(bool)> ready;   // wait events whose state comes from a device
};

// A registration from RegisterProtocolNotify. CloseEvent removes those of its event.
struct Notify {
  EFI_GUID guid;
  EFI_EVENT event;
};

// Everything one power-on owns. FirmwareClear replaces the whole object, so a member added here
// starts afresh without further code; memory and mappings that it merely records have to be
// released there.
struct Firmware {
  EFI_SYSTEM_TABLE st;
  EFI_BOOT_SERVICES bs;
  EFI_RUNTIME_SERVICES rt;
  std::u16string vendor;
  std::vector<std::unique_ptr<Handle>> handles;  // in creation order
  // Addresses of the handles still valid. A handle from the caller is looked up here before it is
  // dereferenced.
  std::set<Handle *> liveHandles;
  std::vector<std::unique_ptr<Event>> events;  // freed only at the next power-on
  // Excludes closed events, although their objects remain in the list above.
  std::set<Event *> liveEvents;
  uint64_t eventOrder = 0;
  std::vector<Notify> notifies;
  // Block address and requested size, so that FreePool can give the same amount back to the
  // budget.
  std::map<void *, size_t> pool;
  std::map<uint64_t, uint64_t> pages;  // base, page count
  std::vector<EFI_CONFIGURATION_TABLE> configTables;
  std::vector<ControllerRequest> controllerRequests;
  EFI_TPL tpl = TPL_APPLICATION;
  uint64_t monotonic = 0;
  uint64_t poolCalls = 0, poolFailure = 0;  // the poolFailure-th call and later fail; 0 never
  uint64_t watchdogDeadline = 0;  // 0: off
  EFI_HANDLE image = nullptr;
};

// Null until the first FirmwareClear. Fw() dereferences it without a test, so the services need
// that call first, while some of the board's own functions test for null.
Firmware *gFw;

Firmware &Fw() { return *gFw; }

// ------------------------------------------------------------ helpers
uint32_t Crc32(const void *data, size_t size) {
  const uint8_t *p = (const uint8_t *)data;
  // Starting with all ones and inverting at the end is what the standard CRC-32 of UEFI table
  // headers asks for.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    // The negated low bit is a mask of all ones or all zeros, so the polynomial is applied without
    // a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The CRC covers the table with its own field at zero, hence the reset first. HeaderSize must be
// set before, and a later change to the table needs another call.
void SealHeader(EFI_TABLE_HEADER *hdr) {
  hdr->CRC32 = 0;
  hdr->CRC32 = Crc32(hdr, hdr->HeaderSize);
}

// Checks membership by address alone, so a stale or invented handle gives null and is not read.
Handle *AsHandle(EFI_HANDLE h) {
  Handle *p = (Handle *)h;
  return Fw().liveHandles.count(p) ? p : nullptr;
}

Event *AsEvent(EFI_EVENT e) {
  Event *p = (Event *)e;
  return Fw().liveEvents.count(p) ? p : nullptr;
}

// The pointer goes into the handle's vector and is void once an interface is added or removed.
Interface *FindInterface(Handle *h, const EFI_GUID &guid) {
  for (auto &i : h->interfaces)
    if (EfiGuidEqual(i.guid, guid)) return &i;
  return nullptr;
}

void SignalNotifies(const EFI_GUID &guid);

// ------------------------------------------------------------ task priority
EFI_TPL EFIAPI RaiseTpl(EFI_TPL tpl) {
  // Records the level and returns the old one for RestoreTpl. WaitForEvent refuses to run while
  // the level is other than TPL_APPLICATION.
  EFI_TPL old = Fw().tpl;
  Fw().tpl = tpl;
  return old;
}
VOID EFIAPI RestoreTpl(EFI_TPL tpl) { Fw().tpl = tpl; }

// ------------------------------------------------------------ memory
int64_t gPageBalance;  // allocations minus frees, across power-ons
// Bytes the pool and the tool's heap hold, across power-ons (the tool's
// globals keep their blocks), and the pool's size; no limit before the
// first power-on.
uint64_t gPoolInUse, gPoolSize = UINT64_MAX;

// Maps host memory, so the addresses given out are real pointers in this process. The base and
// page count are recorded for FreePages and HostMemoryReachable.
EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                EFI_PHYSICAL_ADDRESS *memory) {
  if (memory == nullptr || type >= MaxAllocateType || memoryType >= EfiMaxMemoryType) return EFI_INVALID_PARAMETER;
  // The limit is 1 TiB, or 2^28 pages, which also keeps the multiplication below from overflowing.
  if (pages == 0 || pages > (1ULL << 40) / kPageSize) return EFI_OUT_OF_RESOURCES;
  size_t bytes = (size_t)(pages * kPageSize);
  void *p = MAP_FAILED;
  if (type == AllocateAddress) {
    if (*memory % kPageSize != 0) return EFI_NOT_FOUND;
    // MAP_FIXED_NOREPLACE makes the call fail where something is mapped already, where plain
    // MAP_FIXED would replace it.
    p = mmap((void *)(uintptr_t)*memory, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
             -1, 0);
    // A kernel that does not know the flag treats the address as a hint and may map elsewhere;
    // that mapping is undone.
    if (p != MAP_FAILED && (uint64_t)(uintptr_t)p != *memory) {
      munmap(p, bytes);
      p = MAP_FAILED;
    }
    if (p == MAP_FAILED) return EFI_NOT_FOUND;
  } else {
    // Below 4 GiB where the host allows it, as firmware gives memory to
    // devices that address 32 bits.
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    // The low range can be unavailable or full, so a second try takes whatever address the host
    // gives.
    if (p == MAP_FAILED) p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return EFI_OUT_OF_RESOURCES;
    // The last byte of the block, as the caller's maximum is inclusive: a block ending at
    // 0xFFFFFFFF meets a limit of 0xFFFFFFFF.
    uint64_t end = (uint64_t)(uintptr_t)p + bytes - 1;
    if (type == AllocateMaxAddress && end > *memory) {
      munmap(p, bytes);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  *memory = (uint64_t)(uintptr_t)p;
  Fw().pages[*memory] = pages;
  ++gPageBalance;
  return EFI_SUCCESS;
}

// Takes back whole allocations only. Another base or page count gives EFI_NOT_FOUND and leaves the
// mapping.
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  auto it = Fw().pages.find(memory);
  if (it == Fw().pages.end() || it->second != pages) return EFI_NOT_FOUND;
  // The network model is told while the range is still mapped and recorded.
  nic::ReleasedDma(memory, (uint64_t)pages * kPageSize);
  munmap((void *)(uintptr_t)memory, (size_t)(pages * kPageSize));
  Fw().pages.erase(it);
  --gPageBalance;
  return EFI_SUCCESS;
}

}  // namespace

int64_t PageBalance() { return gPageBalance; }

// The first test keeps the subtraction from wrapping, and comparing with the remainder avoids
// adding two large numbers. With a pool of 0x8000 and 0x7000 in use, 0x1000 more fits and 0x1001
// does not.
bool PoolTake(uint64_t size) {
  if (size > gPoolSize || gPoolInUse > gPoolSize - size) return false;
  gPoolInUse += size;
  return true;
}

// Stops at zero, so giving back more than was taken does not wrap the counter to a huge value.
void PoolGive(uint64_t size) { gPoolInUse -= size < gPoolInUse ? size : gPoolInUse; }

uint64_t PoolInUse() { return gPoolInUse; }

void PoolSetSize(uint64_t size) { gPoolSize = size; }

// Whether the whole range lies in one page allocation or in a PCI I/O mapping. Two neighbouring
// allocations are not joined.
bool HostMemoryReachable(uint64_t address, uint64_t length) {
  // The sum wraps for a range past the end of the address space, which is then refused, as is an
  // empty range.
  if (length == 0 || address + length < address) return false;
  // upper_bound gives the first base above the address, so the one before it is the sole
  // allocation that can contain it.
  auto it = Fw().pages.upper_bound(address);
  if (it != Fw().pages.begin()) {
    --it;
    if (address + length <= it->first + it->second * kPageSize) return true;
  }
  return PciIoMappingCovers(address, length);
}

namespace {

EFI_STATUS EFIAPI GetMemoryMap(UINTN *mapSize, EFI_MEMORY_DESCRIPTOR *map, UINTN *mapKey, UINTN *descriptorSize,
                               UINT32 *descriptorVersion) {
  if (mapSize == nullptr) return EFI_INVALID_PARAMETER;
  // One range of conventional memory stands for the host's.
  if (*mapSize < sizeof(EFI_MEMORY_DESCRIPTOR)) {
    *mapSize = sizeof(EFI_MEMORY_DESCRIPTOR);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr) return EFI_INVALID_PARAMETER;
  *mapSize = sizeof(EFI_MEMORY_DESCRIPTOR);
  // The range runs from 1 MiB to 2 GiB: 0x7FF00000 bytes, or 0x7FF00 pages, the same amount as the
  // default of uefi.pool_size.
  map[0] = EFI_MEMORY_DESCRIPTOR{EfiConventionalMemory, 0x100000, 0, (0x80000000ULL - 0x100000) / kPageSize, 0xF};
  if (mapKey) *mapKey = 1;
  if (descriptorSize) *descriptorSize = sizeof(EFI_MEMORY_DESCRIPTOR);
  if (descriptorVersion) *descriptorVersion = 1;
  return EFI_SUCCESS;
}

// The block is charged to the budget before malloc and the charge is undone if malloc fails, so
// the counter matches the blocks held.
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  if (buffer == nullptr || type >= EfiMaxMemoryType) return EFI_INVALID_PARAMETER;
  // With a setting of 3, calls 1 and 2 go on and the third and later ones fail. Calls with bad
  // parameters are not counted; those made through PoolCopy are.
  if (Fw().poolFailure != 0 && ++Fw().poolCalls >= Fw().poolFailure) return EFI_OUT_OF_RESOURCES;
  if (!PoolTake(size)) return EFI_OUT_OF_RESOURCES;
  // malloc may return null for size 0, which would look like a failure, so one byte is taken while
  // 0 is charged.
  void *p = malloc(size == 0 ? 1 : (size_t)size);
  if (p == nullptr) {
    PoolGive(size);
    return EFI_OUT_OF_RESOURCES;
  }
  Fw().pool[p] = (size_t)size;
  *buffer = p;
  return EFI_SUCCESS;
}

// A pointer that is not a live pool block, or one freed before, is refused without reaching
// free().
EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  auto it = Fw().pool.find(buffer);
  if (it == Fw().pool.end()) return EFI_INVALID_PARAMETER;
  free(buffer);
  PoolGive(it->second);
  Fw().pool.erase(it);
  return EFI_SUCCESS;
}

// Results that the caller must release with FreePool are made here. They count towards the pool's
// limit and its failure setting, and an empty list still gives a block.
void *PoolCopy(const void *data, size_t size) {
  void *p = nullptr;
  if (AllocatePool(EfiBootServicesData, size, &p) != EFI_SUCCESS) return nullptr;
  if (size) memcpy(p, data, size);
  return p;
}

// ------------------------------------------------------------ events
void Fire(Event *e) {
  if (e->type & EVT_NOTIFY_SIGNAL) {
    // A signal that arrives while the function runs is dropped, so a function that signals its own
    // event does not recurse.
    if (e->notify == nullptr || e->inNotify) return;
    e->inNotify = true;
    // The function runs at the event's own level, and the caller's level comes back afterwards
    // even if the function changed it.
    EFI_TPL old = Fw().tpl;
    Fw().tpl = e->tpl;
    e->notify(e, e->context);
    Fw().tpl = old;
    e->inNotify = false;
  } else {
    e->signaled = true;
  }
}

// Wait and signal are two different uses of the notify function, so a type with both is refused,
// and one with either needs a function and a level above TPL_APPLICATION. A plain timer needs
// neither.
EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, VOID *context,
                              EFI_EVENT *event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  const uint32_t known = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;
  if ((type & ~known) != 0 || ((type & EVT_NOTIFY_WAIT) && (type & EVT_NOTIFY_SIGNAL))) return EFI_INVALID_PARAMETER;
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    if (notify == nullptr || notifyTpl <= TPL_APPLICATION || notifyTpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  auto e = std::make_unique<Event>();
  e->type = type;
  e->tpl = notifyTpl;
  e->notify = notify;
  e->context = context;
  e->order = Fw().eventOrder++;
  *event = e.get();
  Fw().liveEvents.insert(e.get());
  // The vector owns the object and liveEvents makes it valid; the handle returned is the object's
  // address.
  Fw().events.push_back(std::move(e));
  return EFI_SUCCESS;
}

// Setting a timer again replaces its trigger and period, so there is at most one deadline per
// event.
EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  Event *e = AsEvent(event);
  if (e == nullptr || !(e->type & EVT_TIMER)) return EFI_INVALID_PARAMETER;
  // UEFI gives times in units of 100 ns: 100000 units are 10 ms. A product too large for 64 bits
  // becomes the largest time instead of a short one.
  uint64_t ns = triggerTime > UINT64_MAX / 100 ? UINT64_MAX : triggerTime * 100;
  switch (type) {
    case TimerCancel:
      e->armed = false;
      return EFI_SUCCESS;
    case TimerPeriodic:
      e->period = ns == 0 ? kTimerTickNs : ns;
      break;
    case TimerRelative:
      e->period = 0;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  uint64_t now = NowNanoseconds();
  // Counts from the present virtual time, again stopping at the largest value. A relative time of
  // 0 is due at once and fires when the timers next run.
  e->trigger = ns > UINT64_MAX - now ? UINT64_MAX : now + (type == TimerPeriodic ? e->period : ns);
  e->armed = true;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) {
  Event *e = AsEvent(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  Fire(e);
  return EFI_SUCCESS;
}

// The object stays until the next power-on because the event may be closed from within its own
// notify function, after which Fire still writes to it. No later event can get the same address
// meanwhile.
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
  Event *e = AsEvent(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  e->armed = false;
  Fw().liveEvents.erase(e);
  auto &n = Fw().notifies;
  n.erase(std::remove_if(n.begin(), n.end(), [e](const Notify &x) { return x.event == e; }), n.end());
  return EFI_SUCCESS;
}

// Whether a waitable event is signalled now (and consumes the signal).
bool TakeSignal(Event *e, bool wait = false) {
  // Such an event keeps no flag here; the device callback answers, and it may block only when wait
  // is true.
  if (e->ready) return e->ready(wait);
  // A wait event's function is called to let it signal the event if its condition holds; the flag
  // is then looked at again.
  if (!e->signaled && (e->type & EVT_NOTIFY_WAIT) && e->notify != nullptr && !e->inNotify) {
    e->inNotify = true;
    e->notify(e, e->context);
    e->inNotify = false;
  }
  if (!e->signaled) return false;
  // One signal satisfies one check, and several signals before a check count as one.
  e->signaled = false;
  return true;
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event) {
  Event *e = AsEvent(event);
  if (e == nullptr || (e->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  if (TakeSignal(e)) return EFI_SUCCESS;
  // A timer 1000 ns away is thus reached after one failed check, and one 100000 ns away after a
  // hundred.
  AdvanceNanoseconds(kCheckEventCostNs);
  return EFI_NOT_READY;
}

// The earliest armed timer not yet in its notify function, or none.
Event *NextTimer() {
  Event *best = nullptr;
  for (Event *e : Fw().liveEvents) {
    if (!e->armed || e->inNotify) continue;
    // The set is ordered by address, which differs from run to run, so equal triggers are decided
    // by creation order.
    if (best == nullptr || e->trigger < best->trigger || (e->trigger == best->trigger && e->order < best->order))
      best = e;
  }
  return best;
}

EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || events == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
  // UEFI allows waiting at application level only, so a notify function cannot block here.
  if (Fw().tpl != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    // The list is polled from the front, so of two signalled events the lower index wins and the
    // other keeps its signal. Events are validated on each round, as one may be closed while the
    // clock runs.
    for (UINTN i = 0; i < count; ++i) {
      Event *e = AsEvent(events[i]);
      if (e == nullptr || (e->type & EVT_NOTIFY_SIGNAL)) {
        *index = i;
        return EFI_INVALID_PARAMETER;
      }
      if (TakeSignal(e)) {
        *index = i;
        return EFI_SUCCESS;
      }
    }
    // Nothing yet: let the clock run to the next timer. Without one, only a
    // device can still signal: wait for it (a key typed on a terminal). When
    // none can (a key wait after the end of input), a real machine would
    // hang here; the board answers at once.
    Event *next = NextTimer();
    if (next == nullptr && Fw().watchdogDeadline == 0) {
      for (UINTN i = 0; i < count; ++i) {
        Event *e = AsEvent(events[i]);
        if (e->ready && TakeSignal(e, true)) {
          *index = i;
          return EFI_SUCCESS;
        }
      }
      return EFI_NOT_READY;
    }
    // The clock runs to the nearer of timer and watchdog: with a timer 5 ms ahead and a watchdog 3
    // ms ahead, it moves 3 ms.
    uint64_t until = next != nullptr ? next->trigger : Fw().watchdogDeadline;
    if (Fw().watchdogDeadline != 0 && Fw().watchdogDeadline < until) until = Fw().watchdogDeadline;
    uint64_t now = NowNanoseconds();
    AdvanceNanoseconds(until > now ? until - now : 0);
  }
}

// ------------------------------------------------------------ protocols
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                           VOID *iface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  Handle *h = nullptr;
  if (*handle != nullptr) {
    h = AsHandle(*handle);
    if (h == nullptr) return EFI_INVALID_PARAMETER;
    // A second interface of the same GUID would be hidden behind the first in FindInterface.
    if (FindInterface(h, *protocol) != nullptr) return EFI_INVALID_PARAMETER;
  } else {
    auto owned = std::make_unique<Handle>();
    h = owned.get();
    // A null handle on input asks for a new one. It is registered and returned before the
    // notifications run, so their functions can already find it.
    Fw().liveHandles.insert(h);
    Fw().handles.push_back(std::move(owned));
    *handle = h;
  }
  h->interfaces.push_back(Interface{*protocol, iface, {}});
  SignalNotifies(*protocol);
  return EFI_SUCCESS;
}

void DropHandleIfEmpty(Handle *h) {
  if (!h->interfaces.empty() || h == Fw().image) return;
  Fw().liveHandles.erase(h);
  auto &v = Fw().handles;
  v.erase(std::remove_if(v.begin(), v.end(), [h](const std::unique_ptr<Handle> &p) { return p.get() == h; }), v.end());
}

// The caller must name the interface as well as the GUID, so a replaced interface is not removed
// by its old owner.
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *iface) {
  Handle *h = AsHandle(handle);
  if (h == nullptr || protocol == nullptr) return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (i == nullptr || i->iface != iface) return EFI_NOT_FOUND;
  // An open by a driver or an exclusive one blocks the removal; records of other kinds are dropped
  // with the interface.
  for (const auto &o : i->opens)
    if (o.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) return EFI_ACCESS_DENIED;
  // Turns the pointer into an index for erase, after which the pointer no longer names this
  // interface.
  h->interfaces.erase(h->interfaces.begin() + (i - h->interfaces.data()));
  DropHandleIfEmpty(h);
  return EFI_SUCCESS;
}

// Swaps the pointer in place, so the open records survive, and announces the protocol as a new
// installation would.
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *oldIface,
                                             VOID *newIface) {
  Handle *h = AsHandle(handle);
  if (h == nullptr || protocol == nullptr) return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (i == nullptr || i->iface != oldIface) return EFI_NOT_FOUND;
  i->iface = newIface;
  SignalNotifies(*protocol);
  return EFI_SUCCESS;
}

// Leaves no open record, so an interface obtained this way does not block an uninstall.
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **iface) {
  if (protocol == nullptr || iface == nullptr) return EFI_INVALID_PARAMETER;
  *iface = nullptr;
  Handle *h = AsHandle(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (i == nullptr) return EFI_UNSUPPORTED;
  // EFI_DEVICE_ERROR tells a listed but refused interface from one the handle does not have.
  if (i->refused) return EFI_DEVICE_ERROR;
  *iface = i->iface;
  return EFI_SUCCESS;
}

// The event itself serves as the registration value. Interfaces installed earlier are not
// announced.
EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  if (protocol == nullptr || AsEvent(event) == nullptr || registration == nullptr) return EFI_INVALID_PARAMETER;
  Fw().notifies.push_back(Notify{*protocol, event});
  *registration = event;
  return EFI_SUCCESS;
}

void SignalNotifies(const EFI_GUID &guid) {
  // The events are copied first because a notify function may register or close events, which
  // changes the list being walked. One closed by an earlier function is then skipped by AsEvent.
  std::vector<EFI_EVENT> due;
  for (const auto &n : Fw().notifies)
    if (EfiGuidEqual(n.guid, guid)) due.push_back(n.event);
  for (EFI_EVENT e : due)
    if (Event *p = AsEvent(e)) Fire(p);
}

// Handles come in creation order. The status is set in each case, and an empty result counts as
// EFI_NOT_FOUND, so callers need not test for it.
std::vector<EFI_HANDLE> Matching(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, EFI_STATUS *status) {
  std::vector<EFI_HANDLE> out;
  *status = EFI_SUCCESS;
  if (type == AllHandles) {
    for (const auto &h : Fw().handles) out.push_back(h.get());
  } else if (type == ByProtocol) {
    if (protocol == nullptr) {
      *status = EFI_INVALID_PARAMETER;
      return out;
    }
    for (const auto &h : Fw().handles)
      if (FindInterface(h.get(), *protocol) != nullptr) out.push_back(h.get());
  } else if (type != ByRegisterNotify) {
    *status = EFI_INVALID_PARAMETER;
    return out;
  }
  // No registration ever reports new handles: the board installs all its
  // protocols before the application starts.
  if (out.empty()) *status = EFI_NOT_FOUND;
  return out;
}

EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *, UINTN *bufferSize,
                               EFI_HANDLE *buffer) {
  if (bufferSize == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  std::vector<EFI_HANDLE> found = Matching(type, protocol, &status);
  if (status != EFI_SUCCESS) return status;
  UINTN need = found.size() * sizeof(EFI_HANDLE);
  // A caller can pass size 0 and a null buffer to learn the size needed: the size test comes
  // before the null test.
  if (*bufferSize < need) {
    *bufferSize = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  memcpy(buffer, found.data(), need);
  *bufferSize = need;
  return EFI_SUCCESS;
}

// The array comes from the pool and the caller frees it. Both outputs are cleared first, so a
// failure leaves no stale pointer or count.
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *,
                                     UINTN *noHandles, EFI_HANDLE **buffer) {
  if (noHandles == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *noHandles = 0;
  *buffer = nullptr;
  EFI_STATUS status;
  std::vector<EFI_HANDLE> found = Matching(type, protocol, &status);
  if (status != EFI_SUCCESS) return status;
  *buffer = (EFI_HANDLE *)PoolCopy(found.data(), found.size() * sizeof(EFI_HANDLE));
  if (*buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  *noHandles = found.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *protocol, VOID *, VOID **iface) {
  if (protocol == nullptr || iface == nullptr) return EFI_INVALID_PARAMETER;
  *iface = nullptr;
  for (const auto &h : Fw().handles)
    if (Interface *i = FindInterface(h.get(), *protocol)) {
      // A refused interface is passed over in favour of the next handle with the protocol, where
      // HandleProtocol reports an error.
      if (i->refused) continue;
      *iface = i->iface;
      return EFI_SUCCESS;
    }
  return EFI_NOT_FOUND;
}

// The length is stored as two separate bytes, low byte first: 0x2C, 0x01 is 300.
size_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL *node) { return (size_t)node->Length[0] | (size_t)node->Length[1] << 8; }

bool IsEnd(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Bytes of a device path before its end node; 0 for a malformed path.
size_t PathBytes(const EFI_DEVICE_PATH_PROTOCOL *path, bool *ok) {
  size_t total = 0;
  *ok = false;
  // The limit of 64 nodes ends the walk on data that has no end node.
  for (int nodes = 0; nodes < 64; ++nodes) {
    const EFI_DEVICE_PATH_PROTOCOL *node = (const EFI_DEVICE_PATH_PROTOCOL *)((const uint8_t *)path + total);
    if (IsEnd(node)) {
      *ok = true;
      return total;
    }
    size_t n = NodeLength(node);
    // A node shorter than its own header is malformed, and one of length 0 would not advance. The
    // flag stays false, which tells this 0 from that of a path with just an end node.
    if (n < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return 0;
    total += n;
  }
  return 0;
}

// On success the caller's path pointer moves past the part that the handle covers. If the handle's
// path is 12 bytes and the path asked for has 18 before its end, the last 6 remain; an exact match
// leaves the end node.
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **devicePath,
                                   EFI_HANDLE *device) {
  if (protocol == nullptr || devicePath == nullptr || *devicePath == nullptr || device == nullptr)
    return EFI_INVALID_PARAMETER;
  bool ok;
  size_t wanted = PathBytes(*devicePath, &ok);
  if (!ok) return EFI_INVALID_PARAMETER;
  Handle *best = nullptr;
  size_t bestBytes = 0;
  // The handle whose own path is the longest leading part of the one asked.
  for (const auto &h : Fw().handles) {
    Interface *path = FindInterface(h.get(), gEfiDevicePathProtocolGuid);
    if (path == nullptr || path->iface == nullptr || FindInterface(h.get(), *protocol) == nullptr) continue;
    size_t bytes = PathBytes((const EFI_DEVICE_PATH_PROTOCOL *)path->iface, &ok);
    // The end nodes are left out of both lengths, since the end node of a leading part would
    // differ from the next node of the longer path.
    if (!ok || bytes > wanted || memcmp(path->iface, *devicePath, bytes) != 0) continue;
    // The null test lets a handle with an empty path match as the weakest candidate. Among equal
    // lengths the handle created first stays.
    if (best == nullptr || bytes > bestBytes) {
      best = h.get();
      bestBytes = bytes;
    }
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  *device = best;
  *devicePath = (EFI_DEVICE_PATH_PROTOCOL *)((uint8_t *)*devicePath + bestBytes);
  return EFI_SUCCESS;
}

// Checks the parameters, then the interface, then conflicts with present opens, and adds its
// record last, so a refused open leaves none.
EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **iface, EFI_HANDLE agent,
                               EFI_HANDLE controller, UINT32 attributes) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && iface == nullptr) return EFI_INVALID_PARAMETER;
  Handle *h = AsHandle(handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  const uint32_t driverLike = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER | EFI_OPEN_PROTOCOL_BY_DRIVER |
                              EFI_OPEN_PROTOCOL_EXCLUSIVE;
  // These kinds of open belong to a driver that manages a controller, so both handles must be
  // live; for the others they are recorded unchecked.
  if ((attributes & driverLike) && (AsHandle(agent) == nullptr || AsHandle(controller) == nullptr))
    return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (iface != nullptr) *iface = nullptr;
  if (i == nullptr) return EFI_UNSUPPORTED;
  if (i->refused) return EFI_DEVICE_ERROR;
  // A test asks just for presence. It returns before the records are touched and may come with a
  // null interface pointer.
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;
  for (auto &o : i->opens) {
    bool exclusive = (o.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
    bool byDriver = (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    if ((attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) && byDriver) {
      if (iface != nullptr) *iface = i->iface;
      // A driver's second open is told that it has started already, while another agent is denied.
      return o.agent == agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
    }
    if ((attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) && exclusive) return EFI_ACCESS_DENIED;
  }
  *iface = i->iface;
  // Reached once no conflict was found. The same agent, controller and attributes share one
  // record; a difference in one of them makes a new one.
  for (auto &o : i->opens)
    if (o.agent == agent && o.controller == controller && o.attributes == attributes) {
      ++o.count;
      return EFI_SUCCESS;
    }
  i->opens.push_back(OpenRecord{agent, controller, attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                EFI_HANDLE controller) {
  Handle *h = AsHandle(handle);
  if (h == nullptr || protocol == nullptr || AsHandle(agent) == nullptr) return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (i == nullptr) return EFI_NOT_FOUND;
  size_t before = i->opens.size();
  // Drops the records of this agent and controller together, whatever their attributes or counts.
  // A caller that opened twice closes once.
  i->opens.erase(std::remove_if(i->opens.begin(), i->opens.end(),
                                [&](const OpenRecord &o) { return o.agent == agent && o.controller == controller; }),
                 i->opens.end());
  return i->opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  Handle *h = AsHandle(handle);
  if (h == nullptr || protocol == nullptr || entries == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  Interface *i = FindInterface(h, *protocol);
  if (i == nullptr) return EFI_NOT_FOUND;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> out;
  for (const auto &o : i->opens) out.push_back({o.agent, o.controller, o.attributes, o.count});
  *entries = (EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *)PoolCopy(out.data(), out.size() * sizeof(out[0]));
  if (*entries == nullptr) return EFI_OUT_OF_RESOURCES;
  *count = out.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***buffer, UINTN *count) {
  Handle *h = AsHandle(handle);
  if (h == nullptr || buffer == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_GUID *> out;
  // The pointers lead into the handle's own list, so they hold until a protocol is installed or
  // removed there. The caller frees just the array.
  for (auto &i : h->interfaces) out.push_back(&i.guid);
  *buffer = (EFI_GUID **)PoolCopy(out.data(), out.size() * sizeof(out[0]));
  if (*buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  *count = out.size();
  return EFI_SUCCESS;
}

// No driver is started: the request is recorded for ControllerRequests and logged.
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  if (AsHandle(controller) == nullptr) return EFI_INVALID_PARAMETER;
  Fw().controllerRequests.push_back(ControllerRequest{true, controller});
  LogEvent("uefi connect controller %p", controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  if (AsHandle(controller) == nullptr) return EFI_INVALID_PARAMETER;
  if ((driver != nullptr && AsHandle(driver) == nullptr) || (child != nullptr && AsHandle(child) == nullptr))
    return EFI_INVALID_PARAMETER;
  Fw().controllerRequests.push_back(ControllerRequest{false, controller});
  LogEvent("uefi disconnect controller %p", controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallConfigurationTableService(const EFI_GUID *guid, VOID *table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  return InstallConfigurationTable(*guid, table);
}

// ------------------------------------------------------------ images
EFI_STATUS EFIAPI LoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) {
  // The board runs one image, so loading, starting and unloading others is unsupported, and the
  // boot services stay available throughout.
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN *, CHAR16 **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE, UINTN) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI ExitImage(EFI_HANDLE image, EFI_STATUS status, UINTN, CHAR16 *) {
  if (image != Fw().image) return EFI_INVALID_PARAMETER;
  // Leaving the image ends the run as returning from its entry would.
  fflush(stdout);
  // An exit code has 8 bits, so an error status becomes 1 and another status keeps its low byte:
  // 0x102 gives 2.
  exit(EFI_ERROR(status) ? 1 : (int)(status & 0xFF));
}

// ------------------------------------------------------------ miscellaneous
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = Fw().monotonic++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  // Waiting costs virtual time, 50 microseconds being 50000 ns. A product that would overflow
  // becomes the largest time.
  AdvanceNanoseconds(microseconds > UINT64_MAX / 1000 ? UINT64_MAX : microseconds * 1000);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetWatchdogTimer(UINTN timeout, UINT64, UINTN, CHAR16 *) {
  if (timeout == 0) {
    Fw().watchdogDeadline = 0;
  } else {
    uint64_t ns = timeout > UINT64_MAX / 1000000000ULL ? UINT64_MAX : timeout * 1000000000ULL;
    // The addition is limited to what is left up to the largest time, so a very long timeout
    // cannot wrap to a deadline in the past. At 2 s, a timeout of 300 gives 302 s.
    Fw().watchdogDeadline = NowNanoseconds() + std::min(ns, UINT64_MAX - NowNanoseconds());
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CalculateCrc32(VOID *data, UINTN size, UINT32 *crc) {
  if (data == nullptr || size == 0 || crc == nullptr) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, (size_t)size);
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMemService(VOID *destination, const VOID *source, UINTN length) {
  // CopyMem allows overlapping buffers in UEFI, which memmove handles and memcpy does not. The
  // length test keeps null pointers of an empty copy away from it.
  if (length) memmove(destination, source, (size_t)length);
}
VOID EFIAPI SetMemService(VOID *buffer, UINTN size, UINT8 value) {
  if (size) memset(buffer, value, (size_t)size);
}

// The event group is not used, so the event is signalled by itself as one from CreateEvent.
EFI_STATUS EFIAPI CreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID *context,
                                const EFI_GUID *, EFI_EVENT *event) {
  return CreateEvent(type, tpl, notify, (VOID *)context, event);
}

}  // namespace

// ------------------------------------------------------------ the board's side

void FirmwareClear() {
  // Releases what the last run left allocated before its records go with the object. The pool
  // budget gets the blocks back, since it outlives a power-on.
  if (gFw != nullptr) {
    for (auto &kv : gFw->pool) {
      free(kv.first);
      PoolGive(kv.second);
    }
    for (auto &kv : gFw->pages) munmap((void *)(uintptr_t)kv.first, (size_t)(kv.second * kPageSize));
    delete gFw;
  }
  // The parentheses zero the three tables, so a service that power-on leaves out is a null
  // pointer. The console and the runtime services are cleared once the new object exists.
  gFw = new Firmware();
  ConsoleClear();
  RuntimeServicesClear();
}

constexpr uint64_t kSmallestPool = 0x8000;

void FirmwareDeclare() {
  // The checker takes the key as well as the value, so a stored variable can be judged by its name
  // too.
  DeclareState("uefi.variable.", [](const std::string &key, const std::string &value) {
    return VariableStateProblem(key, value);
  });
  DeclareKey("uefi.revision", KeyType::Number, "0x00020046",
             "revision of the system table (major << 16 | minor); below 0x0001000A the tool refuses to start");
  LimitKey("uefi.revision", 0, 0xFFFFFFFF);
  DeclareKey("uefi.console_in", KeyType::Flag, "1", "whether the system table has a console input (keys from stdin)");
  DeclareKey("uefi.console_out", KeyType::Flag, "1", "whether the system table has a console output (text to stdout)");
  DeclareKey("uefi.time", KeyType::Number, "0",
             "real-time clock at power-on in seconds since 1970 (UTC); 0 takes the host's clock");
  // The firmware's time holds years up to 9999.
  LimitKey("uefi.time", 0, 253402300799ull);
  DeclareKey("uefi.pool_size", KeyType::Number, "0x7FF00000",
             "bytes the firmware's pool can hold at once, its blocks and the tool's heap together (the "
             "conventional memory the memory map reports); a request past it fails with EFI_OUT_OF_RESOURCES; "
             "at least 0x8000, the smallest pool the tool starts in");
  // Below it the tool's own start-up allocations fail, each with an error
  // that names something else (the parts list, the engine): not a board to try.
  LimitKey("uefi.pool_size", kSmallestPool, UINT64_MAX);
  DeclareKey("fault.uefi.pool_failure", KeyType::Number, "0",
             "the n-th AllocatePool call of the run and every later one fail with EFI_OUT_OF_RESOURCES; 0 never");
}

// Fills the tables in the fresh object from FirmwareClear, which must have run before. A table is
// sealed once its last field is set, since the CRC covers it whole.
void FirmwarePowerOn() {
  Firmware &f = Fw();
  uint32_t revision = (uint32_t)KeyNumber("uefi.revision");
  // The system table points into this string, so it is kept in the Firmware object and must not
  // change afterwards.
  f.vendor = u"Vexa simulated board";
  f.poolFailure = KeyNumber("fault.uefi.pool_failure");
  gPoolSize = KeyNumber("uefi.pool_size");
  // Real firmware arms the watchdog before it starts an application, and
  // the tool's start-up switches it off; the board leaves it off, so that a
  // test driving the services directly is never reset by surprise.
  f.watchdogDeadline = 0;

  EFI_BOOT_SERVICES &bs = f.bs;
  bs.Hdr = EFI_TABLE_HEADER{kBootServicesSignature, revision, (UINT32)sizeof bs, 0, 0};
  bs.RaiseTPL = RaiseTpl;
  bs.RestoreTPL = RestoreTpl;
  bs.AllocatePages = AllocatePages;
  bs.FreePages = FreePages;
  bs.GetMemoryMap = GetMemoryMap;
  bs.AllocatePool = AllocatePool;
  bs.FreePool = FreePool;
  bs.CreateEvent = CreateEvent;
  bs.SetTimer = SetTimer;
  bs.WaitForEvent = WaitForEvent;
  bs.SignalEvent = SignalEvent;
  bs.CloseEvent = CloseEvent;
  bs.CheckEvent = CheckEvent;
  bs.InstallProtocolInterface = InstallProtocolInterface;
  bs.ReinstallProtocolInterface = ReinstallProtocolInterface;
  bs.UninstallProtocolInterface = UninstallProtocolInterface;
  bs.HandleProtocol = HandleProtocol;
  bs.RegisterProtocolNotify = RegisterProtocolNotify;
  bs.LocateHandle = LocateHandle;
  bs.LocateDevicePath = LocateDevicePath;
  bs.InstallConfigurationTable = InstallConfigurationTableService;
  bs.LoadImage = LoadImage;
  bs.StartImage = StartImage;
  bs.Exit = ExitImage;
  bs.UnloadImage = UnloadImage;
  bs.ExitBootServices = ExitBootServices;
  bs.GetNextMonotonicCount = GetNextMonotonicCount;
  bs.Stall = Stall;
  bs.SetWatchdogTimer = SetWatchdogTimer;
  bs.ConnectController = ConnectController;
  bs.DisconnectController = DisconnectController;
  bs.OpenProtocol = OpenProtocol;
  bs.CloseProtocol = CloseProtocol;
  bs.OpenProtocolInformation = OpenProtocolInformation;
  bs.ProtocolsPerHandle = ProtocolsPerHandle;
  bs.LocateHandleBuffer = LocateHandleBuffer;
  bs.LocateProtocol = LocateProtocol;
  bs.CalculateCrc32 = CalculateCrc32;
  bs.CopyMem = CopyMemService;
  bs.SetMem = SetMemService;
  bs.CreateEventEx = CreateEventEx;
  // A service pointer set after this would leave a wrong CRC in the header.
  SealHeader(&bs.Hdr);

  EFI_RUNTIME_SERVICES &rt = f.rt;
  rt.Hdr = EFI_TABLE_HEADER{kRuntimeServicesSignature, revision, (UINT32)sizeof rt, 0, 0};
  // Gets the table between the header and the seal so that its service pointers are covered by the
  // CRC.
  RuntimeServicesPowerOn(&rt);
  SealHeader(&rt.Hdr);

  EFI_SYSTEM_TABLE &st = f.st;
  st.Hdr = EFI_TABLE_HEADER{kSystemTableSignature, revision, (UINT32)sizeof st, 0, 0};
  st.FirmwareVendor = (CHAR16 *)f.vendor.c_str();
  st.FirmwareRevision = 0x00010000;
  st.RuntimeServices = &rt;
  st.BootServices = &bs;

  // The image's handle comes first, as the firmware loaded the tool.
  auto image = std::make_unique<Handle>();
  f.image = image.get();
  // Added to the live set by hand, since the handle has no protocol yet and
  // InstallProtocolInterface does not create it.
  f.liveHandles.insert(image.get());
  f.handles.push_back(std::move(image));

  ConsolePowerOn(&st, KeyFlag("uefi.console_in"), KeyFlag("uefi.console_out"));
  // The console set-up receives the table first, so this seal comes after it.
  // InstallConfigurationTable seals again when it changes the table.
  SealHeader(&st.Hdr);
}

// Pool blocks, pages and events stay until FirmwareClear.
void FirmwarePowerOff() { RuntimeServicesPowerOff(); }

// Fires what is due up to the given time, in order of deadline, with the clock set to the deadline
// while the function runs. The next timer is looked up afresh in each round because a notify
// function may set, cancel or close timers.
void FirmwareRunTimers(uint64_t until) {
  if (gFw == nullptr) return;
  for (;;) {
    Event *e = NextTimer();
    uint64_t watchdog = Fw().watchdogDeadline;
    // The watchdog goes first only if it is strictly earlier. With both at 5 s the timer fires,
    // and the next round finds the watchdog due.
    if (watchdog != 0 && watchdog <= until && (e == nullptr || watchdog < e->trigger)) {
      SetNowNanoseconds(watchdog);
      PlatformReset("watchdog");
    }
    if (e == nullptr || e->trigger > until) return;
    SetNowNanoseconds(e->trigger);
    // The timer is set up for its next turn before it fires, so that a cancel or a new time from
    // its own function is kept. The period is added to the old deadline, not to the present time,
    // so a 10 ms timer does not drift.
    if (e->period != 0)
      e->trigger = e->trigger > UINT64_MAX - e->period ? UINT64_MAX : e->trigger + e->period;
    else
      e->armed = false;
    Fire(e);
  }
}

// Makes the object directly because CreateEvent would refuse a wait event without a notify
// function. TakeSignal asks the callback instead, with wait true only when no timer or watchdog is
// left to run to.
EFI_EVENT CreateReadyEvent(std::function<bool(bool wait)> ready) {
  EFI_EVENT event = nullptr;
  Event *e = nullptr;
  auto owned = std::make_unique<Event>();
  e = owned.get();
  e->type = EVT_NOTIFY_WAIT;
  e->tpl = TPL_NOTIFY;
  e->notify = nullptr;
  e->context = nullptr;
  e->order = Fw().eventOrder++;
  e->ready = std::move(ready);
  Fw().liveEvents.insert(e);
  Fw().events.push_back(std::move(owned));
  event = e;
  return event;
}

EFI_SYSTEM_TABLE *SystemTable() { return gFw ? &gFw->st : nullptr; }

EFI_HANDLE ImageHandle() { return gFw ? gFw->image : nullptr; }

EFI_STATUS InstallProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface) {
  EFI_STATUS status = InstallProtocolInterface(handle, &guid, EFI_NATIVE_INTERFACE, interface);
  return status;
}

// Marks the interface after installation: the handle is still listed for the protocol, but opening
// it fails. Without such a handle or interface nothing happens.
void RefuseInterface(EFI_HANDLE handle, const EFI_GUID &guid) {
  if (Handle *h = AsHandle(handle))
    if (Interface *i = FindInterface(h, guid)) i->refused = true;
}

// A null table removes the entry and a known GUID gets its pointer replaced, so there is one entry
// per GUID.
EFI_STATUS InstallConfigurationTable(const EFI_GUID &guid, void *table) {
  auto &tables = Fw().configTables;
  auto it = std::find_if(tables.begin(), tables.end(),
                         [&](const EFI_CONFIGURATION_TABLE &t) { return EfiGuidEqual(t.VendorGuid, guid); });
  if (table == nullptr) {
    if (it == tables.end()) return EFI_NOT_FOUND;
    tables.erase(it);
  } else if (it != tables.end()) {
    it->VendorTable = table;
  } else {
    tables.push_back(EFI_CONFIGURATION_TABLE{guid, table});
  }
  Fw().st.NumberOfTableEntries = tables.size();
  // Adding an entry can move the vector's storage, so the pointer in the system table is refreshed
  // on each change, and the CRC with it.
  Fw().st.ConfigurationTable = tables.empty() ? nullptr : tables.data();
  SealHeader(&Fw().st.Hdr);
  return EFI_SUCCESS;
}

// Returns a copy, which stays valid after the next FirmwareClear; before the first one it is
// empty.
std::vector<ControllerRequest> ControllerRequests() { return gFw ? gFw->controllerRequests : std::vector<ControllerRequest>{}; }

}  // namespace sim
