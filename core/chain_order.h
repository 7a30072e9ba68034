#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentaro {

/// One step of a set of moves put in an order that never needs a taken name.
struct ChainStep {
  enum class Kind {
    kMove,      ///< the move itself: its target is free by now
    kPark,      ///< the first move of a cycle goes to a temporary name first
    kFromPark,  ///< and from there to its target, once the cycle's others moved
  };
  std::size_t move = 0;
  Kind kind = Kind::kMove;
};

/// No other move holds the target of this one.
inline constexpr std::uint32_t kWaitsOnNothing = static_cast<std::uint32_t>(-1);

/// Orders moves 0 to waits_on.size() - 1, where `waits_on[i]` is the move
/// whose file holds move i's target now (kWaitsOnNothing when none does): a
/// move comes after the one it waits on. Chains come whole, from the end,
/// by their first move's number; each cycle parks its lowest-numbered move
/// and comes after the chains. Every move appears once (a parked one twice:
/// kPark, then kFromPark). Throws std::invalid_argument when two moves wait
/// on one, or one waits on itself or on a move that is not there.
std::vector<ChainStep> order_chains(const std::vector<std::uint32_t>& waits_on);

}  // namespace zentaro
