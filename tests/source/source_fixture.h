#pragma once
// A fresh run state whose main source is an in-memory file of exact bytes, for driving the line
// reader and the tokenizer directly.
#include <cstdio>
#include <string>

#include "support/console_fixture.h"

class SourceFixture : public ConsoleFixture {
 protected:
  void TearDown() override {
    close_text_file(g_state.source_file);
    close_text_file(g_state.source.copy_file);
    ConsoleFixture::TearDown();
  }

  /// A read-only stream holding exactly these bytes.
  static std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
  }

  void use_source(const std::string& bytes) { g_state.source_file.file = stream_of(bytes); }
};
