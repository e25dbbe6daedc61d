// Runs one command through the dispatcher and waits for its reply.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/command_table.h"

namespace vexa3d::testing {

struct CallOutcome {
  bool handled = false;
  Reply reply;
};

inline CallOutcome call_sync(Dispatcher& d, const std::string& name, const std::string& args_json,
                             const std::string& label = "main") {
  // Shared with the callback, so a reply that comes after the timeout still finds a live promise.
  // A second reply would make set_value throw.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  // Empty text becomes JSON null, not an empty object; malformed text throws here, before anything
  // is dispatched.
  Call call{name, args_json.empty() ? nlohmann::json() : nlohmann::json::parse(args_json), label,
            [promise](Reply r) { promise->set_value(std::move(r)); }};
  CallOutcome out;
  out.handled = d.dispatch(std::move(call));
  // Nobody will answer an unhandled command, so waiting would only run into the timeout.
  if (!out.handled) return out;
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    throw std::runtime_error("no reply for " + name);
  }
  out.reply = future.get();
  return out;
}

}  // namespace vexa3d::testing
