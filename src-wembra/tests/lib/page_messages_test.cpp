/*
 * Checks the parsers for text that a page script sends to the shell: whole calls, camera and
 * device gate messages, pieces of a long call, and asks for a piece of a long answer. Tables pair
 * a message with either the values expected from it or its refusal text, and one loop per table
 * runs the rows. Each parser also takes the expected token, and an empty one makes it refuse even
 * a message that is otherwise well formed.
 */
#include "lib/page_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa3d {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// nested(2) gives [[1]]: depth counts the brackets, not the inner value.
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

std::string call_with_args(const std::string& args) {
  // args goes in as raw JSON beside a valid token, so a refusal comes from args and not from the
  // token.
  return std::string(R"({"cmd":"c","token":")") + kToken + R"(","args":)" + args + "}";
}

std::string gate(const std::string& rest) {
  return std::string(R"({"token":")") + kToken + "\"," + rest + "}";
}

// A gate message of exactly `size` bytes.
std::string gate_of_size(std::size_t size) {
  // The text ends in two quotes and a brace, so size() - 2 lies between the quotes of pad, and the
  // filler goes in without breaking the JSON. size must be no smaller than the unpadded text: the
  // unsigned difference would wrap to a huge length and std::string would throw.
  std::string text = gate(R"("gate":"camera","open":true,"pad":"")");
  text.insert(text.size() - 2, std::string(size - text.size(), 'x'));
  return text;
}

// Every message a page script could send: refused with a text, or taken
// apart as the shell uses it. Nothing may throw.
struct Case {
  const char* what;
  bool bridge;         // the bridge's parser, else the camera gate's
  std::string text;
  const char* refusal;  // a part of the refusal text; empty when taken
  const char* cmd_or_gate = "";
  bool open = false;
};

const std::vector<Case>& cases() {
  const std::string t = std::string("\"") + kToken + "\"";
  // Built once, at the first call. args sits one level inside the message, so
  // nested(kMessageDepthLimit - 1) just meets the depth limit and is refused only for not being an
  // object, while one more level is refused for its depth. A gate message both too deep and too
  // long gets the length text, so length is judged first. The last row is one byte past a bound of
  // 4096, and its 4097 bytes are shown as 1 MiB.
  static const std::vector<Case> all = {
      {"a whole call", true, call_with_args(R"({"path":"/x"})"), "", "c"},
      {"no args", true, std::string(R"({"cmd":"c","token":)") + t + "}", "", "c"},
      {"null args", true, call_with_args("null"), "", "c"},
      {"args a list", true, call_with_args("[1]"), "kein Objekt"},
      {"args a text", true, call_with_args("\"a\""), "kein Objekt"},
      {"args at the depth limit", true, call_with_args(nested(kMessageDepthLimit - 1)), "kein Objekt"},
      {"args past the depth limit", true, call_with_args(nested(kMessageDepthLimit)), "verschachtelt"},
      {"200000 nested lists", true, call_with_args(nested(200000)), "verschachtelt"},
      {"200000 nested objects", true,
       call_with_args(nested_objects(200000)), "verschachtelt"},
      {"not JSON", true, "{", "eigenen Seite"},
      {"empty text", true, "", "eigenen Seite"},
      {"a list", true, "[]", "eigenen Seite"},
      {"a number", true, "1", "eigenen Seite"},
      {"token missing", true, R"({"cmd":"c"})", "eigenen Seite"},
      {"token wrong", true, R"({"cmd":"c","token":"ab"})", "eigenen Seite"},
      {"token a number", true, R"({"cmd":"c","token":1})", "eigenen Seite"},
      {"token true", true, R"({"cmd":"c","token":true})", "eigenen Seite"},
      {"token null", true, R"({"cmd":"c","token":null})", "eigenen Seite"},
      {"token a list", true, R"({"cmd":"c","token":[")" + std::string(kToken) + "\"]}", "eigenen Seite"},
      {"token an object", true, R"({"cmd":"c","token":{}})", "eigenen Seite"},
      {"cmd missing", true, std::string(R"({"token":)") + t + "}", "ungueltiger Aufruf"},
      {"cmd a number", true, std::string(R"({"cmd":3,"token":)") + t + "}", "ungueltiger Aufruf"},

      {"gate opens", false, gate(R"("gate":"camera","open":true)"), "", "camera", true},
      {"gate closes", false, gate(R"("gate":"devices","open":false)"), "", "devices", false},
      {"the message that ended the app", false, R"({"token":1,"gate":"camera","open":true})", "Token"},
      {"gate token true", false, R"({"token":true,"gate":"camera","open":true})", "Token"},
      {"gate token null", false, R"({"token":null,"gate":"camera","open":true})", "Token"},
      {"gate token a list", false, R"({"token":[],"gate":"camera","open":true})", "Token"},
      {"gate token an object", false, R"({"token":{},"gate":"camera","open":true})", "Token"},
      {"gate token missing", false, R"({"gate":"camera","open":true})", "Token"},
      {"gate a number", false, gate(R"("gate":1,"open":true)"), "Tor"},
      {"gate a list", false, gate(R"("gate":["camera"],"open":true)"), "Tor"},
      {"gate missing", false, gate(R"("open":true)"), "Tor"},
      {"gate unknown", false, gate(R"("gate":"microphone","open":true)"), "Tor"},
      {"open missing", false, gate(R"("gate":"camera")"), "open"},
      {"open a text", false, gate(R"("gate":"camera","open":"true")"), "open"},
      {"open a number", false, gate(R"("gate":"camera","open":1)"), "open"},
      {"gate message too deep", false, gate(R"("gate":"camera","open":true,"x":)" + nested(kMessageDepthLimit)),
       "verschachtelt"},
      {"gate message too deep and long", false,
       gate(R"("gate":"camera","open":true,"x":)" + nested(200000)), "zu groß"},
      {"gate message not JSON", false, "camera", "JSON"},
      {"gate message at the length bound", false, gate_of_size(kGateMessageSizeLimit), "", "camera",
       true},
      {"gate message past the length bound", false, gate_of_size(kGateMessageSizeLimit + 1),
       "Nachricht zu groß: 1 MiB (4097 Bytes)"},
  };
  return all;
}

