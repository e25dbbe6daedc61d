/*
 * Pins how UTF-8 is validated, repaired and trimmed, and how system error numbers are worded.
 * Validation and lossy decoding split bad input in the same way: the length reported for a bad
 * sequence is also the stretch that one U+FFFD replaces.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/os_error.h"

namespace vexa3d {
namespace {

struct Utf8Case {
  std::string bytes;
  std::string error;  // "" for valid input
};

TEST(Utf8, ReportsTheFirstBadSequenceExactly) {
  // The length counts the bytes that could still begin a valid character. E2 82 is a good start,
  // so a following "y" gives 2 bytes; after ED, A0 is already out of range, so only 1 byte is bad.
  // If the input ends while a character could still be completed, the message says incomplete
  // instead.
  const Utf8Case cases[] = {
      {"", ""},
      {"plain ascii", ""},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", ""},  // ä € 😀
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // > U+10FFFF
      {"x\xE2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98y", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF0\x9Fy", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    const auto err = check_utf8(c.bytes);
    // No error object maps to the empty string, so valid rows fail with the reported message if
    // one appears.
    EXPECT_EQ(err ? err->text() : "", c.error) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("\xE2\x82" "b"), "\xEF\xBF\xBD" "b");       // one subpart of two bytes
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");   // two single bytes
  EXPECT_EQ(utf8_lossy("end\xF0\x9F"), "end\xEF\xBF\xBD");         // truncated tail
  EXPECT_EQ(utf8_lossy("\xC3\xA4"), "\xC3\xA4");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\r\nFehler: x\n"), "Fehler: x");
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80" "a b" "\xE2\x80\xA8"), "a b");  // NBSP, U+3000, U+2028
  EXPECT_EQ(trim_white_space("zeile 1\nzeile 2\n"), "zeile 1\nzeile 2");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not white space
  // Text made of white space alone trims to empty, with both ends meeting.
  EXPECT_EQ(trim_white_space(" \n "), "");
}

// The numbers follow Linux, where 2 is ENOENT and 13 is EACCES.
TEST(OsError, NamesDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace vexa3d
