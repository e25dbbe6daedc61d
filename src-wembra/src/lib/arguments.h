// Strict decoding of page arguments: each key must hold exactly its JSON type.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.h"

namespace vexa3d {

class Arguments {
 public:
  Arguments(std::string command, const nlohmann::json& args)
      : command_(std::move(command)), args_(args) {}
  // Arguments whose texts take_string may move out.
  Arguments(std::string command, nlohmann::json& args)
      : command_(std::move(command)), args_(args), takeable_(&args) {}

  Result<std::string> string(const char* key) const;
  // As string(), but moves the text out where the arguments allow it: a
  // design of a hundred MiB is then not copied on the main loop.
  Result<std::string> take_string(const char* key) const;
  Result<std::uint64_t> u64(const char* key) const;
  Result<bool> boolean(const char* key) const;

  // The rejection texts, for callers that decode nested values themselves.
  std::string missing(const char* key) const;
  std::string wrong_type(const char* key, const nlohmann::json& v, const char* expected) const;

 private:
  const nlohmann::json* find(const char* key) const;

  std::string command_;
  const nlohmann::json& args_;
  nlohmann::json* takeable_ = nullptr;
};

// The rejection for a name that is in no table.
std::string command_not_found_text(const std::string& name);

}  // namespace vexa3d
