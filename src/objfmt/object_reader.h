#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "objfmt/object_format.h"

// Reads a tagged object file in either of its forms: lines ended by LF or CR LF (as yol writes
// them), or the 80-byte records without line ends of a DISPLAY/FIXED 80 file from a TI disk.
// Every record is checked (tags, hexadecimal fields, checksums, the end-of-record tag) and every
// fault is kept with its record number and column; reading goes on with the next record, so that
// one run shows every damaged record.

/// One item of a record: its tag, its hexadecimal field and its name, where it stands.
struct ObjectItem {
  char tag = 0;
  uint16_t value = 0;
  /// The name field without its trailing blanks (module items 8 characters, symbols 6).
  std::string name;
  int record = 0;  // from 1
  int column = 0;  // of the tag, from 1
};

/// A fault found in a record.
struct ObjectProblem {
  int record = 0;
  int column = 0;
  std::string message;
};

/// What a record's checksum item said about it.
enum class ChecksumVerdict { NONE, GOOD, BAD };

/// One record as read.
struct ObjectRecordRead {
  int number = 0;  // from 1
  /// The record's characters, without a line end.
  std::string text;
  std::vector<ObjectItem> items;
  ChecksumVerdict checksum = ChecksumVerdict::NONE;
  uint16_t checksum_stated = 0;
  uint16_t checksum_computed = 0;
  /// True for the end-of-file record, whose text after the tag is free.
  bool end_of_file = false;
  /// True when the record holds a fault.
  bool bad = false;
};

/// The two forms of the file.
enum class ObjectFileForm { LINES, FIXED_80 };

/// A whole object file as read: its records up to and including the end-of-file record.
struct ObjectFileRead {
  ObjectFileForm form = ObjectFileForm::LINES;
  std::vector<ObjectRecordRead> records;
  std::vector<ObjectProblem> problems;
  /// True when the end-of-file record was found; what follows it is not read.
  bool ended = false;
};

/// Reads and checks every record of an object file held in memory.
ObjectFileRead read_object_file(std::span<const uint8_t> bytes);
/// The same for a text.
ObjectFileRead read_object_text(const std::string& text);

/// Why a file that read with faults is no object file at all (a listing, a source or a program
/// image given by mistake, an object file still in its TIFILES header), as one sentence; empty
/// when it may be a damaged object file, whose faults are then worth showing one by one.
std::string not_an_object_file_reason(std::span<const uint8_t> bytes, const ObjectFileRead& read);

/// A problem as the user sees it: "FILE: record N, column C: message".
std::string object_problem_text(const std::string& file, const ObjectProblem& problem);
