#pragma once
// A fresh run state whose main source is an in-memory file of exact bytes, for driving the line
// reader and the tokenizer directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/state.h"

class SourceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    Console console;
    console.out = out_;
    console.err = err_;
    reset_state(console);
  }

  void TearDown() override {
    close_text_file(g_state.source_file);
    close_text_file(g_state.source.copy_file);
    std::fclose(out_);
    std::fclose(err_);
  }

  /// A read-only stream holding exactly these bytes.
  static std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
  }

  void use_source(const std::string& bytes) { g_state.source_file.file = stream_of(bytes); }

  /// Everything written so far to the console's standard output or standard error.
  static std::string text_of(std::FILE* f) {
    std::fflush(f);
    long end = std::ftell(f);
    std::string text(static_cast<size_t>(end), '\0');
    std::rewind(f);
    size_t got = std::fread(text.data(), 1, text.size(), f);
    text.resize(got);
    std::fseek(f, 0, SEEK_END);
    return text;
  }
  std::string console_output() const { return text_of(out_); }
  std::string console_errors() const { return text_of(err_); }

  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};
