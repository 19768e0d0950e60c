// Leak accounting for tests: what the adapter layer and the board handed
// out (memory blocks, DMA buffers, mappings, firmware pages, PCI I/O
// mappings) must all be back when a test ends. Every unit test runs under
// a listener that checks this and runs the modules' reset hooks first; a
// test can also hold a NoLeaks guard over a narrower scope.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/board.h"
#include "src/efi/zylos.h"

namespace testbed {

struct Outstanding {
  ZylResourceCounts layer;
  int64_t pages, mappings;
  static Outstanding Now() {
    Outstanding o{};
    ZylGetResourceCounts(&o.layer);
    o.pages = sim::PageBalance();
    o.mappings = sim::MappingBalance();
    return o;
  }
};

// Empty when nothing more is outstanding after than before; else one line
// naming what was left.
inline std::string LeakReport(const Outstanding &before, const Outstanding &after) {
  std::string out;
  auto add = [&out](const char *what, int64_t change) {
    if (change == 0) return;
    out += (out.empty() ? "" : ", ") + std::to_string(change) + " " + what;
  };
  add("memory blocks", after.layer.MemoryBlocks - before.layer.MemoryBlocks);
  add("DMA buffers", after.layer.DmaBuffers - before.layer.DmaBuffers);
  add("physical mappings", after.layer.Mappings - before.layer.Mappings);
  add("firmware page allocations", after.pages - before.pages);
  add("PCI I/O mappings", after.mappings - before.mappings);
  return out.empty() ? out : "outstanding after release: " + out;
}

// Fails the running test if the scope leaves anything outstanding.
class NoLeaks {
 public:
  NoLeaks() : before_(Outstanding::Now()) {}
  ~NoLeaks() {
    std::string report = LeakReport(before_, Outstanding::Now());
    if (!report.empty()) ADD_FAILURE() << report;
  }

 private:
  Outstanding before_;
};

}  // namespace testbed
