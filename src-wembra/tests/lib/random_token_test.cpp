#include "lib/random_token.h"

#include <gtest/gtest.h>

#include <set>

namespace vexa3d {
namespace {

// The page scripts compare tokens as text: 32 lower-case hex digits, new each time.
TEST(RandomToken, IsFreshHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto token = random_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace vexa3d
