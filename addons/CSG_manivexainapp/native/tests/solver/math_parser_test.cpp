/*
 * Checks an arithmetic parser for its values, the exact text and position of its errors, and its
 * bound on nesting. A MathParser is built over one text, and Parse returns a double or throws
 * std::runtime_error. TryEvalMath wraps the same outcome as a bool and an output value.
 */
#include "solver/math_parser.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace vexamanifold {
namespace {

struct ValueCase {
  const char* text;
  double expected;
};

TEST(MathParser, EvaluatesTable) {
  // "1.2.3" gives 1.2 with no complaint about trailing characters, so the second dot is consumed
  // along with the number.
  const ValueCase cases[] = {
      {"1+2*3", 7},       {"(1+2)*3", 9},        {"8/2/2", 2},      {"1-2-3", -4},
      {" 2 * ( 3 + 4 ) ", 14}, {"\t2\n*\r(3+4)", 14}, {"1.2.3", 1.2}, {".", 0},
      {"+5", 5},          {"5.", 5},             {"-.5", -0.5},     {"3 - -2", 5},
      {"-3*-2", 6},       {"((((7))))", 7},      {"10/4", 2.5},     {"0.1+0.2", 0.1 + 0.2},
  };
  for (const auto& c : cases) {
    MathParser p(c.text);
    EXPECT_DOUBLE_EQ(p.Parse(), c.expected) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
};

TEST(MathParser, ReportsErrorsWithPosition) {
  // A sign belongs to a number and cannot stand before a parenthesis or a blank, and the error
  // points at the sign. In "3---2" the first minus subtracts, and the failed number starts at 2.
  const ErrorCase cases[] = {
      {"", "expected number at pos 0"},
      {"   ", "expected number at pos 3"},
      {"(1+2", "missing ')' at pos 4"},
      {"(1+2  x", "missing ')' at pos 6"},
      {"1,5", "unexpected trailing chars at pos 1"},
      {"2 3", "unexpected trailing chars at pos 2"},
      {"-(2)", "expected number at pos 0"},
      {"- 2", "expected number at pos 0"},
      {"3---2", "expected number at pos 2"},
      {"1+", "expected number at pos 2"},
      {"1e5", "unexpected trailing chars at pos 1"},
      {"()", "expected number at pos 1"},
  };
  for (const auto& c : cases) {
    MathParser p(c.text);
    try {
      p.Parse();
      ADD_FAILURE() << "no error for \"" << c.text << "\"";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(MathParser, DivisionByZeroIsNoError) {
  MathParser inf("1/0");
  EXPECT_TRUE(std::isinf(inf.Parse()));
  MathParser nan("0/0");
  EXPECT_TRUE(std::isnan(nan.Parse()));
}

TEST(MathParser, DeepNestingFailsInsteadOfOverflowing) {
  // Without a nesting bound this recursion exhausts the stack.
  const std::size_t n = 1000000;
  std::string deep(n, '(');
  deep += "1";
  deep += std::string(n, ')');
  MathParser p(deep);
  EXPECT_THROW(p.Parse(), std::runtime_error);

  // The bound is inclusive: exactly kMaxNesting parentheses still parse.
  std::string allowed(MathParser::kMaxNesting, '(');
  allowed += "2";
  allowed += std::string(MathParser::kMaxNesting, ')');
  MathParser ok(allowed);
  EXPECT_EQ(ok.Parse(), 2);
}

TEST(MathParser, TryEvalMathTurnsErrorsIntoFalse) {
  double v = -1;
  EXPECT_TRUE(TryEvalMath("6/4", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryEvalMath("(1", v));
  EXPECT_FALSE(TryEvalMath(std::string(100000, '('), v));
}

}  // namespace
}  // namespace vexamanifold
