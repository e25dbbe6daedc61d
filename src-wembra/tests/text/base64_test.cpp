/*
 * Checks the Base64 codec in both directions. Known bytes are compared with their encoded text,
 * growing prefixes of an ascending byte run go through encode and decode, and malformed text must
 * give an exact reason string.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
}

TEST(Base64, StrictDecodeRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // 37 leaves remainder 1 when divided by 3, so the lengths 0, 37, 74, 111 and so on cycle through
  // no padding, two padding signs and one.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const auto r = base64_decode_strict(base64_encode(all.substr(0, n)));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.bytes, all.substr(0, n));
  }
}

TEST(Base64, StrictDecodeNamesTheFault) {
  // Symbols are reported by decimal byte value and zero-based offset. A bad symbol wins over a bad
  // length: "Zm9v=" has five characters but reports the sign at offset 4. In "QR==" the R stands
  // for 17, binary 010001; one byte uses only its top two bits, so the leftover 0001 must be
  // refused.
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v Yg==", "Invalid symbol 32, offset 4."},
      {"Zm9vY\ng==", "Invalid symbol 10, offset 5."},
      {"Zm8 =", "Invalid symbol 32, offset 3."},
      {"a-b_", "Invalid symbol 45, offset 1."},
      {"ab_c", "Invalid symbol 95, offset 2."},
      {"AB=C", "Invalid symbol 61, offset 2."},
      {"A===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"Zm9v=", "Invalid symbol 61, offset 4."},
      {"QQ===", "Invalid symbol 61, offset 4."},
      {"Q", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& [text, reason] : cases) {
    const auto r = base64_decode_strict(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(r.reason, reason) << testing::PrintToString(text);
  }
}

TEST(Base64, EmptyTextIsValid) {
  const auto r = base64_decode_strict("");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
}  // namespace vexa3d
