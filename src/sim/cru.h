#pragma once
#include <cstdint>
#include <vector>

// The communications register unit: 4,096 single-bit lines addressed by bit number (R12 holds
// twice the base bit). Devices take ranges of bits; a bit no device takes reads 0 and ignores
// writes.

namespace sim {

class CruDevice {
 public:
  virtual ~CruDevice() = default;
  /// The input bit at a CRU bit address (0-4095) in the device's range.
  virtual bool read_bit(uint16_t bit) = 0;
  /// The output bit at a CRU bit address in the device's range.
  virtual void write_bit(uint16_t bit, bool value) = 0;
};

/// CRU bit addresses: 12 bits.
constexpr uint16_t CRU_BITS = 4096;

class CruBus {
 public:
  /// Gives bits [first, first + count) to a device; a later range takes precedence.
  void attach(uint16_t first, uint16_t count, CruDevice* device);
  void detach(CruDevice* device);

  bool read(uint16_t bit) const {
    CruDevice* d = find(bit & (CRU_BITS - 1));
    return d ? d->read_bit(bit & (CRU_BITS - 1)) : false;
  }
  void write(uint16_t bit, bool value) const {
    CruDevice* d = find(bit & (CRU_BITS - 1));
    if (d) d->write_bit(bit & (CRU_BITS - 1), value);
  }

 private:
  struct Range {
    uint16_t first;
    uint16_t end;
    CruDevice* device;
  };
  CruDevice* find(uint16_t bit) const {
    for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r) {
      if (bit >= r->first && bit < r->end) return r->device;
    }
    return nullptr;
  }
  std::vector<Range> ranges_;
};

}  // namespace sim
