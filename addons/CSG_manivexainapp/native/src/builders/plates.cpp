#include "builders/plates.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <iostream>

#include "builders/loft.h"
#include "builders/threads.h"
#include "kernel/bevel.h"
#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::CrossSection;
using kernel::Manifold;
using VisitSet = VexaPipeline::VisitSet;

namespace {

constexpr double kMinPlateHeight = 0.0001;

CrossSection OffsetOutline(const CrossSection& cs, double delta, int segments) {
  return cs.Offset(delta, CrossSection::JoinType::Round, 2.0, std::max(segments, 8));
}

// Every contour convex (an outline, a ring): its lofts to its offsets pair like with like,
// so its chamfers are those lofts. Any other outline is bevelled from its straight
// skeleton, where each edge moves in parallel and the lofts would cross at concave corners.
bool ConvexOutline(const CrossSection& cs) {
  const kernel::Polygons polys = cs.ToPolygons();
  if (polys.empty()) return false;
  for (const kernel::SimplePolygon& c : polys) {
    const size_t n = c.size();
    if (n < 3) return false;
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
    for (size_t i = 0; i < n; ++i) {
      const kernel::vec2 a = c[i], b = c[(i + 1) % n], d = c[(i + 2) % n];
      const double turn = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
      if (turn * area < 0) return false;  // turns against the contour's own direction
    }
  }
  return true;
}

// A collar loft that the kernel did not accept, though both outlines exist.
struct NoCollarLoft {};

// One loft of a chamfer collar: from the outline to its offset by delta (top-wide) or
// from the offset to the outline, `size` high, standing on z = base.
Manifold CollarLoft(const CrossSection& outline, double delta, double size, bool topWide,
                    int segments, double base) {
  const CrossSection other = OffsetOutline(outline, delta, segments);
  if (other.IsEmpty()) return Manifold();  // an inward offset that leaves nothing
  const Manifold l =
      topWide ? Loft(outline, other, size, 0, 0, 0) : Loft(other, outline, size, 0, 0, 0);
  if (l.IsEmpty()) throw NoCollarLoft();
  return base == 0 ? l : l.Translate({0, 0, base});
}

// The lofts pair loop with loop, so they hold only while each offset the chamfer lofts to
// has as many loops as the outline: where contours merge or an inset vanishes (a chamfer
// wider than half the outline) the skeleton bevels, whose faces all rise at 45 degrees
// and meet in a ridge.
bool OffsetsKeepLoops(const CrossSection& outline, std::initializer_list<double> deltas, int segments) {
  const size_t loops = outline.NumContour();
  for (const double d : deltas)
    if (OffsetOutline(outline, d, segments).NumContour() != loops) return false;
  return true;
}

// The lofts for a convex outline whose offsets by `deltas` keep its loops; for any other
// outline, or should a loft still fail, the bevel from the straight skeleton. A bevel the
// skeleton cannot give either costs that chamfer, not the plate: the result is then
// `without`, and a line on standard error names the object.
template <typename LoftOp, typename BevelOp>
Manifold Bevelled(const CrossSection& outline, std::initializer_list<double> deltas, int segments,
                  LoftOp loft, BevelOp bevel, const Manifold& without, const std::string& object) {
  if (ConvexOutline(outline) && OffsetsKeepLoops(outline, deltas, segments)) {
    try {
      return loft();
    } catch (const LoftCrossesItself&) {
    } catch (const NoCollarLoft&) {
    }
  }
  try {
    return bevel(outline.ToPolygons());
  } catch (const kernel::TimeLimitError&) {
    throw;
  } catch (const kernel::KernelError& e) {
    std::cerr << object << ": chamfer left out: " << e.what() << '\n';
    return without;
  }
}

// Turns a solid standing on z = 0 upside down onto z = base: its top then lies at base.
Manifold UpsideDown(const Manifold& solid, double base) {
  return solid.Mirror({0, 0, 1}).Translate({0, 0, base});
}

// What a chamfer of size c adds to the mouth of a cut: the band from the outline at z = base
// to the outline grown by c at z = base + c (topWide), or upside down.
Manifold Mouth(const CrossSection& outline, double c, bool topWide, int segments, double base,
               const std::string& object) {
  return Bevelled(
      outline, {c}, segments, [&] { return CollarLoft(outline, c, c, topWide, segments, base); },
      [&](const kernel::Polygons& polys) {
        const Manifold flare = kernel::FlaredPrism(polys, c, c);
        return topWide ? flare.Translate({0, 0, base}) : UpsideDown(flare, base + c);
      },
      Manifold(), object);
}

// A cut body with its collar added is the body with the collar's outer loft added: the
// inner loft lies within the body. The outer lofts of all cuts are plain meshes, so they
// go side by side into one boolean after the bodies.
Manifold CutBodies(const Manifold& solid, const std::vector<Manifold>& bodies,
                   const std::vector<Manifold>& mouths) {
  Manifold result = solid;
  const Manifold all = UniteSolids(bodies);
  if (!result.IsEmpty() && !all.IsEmpty()) result = CleanupSmallFaces(result - all);
  if (result.IsEmpty() || mouths.empty()) return result;
  const Manifold wide = UniteSolids(mouths);
  return wide.IsEmpty() ? result : CleanupSmallFaces(result - wide);
}

Manifold CutThreads(const Manifold& solid, const std::vector<ThreadCut>& cuts) {
  return CutThreadedHoles(solid, cuts);
}

// The `innercuts` entries that are objects with a string `vid`, in order.
std::vector<std::pair<std::string, double>> CutEntries(const json& plate) {
  std::vector<std::pair<std::string, double>> out;
  const json& cuts = Jobj(plate, "innercuts");
  if (!cuts.is_array()) return out;
  for (const json& entry : cuts) {
    const json& vid = Jobj(entry, "vid");
    if (!vid.is_string() || vid.get_ref<const std::string&>().empty()) continue;
    out.emplace_back(vid.get<std::string>(), Jd(Jobj(entry, "depth"), 0));
  }
  return out;
}

// The outlined inner cuts of a plate object; threads are left to the thread cuts.
std::vector<PlateInnerCut> ReadInnerCuts(VexaPipeline& p, const json& doc, const json& plate,
                                         const VisitSet* chain) {
  std::vector<PlateInnerCut> cuts;
  for (const auto& [vid, depth] : CutEntries(plate)) {
    const json& obj = FindObject(doc, vid);
    if (obj.is_null() || Js(obj, "type", "") == "thread") continue;
    CrossSection outline = p.Resolve2DCrossSectionInner(doc, vid, chain);
    if (!outline.IsEmpty()) cuts.push_back({std::move(outline), depth});
  }
  return cuts;
}

// The chamfers and inner cuts of a plate object; outline, depth and offset stay default.
PlateParams ReadCutParams(VexaPipeline& p, const json& doc, const json& plate,
                          const VisitSet* chain) {
  PlateParams params;
  const json& size = Jobj(plate, "size");
  params.faseTopOuter = Jd(Jobj(size, "faseTopOuter"), 0);
  params.faseTopInner = Jd(Jobj(size, "faseTopInner"), 0);
  params.innerCuts = ReadInnerCuts(p, doc, plate, chain);
  return params;
}

VisitSet Extend(const VisitSet* visiting, const std::string& vid) {
  VisitSet chain = visiting ? *visiting : VisitSet();
  chain.insert(vid);
  return chain;
}

// The one colour of every face of `solid`, when they share one.
bool UniformColor(const Manifold& solid, std::array<double, 3>* rgb) {
  if (solid.NumProp() < 3) return false;
  bool first = true, uniform = true;
  solid.SetProperties(3, [&](double* out, kernel::vec3, const double* old) {
    if (!old) {
      uniform = false;
      return;
    }
    for (int k = 0; k < 3; ++k) out[k] = old[k];
    if (first) {
      for (int k = 0; k < 3; ++k) (*rgb)[k] = old[k];
      first = false;
    } else if (old[0] != (*rgb)[0] || old[1] != (*rgb)[1] || old[2] != (*rgb)[2]) {
      uniform = false;
    }
  });
  return !first && uniform;
}

// The cutters of a machining carry no colour, and the kernel gives faces of an uncoloured
// operand none (0, 0, 0): the faces a cut makes belong to the body, so a body of one colour
// is cut bare and painted again.
Manifold Machined(const Manifold& body, const std::function<Manifold(const Manifold&)>& cut) {
  std::array<double, 3> rgb{};
  if (!UniformColor(body, &rgb)) return cut(body);
  const Manifold result = cut(body.SetProperties(0, nullptr));
  if (result.IsEmpty()) return result;
  return result.SetProperties(3, [&rgb](double* out, kernel::vec3, const double*) {
    for (int k = 0; k < 3; ++k) out[k] = rgb[k];
  });
}

// The lowest and highest z of a solid.
void HeightRange(const Manifold& solid, double* a, double* b) {
  const kernel::Box box = solid.BoundingBox();
  *a = box.min.z;
  *b = box.max.z;
}

Manifold MachinePlate(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                      const std::string& shell, const json& shellObj, const VisitSet* visiting) {
  if (shell == vid || (visiting && visiting->count(shell))) return Manifold();
  const std::string shell2 = Js(shellObj, "outershell", "");
  // One level of stacking: the machined plate must stand on an outline.
  if (!shell2.empty() && Js(FindObject(doc, shell2), "type", "") == "plate") return Manifold();
  const Manifold body = p.BuildReference(doc, shell, vid, visiting);
  if (body.IsEmpty()) return Manifold();
  const VisitSet chain = Extend(visiting, vid);
  CrossSection outline;
  if (!shell2.empty()) {
    outline = p.Resolve2DCrossSectionInner(doc, shell2, &chain);
    // The bevel follows the machined plate's real edge, so its own offset applies.
    const double offset = Jd(Jobj(Jobj(shellObj, "size"), "offset"), 0);
    if (offset != 0 && !outline.IsEmpty()) outline = OffsetOutline(outline, offset, p.segments);
  }
  double a = 0, b = 0;
  HeightRange(body, &a, &b);
  PlateParams params = ReadCutParams(p, doc, obj, &chain);
  params.object = ObjectLabel(obj, vid);
  return Machined(body, [&](const Manifold& bare) {
    const Manifold shelled = PlateShellA(params, outline, bare, a, b, p.segments);
    return ApplyPlateThreadCuts(doc, obj, shelled, std::max(b - a, kMinPlateHeight), a,
                                params.faseTopInner, 1, p.segments);
  });
}

Manifold MachineLathe(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                      const std::string& shell, const VisitSet* visiting) {
  if (shell == vid || (visiting && visiting->count(shell))) return Manifold();
  const Manifold body = p.BuildReference(doc, shell, vid, visiting);
  if (body.IsEmpty()) return Manifold();
  const VisitSet chain = Extend(visiting, vid);
  double a = 0, b = 0;
  HeightRange(body, &a, &b);
  const double height = std::max(b - a, kMinPlateHeight);
  const double chamfer = Jd(Jobj(Jobj(obj, "size"), "faseTopInner"), 0);

  std::vector<Manifold> cuts, mouths;
  std::vector<ThreadCut> threads;
  for (const auto& [cutVid, depth] : CutEntries(obj)) {
    const json& cutObj = FindObject(doc, cutVid);
    if (cutObj.is_null()) continue;
    const double d = EffectiveCutDepth(depth, height);
    if (Js(cutObj, "type", "") == "thread") {
      threads.push_back(ThreadCutterParts(cutObj, d, b, chamfer, -1, p.segments));
      continue;
    }
    const CrossSection outline = p.Resolve2DCrossSectionInner(doc, cutVid, &chain);
    if (outline.IsEmpty()) continue;
    // The cut pokes 0.01 above the top, so no face of it lies in the body's top.
    Manifold cut = ExtrudeLayer(outline, b - d, d + 0.01);
    if (cut.IsEmpty()) continue;
    cuts.push_back(std::move(cut));
    const double c = std::min(d, chamfer);
    if (c > 0) mouths.push_back(Mouth(outline, c, true, p.segments, b - c, ObjectLabel(obj, vid)));
  }
  // No clean-up in this path: the lathe body keeps its own small faces.
  return Machined(body, [&](const Manifold& bare) {
    Manifold result = bare;
    const Manifold all = UniteSolids(cuts);
    if (!all.IsEmpty()) result = result - all;
    const Manifold wide = UniteSolids(mouths);
    if (!result.IsEmpty() && !wide.IsEmpty()) result = result - wide;
    return CutThreads(result, threads);
  });
}

Manifold PlateOnOutline(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                        const std::string& shell, const VisitSet* visiting) {
  if (shell.empty()) return Manifold();
  const VisitSet chain = Extend(visiting, vid);
  PlateParams params = ReadCutParams(p, doc, obj, &chain);
  params.object = ObjectLabel(obj, vid);
  params.outline = p.Resolve2DCrossSectionInner(doc, shell, &chain);
  if (params.outline.IsEmpty()) return Manifold();
  const json& size = Jobj(obj, "size");
  params.depth = std::max(Jd(Jobj(size, "depth"), 3), kMinPlateHeight);
  params.offset = Jd(Jobj(size, "offset"), 0);
  const Manifold plate = Plate(params, p.segments);
  return ApplyPlateThreadCuts(doc, obj, plate, params.depth, params.depth, params.faseTopInner,
                              -1, p.segments);
}

}  // namespace

