#pragma once
// A fresh run state whose console output and errors go to two temporary files, and what has
// been written to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/state.h"
#include "support/test_state.h"

class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    Console console;
    console.out = out_;
    console.err = err_;
    reset_state(test_state(), console);
  }

  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
  }

  /// Everything written so far to a file that is being written (the console's, a listing).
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
