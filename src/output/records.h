#pragma once
// What a library caller asks a run to record besides its outputs: its messages as records and
// the index of the program. Every hook is called only where the run's records are set, so a run
// that records nothing pays one test of a pointer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/diagnostics.h"
#include "output/program_index.h"
#include "output/source_position.h"

struct OutputContext;

/// A name defined in pass 1 where it stands in the source.
struct DefinitionSite {
  std::string name;
  yol::Position at;
  yol::Section section = yol::Section::NONE;
};

struct RunRecords {
  /// nullptr when the caller wants no message records.
  std::vector<yol::Message>* messages = nullptr;
  /// nullptr when the caller wants no index.
  yol::ProgramIndex* index = nullptr;
  /// Labels, EQU and REF names in the order pass 1 met them; the first of a name defines it.
  std::vector<DefinitionSite> sites;
  /// Uses of each symbol slot (pass 2).
  std::vector<std::vector<yol::SymbolUse>> uses;
  /// The ENDM line of each macro entry, by entry.
  std::vector<int> macro_end_lines;
  /// The operation of the statement in hand.
  SourcePosition operation;
};

/// The place as the library gives it: the file's name as it was opened ("" for none).
yol::Position library_position(const MessagePlace& at);
/// The section of the location counter: relocatable, absolute or dummy.
yol::Section current_section(const OutputContext& s);

/// A message of the run: pass 2's statement messages, warnings and fatal stops.
void record_message(OutputContext& s, const Diagnostic& diagnostic, bool counted);
/// A fatal stop's classic text, as a message about the place read last.
void record_fatal(OutputContext& s, const char* classic_text);
/// A word or byte of the statement in hand (pass 2).
void record_word(OutputContext& s, uint16_t address, uint16_t value, bool relocatable, bool byte);
