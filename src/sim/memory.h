#pragma once
#include <array>
#include <cstdint>
#include <span>

// The processor's 64 KiB address space as 256 pages of 256 bytes. A page is RAM, ROM (read from
// words, writes going to a device or nowhere), a device (every access through it) or unmapped
// (reads >0000, writes ignored), and carries the wait states its accesses cost. Memory is held as
// words in host order: the TMS9900 accesses whole words only (A15 is not on its bus), a byte
// operation reads the word, changes one byte and writes the word back.

namespace sim {

/// Which bytes of a written word the instruction stored: all of it, or one byte (HIGH: the even
/// address, LOW: the odd one). RAM takes the whole word either way; a device may care.
enum class Lane : uint8_t { WORD, HIGH, LOW };

/// Something at memory addresses that is not plain memory: ports, bank switches, host ports.
class Device {
 public:
  virtual ~Device() = default;
  /// A read by the processor of the word at an even address of the device's pages.
  virtual uint16_t read(uint16_t address) = 0;
  /// A write by the processor (or a stand-in) of a whole word at an even address; lane says
  /// which byte(s) the instruction meant.
  virtual void write(uint16_t address, uint16_t value, Lane lane) = 0;
  /// The word a debugger, a dump or the final state sees, without a read's side effects.
  virtual uint16_t peek(uint16_t address) { (void)address; return 0; }
};

constexpr int PAGE_SHIFT = 8;
constexpr int PAGE_COUNT = 256;
constexpr int PAGE_WORDS = 128;

struct Page {
  const uint16_t* read = nullptr;  // the page's first word, when reads come from words
  uint16_t* write = nullptr;       // the page's first word, when writes go to words (RAM)
  Device* device = nullptr;        // reads when read is null, writes when write is null
  uint8_t wait = 0;                // wait-state cycles added to every access
  bool mapped = false;             // false: nothing answers here (a jump here stops as unmapped)
};

class Memory {
 public:
  Memory();

  /// Maps [first, first + size) to RAM words (size a multiple of 256 bytes, words size / 2
  /// long). Several ranges may share words: the scratchpad's mirrors.
  void map_ram(uint16_t first, uint32_t size, uint16_t* words);
  /// Maps a range to read-only words; writes go to on_write (a bank switch) or nowhere.
  void map_rom(uint16_t first, uint32_t size, const uint16_t* words, Device* on_write);
  /// Maps a range to a device.
  void map_device(uint16_t first, uint32_t size, Device* device);
  /// Leaves a range unmapped: reads give >0000 and writes do nothing.
  void unmap(uint16_t first, uint32_t size);
  /// Marks a range as mapped or not for stops, whatever its pages hold.
  void set_mapped(uint16_t first, uint32_t size, bool mapped);
  /// Sets the wait states of every access in a range.
  void set_wait(uint16_t first, uint32_t size, uint8_t cycles);

  const Page& page(uint16_t address) const { return pages_[address >> PAGE_SHIFT]; }
  const Page* pages() const { return pages_.data(); }

  /// A word without side effects (devices peek).
  uint16_t peek_word(uint16_t address) const;
  uint8_t peek_byte(uint16_t address) const;
  /// A write that is not the program's: into RAM or ROM words as they are, or to the device;
  /// the word counts as written.
  void poke_word(uint16_t address, uint16_t value);
  void poke_byte(uint16_t address, uint8_t value);

  /// Whether a word was ever loaded or written (the loaders and every write mark it).
  bool written(uint16_t address) const { return written_[address >> 1] != 0; }
  void mark_written(uint16_t address) { written_[address >> 1] = 1; }
  uint8_t* written_flags() { return written_.data(); }

 private:
  template <typename F>
  void for_pages(uint16_t first, uint32_t size, F f);
  std::array<Page, PAGE_COUNT> pages_{};
  std::array<uint8_t, 32768> written_{};
};

}  // namespace sim
