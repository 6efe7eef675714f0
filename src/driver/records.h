#pragma once
// What a library caller asks a run to record besides its outputs: its messages as records and
// the index of the program. Every hook is called only where the run state's records are set, so a
// run that records nothing pays one test of a pointer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "source/source_stack.h"

struct AssemblyState;

struct Diagnostic;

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

/// The position as the library gives it: the file's name as it was opened.
yol::Position library_position(AssemblyState& s, const SourcePosition& at);

/// A message of the run: pass 2's statement messages, warnings and fatal stops.
void record_message(AssemblyState& s, const Diagnostic& diagnostic, bool counted);
/// A fatal stop's classic text, as a message about the place read last.
void record_fatal(AssemblyState& s, const char* classic_text);
/// A label read by pass 1 (the token read last); equate: it is the label of an EQU.
void record_label_site(AssemblyState& s, const char* name);
/// The label read last is an EQU's: it has no section.
void record_label_is_equate(AssemblyState& s);
/// A REF name read by pass 1 (the token read last).
void record_ref_site(AssemblyState& s, const char* name);
/// The operation token of a statement was read: in pass 2 a statement record begins.
void record_operation(AssemblyState& s, const char* operation);
/// A word or byte of the statement in hand (pass 2).
void record_word(AssemblyState& s, uint16_t address, uint16_t value, bool relocatable, bool byte);
/// A symbol term of an expression: offset is where the term starts in text (pass 2).
void record_use(AssemblyState& s, int slot, const char* text, size_t offset, size_t length);
/// A COPY file opened in pass 1 under the name written and the name opened.
void record_copy(AssemblyState& s, const char* name, const char* path);
/// The macro entry's ENDM was read (pass 1).
void record_macro_end(AssemblyState& s, int entry);
/// A DEF or REF name of pass 2 (the token read last).
void record_listed_name(AssemblyState& s, const char* name, bool def);
/// A line passed over by conditional assembly (pass 2).
void record_skipped_line(AssemblyState& s);
/// The symbols and macros of the tables, once the run has ended.
void finish_records(AssemblyState& s);
