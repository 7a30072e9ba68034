#include "core/chain_order.h"

#include <stdexcept>

namespace zentaro {

std::vector<ChainStep> order_chains(const std::vector<std::uint32_t>& waits_on) {
  const std::size_t count = waits_on.size();
  // Targets are distinct, so a file is waited on by one move at most: the
  // moves form lone paths and cycles, nothing branches.
  std::vector<std::uint32_t> waited_by(count, kWaitsOnNothing);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t next = waits_on[i];
    if (next == kWaitsOnNothing) continue;
    if (next >= count || next == i || waited_by[next] != kWaitsOnNothing) {
      throw std::invalid_argument("moves that cannot be put in order");
    }
    waited_by[next] = static_cast<std::uint32_t>(i);
  }
  std::vector<ChainStep> steps;
  steps.reserve(count);
  std::vector<bool> placed(count, false);
  std::vector<std::size_t> path;
  for (std::size_t head = 0; head < count; ++head) {
    if (waited_by[head] != kWaitsOnNothing) continue;
    path.clear();
    for (std::size_t at = head; at != kWaitsOnNothing; at = waits_on[at]) path.push_back(at);
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      steps.push_back({*at, ChainStep::Kind::kMove});
      placed[*at] = true;
    }
  }
  // What is left lies on cycles: every move of one is waited on.
  for (std::size_t first = 0; first < count; ++first) {
    if (placed[first]) continue;
    path.clear();
    for (std::size_t at = waits_on[first]; at != first; at = waits_on[at]) path.push_back(at);
    steps.push_back({first, ChainStep::Kind::kPark});
    placed[first] = true;
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      steps.push_back({*at, ChainStep::Kind::kMove});
      placed[*at] = true;
    }
    steps.push_back({first, ChainStep::Kind::kFromPark});
  }
  return steps;
}

}  // namespace zentaro
