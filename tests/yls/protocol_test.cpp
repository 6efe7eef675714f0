// The language server's pieces that the conversations reach only in part: positions in code
// units, the framing of messages in pieces, settings and the replay of its fuzz inputs.
#include <gtest/gtest.h>

#include "../../fuzz/yls_fuzz_support.h"
#include "support/run_support.h"
#include "encoding/opcode_table.h"
#include "yls/json_rpc.h"
#include "yls/reference.h"
#include "yls/settings.h"
#include "yls/text.h"
#include "yls/uri.h"

namespace {

using yls::PositionEncoding;

TEST(YlsPositions, CountCodeUnitsBeforeAByteColumn) {
  // A tab is one unit; é is 2 bytes and 1 unit; U+1F600 is 4 bytes and 2 UTF-16 units; a byte
  // that is not UTF-8 (a lone continuation byte, a cut sequence, an overlong form) is one unit.
  struct {
    const char* line;
    size_t bytes, utf16;
  } const cases[] = {
      {"\tMOV R1,R2", 5, 5},
      {"caf\xc3\xa9 X", 6, 5},
      {"\xf0\x9f\x98\x80X", 5, 3},
      {"\x80\x80X", 3, 3},
      {"\xe2\x82X", 3, 3},
      {"\xc0\xafX", 3, 3},
      {"\xed\xa0\x80X", 4, 4},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yls::units_before(c.line, c.bytes, PositionEncoding::UTF16), c.utf16) << c.line;
    EXPECT_EQ(yls::units_before(c.line, c.bytes, PositionEncoding::UTF8), c.bytes) << c.line;
    EXPECT_EQ(yls::bytes_before(c.line, c.utf16, PositionEncoding::UTF16), c.bytes) << c.line;
  }
  // A position inside a surrogate pair or past the end.
  EXPECT_EQ(yls::bytes_before("\xf0\x9f\x98\x80X", 1, PositionEncoding::UTF16), 4u);
  // A UTF-8 position inside a character stands for the start of the next, as in UTF-16.
  EXPECT_EQ(yls::bytes_before("\xc3\xa9X", 1, PositionEncoding::UTF8), 2u);
  EXPECT_EQ(yls::bytes_before("\xffX", 1, PositionEncoding::UTF8), 1u);
  EXPECT_EQ(yls::bytes_before("AB", 9, PositionEncoding::UTF16), 2u);
  EXPECT_EQ(yls::bytes_before("AB", 9, PositionEncoding::UTF8), 2u);
}

TEST(YlsPositions, EditsBetweenClientPositions) {
  yls::Text text("A\xc3\xa9" "B\r\n\xf0\x9f\x98\x80" "CD\nlast");
  EXPECT_EQ(text.line_count(), 3u);
  EXPECT_EQ(text.line(0), "A\xc3\xa9" "B");  // CR is no column
  text.replace({1, 2}, {1, 3}, "x", PositionEncoding::UTF16);
  EXPECT_EQ(text.line(1), "\xf0\x9f\x98\x80xD");
  text.replace({0, 1}, {1, 2}, "", PositionEncoding::UTF16);  // across a line end
  EXPECT_EQ(text.bytes(), "AxD\nlast");
  text.replace({1, 4}, {1, 4}, "\nmore", PositionEncoding::UTF8);
  EXPECT_EQ(text.line_count(), 3u);
  text.replace({9, 0}, {0, 0}, "", PositionEncoding::UTF8);  // reversed, past the end
  EXPECT_EQ(text.bytes(), "");
  EXPECT_EQ(text.position(0, 5, PositionEncoding::UTF16).character, 0u);
}