TEST(PageMessages, RefuseEveryMalformedMessage) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    std::string refusal;
    if (c.bridge) {
      const auto r = parse_bridge_message(c.text, kToken);
      if (r.ok()) {
        EXPECT_EQ(r.value().cmd, c.cmd_or_gate);
        // Holds for calls with no args or null args too: both come out as an object, so the user
        // of a call need not tell them apart.
        EXPECT_TRUE(r.value().args.is_object());
      }
      refusal = r.ok() ? "" : r.error();
    } else {
      const auto r = parse_gate_message(c.text, kToken);
      if (r.ok()) {
        EXPECT_EQ(r.value().gate == Gate::camera ? "camera" : "devices", std::string(c.cmd_or_gate));
        EXPECT_EQ(r.value().open, c.open);
      }
      refusal = r.ok() ? "" : r.error();
    }
    // An empty text is found in every string, so a row that should be taken needs the exact
    // comparison with "".
    if (*c.refusal == '\0') EXPECT_EQ(refusal, "");
    else EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
}

// A call past the bound is refused by its length alone: this one would be
// refused as too deep had it been parsed.
TEST(PageMessages, LongerThanTheBoundIsRefusedUnparsed) {
  const std::string text(kMessageSizeLimit + 1, '[');
  const auto r = parse_bridge_message(text, kToken);
  ASSERT_FALSE(r.ok());
  // One byte past the bound already counts as the next whole MiB, hence the + 1 on the first
  // number and not on the last.
  EXPECT_EQ(r.error(), "Nachricht zu groß: " + std::to_string(kMessageSizeLimit / 1048576 + 1) +
                           " MiB (" + std::to_string(text.size()) + " Bytes), höchstens " +
                           std::to_string(kMessageSizeLimit / 1048576) + " MiB");
  // The bound leaves room for an engine request carrying a design at the
  // document bound.
  EXPECT_GE(kMessageSizeLimit, 2 * kDocumentLimit);
}

// Without a token of its own the shell takes nothing, not even a message
// with an empty token.
TEST(PageMessages, EmptyTokenRefusesAll) {
  // The token in the message equals the expected one here, so equality alone would let the call
  // through.
  EXPECT_FALSE(parse_bridge_message(R"({"cmd":"c","token":""})", "").ok());
  EXPECT_FALSE(parse_gate_message(R"({"token":"","gate":"camera","open":true})", "").ok());
}

}  // namespace
}  // namespace vexa3d

