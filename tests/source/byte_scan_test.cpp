// The chunk scans against their one-byte-at-a-time definitions, on texts whose tokens, blank runs
// and stops fall on either side of chunk boundaries; the bytes after a text's end are garbage.
#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int reference_token_end(const char* text) {
  int i = 0;
  while (std::strchr(" \t,:;", text[i]) == nullptr) i++;  // strchr finds the NUL too
  return i;
}

int reference_non_blank(const char* text) {
  int i = 0;
  while (text[i] == ' ' || text[i] == '\t') i++;
  return i;
}

/// The text in a buffer with room for the scans past its end, the rest filled with garbage.
struct Padded {
  // The longest text here has 105 characters, so with its NUL at least 150 bytes of garbage follow
  // for a scan that reads whole chunks.
  char bytes[256];
  explicit Padded(const std::string& text) {
    std::memset(bytes, 'g', sizeof bytes);
    // The extra byte is the NUL, without which the text would run on into the garbage.
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
};

TEST(ByteScan, TokenEndsAndTheTextAfterThem) {
  // 'X' is no stop: it begins the next token after blanks, and without blanks it lengthens the
  // first, so 3 letters and "XEND" end at 7. The NUL stands for adding nothing.
  const char stops[] = {',', ':', ';', '\0', 'X'};
  for (int token = 0; token <= 40; token++) {
    for (int blanks = 0; blanks <= 40; blanks++) {
      for (char stop : stops) {
        std::string text = std::string(token, 'A');
        for (int b = 0; b < blanks; b++) text += (b % 3 == 1) ? '\t' : ' ';
        if (stop != '\0') text += stop;
        text += "END";
        Padded p(text);
        SCOPED_TRACE(testing::Message() << token << " " << blanks << " " << static_cast<int>(stop));
        int end = find_token_end(p.bytes);
        ASSERT_EQ(end, reference_token_end(p.bytes));
        ASSERT_EQ(find_non_blank(p.bytes + end), reference_non_blank(p.bytes + end));
        int next = -1;
        // The combined scan must give the same two positions as the separate ones.
        ASSERT_EQ(find_token_end_and_next(p.bytes, next), end);
        ASSERT_EQ(next, end + reference_non_blank(p.bytes + end));
      }
    }
  }
}

TEST(ByteScan, TabsAndLineStops) {
  for (int run = 0; run <= 40; run++) {
    for (char stop : {'\t', '\0'}) {
      // For the NUL the string holds it in the middle, so "tail" still lies behind the end.
      Padded p(std::string(run, 'a') + stop + "tail");
      ASSERT_EQ(find_tab_or_end(p.bytes), run);
    }
  }
  for (int run = 0; run <= 100; run++) {
    for (char stop : {'\n', '\r', '\x1A'}) {
      std::string text = std::string(run, 'b') + stop + "rest";
      // The scan may take at most n bytes: with run 10, n = 5 gives 5 and n = 11 gives 10. 178 is
      // past every text here.
      for (int n : {0, run / 2, run, run + 1, 60, 64, 65, 178}) {
        for (bool wide : {false, true}) {
          Padded p(text);
          char out[256];
          std::memset(out, 0, sizeof out);
          int at = wide ? find_line_stop_wide(p.bytes, out, n) : find_line_stop(p.bytes, out, n);
          int expected = run < n ? run : n;
          ASSERT_EQ(at, expected) << run << " " << n << " " << wide;
          // Only the bytes before the result are compared; the rest of out is left open.
          ASSERT_EQ(std::string(out, static_cast<size_t>(at)),
                    text.substr(0, static_cast<size_t>(at)));
        }
      }
    }
  }
}

TEST(ByteScan, TabsAndEndOfShortTexts) {
  for (int length = 0; length <= 70; length++) {
    std::string text;
    // The tabs shift with the length: 7 characters have them at 1 and 4.
    for (int k = 0; k < length; k++) text += (k % 3 == length % 3) ? '\t' : 'x';
    Padded p(text);
    uint64_t tabs = 0;
    int end = -1;
    bool short_text = find_tabs_and_end_wide(p.bytes, tabs, end);
    ASSERT_EQ(short_text, length < WIDE_SCAN) << length;
    // For a longer text neither tabs nor end is checked.
    if (!short_text) continue;
    ASSERT_EQ(end, length);
    for (int k = 0; k < length; k++)
      ASSERT_EQ((tabs >> k) & 1, text[k] == '\t' ? 1u : 0u) << length << " " << k;
    ASSERT_EQ(tabs >> length, 0u);
  }
}

}  // namespace
