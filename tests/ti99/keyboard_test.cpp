/*
 * Checks two steps of keyboard emulation: scripts of text played as keys held down frame by frame,
 * and a matrix of held keys decoded into the codes of a keyboard unit. Both meet in KeyMatrix,
 * whose pressed field has one bit per key place. The script tests queue text with add_script, then
 * step a KeyPlayer through the frames from 0 and compare the masks. The scan tests fill a matrix
 * by hand and pass it to a KeyboardScanner, which remembers earlier scans.
 */
#include "ti99/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The 1 is widened to 64 bits before the shift, since a plain int could not reach the higher
// places. The place must be from 0 to 63.
uint64_t bit(int place) { return uint64_t{1} << place; }

// The keys held in each frame from 0 up to (not including) frames.
std::vector<uint64_t> timeline(KeyPlayer* player, int frames) {
  // One matrix serves the whole run and is passed to the player again in each frame, in rising
  // order.
  KeyMatrix matrix;
  std::vector<uint64_t> held;
  for (int f = 0; f < frames; ++f) {
    player->at_frame(f, &matrix);
    held.push_back(matrix.pressed);
  }
  return held;
}

TEST(KeyScript, EachKeyHeldThreeFramesAndReleasedThree) {
  KeyPlayer player;
  std::string error;
  ASSERT_TRUE(player.add_script(2, "a{WAIT 4}B", &error)) << error;
  const uint64_t a = bit(key_place(5, 5));
  const uint64_t shifted_b = bit(key_place(4, 7)) | bit(keys::kShift);
  // Frames 0 and 1 come before the start. Then a is held in 2-4 and released in 5-7, the wait
  // fills 8-11, and B is held in 12-14 and released in 15-17. The script is used up at 18, after
  // the last release.
  const std::vector<uint64_t> expected = {0, 0, a, a, a, 0, 0, 0, 0, 0, 0, 0,
                                          shifted_b, shifted_b, shifted_b, 0, 0, 0, 0};
  EXPECT_EQ(timeline(&player, 19), expected);
  EXPECT_FALSE(player.used_up(17));
  EXPECT_TRUE(player.used_up(18));
}

TEST(KeyScript, NamesShiftedCharactersAndTheAlphaLock) {
  struct Case {
    const char* text;
    uint64_t keys;
  };
  // Names are accepted in either case, and a character brings its own SHIFT or FCTN. A single
  // brace opens a name, so a brace to be typed is doubled.
  const Case cases[] = {
      {"{ENTER}", bit(keys::kEnter)},
      {"\n", bit(keys::kEnter)},
      {"{fctn-=}", bit(keys::kFctn) | bit(keys::kEquals)},
      {"{QUIT}", bit(keys::kFctn) | bit(keys::kEquals)},
      {"{DOWN}", bit(keys::kFctn) | bit(key_place(1, 7))},
      {"{CTRL-C}", bit(keys::kCtrl) | bit(key_place(2, 7))},
      {"{SHIFT-SPACE}", bit(keys::kShift) | bit(keys::kSpace)},
      {"{JOY2-LEFT}", bit(key_place(7, keys::kJoystickLeft))},
      {"+", bit(keys::kShift) | bit(keys::kEquals)},
      {"-", bit(keys::kShift) | bit(key_place(5, 0))},
      {"?", bit(keys::kFctn) | bit(key_place(2, 2))},
      {"\"", bit(keys::kFctn) | bit(key_place(5, 2))},
      {"{{", bit(keys::kFctn) | bit(key_place(3, 5))},
      {"7", bit(key_place(3, 3))},
  };
  for (const Case& c : cases) {
    KeyPlayer player;
    std::string error;
    ASSERT_TRUE(player.add_script(0, c.text, &error)) << c.text << ": " << error;
    EXPECT_EQ(timeline(&player, 1)[0], c.keys) << c.text;
  }
  // With the lock down, upper case needs no SHIFT and lower case cannot be typed.
  KeyPlayer player;
  std::string error;
  ASSERT_TRUE(player.add_script(0, "{ALPHA}Q", &error)) << error;
  KeyMatrix matrix;
  // The lock is down in the same frame in which Q is first held, so {ALPHA} takes up no frames.
  player.at_frame(0, &matrix);
  EXPECT_TRUE(matrix.alpha_lock_down);
  EXPECT_EQ(matrix.pressed, bit(key_place(5, 6)));
  // The lock set by the first script still counts when a second one is added to the same player.
  EXPECT_FALSE(player.add_script(0, "q", &error));
  EXPECT_EQ(error, "keys: 'q' is lower case, but the alpha lock is down");
}