namespace vexa3d {
namespace {

// The pieces of a long call: a header line with the token, then the text.
TEST(MessagePieces, HeaderThenText) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string head = R"({"piece":7,"last":false,"token":")" + token + "\"}\n";
  struct Row {
    std::string message;
    std::string error;  // empty: taken apart
    std::uint64_t call = 0;
    bool last = false;
    std::string text;
  };
  // The first newline parts header from text, so "zwei\nZeilen" keeps its own line break and a
  // header with nothing after it gives an empty text. Without that newline the piece is refused,
  // even with a good header. A call number below zero or a last that is no boolean makes the piece
  // invalid, while a wrong or absent token gets a text of its own.
  const Row rows[] = {
      {head + "{\"cmd\":\"a", "", 7, false, "{\"cmd\":\"a"},
      {R"({"piece":8,"last":true,"token":")" + token + "\"}\n", "", 8, true, ""},
      {head + "zwei\nZeilen", "", 7, false, "zwei\nZeilen"},
      {R"({"piece":7,"last":false,"token":"falsch"})" "\n", "Aufruf nur aus der eigenen Seite"},
      {R"({"piece":7,"last":false})" "\n", "Aufruf nur aus der eigenen Seite"},
      {R"({"piece":-1,"last":false,"token":")" + token + "\"}\n", "ungueltiges Stück eines Aufrufs"},
      {R"({"piece":1,"last":"ja","token":")" + token + "\"}\n", "ungueltiges Stück eines Aufrufs"},
      {R"({"piece":1,"last":true,"token":")" + token + "\"}", "ungueltiges Stück eines Aufrufs"},
      {"{\"piece\":1," + std::string(300, ' ') + "\n", "ungueltiges Stück eines Aufrufs"},
  };
  for (const auto& row : rows) {
    // Recognising a piece is separate from accepting it: rows the parser refuses must still be
    // recognised here, so that they get a piece's error.
    ASSERT_TRUE(is_message_piece(row.message)) << row.message;
    const auto piece = parse_message_piece(row.message, token);
    if (!row.error.empty()) {
      ASSERT_FALSE(piece.ok()) << row.message;
      EXPECT_EQ(piece.error(), row.error) << row.message;
      continue;
    }
    ASSERT_TRUE(piece.ok()) << piece.error();
    EXPECT_EQ(piece.value().call, row.call);
    EXPECT_EQ(piece.value().last, row.last);
    EXPECT_EQ(piece.value().text, row.text);
  }
  EXPECT_FALSE(is_message_piece(R"({"cmd":"piece"})"));
  EXPECT_FALSE(parse_message_piece(head, "").ok()) << "an empty token refuses every piece";
}

// The page asking for a piece of a long answer: numbers and the token.
TEST(ReplyPieceAsk, NumbersAndToken) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  // Starts with a comma and closes the object, so it can be appended to whatever fields come
  // before it.
  const std::string tail = R"(,"token":")" + token + "\"}";
  struct Row {
    std::string message;
    std::string error;  // empty: understood
    std::uint64_t reply = 0;
    std::size_t index = 0;
  };
  // 18446744073709551615 is 2^64 - 1, the largest reply number; it must come back exactly, which a
  // double could not do. With a good token, a negative, fractional or quoted number, an absent
  // index, trailing text and an overlong pad each give the same refusal. The rows with a wrong or
  // absent token carry good numbers, so their text comes from the token alone.
  const Row rows[] = {
      {R"({"replyPiece":3,"index":0)" + tail, "", 3, 0},
      {R"({"replyPiece":18446744073709551615,"index":41)" + tail, "", 18446744073709551615u, 41},
      {R"({"replyPiece":3,"index":0,"token":"falsch"})", "Aufruf nur aus der eigenen Seite"},
      {R"({"replyPiece":3,"index":0})", "Aufruf nur aus der eigenen Seite"},
      {R"({"replyPiece":-3,"index":0)" + tail, "ungueltige Frage nach einem Stück der Antwort"},
      {R"({"replyPiece":3,"index":1.5)" + tail, "ungueltige Frage nach einem Stück der Antwort"},
      {R"({"replyPiece":"3","index":0)" + tail, "ungueltige Frage nach einem Stück der Antwort"},
      {R"({"replyPiece":3)" + tail, "ungueltige Frage nach einem Stück der Antwort"},
      {R"({"replyPiece":3,"index":0)" + tail + "x", "ungueltige Frage nach einem Stück der Antwort"},
      {R"({"replyPiece":3,"index":0,"pad":")" + std::string(300, 'x') + "\"" + tail,
       "ungueltige Frage nach einem Stück der Antwort"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(is_reply_piece_ask(row.message)) << row.message;
    const auto ask = parse_reply_piece_ask(row.message, token);
    if (!row.error.empty()) {
      ASSERT_FALSE(ask.ok()) << row.message;
      EXPECT_EQ(ask.error(), row.error) << row.message;
      continue;
    }
    ASSERT_TRUE(ask.ok()) << ask.error();
    EXPECT_EQ(ask.value().reply, row.reply);
    EXPECT_EQ(ask.value().index, row.index);
  }
  EXPECT_FALSE(is_reply_piece_ask(R"({"cmd":"replyPiece"})"));
  // rows[0] is accepted above with the real token, so the empty one is what refuses it here.
  EXPECT_FALSE(parse_reply_piece_ask(rows[0].message, "").ok()) << "an empty token refuses every ask";
}

}  // namespace
}  // namespace vexa3d
