/*
 * Turns the STL attachments that an object lists into one solid. Each listed id is looked up in
 * the document, its base64 text is decoded to bytes, and the bytes are read as a mesh. Reasons for
 * refused meshes gather in one message, which goes to standard error and into the pipeline's
 * leftOut map under the object's vid.
 */
#include "builders/polygons.h"

#include <iostream>

#include "import/stl_reader.h"
#include "pipeline/object_keys.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::vector<uint8_t> DecodeAttachmentBase64(const std::string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    if (c == '=') break;
    const int v = Base64Value(c);
    if (v < 0) continue;
    // Bits queue up until a byte is full: for "TWFu", T (19) and W (22) make 1238 in 12 bits, 1238
    // >> 4 gives the byte 77, and the low 4 bits wait for F.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

Manifold BuildPolygons(VexaPipeline& pipeline, const json& doc, const json& obj, const std::string& vid,
                       const VexaPipeline::VisitSet*) {
  if (!Jobj(obj, "attachmentVids").is_array() || !Jobj(doc, "attachments").is_array())
    return Manifold();
  std::vector<Manifold> solids;
  std::string refused;
  for (const std::string& id : ReadAttachmentVids(obj)) {
    if (id.empty()) continue;
    const json& attachment = FindAttachment(doc, id, "model/stl");
    if (attachment.is_null()) continue;
    const std::vector<uint8_t> bytes = DecodeAttachmentBase64(Js(attachment, "content", ""));
    std::string why;
    Manifold s = StlBufferToManifold(bytes, 0, &why);
    if (!s.IsEmpty()) solids.push_back(std::move(s));
    // The reason decides here, not an empty solid: without one, nothing joins the message.
    if (why.empty()) continue;
    const std::string file = Js(attachment, "filename", "");
    refused += (refused.empty() ? "" : "; ") + std::string("STL attachment ") +
               (file.empty() ? id : "\"" + file + "\" (" + id + ")") + " is left out: " + why;
  }
  // A mesh that gives no solid is never dropped without a word: the object says so, and
  // whatever needs it fails with the same words (VexaPipeline::BuildReference).
  if (!refused.empty()) {
    const std::string message = ObjectLabel(obj, vid) + ": " + refused;
    std::cerr << message << '\n';
    pipeline.leftOut[vid] = message;
  }
  // A refused attachment does not hold back the others.
  return UniteSolids(solids);
}

}  // namespace vexamanifold
