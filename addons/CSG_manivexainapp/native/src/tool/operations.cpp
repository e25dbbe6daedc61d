/*
 * Turns a parsed request into a JSON reply by running the geometry pipeline. RunOperation sets the
 * kernel's time limit, then picks the handler by operation name; the handler reads its fields from
 * the request, runs a fresh VexaPipeline and packs the result as rings, as 3MF XML or as a base64
 * mesh. Failures leave as exceptions for the caller to report.
 */
#include "tool/operations.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "export/threemf_xml.h"
#include "pipeline/resolve_2d.h"
#include "pipeline/vexa_pipeline.h"
#include "tool/base64.h"
#include "tool/request.h"

namespace vexamanifold {

using nlohmann::json;

namespace {

constexpr const char* kVersion = "1.0.0";

// Shifting fixes the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

// An empty shape is a normal result with its own reply, not an error.
json EmptyReply() { return json{{"empty", true}}; }

json BuildOrCrossSection(const std::string& op, const json& request) {
  VexaPipeline pipeline;
  const std::string jsonStr = RequiredString(request, "jsonStr");
  const std::string vid = RequiredString(request, "vid");
  // The pipeline's own segments go in as the fallback, so this must run before Build or
  // Resolve2DCrossSection.
  pipeline.segments = ReadSegments(request, pipeline.segments);
  if (op == "build") pipeline.wantColors = OptionalBool(request, "wantColors", false);
  if (op == "build_xml") pipeline.wantColors = true;

  if (op == "cross_section") {
    const kernel::CrossSection outline = pipeline.Resolve2DCrossSection(jsonStr, vid);
    if (outline.IsEmpty()) return EmptyReply();
    return json{{"rings", OutlineRings(outline)}};
  }

  const kernel::Manifold solid = pipeline.Build(jsonStr, vid);
  if (solid.IsEmpty()) return EmptyReply();
  // Both replies are checked as the float reply is; the 3MF keeps the kernel's doubles.
  const kernel::Manifold rounded = FinishForReply(solid, vid);
  if (op == "build") return MeshReply(rounded);

  const std::string name = OptionalString(request, "name", "model");
  return json{{"xml", ManifoldTo3MFModelXML(solid, name)}};
}

json MultiXml(const json& request) {
  const std::string partsJson = RequiredString(request, "partsJson");
  const auto parts = ReadParts(request);
  VexaPipeline pipeline;
  return json{{"xml", pipeline.Build3MFMultiObjectXML(partsJson, parts)}};
}

}  // namespace

// Keep this list in step with the branches of RunOperation; a name missing here is turned away
// before the request runs.
bool IsKnownOperation(const std::string& op) {
  return op == "probe" || op == "build" || op == "build_xml" || op == "multi_xml" ||
         op == "cross_section";
}

json ProbeReply() { return json{{"ok", true}, {"version", kVersion}}; }

// How long the booleans of one request may run before it fails with a message: below the
// shell's 600 s limit, so the user hears why.
double RequestTimeLimit() {
  constexpr double kDefaultSeconds = 300;
  const char* text = std::getenv("MANIVEXA_TIME_LIMIT_S");
  if (!text || !*text) return kDefaultSeconds;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Text without a leading number, zero, negative and non-finite values fall back to 300; trailing
  // text is ignored, so "90s" gives 90.
  return end != text && std::isfinite(v) && v > 0 ? v : kDefaultSeconds;
}

json RunOperation(const std::string& op, const json& request) {
  // The limit is set on the class, not on one solid, so it has to come before the first boolean.
  kernel::Manifold::SetTimeLimit(RequestTimeLimit());
  if (op == "build" || op == "build_xml" || op == "cross_section")
    return BuildOrCrossSection(op, request);
  if (op == "multi_xml") return MultiXml(request);
  if (op == "probe") return ProbeReply();
  throw std::invalid_argument("unbekannte op: " + op);
}

// Both arrays travel as base64 of little-endian 32-bit values: floats in vp, numProp of them per
// vertex, and vertex indices in tv, three per triangle.
json MeshReply(const kernel::Manifold& solid) {
  const kernel::MeshGL mesh = solid.GetMeshGL();
  std::vector<uint8_t> vp;
  vp.reserve(mesh.vertProperties.size() * 4);
  for (float f : mesh.vertProperties) {
    uint32_t bits;
    // Copies the float's bit pattern; a cast would convert the value and lose the fraction.
    std::memcpy(&bits, &f, 4);
    AppendLE32(vp, bits);
  }
  std::vector<uint8_t> tv;
  tv.reserve(mesh.triVerts.size() * 4);
  for (uint32_t i : mesh.triVerts) AppendLE32(tv, i);

  json reply;
  // A negative signed volume means the triangles face inward; the indices are sent unchanged and
  // the receiver is told to flip them.
  reply["flipWinding"] = solid.Volume() < 0;
  reply["numProp"] = mesh.numProp;
  reply["numTri"] = mesh.NumTri();
  reply["tv"] = Base64Encode(tv.data(), tv.size());
  reply["vp"] = Base64Encode(vp.data(), vp.size());
  return reply;
}

}  // namespace vexamanifold
