#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// A place in the TI-99/4A's keyboard matrix: column (0-7, selected by the 9901's P2-P4) times
/// 8 plus row (0-7, read on INT3-INT10). Columns 6 and 7 are joysticks 1 and 2.
constexpr int key_place(int column, int row) { return column * 8 + row; }

namespace keys {
inline constexpr int kEquals = key_place(0, 0);
inline constexpr int kSpace = key_place(0, 1);
inline constexpr int kEnter = key_place(0, 2);
inline constexpr int kFctn = key_place(0, 4);
inline constexpr int kShift = key_place(0, 5);
inline constexpr int kCtrl = key_place(0, 6);
inline constexpr int kJoystickFire = 0;  // rows of a joystick's column
inline constexpr int kJoystickLeft = 1;
inline constexpr int kJoystickRight = 2;
inline constexpr int kJoystickDown = 3;
inline constexpr int kJoystickUp = 4;
}  // namespace keys

/// The keys held down and the alpha lock's position.
class KeyMatrix {
 public:
  uint64_t pressed = 0;  // bit key_place(column, row)
  bool alpha_lock_down = false;

  bool is_pressed(int place) const { return (pressed >> place) & 1; }
  /// The rows active in a column (bit 0 the row on INT3); with the alpha lock's line selected
  /// (P5 low) a locked alpha key shows on INT7 too.
  uint8_t rows(int column, bool alpha_select) const {
    uint8_t active = static_cast<uint8_t>(pressed >> ((column & 7) * 8));
    if (alpha_select && alpha_lock_down) active |= 0x10;
    return active;
  }
  bool quit() const { return is_pressed(keys::kFctn) && is_pressed(keys::kEquals); }
};

/// Scripted typing: each script is a text to type, from a start frame on. Every key (or key
/// with its SHIFT, FCTN or CTRL) is held for 3 frames and released for 3 before the next.
/// In a text: a character types the key that gives it (upper-case letters with SHIFT while the
/// alpha lock is up, as it starts; a line feed is ENTER), and braces name keys: {ENTER},
/// {SPACE}, {FCTN-=}, {SHIFT-A}, {CTRL-C}, {FCTN}, the console's names {QUIT}, {DEL}, {INS},
/// {ERASE}, {CLEAR}, {BEGIN}, {PROCD}, {AID}, {REDO}, {BACK}, {UP}, {DOWN}, {LEFT}, {RIGHT},
/// the joysticks {JOY1-FIRE}, {JOY1-LEFT}, ... {JOY2-UP}, {WAIT N} (N frames with no key),
/// {ALPHA} (toggles the alpha lock) and {{ for a '{'. Names are in any case.
class KeyPlayer {
 public:
  /// Adds a script starting at a frame, or when the scripts before it have ended if later;
  /// false and error set when the text cannot be typed.
  bool add_script(uint64_t start_frame, std::string_view text, std::string* error);
  /// Sets the matrix as it is during a frame. Frames only move forward.
  void at_frame(uint64_t frame, KeyMatrix* matrix);
  /// True from the frame on which every script has been typed.
  bool used_up(uint64_t frame) const { return frame >= end_frame_; }

 private:
  struct Event {
    uint64_t frame;
    uint64_t pressed;
    bool toggle_alpha;
  };
  std::vector<Event> events_;
  std::size_t next_ = 0;
  uint64_t end_frame_ = 0;
  bool alpha_lock_down_ = false;  // as the scripts leave it, for parsing the next
};

/// The console's keyboard scan (the routine at >000E, and KSCAN): the key code for a key unit
/// (0 the last unit used, 1 and 2 the split keyboard's halves with joysticks 1 and 2, 3 the
/// TI-99/4's upper-case codes, 4 Pascal's, 5 BASIC's), and whether it is a new key.
class KeyboardScanner {
 public:
  struct Result {
    uint8_t unit;       // the unit scanned (0 resolved)
    uint8_t key;        // the code, >FF for none
    uint8_t joystick_y; // units 1 and 2: >04 up, >FC down, 0
    uint8_t joystick_x; // >04 right, >FC left, 0
    bool new_key;       // a key that differs from the one of the unit's last scan
  };
  Result scan(const KeyMatrix& matrix, uint8_t unit);

 private:
  uint8_t last_unit_ = 5;
  uint8_t previous_[3] = {0xFF, 0xFF, 0xFF};  // the last key of units 3-5, 1, 2
};
