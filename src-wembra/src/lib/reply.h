// The answer to one page call and its wire form for the bridge script.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vexa3d {

struct Reply {
  bool ok = false;
  nlohmann::json value;  // the resolved value when ok
  std::string error;     // the rejection text otherwise

  static Reply resolve(nlohmann::json v) { return {true, std::move(v), {}}; }
  static Reply reject(std::string text) { return {false, nullptr, std::move(text)}; }
};

// Answers a call exactly once. May be invoked on any thread; the window layer
// moves it to its main loop.
using Responder = std::function<void(Reply)>;

// {"ok":true,"value":...} or {"ok":false,"error":"..."}; the bridge script
// resolves or rejects with a plain string from it. Ill-formed UTF-8 in texts
// becomes U+FFFD instead of failing.
std::string envelope_text(const Reply& reply);

}  // namespace vexa3d
