#pragma once
// The TI-99/4A console's fuzz check, shared by fuzz_ti99 and the replay test: arbitrary bytes
// run on the ti99 machine with the console (its ports, the 9901, frames, stand-ins) for a bounded
// number of cycles. Layout of an input:
//   byte 0  flags: bit 0 an Editor/Assembler start (the utilities' vectors); bit 1 the image
//           also copied into video memory and its first 8 bytes into the video registers;
//           bit 2 the image also served as the cartridge's GROM; bit 3 interrupts enabled at
//           the start (ST mask 2); bit 4 the picture encoded as PNG at the end
//   byte 1  the length (modulo 64) of a key script that follows
//   then    the key script's bytes (typed from frame 0; a script that cannot be typed is left
//           out), then the image, at >A000 and as the cartridge ROM at >6000
// The run must stop for a reason with its status, within the cycle bound, the same way twice
// (video memory, the sound chip's bytes and the screen's text included).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/ti99_console.h"
#include "sim_fuzz_support.h"
#include "ti99/screen_image.h"

namespace ti99fuzz {

constexpr uint64_t CYCLE_BOUND = 250'000;  // five frames
/// The most a stand-in may add past the bound: VMBW or VMBR of 65,535 bytes (20 cycles each).
constexpr uint64_t STAND_IN_MOST = 100 + 20 * 65535;

struct Outcome {
  sim::Stop stop;
  uint16_t pc = 0, wp = 0, st = 0;
  uint64_t cycles = 0, frames = 0;
  std::string printed, sound, text;
  std::vector<uint8_t> vram;
  bool png_ok = true;
  bool operator==(const Outcome& o) const {
    return stop.reason == o.stop.reason && stop.status == o.stop.status && pc == o.pc &&
           wp == o.wp && st == o.st && cycles == o.cycles && frames == o.frames &&
           printed == o.printed && sound == o.sound && text == o.text && vram == o.vram;
  }
};

inline Outcome run_once(const uint8_t* data, size_t size) {
  const uint8_t flags = size > 0 ? data[0] : 0;
  const size_t key_length = size > 1 ? data[1] % 64 : 0;
  const size_t key_start = std::min<size_t>(size, 2);
  const size_t key_end = std::min(size, key_start + key_length);
  const std::string keys(reinterpret_cast<const char*>(data) + key_start, key_end - key_start);
  std::vector<uint8_t> image(data + key_end, data + size);
  if (image.size() > 0x6000) image.resize(0x6000);

  auto machine = std::make_unique<sim::Machine>(sim::MachineKind::TI99);
  auto console = std::make_unique<sim::Ti99Console>(*machine);
  console->install();
  console->start(flags & 1);
  std::string error;
  console->keys().add_script(0, keys, &error);
  if (flags & 2) {
    auto vram = console->vdp().vram();
    std::copy(image.begin(), image.begin() + static_cast<long>(std::min(image.size(), vram.size())),
              vram.begin());
    for (int n = 0; n < 8 && n < static_cast<int>(image.size()); ++n) {
      console->vdp().set_register(n, image[n]);
    }
  }
  if (flags & 4) console->set_grom(image);
  machine->load(0xA000, image);
  std::vector<std::vector<uint8_t>> banks;
  if (!image.empty()) {
    banks.emplace_back(image.begin(), image.begin() + static_cast<long>(std::min<size_t>(image.size(), 8192)));
  }
  machine->set_cartridge(banks, sim::Banking::NORMAL);
  machine->cpu().set_wp(0x8300);
  machine->cpu().set_pc(0xA000);
  machine->cpu().set_st(flags & 8 ? 2 : 0);
  sim::RunLimits limits;
  limits.max_cycles = CYCLE_BOUND;
  Outcome o;
  o.stop = machine->run(limits);
  o.pc = machine->cpu().pc();
  o.wp = machine->cpu().wp();
  o.st = machine->cpu().st();
  o.cycles = machine->cpu().cycles();
  o.frames = console->frames();
  o.printed = machine->printed();
  o.sound = console->sound_log();
  o.text = screen_text(console->vdp());
  auto vram = console->vdp().vram();
  o.vram.assign(vram.begin(), vram.end());
  Vdp::Frame frame;
  console->vdp().render(&frame);
  if (flags & 16) {
    std::vector<uint8_t> png;
    o.png_ok = console->screen_png(&png, &error) && png.size() > 8;
  }
  return o;
}

/// "" when the run behaves, else what went wrong.
inline std::string run_problem(const uint8_t* data, size_t size) {
  Outcome a = run_once(data, size);
  if (const char* problem = simfuzz::stop_problem(a.stop)) return problem;
  if (a.cycles > CYCLE_BOUND + STAND_IN_MOST + 400) return "the run went past its cycle bound";
  if (a.frames > a.cycles / sim::console::kFrameCycles) return "more frames than cycles";
  if (a.text.size() != 24 * 33 && a.text.size() != 24 * 41) return "a screen text of a wrong size";
  if (!a.png_ok) return "the picture could not be encoded";
  if (!(run_once(data, size) == a)) return "a second run of the same bytes differs";
  return "";
}

}  // namespace ti99fuzz
