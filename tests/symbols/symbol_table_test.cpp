// The symbol table: the hash and its home slots, linear probing with wrap-around, case-blind
// names, and the two ways the table runs out.
#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/state.h"
#include "support/console_fixture.h"
#include "support/test_state.h"

namespace {

class Symbols : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    empty_symbol_table(test_state());
  }

  int slot_of(const char* name) {
    int32_t value = 0;
    return find_symbol(test_state(), name, &value);
  }
  int32_t value_of(const char* name) {
    int32_t value = 12345;
    find_symbol(test_state(), name, &value);
    return value;
  }
  /// Inserts and gives the stop status, 0 when the insertion did not stop the run.
  int insert_status(const char* name, uint16_t value = 0) {
    try {
      insert_symbol(test_state(), name, value, KIND_ABSOLUTE);
    } catch (const FatalStop& stop) {
      return stop.status;
    }
    return 0;
  }
};

struct HomeCase {
  const char* name;
  int home;
};

// Worked by hand: h = h * 1235 + c in 16 bits, read as signed, magnitude, mod 2000, plus 1.
const HomeCase home_cases[] = {
    {"", 1},        // nothing hashed
    {"A", 66},      // 65
    {"AB", 806},    // 65 * 1235 + 66 = 80341 -> 14805
    {"ab", 806},    // upper-cased before hashing
    {"R0", 1755},   // 82 * 1235 + 48 = 101318 -> 35782 = -29754 as signed
    {"R15", 795},   // -> 20794
    {"JORU", 769},  // h is 0x8000: its magnitude is 32768
    {"BWJ", 2000},  // -> 43537 = -21999 as signed
    {"BWI", 1},     // -> 43536 = -22000
};

TEST(SymbolHash, HomeSlotsFollowTheHash) {
  for (const HomeCase& c : home_cases) EXPECT_EQ(symbol_home_slot(c.name), c.home) << c.name;
}

TEST_F(Symbols, NameGoesToItsHomeSlotInCapitals) {
  insert_symbol(test_state(), "loop", 0x1234, KIND_RELOCATABLE);
  int slot = slot_of("LOOP");
  EXPECT_EQ(slot, symbol_home_slot("LOOP"));
  EXPECT_STREQ(symbol_name(test_state(), slot), "LOOP");
  EXPECT_EQ(test_state().symbols.symbol_kind[slot], KIND_RELOCATABLE);
  EXPECT_EQ(test_state().symbols.name_offset[slot], 1);  // offset 0 is never used
  EXPECT_EQ(test_state().symbols.pool_next, 6);
  EXPECT_EQ(slot_of("Loop"), slot);
  EXPECT_EQ(value_of("lOoP"), 0x1234);
}

TEST_F(Symbols, AbsentNameGivesSlotZeroAndValueZero) {
  insert_symbol(test_state(), "A", 5, KIND_ABSOLUTE);
  EXPECT_EQ(slot_of("B"), 0);
  EXPECT_EQ(value_of("B"), 0);
  EXPECT_EQ(slot_of("AA"), 0);
  EXPECT_EQ(slot_of(""), 0);
}

TEST_F(Symbols, ValueIsSignExtended) {
  insert_symbol(test_state(), "NEG", 0xFFFE, KIND_ABSOLUTE);
  insert_symbol(test_state(), "TOP", 0x8000, KIND_ABSOLUTE);
  EXPECT_EQ(value_of("NEG"), -2);
  EXPECT_EQ(value_of("TOP"), -32768);
}

TEST_F(Symbols, CollisionTakesTheNextSlotUpward) {
  // M and O0 share home slot 78.
  ASSERT_EQ(symbol_home_slot("M"), 78);
  ASSERT_EQ(symbol_home_slot("O0"), 78);
  insert_symbol(test_state(), "M", 1, KIND_ABSOLUTE);
  insert_symbol(test_state(), "O0", 2, KIND_ABSOLUTE);
  EXPECT_EQ(slot_of("M"), 78);
  EXPECT_EQ(slot_of("O0"), 79);
  EXPECT_EQ(value_of("O0"), 2);
  // A name whose home slot is the taken 79 moves on to 80.
  ASSERT_EQ(symbol_home_slot("N"), 79);
  insert_symbol(test_state(), "N", 3, KIND_ABSOLUTE);
  EXPECT_EQ(slot_of("N"), 80);
}

