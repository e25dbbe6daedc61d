// Reading of the request record that arrives on standard input.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// All of descriptor `fd` until end of input, in reads of 64 KiB.
std::string ReadAllInput(int fd);

// A key that must be present and a string; the JSON library's exception otherwise.
std::string RequiredString(const nlohmann::json& request, const char* key);

// `segments` when it is a JSON number (truncated, at most kMaxSegments), else `fallback`.
int ReadSegments(const nlohmann::json& request, int fallback);

// An optional key that, when present, must be a boolean (or a string).
bool OptionalBool(const nlohmann::json& request, const char* key, bool fallback);
std::string OptionalString(const nlohmann::json& request, const char* key,
                           const std::string& fallback);

// The `parts` list of a multi-object 3MF: [vid, name, colour] arrays, leniently read.
std::vector<VexaPipeline::ThreeMFBuildPart> ReadParts(const nlohmann::json& request);

}  // namespace vexamanifold
