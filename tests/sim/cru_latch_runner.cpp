// Runs a raw image on the bare machine with a latch on every CRU bit (each reads back what was
// last written to it), so that the differential test sees LDCR, STCR, SBO, SBZ and TB through
// the bits they address. Its outputs are ysim's: the final state as JSON and all of memory.
//
//   cru_latch_runner IMAGE LOAD ENTRY MAX_INSTRUCTIONS STATE_FILE DUMP_FILE
//   (numbers in decimal; LOAD and ENTRY addresses)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "sim/final_state.h"
#include "sim/machine.h"

namespace {

class Latches : public sim::CruDevice {
 public:
  bool read_bit(uint16_t bit) override { return bits_[bit] != 0; }
  void write_bit(uint16_t bit, bool value) override { bits_[bit] = value ? 1 : 0; }

 private:
  std::array<uint8_t, sim::CRU_BITS> bits_{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: cru_latch_runner IMAGE LOAD ENTRY MAX_INSTRUCTIONS STATE DUMP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  auto number = [](const char* text) { return std::strtoull(text, nullptr, 10); };

  sim::Machine machine(sim::MachineKind::BARE);
  Latches latches;
  machine.cru().attach(0, sim::CRU_BITS, &latches);
  if (!in.is_open() || !machine.load(static_cast<uint16_t>(number(argv[2])), image)) {
    std::fprintf(stderr, "cru_latch_runner: cannot load %s\n", argv[1]);
    return 1;
  }
  machine.cpu().set_wp(0x83E0);
  machine.cpu().set_pc(static_cast<uint16_t>(number(argv[3])));
  machine.cpu().set_st(0);
  sim::RunLimits limits;
  limits.max_instructions = number(argv[4]);
  sim::Stop stop = machine.run(limits);

  FinalState state;
  state.pc = machine.cpu().pc();
  state.wp = machine.cpu().wp();
  state.st = machine.cpu().st();
  for (int i = 0; i < 16; i++)
    state.registers[i] = machine.peek_word(static_cast<uint16_t>(state.wp + 2 * i));
  state.cycles = machine.cpu().cycles();
  state.instructions = machine.cpu().instructions();
  state.stop = std::string(sim::stop_name(stop.reason));
  state.exit = stop.status;
  std::ofstream(argv[5]) << final_state_json(state);
  std::vector<char> dump(0x10000);
  for (uint32_t a = 0; a < 0x10000; a++)
    dump[a] = static_cast<char>(machine.peek_byte(static_cast<uint16_t>(a)));
  std::ofstream(argv[6], std::ios::binary)
      .write(dump.data(), static_cast<std::streamsize>(dump.size()));
  std::fwrite(machine.printed().data(), 1, machine.printed().size(), stdout);
  return stop.status;
}
