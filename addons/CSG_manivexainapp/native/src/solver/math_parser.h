// Evaluator of the arithmetic left after parameter references are replaced:
// + - * / and parentheses over doubles, nothing else.
#pragma once

#include <cstddef>
#include <string>

namespace vexamanifold {

// Throws std::runtime_error with a message that ends in the byte position of
// the fault.
struct MathParser {
  std::string text;
  std::size_t pos = 0;

  explicit MathParser(std::string t) : text(std::move(t)) {}

  double Parse();
  double ParseExpr();
  double ParseTerm();
  double ParseFactor();

  // Parentheses deeper than this are refused instead of exhausting the stack.
  static constexpr int kMaxNesting = 128;

 private:
  void SkipWhitespace();
  int depth_ = 0;
};

// Parse without exceptions: false on any error.
bool TryEvalMath(const std::string& s, double& out);

}  // namespace vexamanifold