TEST(KeyScript, ErrorsSayWhat) {
  // The name is raised to capitals before it is read, which is why the message for {WAIT x} quotes
  // 'X'.
  const std::pair<const char*, const char*> cases[] = {
      {"{ENTER", "keys: '{' without its '}' at character 1"},
      {"{WAIT x}", "keys: {WAIT N} needs a number of frames, not 'X'"},
      {"{FCTN-%}", "keys: no key is named {FCTN-%}"},
      {"{JOY3-UP}", "keys: no key is named {JOY3-UP}"},
      {"\t", "keys: no key types the character >9"},
  };
  for (const auto& [text, message] : cases) {
    KeyPlayer player;
    std::string error;
    EXPECT_FALSE(player.add_script(0, text, &error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(KeyScript, ALaterScriptWaitsForTheOneBefore) {
  KeyPlayer player;
  std::string error;
  ASSERT_TRUE(player.add_script(0, "AB", &error));   // frames 0-11
  ASSERT_TRUE(player.add_script(5, "C", &error));    // starts at 12, not 5
  ASSERT_TRUE(player.add_script(40, "D", &error));   // at 40
  // Plays 41 frames so that index 40, the first frame of D, exists.
  const std::vector<uint64_t> held = timeline(&player, 41);
  EXPECT_EQ(held[12], bit(key_place(2, 7)) | bit(keys::kShift));
  EXPECT_EQ(held[39], 0u);
  EXPECT_EQ(held[40], bit(key_place(2, 5)) | bit(keys::kShift));
}

TEST(KeyboardScan, CodesOfEachUnit) {
  struct Case {
    uint64_t keys;
    bool alpha;
    uint8_t unit;
    uint8_t code;
  };
  const uint64_t a = bit(key_place(5, 5));
  const Case cases[] = {
      {a, false, 5, 'a'},
      {a, true, 5, 'A'},
      {a | bit(keys::kShift), false, 5, 'A'},
      {a, false, 3, 'A'},
      {a | bit(keys::kCtrl), false, 5, 0x81},
      {a | bit(keys::kCtrl), false, 4, 0x01},
      {a | bit(keys::kFctn), false, 5, '|'},
      {bit(keys::kFctn) | bit(keys::kEquals), false, 5, 0x05},
      {bit(keys::kFctn) | bit(key_place(1, 4)), false, 5, 0x04},  // FCTN-2: INS
      {bit(keys::kShift) | bit(key_place(5, 4)), false, 5, '!'},
      {bit(keys::kEnter), false, 3, 0x0D},
      {bit(keys::kSpace), false, 5, ' '},
      {bit(keys::kShift), false, 5, 0xFF},
      {bit(key_place(1, 7)), false, 1, 0},    // X: the left half's code 0
      {bit(key_place(5, 4)), false, 1, 19},   // 1
      {bit(key_place(3, 0)), false, 2, 0},    // M: the right half's 0
      {bit(key_place(4, 3)), false, 2, 19},   // 6
      {bit(key_place(3, 0)), false, 1, 0xFF}, // M is not on the left half
      {bit(key_place(6, keys::kJoystickFire)), false, 1, 18},
  };
  for (const Case& c : cases) {
    // A new scanner for each row keeps the last unit and the held keys of one case out of the
    // next.
    KeyboardScanner scanner;
    KeyMatrix matrix;
    matrix.pressed = c.keys;
    matrix.alpha_lock_down = c.alpha;
    EXPECT_EQ(scanner.scan(matrix, c.unit).key, c.code)
        << "unit " << int(c.unit) << " keys " << std::hex << c.keys;
  }
}

TEST(KeyboardScan, NewKeysJoysticksAndUnitZero) {
  KeyboardScanner scanner;
  KeyMatrix matrix;
  matrix.pressed = bit(key_place(5, 5));
  EXPECT_TRUE(scanner.scan(matrix, 3).new_key);
  EXPECT_FALSE(scanner.scan(matrix, 3).new_key) << "still held";
  EXPECT_EQ(scanner.scan(matrix, 0).unit, 3) << "unit 0 is the last unit";
  matrix.pressed = 0;
  // This scan lets the scanner see the release. Without it, the next press would look like the
  // same key still held.
  EXPECT_FALSE(scanner.scan(matrix, 3).new_key);
  matrix.pressed = bit(key_place(5, 5));
  EXPECT_TRUE(scanner.scan(matrix, 3).new_key) << "pressed again after a release";
  matrix.pressed = bit(key_place(7, keys::kJoystickUp)) | bit(key_place(7, keys::kJoystickLeft));
  const KeyboardScanner::Result stick = scanner.scan(matrix, 2);
  EXPECT_EQ(stick.joystick_y, 0x04);
  // Left is -4 as a signed byte, which is >FC; up is +4. Joystick places do not count as a key
  // here, so the code stays >FF.
  EXPECT_EQ(stick.joystick_x, 0xFC);
  EXPECT_EQ(stick.key, 0xFF);
}

}  // namespace