double EffectiveCutDepth(double depth, double height) {
  return depth > 0 && depth <= height ? depth : height;
}

Manifold ChamferCollar(const CrossSection& outline, double size, bool topWide, int segments,
                       double base, const std::string& object) {
  if (outline.IsEmpty() || !(size > 0)) return Manifold();
  return Bevelled(
      outline, {size, -size}, segments,
      [&] {
        const Manifold outer = CollarLoft(outline, size, size, topWide, segments, base);
        const Manifold inner = CollarLoft(outline, -size, size, topWide, segments, base);
        if (outer.IsEmpty() || inner.IsEmpty()) return outer;
        return outer - inner;
      },
      [&](const kernel::Polygons& polys) {
        const Manifold collar = kernel::BevelCollar(polys, size);
        return topWide ? collar.Translate({0, 0, base}) : UpsideDown(collar, base + size);
      },
      Manifold(), object);
}

Manifold ExtrudeLayer(const CrossSection& outline, double z0, double h) {
  if (!(h > 0) || outline.IsEmpty()) return Manifold();
  const Manifold layer = Manifold::Extrude(outline.ToPolygons(), h);
  return z0 == 0 ? layer : layer.Translate({0, 0, z0});
}

Manifold CleanupSmallFaces(const Manifold& solid) {
  if (solid.IsEmpty()) return solid;
  const Manifold simplified = solid.Simplify(0.001);
  if (simplified.GetStatus() != kernel::Status::NoError || simplified.IsEmpty()) return solid;
  return simplified;
}