TEST(YlsFraming, MessagesInPiecesAndBadHeaders) {
  std::string stream = yls::frame_message({{"a", 1}}) + "\r\n" +
                       "content-length:  7 \r\nContent-Type: x\r\n\r\n{\"b\":2}" +
                       "Content-Length: x\r\n\r\n" + "Content-Length: 2\n\n{}";
  for (size_t piece : {1u, 3u, 1000u}) {
    yls::MessageReader reader;
    std::vector<std::string> bodies;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(stream.substr(at, piece));
      yls::Frame f;
      while (reader.next(f)) bodies.push_back(f.bad_header ? "BAD" : f.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "BAD", "{}"})) << piece;
    EXPECT_FALSE(reader.pending());
  }
  // After bytes that are no header, a length beyond the limit or a body shorter than its
  // length, the next message is read from its header.
  std::string good = yls::frame_message({{"c", 3}});
  for (const std::string& bad : std::vector<std::string>{"garbage\nmore garbage\n", "xxxx", std::string(5000, 'z'),
                          "Content-Length: 99999999999\r\n\r\n{}",
                          "Content-Length: 500\r\n\r\n{\"id\":1", "Content-Type: x\r\n\r\n"}) {
    for (size_t piece : {1u, 1000u}) {
      std::string stream = bad + good;
      yls::MessageReader reader;
      std::vector<std::string> bodies;
      for (size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.substr(at, piece));
        yls::Frame f;
        while (reader.next(f)) bodies.push_back(f.bad_header ? "BAD" : f.body);
      }
      EXPECT_EQ(bodies, (std::vector<std::string>{"BAD", "{\"c\":3}"})) << bad << " " << piece;
    }
  }
  // Bytes that are not UTF-8 in a string are written as U+FFFD, never as invalid JSON.
  std::string out = yls::dump_json({{"m", std::string("\xff")}});
  EXPECT_EQ(out, "{\"m\":\"\xef\xbf\xbd\"}");
}

TEST(YlsFraming, NumbersOfAnyKindAreIntegersInRange) {
  for (auto [text, want] : std::vector<std::pair<const char*, long long>>{
           {"12", 12}, {"-3", -3}, {"2.9", 2}, {"1e300", 1LL << 53}, {"-1e300", -(1LL << 53)},
           {"18446744073709551615", 1LL << 53}, {"-9223372036854775808", -(1LL << 53)}})
    EXPECT_EQ(yls::integer_of(yls::json::parse(text)), want) << text;
  EXPECT_THROW(yls::integer_of(yls::json("7")), yls::json::exception);
}

TEST(YlsFraming, BytesThatAreNotUtf8ReachTheStringsAsTheyAre) {
  struct Case {
    std::string body, text;
  };
  for (const Case& c : std::vector<Case>{
           {"{\"t\":\"A\xff\xc3\"}", "A\xff\xc3"},
           {"{\"t\":\"\tB\"}", "\tB"},
           {"{\"t\":\"\\udcff\\u00e9\"}", "\xff\xc3\xa9"},
           {"{\"t\":\"\\ud800x\\ud83d\\ude00\"}", "\xef\xbf\xbdx\xf0\x9f\x98\x80"},
           {"{\"t\":\"\\\\udcff\xff\"}", "\\udcff\xff"},
       }) {
    yls::json value = yls::parse_message(c.body);
    ASSERT_FALSE(value.is_discarded()) << c.body;
    EXPECT_EQ(value["t"], c.text) << c.body;
  }
  EXPECT_TRUE(yls::parse_message("{\"t\":\xff}").is_discarded());
  EXPECT_TRUE(yls::parse_message("{\"t\":\"\xff\"").is_discarded());
}

TEST(YlsSettings, ReadKeyByKeyAndRefused) {
  yls::Settings s;
  std::string reason;
  ASSERT_TRUE(yls::read_settings(yls::json::parse(R"({"dialect":"ea","include":["lib","/abs"],
      "define":{"DEBUG":true,"N":-1},"registers":false,"instructions":"99000"})"),
                                 "/w", true, s, reason));
  EXPECT_EQ(yls::assembler_options(s),
            (std::vector<std::string>{"--dialect=ea", "-ph", "-pn", "--include=/w/lib",
                                      "--include=/abs", "--define=DEBUG=1",
                                      "--define=N=65535"}));
  yls::Settings client;
  ASSERT_TRUE(yls::read_settings(yls::json::parse(R"({"dialect":"ea","server":{"path":"x"},
      "registers":"no"})"), "/w", false, client, reason));
  yls::Settings file;
  ASSERT_TRUE(yls::read_settings(yls::json::parse(R"({"registers":false})"), "/w", true, file,
                                 reason));
  EXPECT_EQ(yls::assembler_options(yls::overlay(client, file)),
            (std::vector<std::string>{"--dialect=ea", "-pn"}));
  for (const char* bad : {"[]", R"({"dialect":"EA"})", R"({"include":"lib"})",
                          R"({"define":{"1X":1}})", R"({"define":{"X":false}})",
                          R"({"define":{"X":70000}})", R"({"registers":1})", R"({"colour":1})"})
    EXPECT_FALSE(yls::read_settings(yls::json::parse(bad), "/w", true, file, reason)) << bad;
}

