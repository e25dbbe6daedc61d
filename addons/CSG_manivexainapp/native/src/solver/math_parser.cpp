/*
 * Evaluates an arithmetic text by recursive descent, computing the value while reading, with no
 * tree in between. Parse starts ParseExpr for sums, which calls ParseTerm for products, which
 * calls ParseFactor for numbers and parentheses; a parenthesis leads back to ParseExpr. They share
 * the cursor pos, which only moves forward, and errors leave as exceptions that TryEvalMath turns
 * into false.
 */
#include "solver/math_parser.h"

#include <cstdlib>
#include <stdexcept>

namespace vexamanifold {
namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

[[noreturn]] void Fail(const char* message, std::size_t pos) {
  throw std::runtime_error(message + std::to_string(pos));
}

}  // namespace

void MathParser::SkipWhitespace() {
  while (pos < text.size() && IsWhitespace(text[pos])) ++pos;
}

double MathParser::Parse() {
  double v = ParseExpr();
  SkipWhitespace();
  if (pos < text.size()) Fail("unexpected trailing chars at pos ", pos);
  return v;
}

double MathParser::ParseExpr() {
  double v = ParseTerm();
  for (;;) {
    SkipWhitespace();
    if (pos >= text.size()) break;
    char op = text[pos];
    if (op != '+' && op != '-') break;
    ++pos;
    double rhs = ParseTerm();
    // Folding from the left keeps the usual order: "8-3-2" becomes 5-2 and then 3.
    v = (op == '+') ? v + rhs : v - rhs;
  }
  return v;
}

double MathParser::ParseTerm() {
  double v = ParseFactor();
  for (;;) {
    SkipWhitespace();
    if (pos >= text.size()) break;
    char op = text[pos];
    if (op != '*' && op != '/') break;
    ++pos;
    double rhs = ParseFactor();
    // Dividing by zero does not throw but gives infinity or NaN, so callers have to test the
    // result with isfinite.
    v = (op == '*') ? v * rhs : v / rhs;
  }
  return v;
}

double MathParser::ParseFactor() {
  SkipWhitespace();
  if (pos < text.size() && text[pos] == '(') {
    // Each level costs three stack frames; a hostile text of thousands of
    // "(" must end in an ordinary parse error, not a crash.
    if (depth_ >= kMaxNesting) Fail("nesting too deep at pos ", pos);
    ++pos;
    ++depth_;
    double v = ParseExpr();
    --depth_;
    SkipWhitespace();
    if (pos < text.size() && text[pos] == ')') {
      ++pos;
      return v;
    }
    Fail("missing ')' at pos ", pos);
  }
  std::size_t start = pos;
  // The sign belongs to the number: "2*-3" gives -6, while "-(3)" is refused below.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = pos;
  while (pos < text.size() && IsNumberChar(text[pos])) ++pos;
  if (pos == digits) Fail("expected number at pos ", start);
  // A copy of the token, so that strtod cannot read past it ("1e5" is not ours).
  std::string token = text.substr(start, pos - start);
  return std::strtod(token.c_str(), nullptr);
}

// On failure out keeps its old value, because Parse throws before the assignment.
bool TryEvalMath(const std::string& s, double& out) {
  try {
    MathParser parser(s);
    out = parser.Parse();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace vexamanifold
