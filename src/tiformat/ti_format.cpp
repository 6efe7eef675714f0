/*
 * Builds and recognises the six-byte header of a TI program file and applies the rules for TI file
 * names. The header's words are written and read high byte first. Checking a new name and stepping
 * to the next name of a chain both rest on the same character test, so a chain cannot step to a
 * character that a new name may not hold. No state is kept between calls.
 */
#include "tiformat/ti_format.h"

#include <cstdio>

std::array<uint8_t, PROGRAM_HEADER_SIZE> program_file_header(bool more, uint16_t length,
                                                             uint16_t load_address) {
  uint16_t flag = more ? PROGRAM_FLAG_MORE : PROGRAM_FLAG_LAST;
  return {static_cast<uint8_t>(flag >> 8),         static_cast<uint8_t>(flag),
          static_cast<uint8_t>(length >> 8),       static_cast<uint8_t>(length),
          static_cast<uint8_t>(load_address >> 8), static_cast<uint8_t>(load_address)};
}

// The size word must equal the byte count, header included: 00 00 00 08 opens a program image only
// when exactly 8 bytes are there.
bool is_program_image(std::span<const uint8_t> bytes) {
  if (bytes.size() < PROGRAM_HEADER_SIZE) return false;
  unsigned flag = bytes[0] << 8 | bytes[1];
  unsigned size = bytes[2] << 8 | bytes[3];
  return (flag == PROGRAM_FLAG_LAST || flag == PROGRAM_FLAG_MORE) && size == bytes.size();
}

bool program_image_continues(std::span<const uint8_t> bytes) {
  return !bytes.empty() && bytes[0] == (PROGRAM_FLAG_MORE >> 8);
}

bool is_ti_name_character(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x21 && u <= 0x7E && c != '.' && c != '/';
}

bool check_ti_name(std::string_view name, std::string* error) {
  std::string quoted = "\"";
  quoted += printable_ti_name(name);
  quoted += '"';
  if (name.empty()) {
    *error = "a TI name needs at least one character";
    return false;
  }
  if (name.size() > TI_NAME_SIZE) {
    *error = "TI name " + quoted + " is longer than 10 characters";
    return false;
  }
  for (char c : name) {
    if (is_ti_name_character(c)) continue;
    const char* what = c == '.'   ? "a '.'"
                       : c == '/' ? "a '/'"
                       : c == ' ' ? "a blank"
                                  : "a character that is not printable ASCII";
    *error = "TI name " + quoted + " holds " + what;
    return false;
  }
  return true;
}

std::string printable_ti_name(std::string_view name) {
  std::string shown;
  for (char c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and %02X would print eight
    // digits.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) {
      shown.push_back(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      shown += escape;
    }
  }
  return shown;
}

std::string next_chain_name(std::string_view name) {
  std::string next(name);
  if (!next.empty()) next.back() = static_cast<char>(next.back() + 1);
  return next;
}

bool next_program_file_name(const std::string& name, std::string* next) {
  if (name.empty()) return false;
  std::string following = next_chain_name(name);
  // PROG~ would step to 0x7F and PROG- to PROG., so neither has a follower.
  if (!is_ti_name_character(following.back())) return false;
  *next = std::move(following);
  return true;
}
