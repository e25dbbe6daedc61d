#include "lib/long_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa3d {
namespace {

using Clock = LongReplies::Clock;

std::vector<std::string> cut(const std::string& text, std::size_t limit) {
  const auto starts = utf8_piece_starts(text, limit);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    pieces.push_back(text.substr(starts[i], end - starts[i]));
  }
  return pieces;
}

// Each piece becomes a text of its own in the page: none may begin or end
// inside a character, and none is longer than the limit unless one
// character alone is.
TEST(Utf8PieceStarts, CutsOnlyBetweenCharacters) {
  const struct {
    std::string text;
    std::size_t limit;
    std::vector<std::string> pieces;
  } rows[] = {
      {"", 4, {}},
      {"abcdefgh", 4, {"abcd", "efgh"}},
      {"abcdefghi", 4, {"abcd", "efgh", "i"}},
      {"abc\xC3\xA4" "def", 4, {"abc", "\xC3\xA4" "de", "f"}},      // ä across the cut
      {"ab\xE2\x82\xAC" "cd", 4, {"ab", "\xE2\x82\xAC" "c", "d"}},  // € of three bytes
      {"\xF0\x9F\x99\x82\xF0\x9F\x99\x82", 4, {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"}},
      {"\xF0\x9F\x99\x82" "a", 2, {"\xF0\x9F\x99\x82", "a"}},         // longer than the limit
      {"a\xC3\xA4", 1, {"a", "\xC3\xA4"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cut(row.text, row.limit), row.pieces) << row.text << " / " << row.limit;
  }
}

struct FakeClock {
  Clock::time_point t = Clock::time_point() + std::chrono::hours(1);
  LongReplies::Now now() {
    return [this] { return t; };
  }
};

std::shared_ptr<const std::string> text_of(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

// Pieces may be asked for in any order, each once. A piece asked for again
// gives up the answer: the page cannot put it together any more.
TEST(LongReplies, EachPieceOnce) {
  FakeClock clock;
  LongReplies replies(clock.now(), 4);
  const auto a = replies.keep(text_of("{\"ok\":\xC3\xA4" "12345}"));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().size, 14u);
  ASSERT_EQ(a.value().pieces, 4u);
  EXPECT_EQ(replies.take(a.value().id, 2).value().bytes, "1234");
  EXPECT_EQ(replies.take(a.value().id, 0).value().bytes, "{\"ok");
  EXPECT_EQ(replies.take(a.value().id, 2).error(), "Stück 2 der Antwort nicht vorhanden");
  EXPECT_EQ(replies.waiting(), 0u);
  EXPECT_EQ(replies.take(a.value().id, 1).error(), "Antwort nicht mehr vorhanden");
}

TEST(LongReplies, WholeAnswerPutTogether) {
  FakeClock clock;
  LongReplies replies(clock.now(), 3);
  const std::string text = "\xE2\x82\xAC" "abcdefg\xC3\xA4";
  const auto a = replies.keep(text_of(text));
  ASSERT_TRUE(a.ok());
  std::string whole;
  std::shared_ptr<const std::string> held;
  for (std::size_t i = 0; i < a.value().pieces; ++i) {
    auto p = replies.take(a.value().id, i);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_LE(p.value().bytes.size(), 3u);
    whole += p.value().bytes;
    held = p.value().text;
  }
  EXPECT_EQ(whole, text);
  EXPECT_EQ(replies.waiting(), 0u);
  EXPECT_EQ(held.use_count(), 1) << "the piece keeps its bytes, the registry nothing";
  const auto gone = replies.take(a.value().id, 0);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Antwort nicht mehr vorhanden");
}

// Unknown answers, pieces past the end, lapsed answers and a page that went
// all refuse; the bound on waiting answers refuses a new one with a reason.
TEST(LongReplies, RefusesWhatIsNotThere) {
  FakeClock clock;
  LongReplies replies(clock.now(), 4);
  const auto a = replies.keep(text_of("abcdefgh"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(replies.take(a.value().id + 1, 0).error(), "Antwort nicht mehr vorhanden");
  EXPECT_EQ(replies.take(a.value().id, 2).error(), "Stück 2 der Antwort nicht vorhanden");
  EXPECT_EQ(replies.take(a.value().id, 0).error(), "Antwort nicht mehr vorhanden");

  const auto b = replies.keep(text_of("abcdefgh"));
  ASSERT_TRUE(b.ok());
  EXPECT_NE(b.value().id, a.value().id) << "numbers are not used again";
  clock.t += LongReplies::kLapse - std::chrono::seconds(1);
  ASSERT_TRUE(replies.take(b.value().id, 0).ok());
  clock.t += std::chrono::seconds(1);
  EXPECT_EQ(replies.take(b.value().id, 1).error(), "Antwort nicht mehr vorhanden");

  std::vector<LongReplies::Announce> kept;
  for (std::size_t i = 0; i < LongReplies::kWaiting; ++i) {
    auto k = replies.keep(text_of("abcdefgh"));
    ASSERT_TRUE(k.ok());
    kept.push_back(k.value());
  }
  const auto over = replies.keep(text_of("abcdefgh"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "schon 8 lange Antworten warten auf die Seite");
  // A lapsed answer makes room.
  clock.t += LongReplies::kLapse;
  EXPECT_TRUE(replies.keep(text_of("abcdefgh")).ok());

  const auto texts = replies.clear();
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(replies.waiting(), 0u);
  EXPECT_EQ(replies.take(kept[0].id, 0).error(), "Antwort nicht mehr vorhanden");
}

TEST(LongReplies, EmptyAnswerHasNoPieces) {
  LongReplies replies;
  const auto a = replies.keep(text_of(""));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().pieces, 0u);
  EXPECT_EQ(replies.waiting(), 0u);
}

}  // namespace
}  // namespace vexa3d
