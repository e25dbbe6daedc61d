// Imported STL meshes: a `polygons` object unites the STL attachments it lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Lenient standard base64 as attachments carry it: characters outside the alphabet (line
// breaks, spaces) are skipped, decoding stops at the first "=", and every full 8 bits
// give one byte.
std::vector<uint8_t> DecodeAttachmentBase64(const std::string& text);

// For each vid in `attachmentVids`, the first attachment of filetype "model/stl" with
// that vid is read as STL; the solids that are not empty are united.
kernel::Manifold BuildPolygons(VexaPipeline& pipeline, const json& doc, const json& obj,
                               const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