Manifold Plate(const PlateParams& params, int segments) {
  if (params.outline.IsEmpty() || !(params.depth > 0)) return Manifold();
  CrossSection outline = params.outline;
  if (params.offset != 0) outline = OffsetOutline(outline, params.offset, segments);
  if (outline.IsEmpty()) return Manifold();
  const double depth = params.depth;

  Manifold plate = Manifold::Extrude(outline.ToPolygons(), depth);
  const double outer = std::min(depth, params.faseTopOuter);
  // The slab minus the top-wide collar: the outer loft takes the whole top band, the inner
  // loft (outline to its inward offset) is what stays of it.
  if (outer > 0)
    plate = Bevelled(
        outline, {-outer}, segments,
        [&] {
          const Manifold top = CollarLoft(outline, -outer, outer, true, segments, depth - outer);
          return UniteSolids({ExtrudeLayer(outline, 0, depth - outer), top});
        },
        [&](const kernel::Polygons& polys) { return kernel::ChamferedPrism(polys, depth, outer); },
        plate, params.object);

  std::vector<Manifold> bodies, mouths;
  for (const PlateInnerCut& cut : params.innerCuts) {
    if (cut.outline.IsEmpty()) continue;
    const double d = EffectiveCutDepth(cut.depth, depth);
    const double c = std::min(d, params.faseTopInner);
    Manifold body = ExtrudeLayer(cut.outline, depth - d, d);
    if (body.IsEmpty()) continue;
    bodies.push_back(std::move(body));
    if (c > 0) mouths.push_back(Mouth(cut.outline, c, true, segments, depth - c, params.object));
  }
  return CutBodies(plate, bodies, mouths);
}

