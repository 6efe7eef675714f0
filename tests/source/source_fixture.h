#pragma once
// A fresh run state whose main source is an in-memory file of exact bytes, for driving the line
// reader and the tokenizer directly.
#include <cstdio>
#include <string>

#include "support/console_fixture.h"

class SourceFixture : public ConsoleFixture {
 protected:
  void TearDown() override {
    close_source_files(test_state(), 0);
    ConsoleFixture::TearDown();
  }

  /// A read-only stream holding exactly these bytes.
  static std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
  }

  /// Reads the bytes as the file name, over the files already read.
  static void use_source(const std::string& bytes, const char* name = "t.yol") {
    push_source_file(test_state(), name, stream_of(bytes));
  }
};
