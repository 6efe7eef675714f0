/*
 * Types scripted text into a simulated key matrix and turns such a matrix back into key codes.
 * Text first becomes timed press, release and alpha lock events; those due are applied to the
 * caller's matrix frame by frame, and the scanner reads a matrix for one key unit. The matrix,
 * SHIFT and FCTN tables serve both directions, so a change to them alters what is typed as well as
 * what is read. Scripts play in the order they are added, and the frames asked for must not go
 * back.
 */
#include "ti99/keyboard.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr int kHeldFrames = 3;
constexpr int kReleasedFrames = 3;
constexpr uint8_t kNoKey = 0xFF;

// The character each of the keyboard's six columns gives, row by row, unshifted (0: none).
constexpr std::array<std::array<char, 8>, 6> kMatrixChars = {{
    {'=', ' ', '\r', 0, 0, 0, 0, 0},
    {'.', 'L', 'O', '9', '2', 'S', 'W', 'X'},
    {',', 'K', 'I', '8', '3', 'D', 'E', 'C'},
    {'M', 'J', 'U', '7', '4', 'F', 'R', 'V'},
    {'N', 'H', 'Y', '6', '5', 'G', 'T', 'B'},
    {'/', ';', 'P', '0', '1', 'A', 'Q', 'Z'},
}};

// Pairs by position with kShiftedTo: 1 gives ! and / gives -. Both strings must keep the same
// length and order, because an index found in one is used in the other.
constexpr std::string_view kShiftedFrom = "1234567890=/;,.";
constexpr std::string_view kShiftedTo = "!@#$%^&*()+-:<>";
// Paired with kFctnTo in the same way: F at index 2 gives {. Each character here must also stand
// in kMatrixChars, since add_script uses its place without a test.
constexpr std::string_view kFctnFrom = "ACFGIOPRTUWZ";
constexpr std::string_view kFctnTo = "|`{}?'\"[]_~\\";

// The control codes of FCTN with a digit, = and the arrow letters.
struct FctnCode {
  char key;
  uint8_t code;
  const char* name;
};
constexpr std::array<FctnCode, 14> kFctnCodes = {{
    {'1', 0x03, "DEL"}, {'2', 0x04, "INS"}, {'3', 0x07, "ERASE"}, {'4', 0x02, "CLEAR"},
    {'5', 0x0E, "BEGIN"}, {'6', 0x0C, "PROCD"}, {'7', 0x01, "AID"}, {'8', 0x06, "REDO"},
    {'9', 0x0F, "BACK"}, {'=', 0x05, "QUIT"}, {'E', 0x0B, "UP"}, {'S', 0x08, "LEFT"},
    {'D', 0x09, "RIGHT"}, {'X', 0x0A, "DOWN"},
}};

// The split keyboard's codes: the left half (unit 1) and the right half (unit 2), in code order.
constexpr std::string_view kLeftHalf = "XASDWER2345QTFGZCVB1";
constexpr std::string_view kRightHalf = "MHJKUIO7890YPL;N,./6";

// Returns the first match, column by column, or -1. O is in column 1, row 2, so its place is 10. A
// -1 must not reach bit(), where it would be an invalid shift.
int place_of(char key) {
  for (int column = 0; column < 6; ++column) {
    for (int row = 0; row < 8; ++row) {
      if (kMatrixChars[column][row] == key) return key_place(column, row);
    }
  }
  return -1;
}

