/*
 * Maintains the bit ranges that CruBus::find() searches newest first.
 */
#include "sim/cru.h"

#include <algorithm>

namespace sim {

void CruBus::attach(uint16_t first, uint16_t count, CruDevice* device) {
  // The sum is 32-bit, so it cannot wrap before the clamp.
  uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(first) + count, CRU_BITS);
  ranges_.push_back(Range{first, static_cast<uint16_t>(end), device});
}

void CruBus::detach(CruDevice* device) {
  std::erase_if(ranges_, [&](const Range& r) { return r.device == device; });
}

}  // namespace sim
