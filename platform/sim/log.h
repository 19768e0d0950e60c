// What the board and its models log for tests (events, commands taken,
// frames sent, resets) keeps the newest kLogKeep entries at least, never
// more than twice that: a board that lives through millions of operations
// (a fuzz target's) must not grow. A test reads or clears a log well
// before it fills.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stddef.h>

#include <utility>
#include <vector>

namespace sim {

constexpr size_t kLogKeep = 4096;

template <typename T, typename V>
void AppendToLog(std::vector<T> &log, V &&entry) {
  if (log.size() >= 2 * kLogKeep) log.erase(log.begin(), log.end() - kLogKeep);
  log.push_back(std::forward<V>(entry));
}

}  // namespace sim