TEST_F(Symbols, ProbingWrapsFromSlot2000ToSlot1) {
  ASSERT_EQ(symbol_home_slot("CO9"), 2000);
  insert_symbol(test_state(), "BWJ", 1, KIND_ABSOLUTE);  // home 2000
  insert_symbol(test_state(), "CO9", 2, KIND_ABSOLUTE);  // home 2000, taken: wraps to 1
  insert_symbol(test_state(), "BWI", 3, KIND_ABSOLUTE);  // home 1, taken: 2
  EXPECT_EQ(slot_of("BWJ"), 2000);
  EXPECT_EQ(slot_of("CO9"), 1);
  EXPECT_EQ(slot_of("BWI"), 2);
  EXPECT_EQ(value_of("CO9"), 2);
  EXPECT_EQ(value_of("BWI"), 3);
}

TEST_F(Symbols, FirstDefinitionWins) {
  insert_symbol(test_state(), "TWICE", 1, KIND_ABSOLUTE);
  insert_symbol(test_state(), "twice", 2, KIND_RELOCATABLE);
  int first = symbol_home_slot("TWICE");
  EXPECT_EQ(slot_of("TWICE"), first);
  EXPECT_EQ(value_of("TWICE"), 1);
  // The second entry exists in the next slot but is never found.
  EXPECT_EQ(test_state().symbols.symbol_value[first % SYMBOL_SLOTS + 1], 2);
}

TEST_F(Symbols, EmptyNameLivesInSlotOne) {
  insert_symbol(test_state(), "", 7, KIND_ABSOLUTE);
  EXPECT_EQ(slot_of(""), 1);
  EXPECT_EQ(value_of(""), 7);
  EXPECT_STREQ(symbol_name(test_state(), 1), "");
  EXPECT_EQ(test_state().symbols.pool_next, 2);
}

TEST_F(Symbols, BytesAbove127AreKeptAndMatched) {
  insert_symbol(test_state(), "\xE9t\xE9", 9, KIND_ABSOLUTE);
  EXPECT_EQ(value_of("\xE9T\xE9"), 9);
  EXPECT_EQ(slot_of("\xC9T\xC9"), 0);  // only a..z change case
}

TEST_F(Symbols, Insertion2000SucceedsAnd2001StopsTheRun) {
  char name[8];
  for (int i = 0; i < SYMBOL_SLOTS; i++) {
    std::snprintf(name, sizeof name, "S%d", i);
    ASSERT_EQ(insert_status(name, static_cast<uint16_t>(i)), 0) << name;
  }
  // Every name is still found with its value, and an absent one ends its search.
  EXPECT_EQ(value_of("S0"), 0);
  EXPECT_EQ(value_of("S1999"), 1999);
  EXPECT_EQ(slot_of("ABSENT"), 0);
  EXPECT_EQ(console_output(), "");
  EXPECT_EQ(insert_status("ONEMORE"), FATAL_EXIT_STATUS);
  EXPECT_EQ(console_output(), "Fatal Error: Out of symbol table space\n");
}

TEST_F(Symbols, FullNamePoolStopsTheRun) {
  // 150 names of 79 characters take offsets 1 to 12000; 9 places remain.
  std::string long_name(79, 'A');
  for (int i = 0; i < 150; i++) {
    long_name[0] = static_cast<char>('A' + i % 26);
    long_name[1] = static_cast<char>('A' + i / 26);
    ASSERT_EQ(insert_status(long_name.c_str()), 0) << i;
  }
  ASSERT_EQ(test_state().symbols.pool_next, 12001);
  EXPECT_EQ(insert_status("EIGHTCHR"), 0);  // 8 characters and the NUL fill the pool exactly
  EXPECT_EQ(test_state().symbols.pool_next, NAME_POOL_SIZE);
  EXPECT_EQ(value_of("eightchr"), 0);
  EXPECT_EQ(console_output(), "");
  EXPECT_EQ(insert_status(""), FATAL_EXIT_STATUS);
  EXPECT_EQ(console_output(), "Fatal Error: Out of symbol name space\n");
  EXPECT_EQ(test_state().symbols.pool_next, NAME_POOL_SIZE);
}

TEST_F(Symbols, TooLongForThePoolStopsBeforeAnythingIsStored) {
  std::string name(79, 'Z');
  for (int i = 0; i < 150; i++) {
    name[0] = static_cast<char>('A' + i % 26);
    name[1] = static_cast<char>('A' + i / 26);
    ASSERT_EQ(insert_status(name.c_str()), 0);
  }
  EXPECT_EQ(insert_status("NINECHARS"), FATAL_EXIT_STATUS);
  EXPECT_EQ(slot_of("NINECHARS"), 0);
}

}  // namespace
