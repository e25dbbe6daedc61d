// The operations of the command-line tool: each turns a request into its reply record.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kernel/manifold.h"

namespace vexamanifold {

bool IsKnownOperation(const std::string& op);

// {"ok": true, "version": ...}
nlohmann::json ProbeReply();

// Seconds the booleans of one request may take (MANIVEXA_TIME_LIMIT_S, default 300).
double RequestTimeLimit();

// The reply of `op` (build, build_xml, multi_xml, cross_section) to `request`.
// Throws with a message for a request that cannot be answered.
nlohmann::json RunOperation(const std::string& op, const nlohmann::json& request);

// The mesh of `solid` as the reply of a build: positions (and colours) as base64 float32,
// triangles as base64 uint32, both little-endian.
nlohmann::json MeshReply(const kernel::Manifold& solid);

}  // namespace vexamanifold