TEST(YlsUris, FileNamesBothWays) {
  EXPECT_EQ(yls::uri_to_path("file:///home/a%20b/c%3A.yol"), "/home/a b/c:.yol");
  EXPECT_EQ(yls::uri_to_path("FILE://localhost/x"), "/x");
  EXPECT_EQ(yls::uri_to_path("file://other/x"), "");
  EXPECT_EQ(yls::uri_to_path("untitled:Untitled-1"), "");
  EXPECT_EQ(yls::uri_to_path("file:///a%00b"), "");
  EXPECT_EQ(yls::path_to_uri("/home/a b/\xc3\xa9.yol"), "file:///home/a%20b/%C3%A9.yol");
  EXPECT_EQ(yls::uri_to_path(yls::path_to_uri("/x/#?%.yol")), "/x/#?%.yol");
}

class YlsReplay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(YlsReplay, ServerAnswersEveryRequestWithFramedJson) {
  EXPECT_EQ(ylsfuzz::run_one(GetParam().bytes()), "");
}

INSTANTIATE_TEST_SUITE_P(Saved, YlsReplay, ::testing::ValuesIn(saved_fuzz_inputs({"yls"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

}  // namespace

namespace {

// The editor's list of mnemonics is the assembler's: every row with its instruction set.
TEST(YlsReference, MnemonicsAreTheOpcodeTable) {
  ASSERT_EQ(yls::mnemonics().size(), static_cast<size_t>(OPCODE_COUNT));
  for (const OpcodeEntry& row : OPCODE_TABLE) {
    std::string name(row.mnemonic, 4);
    name.erase(name.find_last_not_of(' ') + 1);
    const yls::MnemonicHelp* help = yls::find_mnemonic_help(name);
    ASSERT_NE(help, nullptr) << name;
    yls::InstructionSet set = row.instruction_set == 'h'   ? yls::InstructionSet::TMS99000
                              : row.instruction_set == 'g' ? yls::InstructionSet::EXTENDED
                                                           : yls::InstructionSet::TMS9900;
    EXPECT_EQ(help->set, set) << name;
  }
  EXPECT_EQ(yls::loader_names().size(), 25u);
  EXPECT_EQ(yls::find_loader_name("VSBW")->value, 0x210C);
}

}  // namespace

namespace {

std::vector<yls::json> replies(const std::string& bytes) {
  std::vector<yls::json> out;
  yls::MessageReader reader;
  reader.feed(bytes);
  yls::Frame f;
  while (reader.next(f)) out.push_back(yls::json::parse(f.body));
  return out;
}

// A cancellation reaches the request that waits for it and no other: not one answered before,
// whose id the client may use again.
TEST(YlsServer, CancellationReachesOnlyAWaitingRequest) {
  yls::Server server;
  server.confine_to_buffers();
  using ylsfuzz::message;
  using ylsfuzz::request;
  server.feed(message(request(1, "initialize", yls::json::object())));
  server.process();
  server.take_output();
  yls::json cancel_7 = {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 7}}}};
  server.feed(message(request(7, "workspace/symbol", {{"query", ""}})) + message(cancel_7) +
              message(request(8, "workspace/symbol", {{"query", ""}})));
  server.process();
  std::vector<yls::json> out = replies(server.take_output());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]["id"], 7);
  EXPECT_EQ(out[0]["error"]["code"], -32800);
  EXPECT_EQ(out[1]["id"], 8);
  EXPECT_TRUE(out[1].contains("result"));
  server.feed(message(cancel_7));
  server.feed(message(request(7, "workspace/symbol", {{"query", ""}})));
  server.process();
  out = replies(server.take_output());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].contains("result"));
}

TEST(YlsServer, AMessageNestedTooDeeplyIsRefused) {
  yls::Server server;
  server.confine_to_buffers();
  server.feed(ylsfuzz::message(ylsfuzz::request(1, "initialize", yls::json::object())));
  server.process();
  server.take_output();
  // Parameters 200,000 levels deep, with a byte that is not UTF-8 at the bottom.
  std::string deep = "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"textDocument/hover\",\"params\":" +
                     std::string(200000, '[') + "\"\xff\"" + std::string(200000, ']') + "}";
  server.feed("Content-Length: " + std::to_string(deep.size()) + "\r\n\r\n" + deep);
  server.feed(ylsfuzz::message(ylsfuzz::request(6, "workspace/symbol", {{"query", ""}})));
  server.process();
  std::vector<yls::json> out = replies(server.take_output());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]["id"], 5);
  EXPECT_EQ(out[0]["error"]["code"], -32600);
  EXPECT_TRUE(out[1].contains("result"));
}

}  // namespace
