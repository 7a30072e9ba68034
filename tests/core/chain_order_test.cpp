/*
 * Checks order_chains, where entry i of the input names the move that must be done before move i.
 * The resulting steps are flattened to one string, so a failure shows the whole order. One table
 * holds waits that can be met, the other waits that must throw.
 */
#include "core/chain_order.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {
namespace {

constexpr std::uint32_t kFree = kWaitsOnNothing;

// Steps written as text: "2 1 0" moves, "p0" a park, "u0" its way on.
std::string steps_text(const std::vector<ChainStep>& steps) {
  std::string text;
  for (const ChainStep& step : steps) {
    if (!text.empty()) text += ' ';
    if (step.kind == ChainStep::Kind::kPark) text += 'p';
    if (step.kind == ChainStep::Kind::kFromPark) text += 'u';
    text += std::to_string(step.move);
  }
  return text;
}

TEST(OrderChains, EachMoveComesAfterTheOneHoldingItsTarget) {
  struct Case {
    const char* label;
    std::vector<std::uint32_t> waits_on;
    const char* steps;
  };
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"alone", {kFree, kFree}, "0 1"},
      {"shift_up", {1, 2, kFree}, "2 1 0"},
      {"shift_down", {kFree, 0, 1}, "0 1 2"},
      {"swap", {1, 0}, "p0 1 u0"},
      {"three_cycle", {1, 2, 0}, "p0 2 1 u0"},
      {"cycle_after_a_chain", {2, kFree, 0, 1}, "1 3 p0 2 u0"},
      {"two_chains", {kFree, 3, kFree, kFree, 0}, "3 1 2 0 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(steps_text(order_chains(c.waits_on)), c.steps) << c.label;
  }
}

TEST(OrderChains, RefusesWhatNoOrderCanSatisfy) {
  // In turn: a move waiting on itself, two moves waiting on the same one, and an index beyond the
  // table.
  const std::vector<std::vector<std::uint32_t>> cases = {{0}, {2, 2, kFree}, {5}};
  for (const auto& waits_on : cases) {
    EXPECT_THROW(order_chains(waits_on), std::invalid_argument);
  }
}

}  // namespace
}  // namespace zentaro
