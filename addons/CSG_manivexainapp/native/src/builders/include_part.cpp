#include "builders/include_part.h"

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
  }
  ~CachesSetAside() {
    p_.solidCache = std::move(solids_);
    p_.outlineCache = std::move(outlines_);
  }
  CachesSetAside(const CachesSetAside&) = delete;
  CachesSetAside& operator=(const CachesSetAside&) = delete;

 private:
  VexaPipeline& p_;
  std::map<std::string, Manifold> solids_;
  std::map<std::string, kernel::CrossSection> outlines_;
};

}  // namespace

Manifold BuildIncludePart(VexaPipeline& p, const json& doc, const json& obj, const std::string&,
                          const VexaPipeline::VisitSet*) {
  const IncludePartKeys k = ReadIncludePartKeys(obj);
  if (k.attachmentVid.empty()) return Manifold();
  const json& attachment = FindAttachment(doc, k.attachmentVid, "vexa");
  const json& content = Jobj(attachment, "content");
  if (!content.is_object()) return Manifold();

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
  return UniteSolids(solids, false);
}

}  // namespace vexamanifold
