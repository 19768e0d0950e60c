// The hamli controller's receive flow table: the control register starts
// the table's initialisation, the command register adds, removes and
// queries entries by the hash word, and its clear bit empties the table.
#include "platform/sim/nic/tengig/flow_table.h"

#include "platform/sim/board.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kControl = 0x0EE00;
constexpr uint32_t kControlInitDone = 1u << 3;
constexpr uint32_t kSourceAddress = 0x0EE18;
constexpr uint32_t kDestinationAddress = 0x0EE1C;
constexpr uint32_t kPorts = 0x0EE20;
constexpr uint32_t kVlan = 0x0EE24;
constexpr uint32_t kHash = 0x0EE28;
constexpr uint32_t kCommand = 0x0EE2C;
constexpr uint32_t kCommandMask = 0x3;
constexpr uint32_t kCommandAdd = 1, kCommandRemove = 2, kCommandQuery = 3;
constexpr uint32_t kCommandFilterValid = 1u << 2;
constexpr uint32_t kCommandClearTable = 1u << 8;
constexpr uint32_t kFree = 0x0EE38;
constexpr uint32_t kStatistics[] = {0x0EE4C, 0x0EE50, 0x0EE54, 0x0EE58, 0x0EE5C};
constexpr uint32_t kFieldMask = 0x0EE70;

constexpr uint64_t kInitNs = 300'000;   // emptying the table takes 300 us
constexpr uint64_t kCommandNs = 2'000;  // one command takes 2 us

// The command works on the hash and fields as they stood when it was
// written: software may set up the next command while this one runs.
struct Latched {
  uint32_t hash;
  FlowEntry entry;
};

Latched Latch(Function &f, uint32_t command) {
  return {f.Peek(kHash), {command, f.Peek(kSourceAddress), f.Peek(kDestinationAddress), f.Peek(kPorts),
                          f.Peek(kVlan), f.Peek(kFieldMask)}};
}

void Execute(Function &f, const Latched &l) {
  FlowTable &t = FlowTableOf(f);
  switch (l.entry.command & kCommandMask) {
    case kCommandAdd: t.entries[l.hash] = l.entry; break;
    case kCommandRemove: t.entries.erase(l.hash); break;
    case kCommandQuery:
      if (t.entries.count(l.hash)) f.SetBits(kCommand, kCommandFilterValid);
      else f.ClearBits(kCommand, kCommandFilterValid);
      break;
  }
}

}  // namespace

FlowTable &FlowTableOf(Function &f) {
  State &s = StateOf(f);
  if (!s.flowTable) s.flowTable = std::make_shared<FlowTable>();
  return *s.flowTable;
}

void DeclareFlowTableKeys() {
  DeclareKey("fault.tengig.flow_table_init", KeyType::Flag, "no",
             "hamli: the receive flow table never reports its initialisation done");
  DeclareKey("fault.tengig.flow_table_busy", KeyType::Flag, "no",
             "hamli: a receive flow table command never completes");
}

void AttachFlowTable(Function &f) {
  FlowTableOf(f) = FlowTable{};
  const bool initHangs = KeyFlag("fault.tengig.flow_table_init");
  const bool commandHangs = KeyFlag("fault.tengig.flow_table_busy");
  f.Declare({
      {.offset = kControl, .name = "DVTCTRL", .readOnly = kControlInitDone,
       // A write starts the table's initialisation: the table empties and
       // done comes back once it is ready.
       .onWrite = [initHangs](Function &fn, const Access &) {
         fn.ClearBits(kControl, kControlInitDone);
         FlowTable &t = FlowTableOf(fn);
         t.initialised = false;
         if (initHangs) return;
         fn.After(kInitNs, [&fn] {
           FlowTable &table = FlowTableOf(fn);
           table.entries.clear();
           table.initialised = true;
           ++table.initialisations;
           fn.SetBits(kControl, kControlInitDone);
         });
       }},
      {.offset = kCommand, .name = "DVTCMD", .readOnly = kCommandFilterValid,
       // A command reads back nonzero in bits 1:0 while it runs; the clear
       // bit empties the table at once.
       .onWrite = [commandHangs](Function &fn, const Access &a) {
         if (a.value & kCommandClearTable) FlowTableOf(fn).entries.clear();
         uint32_t command = a.value;
         if ((command & kCommandMask) == 0) return;
         if (commandHangs) return;
         Latched latched = Latch(fn, command);
         fn.HoldBits(kCommand, kCommandMask, kCommandNs, [&fn, latched] {
           if (FlowTableOf(fn).initialised) Execute(fn, latched);
         });
       }},
      {.offset = kFree, .name = "DVTFREE"},
      {.offset = kStatistics[0], .name = "DVTLEN", .clearOnRead = 0xFFFFFFFF},
      {.offset = kStatistics[1], .name = "DVTUSTAT", .clearOnRead = 0xFFFFFFFF},
      {.offset = kStatistics[2], .name = "DVTFSTAT", .clearOnRead = 0xFFFFFFFF},
      {.offset = kStatistics[3], .name = "DVTMATCH", .clearOnRead = 0xFFFFFFFF},
      {.offset = kStatistics[4], .name = "DVTMISS", .clearOnRead = 0xFFFFFFFF},
  });
}

}  // namespace sim::nic::tengig