uint64_t bit(int place) { return uint64_t{1} << place; }

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// The keys of one key name in braces (without the braces), or 0 when it names no key.
uint64_t named_keys(const std::string& name) {
  if (name == "ENTER") return bit(keys::kEnter);
  if (name == "SPACE") return bit(keys::kSpace);
  if (name == "FCTN") return bit(keys::kFctn);
  if (name == "SHIFT") return bit(keys::kShift);
  if (name == "CTRL") return bit(keys::kCtrl);
  for (const FctnCode& f : kFctnCodes) {
    // QUIT is FCTN with =, places 4 and 0, so the mask is 0x11.
    if (name == f.name) return bit(keys::kFctn) | bit(place_of(f.key));
  }
  // Comes before the modifier loop, which would reject JOY1 as an unknown modifier. JOY1-UP is
  // column 6, row 4, place 52.
  for (int stick = 1; stick <= 2; ++stick) {
    const std::string prefix = "JOY" + std::to_string(stick) + "-";
    if (name.rfind(prefix, 0) != 0) continue;
    static constexpr std::array<std::pair<const char*, int>, 5> kDirections = {{
        {"FIRE", keys::kJoystickFire}, {"LEFT", keys::kJoystickLeft},
        {"RIGHT", keys::kJoystickRight}, {"DOWN", keys::kJoystickDown}, {"UP", keys::kJoystickUp},
    }};
    for (const auto& [direction, row] : kDirections) {
      if (name.substr(prefix.size()) == direction) return bit(key_place(5 + stick, row));
    }
    return 0;
  }
  // Modifiers joined to a key with '-': FCTN-=, SHIFT-A, CTRL-FCTN-X.
  uint64_t held = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = name.find('-', start);
    // A dash in last position is not a separator, so the key left after the loop is not empty once
    // a modifier was found. For CTRL-FCTN-X, start moves from 0 to 5 to 10 and leaves X.
    if (dash == std::string::npos || dash + 1 >= name.size()) break;
    const std::string modifier = name.substr(start, dash - start);
    if (modifier == "FCTN") {
      held |= bit(keys::kFctn);
    } else if (modifier == "SHIFT") {
      held |= bit(keys::kShift);
    } else if (modifier == "CTRL") {
      held |= bit(keys::kCtrl);
    } else {
      return 0;
    }
    start = dash + 1;
  }
  // Without a modifier a single character is not a key name, so {A} is refused.
  if (held == 0) return 0;
  const std::string key = name.substr(start);
  if (key == "SPACE") return held | bit(keys::kSpace);
  if (key == "ENTER") return held | bit(keys::kEnter);
  if (key.size() != 1) return 0;
  const int place = place_of(key[0]);
  return place < 0 ? 0 : held | bit(place);
}

}  // namespace

// Events gather in a local list and the members change only at the end, so a script that fails
// leaves the player as it was. The text ab from frame 10 presses A at 10, releases it at 13,
// presses B at 16, releases it at 19 and ends at 22.
bool KeyPlayer::add_script(uint64_t start_frame, std::string_view text, std::string* error) {
  // Starting no earlier than the last script's end keeps events_ sorted by frame, which at_frame
  // relies on.
  uint64_t frame = std::max(start_frame, end_frame_);
  std::vector<Event> added;
  bool alpha = alpha_lock_down_;
  auto press = [&](uint64_t pressed) {
    added.push_back({frame, pressed, false});
    added.push_back({frame + kHeldFrames, 0, false});
    frame += kHeldFrames + kReleasedFrames;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Must be tested before the brace names, or the second brace would become part of a name.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      press(bit(keys::kFctn) | bit(place_of('F')));
      ++i;
      continue;
    }
    if (c == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) {
        *error = "keys: '{' without its '}' at character " + std::to_string(i + 1);
        return false;
      }
      const std::string name = upper(text.substr(i + 1, close - i - 1));
      i = close;
      if (name == "ALPHA") {
        // Followed here too, because the letters after it in the text depend on the lock. The
        // toggle itself takes no frames.
        alpha = !alpha;
        added.push_back({frame, 0, true});
        continue;
      }
      if (name.rfind("WAIT ", 0) == 0) {
        const std::string count = name.substr(5);
        // With nine digits at most, std::stoull below cannot go out of range.
        if (count.empty() || count.size() > 9 ||
            !std::all_of(count.begin(), count.end(), [](char d) { return d >= '0' && d <= '9'; })) {
          *error = "keys: {WAIT N} needs a number of frames, not '" + count + "'";
          return false;
        }
        frame += std::stoull(count);
        continue;
      }
      const uint64_t pressed = named_keys(name);
      if (pressed == 0) {
        *error = "keys: no key is named {" + name + "}";
        return false;
      }
      press(pressed);
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      // With the lock down the scan gives capitals both with and without SHIFT, so no key press
      // could produce this character.
      if (alpha) {
        *error = std::string("keys: '") + c + "' is lower case, but the alpha lock is down";
        return false;
      }
      press(bit(place_of(static_cast<char>(c - 'a' + 'A'))));
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      press(bit(place_of(c)) | (alpha ? 0 : bit(keys::kShift)));
      continue;
    }
    if (c == '\n') {
      press(bit(keys::kEnter));
      continue;
    }
    // The matrix holds a carriage return for ENTER, but in a text only the line feed types it; a
    // carriage return falls through to the error.
    if (const int place = place_of(c); place >= 0 && c != '\r') {
      press(bit(place));
      continue;
    }
    if (const std::size_t at = kShiftedTo.find(c); at != std::string_view::npos) {
      // A colon is at index 12 of kShiftedTo, where kShiftedFrom has the semicolon.
      press(bit(keys::kShift) | bit(place_of(kShiftedFrom[at])));
      continue;
    }
    if (const std::size_t at = kFctnTo.find(c); at != std::string_view::npos) {
      press(bit(keys::kFctn) | bit(place_of(kFctnFrom[at])));
      continue;
    }
    *error = "keys: no key types the character " +
             (c >= 32 && c < 127 ? "'" + std::string(1, c) + "'"
                                 : ">" + std::to_string(static_cast<unsigned char>(c)));
    return false;
  }
  events_.insert(events_.end(), added.begin(), added.end());
  end_frame_ = frame;
  alpha_lock_down_ = alpha;
  return true;
}