Manifold PlateShellA(const PlateParams& params, const CrossSection& outline, const Manifold& body,
                     double a, double b, int segments) {
  const double height = std::max(b - a, kMinPlateHeight);
  Manifold result = body;
  if (result.IsEmpty()) return result;
  if (!outline.IsEmpty()) {
    const double c = std::min(height, params.faseTopOuter);
    if (c > 0) {
      const Manifold collar = ChamferCollar(outline, c, false, segments, a, params.object);
      if (!collar.IsEmpty()) result = CleanupSmallFaces(result - collar);
    }
  }
  std::vector<Manifold> bodies, mouths;
  for (const PlateInnerCut& cut : params.innerCuts) {
    if (cut.outline.IsEmpty()) continue;
    const double d = EffectiveCutDepth(cut.depth, height);
    const double c = std::min(d, params.faseTopInner);
    Manifold cutBody = ExtrudeLayer(cut.outline, a, d);
    if (cutBody.IsEmpty()) continue;
    bodies.push_back(std::move(cutBody));
    if (c > 0) mouths.push_back(Mouth(cut.outline, c, false, segments, a, params.object));
  }
  return CutBodies(result, bodies, mouths);
}

Manifold ApplyPlateThreadCuts(const json& doc, const json& plate, const Manifold& solid,
                              double height, double referenceZ, double chamfer, int direction,
                              int segments) {
  if (solid.IsEmpty() || !Jobj(plate, "innercuts").is_array()) return solid;
  std::vector<ThreadCut> cuts;
  for (const auto& [vid, depth] : CutEntries(plate)) {
    const json& obj = FindObject(doc, vid);
    if (obj.is_null() || Js(obj, "type", "") != "thread") continue;
    cuts.push_back(ThreadCutterParts(obj, EffectiveCutDepth(depth, height), referenceZ, chamfer,
                                     direction, segments));
  }
  return CutThreads(solid, cuts);
}

Manifold PlateShell(const PlateParams& params, const PlateParams&, int segments) {
  return Plate(params, segments);
}

Manifold BuildPlate(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                    const VisitSet* visiting) {
  const std::string shell = Js(obj, "outershell", "");
  const json& shellObj = shell.empty() ? NullJson() : FindObject(doc, shell);
  const std::string shellType = Js(shellObj, "type", "");
  if (shellType == "plate") return MachinePlate(p, doc, obj, vid, shell, shellObj, visiting);
  if (shellType == "lathe") return MachineLathe(p, doc, obj, vid, shell, visiting);
  return PlateOnOutline(p, doc, obj, vid, shell, visiting);
}

}  // namespace vexamanifold
