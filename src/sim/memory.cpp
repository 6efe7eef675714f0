/*
 * Keeps the page table that decides where each access goes, and gives access to words and bytes
 * outside the program's own instructions. The mapping functions rewrite whole page entries through
 * for_pages, while set_mapped and set_wait change one field and leave the rest. Mapping a range
 * again replaces its pointers and sets its mapped flag but keeps its wait states, so set_mapped
 * has to come after the mapping and set_wait may come at any time.
 */
#include "sim/memory.h"

namespace sim {

Memory::Memory() { unmap(0, 0x10000); }

// A range that covers part of a page takes the whole page, and one that runs past >FFFF is cut
// there, not wrapped. For >1F00 and size >100, begin is 31 and end is 32, so one page is visited.
template <typename F>
void Memory::for_pages(uint16_t first, uint32_t size, F f) {
  uint32_t begin = first >> PAGE_SHIFT;
  uint32_t end = (static_cast<uint32_t>(first) + size + 255) >> PAGE_SHIFT;
  for (uint32_t p = begin; p < end && p < PAGE_COUNT; p++) f(pages_[p], static_cast<int>(p - begin));
}

void Memory::map_ram(uint16_t first, uint32_t size, uint16_t* words) {
  for_pages(first, size, [&](Page& p, int n) {
    // The assignment below replaces the entire entry, so the wait states are saved and put back.
    uint8_t wait = p.wait;
    p = Page{words + n * PAGE_WORDS, words + n * PAGE_WORDS, nullptr, wait, true};
  });
}

void Memory::map_rom(uint16_t first, uint32_t size, const uint16_t* words, Device* on_write) {
  for_pages(first, size, [&](Page& p, int n) {
    uint8_t wait = p.wait;
    p = Page{words + n * PAGE_WORDS, nullptr, on_write, wait, true};
  });
}

void Memory::map_device(uint16_t first, uint32_t size, Device* device) {
  for_pages(first, size, [&](Page& p, int) {
    uint8_t wait = p.wait;
    p = Page{nullptr, nullptr, device, wait, true};
  });
}

void Memory::unmap(uint16_t first, uint32_t size) {
  for_pages(first, size, [&](Page& p, int) {
    uint8_t wait = p.wait;
    p = Page{nullptr, nullptr, nullptr, wait, false};
  });
}

void Memory::set_mapped(uint16_t first, uint32_t size, bool mapped) {
  for_pages(first, size, [&](Page& p, int) { p.mapped = mapped; });
}

void Memory::set_wait(uint16_t first, uint32_t size, uint8_t cycles) {
  for_pages(first, size, [&](Page& p, int) { p.wait = cycles; });
}

uint16_t Memory::peek_word(uint16_t address) const {
  const Page& p = page(address);
  if (p.read) return p.read[(address & 0xFE) >> 1];
  // Devices are asked through peek, not read, so that looking has no side effects.
  return p.device ? p.device->peek(address & 0xFFFE) : 0;
}

uint8_t Memory::peek_byte(uint16_t address) const {
  uint16_t w = peek_word(address);
  return static_cast<uint8_t>(address & 1 ? w : w >> 8);
}

void Memory::poke_word(uint16_t address, uint16_t value) {
  address &= 0xFFFE;
  const Page& p = page(address);
  if (p.write) {
    p.write[(address & 0xFE) >> 1] = value;
  } else if (p.device) {
    // This is the device's ordinary write with its effects: a word poked to the print port prints
    // its high byte.
    p.device->write(address, value, Lane::WORD);
  }
  mark_written(address);
}

void Memory::poke_byte(uint16_t address, uint8_t value) {
  const Page& p = page(address);
  // One byte changes within its word: >56 at an odd address turns >1234 into >1256.
  uint16_t w = p.write ? p.write[(address & 0xFE) >> 1] : peek_word(address);
  w = address & 1 ? static_cast<uint16_t>((w & 0xFF00) | value)
                  : static_cast<uint16_t>((w & 0x00FF) | value << 8);
  if (p.write) {
    p.write[(address & 0xFE) >> 1] = w;
  } else if (p.device) {
    p.device->write(address & 0xFFFE, w, address & 1 ? Lane::LOW : Lane::HIGH);
  }
  mark_written(address);
}

}  // namespace sim
