/*
 * Wraps a Reply's value or error in the JSON text sent to the page.
 */
#include "lib/reply.h"

namespace vexa3d {

std::string envelope_text(const Reply& reply) {
  const auto dump = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // A null value still gives a complete envelope: {"ok":true,"value":null}.
  if (reply.ok) return "{\"ok\":true,\"value\":" + dump(reply.value) + "}";
  return "{\"ok\":false,\"error\":" + dump(reply.error) + "}";
}

}  // namespace vexa3d