// Applies all events due since the last call, so skipped frames are caught up, though a key both
// pressed and released in the gap is not seen. The alpha lock is flipped rather than set, so the
// matrix must start with it up to agree with what add_script assumed.
void KeyPlayer::at_frame(uint64_t frame, KeyMatrix* matrix) {
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    const Event& event = events_[next_++];
    if (event.toggle_alpha) {
      matrix->alpha_lock_down = !matrix->alpha_lock_down;
    } else {
      matrix->pressed = event.pressed;
    }
  }
}

// Reports one key at most: the first in table order that gives a code for this unit. The modifiers
// rank FCTN, then CTRL, then SHIFT, and only the highest one held counts.
KeyboardScanner::Result KeyboardScanner::scan(const KeyMatrix& matrix, uint8_t unit) {
  if (unit == 0 || unit > 5) unit = last_unit_;
  last_unit_ = unit;
  Result result{unit, kNoKey, 0, 0, false};
  const bool fctn = matrix.is_pressed(keys::kFctn);
  const bool shift = matrix.is_pressed(keys::kShift);
  const bool ctrl = matrix.is_pressed(keys::kCtrl);
  int slot = 0;
  if (unit == 1 || unit == 2) {
    slot = unit;
    const int stick = 5 + unit;
    auto held = [&](int row) { return matrix.is_pressed(key_place(stick, row)); };
    result.joystick_y = held(keys::kJoystickUp) ? 0x04 : held(keys::kJoystickDown) ? 0xFC : 0;
    result.joystick_x = held(keys::kJoystickRight) ? 0x04 : held(keys::kJoystickLeft) ? 0xFC : 0;
    const std::string_view half = unit == 1 ? kLeftHalf : kRightHalf;
    // The index in the string is the code, so the lowest index wins when several keys are held: X
    // with A gives 0.
    for (std::size_t code = 0; code < half.size() && result.key == kNoKey; ++code) {
      if (matrix.is_pressed(place_of(half[code]))) result.key = static_cast<uint8_t>(code);
    }
    // The fire button counts only when no key of this half is held.
    if (result.key == kNoKey && held(keys::kJoystickFire)) result.key = 18;
  } else {
    for (int column = 0; column < 6 && result.key == kNoKey; ++column) {
      for (int row = 0; row < 8; ++row) {
        const char base = kMatrixChars[column][row];
        if (base == 0 || !matrix.is_pressed(key_place(column, row))) continue;
        const bool letter = base >= 'A' && base <= 'Z';
        int code = -1;
        if (fctn) {
          for (const FctnCode& f : kFctnCodes) {
            if (f.key == base) code = f.code;
          }
          if (const std::size_t at = kFctnFrom.find(base); code < 0 && at != std::string_view::npos) {
            code = static_cast<unsigned char>(kFctnTo[at]);
          }
        } else if (ctrl) {
          // CTRL-C gives 0x03 for unit 4 and 0x83 for unit 5. Other keys leave code at -1, and the
          // search goes on to the next held key.
          if (letter && unit != 3) code = (unit == 4 ? 0x00 : 0x80) + (base - 'A' + 1);
        } else if (shift) {
          const std::size_t at = kShiftedFrom.find(base);
          code = at != std::string_view::npos ? kShiftedTo[at] : base;
        } else if (letter && unit != 3 && !matrix.alpha_lock_down) {
          code = base - 'A' + 'a';
        } else {
          code = base;
        }
        if (code >= 0) {
          result.key = static_cast<uint8_t>(code);
          break;
        }
      }
    }
  }
  uint8_t& previous = previous_[slot];
  // Units 3 to 5 share slot 0, so a key held while the program switches between them is new only
  // if its code changes. A scan without a key stores kNoKey, which makes the same key new when
  // pressed again.
  result.new_key = result.key != kNoKey && result.key != previous;
  previous = result.key;
  return result;
}
