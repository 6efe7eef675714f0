/*
 * Turns the run's diagnostics and emitted words into the library's record types and appends them
 * to the containers that RunRecords points to. A null messages or index pointer makes the matching
 * hook return before it builds anything. Positions pass through library_position, and words attach
 * to the last statement of the index, so a statement must be appended before its words are
 * recorded.
 */
#include "output/records.h"

#include <utility>

#include "output/output_context.h"

yol::Position library_position(const MessagePlace& at) {
  yol::Position p;
  // A null name is skipped, which leaves p.file as the library constructs it.
  if (at.file != nullptr) p.file = at.file;
  p.line = at.line;
  p.column = at.column;
  return p;
}

yol::Section current_section(const OutputContext& s) {
  // Tested first, so object_enabled decides only between absolute and dummy.
  if (s.relocatable_mode) return yol::Section::RELOCATABLE;
  return s.object.object_enabled ? yol::Section::ABSOLUTE : yol::Section::DUMMY;
}

static yol::Severity library_severity(Severity severity) {
  switch (severity) {
    case Severity::ERROR:
      return yol::Severity::ERROR;
    case Severity::WARNING:
      return yol::Severity::WARNING;
    case Severity::NOTE:
      return yol::Severity::NOTE;
    case Severity::FATAL:
      return yol::Severity::FATAL;
  }
  // A value that matches none of the cases is reported as an error.
  return yol::Severity::ERROR;
}

void record_message(OutputContext& s, const Diagnostic& d, bool counted) {
  RunRecords& r = *s.records;
  if (r.messages == nullptr) return;
  yol::Message m;
  m.severity = library_severity(d.severity);
  m.text = d.message;
  // The two parts are joined without a separator, so any space between them must already be in one
  // of them.
  if (d.subject != nullptr) m.text += d.subject;
  m.position = library_position(d.position);
  if (d.line_text != nullptr) m.line_text = d.line_text;
  if (d.macro_name != nullptr) {
    m.macro = d.macro_name;
    m.macro_definition = library_position(d.macro_definition);
  }
  m.counted = counted;
  r.messages->push_back(std::move(m));
}

void record_fatal(OutputContext& s, const char* classic_text) {
  RunRecords& r = *s.records;
  if (r.messages == nullptr) return;
  size_t length = 0;
  // The call fills length, and the text is copied by that count instead of up to a terminator.
  const char* start = fatal_message_text(classic_text, length);
  yol::Message m;
  m.severity = yol::Severity::FATAL;
  m.text.assign(start, length);
  // Without this hook, or with no file open, the message keeps a default position.
  if (s.source_view.stop_place != nullptr) {
    StopPlace place = s.source_view.stop_place(s);
    if (place.file_open) m.position = library_position(place.at);
  }
  r.messages->push_back(std::move(m));
}

void record_word(OutputContext& s, uint16_t address, uint16_t value, bool relocatable, bool byte) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || r.index->statements.empty()) return;
  yol::Statement& statement = r.index->statements.back();
  // The first word fixes the statement's address.
  if (statement.words.empty()) statement.address = address;
  statement.words.push_back(yol::Word{address, value, relocatable, byte});
}
