// The outcome of a command body: a value or the German text the page sees.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vexa3d {

template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value), {}); }
  static Result failure(std::string text) { return Result(std::nullopt, std::move(text)); }

  bool ok() const { return value_.has_value(); }
  // Throws std::bad_optional_access on a failure.
  const T& value() const { return value_.value(); }
  T& value() { return value_.value(); }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> value, std::string error)
      : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

struct Nothing {};

}  // namespace vexa3d
