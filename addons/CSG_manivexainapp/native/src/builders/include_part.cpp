#include "builders/include_part.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/object_keys.h"
#include "solver/solver.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

// Swaps the pipeline's caches for empty ones and swaps them back when it goes.
class CachesSetAside {
 public:
  explicit CachesSetAside(VexaPipeline& p) : p_(p) {
    std::swap(solids_, p_.solidCache);
    std::swap(outlines_, p_.outlineCache);
    std::swap(index_, p_.objectIndex);
    std::swap(indexBuilt_, p_.objectIndexBuilt);
    std::swap(leftOut_, p_.leftOut);
  }
  // What the embedded objects left out of their solids, said in one message.
  std::string LeftOutInside() const {
    std::string said;
    for (const auto& [id, message] : p_.leftOut) said += (said.empty() ? "" : "; ") + message;
    return said;
  }
  ~CachesSetAside() {
    p_.leftOut = std::move(leftOut_);
    p_.solidCache = std::move(solids_);
    p_.outlineCache = std::move(outlines_);
    p_.objectIndex = std::move(index_);
    p_.objectIndexBuilt = indexBuilt_;
  }
  CachesSetAside(const CachesSetAside&) = delete;
  CachesSetAside& operator=(const CachesSetAside&) = delete;

 private:
  VexaPipeline& p_;
  std::map<std::string, Manifold> solids_;
  std::map<std::string, kernel::CrossSection> outlines_;
  std::unordered_map<std::string, const json*> index_;
  bool indexBuilt_ = false;
  std::map<std::string, std::string> leftOut_;
};

// The embedding path while an embedded document is built, put back when it goes.
class EmbeddedPathScope {
 public:
  EmbeddedPathScope(VexaPipeline& p, std::string path) : p_(p), before_(std::move(p.embeddedPath)) {
    p_.embeddedPath = std::move(path);
  }
  ~EmbeddedPathScope() { p_.embeddedPath = std::move(before_); }
  EmbeddedPathScope(const EmbeddedPathScope&) = delete;
  EmbeddedPathScope& operator=(const EmbeddedPathScope&) = delete;

 private:
  VexaPipeline& p_;
  std::string before_;
};

Manifold BuildEmbedded(VexaPipeline& p, const json& doc, const json& obj, const json& content,
                       std::string* leftOut) {
  json embedded = content;
  ApplyPartValues(embedded, obj, doc);
  SolveAllObjects(embedded);
  ResolveDropdowns(embedded);

  CachesSetAside aside(p);
  std::vector<Manifold> solids;
  const json& objects = Jobj(embedded, "objects");
  if (objects.is_array() || objects.is_object()) {
    for (const json& element : objects) {
      if (!Jb(Jobj(element, "visible"), true)) continue;
      const std::string type = Js(element, "type", "");
      const std::string id = Js(element, "vid", "");
      if (type == "parameter" || id.empty()) continue;
      Manifold s = p.BuildInner(embedded, id, nullptr);
      if (!s.IsEmpty()) solids.push_back(std::move(s));
    }
  }
  *leftOut = aside.LeftOutInside();
  return UniteSolids(solids);
}


}  // namespace

Manifold BuildIncludePart(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                          const VexaPipeline::VisitSet*) {
  const IncludePartKeys k = ReadIncludePartKeys(obj);
  if (k.attachmentVid.empty()) return Manifold();
  const json& attachment = FindAttachment(doc, k.attachmentVid, "vexa");
  const json& content = Jobj(attachment, "content");
  if (!content.is_object()) return Manifold();

  // The same attachment with the same part values gives the same part: documents that
  // embed one part twice per level would otherwise build it 2^levels times. Under the
  // embedding path, since attachments are looked up in the document that embeds them.
  std::string key = p.embeddedPath;
  key += '\x1f';
  key += k.attachmentVid;
  key += '\x1e';
  key += Jobj(obj, "partvalues").dump();
  // A part that left out a mesh of its own says so, however often it is embedded.
  auto remember = [&](const std::string& inside) {
    if (!inside.empty()) p.leftOut[vid] = ObjectLabel(obj, vid) + " holds a part that left out a mesh: " + inside;
  };
  auto hit = p.embeddedCache.find(key);
  if (hit != p.embeddedCache.end()) {
    remember(p.embeddedLeftOut[key]);
    return hit->second;
  }
  if (++p.embeddedBuilds > kMaxEmbeddedBuilds)
    throw std::runtime_error("includepart " + vid + ": more than " +
                             std::to_string(kMaxEmbeddedBuilds) +
                             " embedded parts in one request");

  Manifold part;
  std::string inside;
  {
    EmbeddedPathScope scope(p, key);
    part = BuildEmbedded(p, doc, obj, content, &inside);
  }
  p.embeddedCache[key] = part;
  p.embeddedLeftOut[key] = inside;
  remember(inside);
  return part;
}

}  // namespace vexamanifold
