/*
 * Turns a descriptor's bytes into text and picks single fields out of the parsed request record.
 * The field readers differ in how they take bad input: RequiredString, OptionalBool and
 * OptionalString throw on a wrong type, while ReadSegments and ReadParts quietly fall back or
 * skip.
 */
#include "tool/request.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vexamanifold {

std::string ReadAllInput(int fd) {
  constexpr size_t kChunk = 65536;
  std::string text;
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, kChunk);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      // A read of zero bytes is end of input, the only way out of the loop without an exception.
      return text;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "stdin nicht lesbar");
    }
  }
}

std::string RequiredString(const nlohmann::json& request, const char* key) {
  return request.at(key).get<std::string>();
}

int ReadSegments(const nlohmann::json& request, int fallback) {
  if (!request.is_object()) return fallback;
  auto it = request.find("segments");
  if (it == request.end() || !it->is_number()) return fallback;
  return SegmentsFromNumber(it->get<double>());
}

bool OptionalBool(const nlohmann::json& request, const char* key, bool fallback) {
  // Only an absent key gives the fallback. A key that is present with null goes on to the type
  // check and throws.
  if (!request.is_object() || !request.contains(key)) return fallback;
  const nlohmann::json& value = request.at(key);
  // The JSON library's own message does not say which key was wrong.
  if (!value.is_boolean())
    throw std::invalid_argument(std::string(key) + " must be a boolean, but is " +
                                value.type_name());
  return value.get<bool>();
}

std::string OptionalString(const nlohmann::json& request, const char* key,
                           const std::string& fallback) {
  if (!request.is_object() || !request.contains(key)) return fallback;
  return request.at(key).get<std::string>();
}

std::vector<VexaPipeline::ThreeMFBuildPart> ReadParts(const nlohmann::json& request) {
  std::vector<VexaPipeline::ThreeMFBuildPart> parts;
  if (!request.is_object()) return parts;
  auto list = request.find("parts");
  if (list == request.end() || !list->is_array()) return parts;
  for (const auto& e : *list) {
    // An entry needs a leading string; the later places are optional one by one. ["a", 5, "red"]
    // keeps vid "a" and colour "red" and leaves the name at its default.
    if (!e.is_array() || e.empty() || !e[0].is_string()) continue;
    VexaPipeline::ThreeMFBuildPart part;
    part.vid = e[0].get<std::string>();
    if (e.size() > 1 && e[1].is_string()) part.name = e[1].get<std::string>();
    if (e.size() > 2 && e[2].is_string()) part.color = e[2].get<std::string>();
    // An empty vid names no object, so its entry is dropped.
    if (!part.vid.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace vexamanifold
