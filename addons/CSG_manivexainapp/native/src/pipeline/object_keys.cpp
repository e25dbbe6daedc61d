/*
 * Settles the fallbacks, alias names and lower bounds of object keys, so that builders get small
 * structs of plain values. Reads go through the lenient accessors, so a missing or ill-typed
 * member becomes a fallback and not an error. Cubes, cylinders, cones, spheres and tori first try
 * `size` as a single number and look at its members only if that fails. The attachment lookup at
 * the end searches the document and not a single object.
 */
#include "pipeline/object_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

namespace {

// Zero and negative lengths both become 0.0001; the sign is not dropped, so -5 does not turn into
// 5.
double AtLeastMin(double v) { return std::max(v, kMinSize); }

// A `size` given as a number (or numeric string) rather than an object.
bool SizeAsNumber(const json& size, double& out) {
  if (!size.is_number() && !size.is_string()) return false;
  // NaN can mark failure here because Jd returns no non-finite value except the default it was
  // given. Text such as "abc" therefore counts as no number, and the caller goes on to its member
  // fallbacks.
  const double d = Jd(size, std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(d)) return false;
  out = d;
  return true;
}

// Reads `key`; when the value equals the fallback exactly, the alias decides.
double WithAlias(const json& size, const char* key, const char* alias, double fallback) {
  // An explicit value equal to the fallback looks the same as a missing one. With fallback 10, x =
  // 10 and width = 30 give 30, while x = 20 and width = 30 give 20.
  const double v = Jd(Jobj(size, key), fallback);
  return v == fallback ? Jd(Jobj(size, alias), fallback) : v;
}

// `a` else `b` else the fallback.
double Either(const json& holder, const char* a, const char* b, double fallback) {
  // Unlike WithAlias, a readable `a` wins even when it equals the fallback: x = 10 and width = 30
  // give 10.
  return Jd(Jobj(holder, a), Jd(Jobj(holder, b), fallback));
}

}  // namespace

CubeKeys ReadCubeKeys(const json& obj) {
  CubeKeys k;
  const json& size = Jobj(obj, "size");
  double n;
  if (SizeAsNumber(size, n)) {
    k.x = k.y = k.z = AtLeastMin(n);
    return k;
  }
  k.x = AtLeastMin(WithAlias(size, "x", "width", 10));
  k.y = AtLeastMin(WithAlias(size, "y", "length", 10));
  k.z = AtLeastMin(WithAlias(size, "z", "height", 10));
  // The offset has no lower bound and may be negative. The number form above returns before this
  // and leaves it 0.
  k.offset = Jd(Jobj(size, "offset"), 0);
  return k;
}

CylinderKeys ReadCylinderKeys(const json& obj, int pipelineSegments, bool withTapering) {
  CylinderKeys k;
  const json& size = Jobj(obj, "size");
  double n;
  if (SizeAsNumber(size, n)) {
    k.diameter = k.height = AtLeastMin(n);
    // In the number form the same value is also the segment count: size 12 gives diameter 12,
    // height 12 and a count of 12 before clamping, while size 2 falls to the pipeline's count
    // below.
    k.segments = Ji(size, 0);
  } else {
    k.diameter = AtLeastMin(Jd(Jobj(size, "diameter"), 10));
    k.height = AtLeastMin(Jd(Jobj(size, "height"), 20));
    if (withTapering) k.tapering = Jd(Jobj(size, "tapering"), 0);
    k.segments = Ji(Jobj(size, "segments"), 0);
  }
  k.segments = k.segments <= 2 ? pipelineSegments : ClampSegments(k.segments);
  return k;
}

SphereKeys ReadSphereKeys(const json& obj) {
  SphereKeys k;
  const json& size = Jobj(obj, "size");
  double n;
  k.diameter = AtLeastMin(SizeAsNumber(size, n) ? n : Jd(Jobj(size, "diameter"), 10));
  return k;
}

TorusKeys ReadTorusKeys(const json& obj) {
  TorusKeys k;
  const json& size = Jobj(obj, "size");
  double n;
  if (SizeAsNumber(size, n)) {
    k.majorDiameter = k.tubeDiameter = AtLeastMin(n);
  } else {
    k.majorDiameter = AtLeastMin(Jd(Jobj(size, "majorDiameter"), 20));
    k.tubeDiameter = AtLeastMin(Jd(Jobj(size, "tubeDiameter"), 5));
  }
  return k;
}

TriangleKeys ReadTriangleKeys(const json& obj) {
  // No number form: a plain number leaves the 10 mm fallbacks.
  TriangleKeys k;
  const json& size = Jobj(obj, "size");
  k.width = AtLeastMin(Jd(Jobj(size, "width"), 10));
  k.height = AtLeastMin(Jd(Jobj(size, "height"), 10));
  k.depth = AtLeastMin(Jd(Jobj(size, "depth"), 10));
  return k;
}

std::vector<std::string> ReadReferenceList(const json& obj, const char* key) {
  std::vector<std::string> vids;
  const json& list = Jobj(obj, key);
  if (!list.is_array()) return vids;
  // Order and duplicates are kept; elements that are not strings are skipped without a trace.
  for (const json& e : list)
    if (e.is_string()) vids.push_back(e.get<std::string>());
  return vids;
}

StretchKeys ReadStretchKeys(const json& obj) {
  StretchKeys k;
  const json& scale = Jobj(obj, "scale");
  // Percentages pass through without a clamp, so zero and negative values reach the builder.
  k.x = Jd(Jobj(scale, "x"), 100);
  k.y = Jd(Jobj(scale, "y"), 100);
  k.z = Jd(Jobj(scale, "z"), 100);
  return k;
}

char ReadMirrorAxis(const json& obj) {
  std::string axis = Js(Jobj(obj, "mirror"), "axis", "x");
  // Lower-casing makes "Y" and "y" the same. The unsigned char parameter matters because tolower
  // is undefined for negative values other than EOF.
  std::transform(axis.begin(), axis.end(), axis.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (axis == "y") return 'y';
  if (axis == "z") return 'z';
  return 'x';
}

GridKeys ReadGridKeys(const json& obj, int defaultCount) {
  GridKeys k;
  const json& grid = Jobj(obj, "grid");
  // No lower bound is applied to rows or columns, so a builder can receive zero or negative
  // counts.
  k.rows = Ji(Jobj(grid, "rows"), defaultCount);
  k.columns = Ji(Jobj(grid, "columns"), defaultCount);
  k.dx = Either(grid, "x", "width", 10);
  k.dy = Either(grid, "y", "length", 10);
  return k;
}

RadialArrayKeys ReadRadialArrayKeys(const json& obj) {
  RadialArrayKeys k;
  const json& grid = Jobj(obj, "grid");
  // `instanceCount` is used only when `count` gives no number. A count of 0 does not fall through
  // to it: count 0 with instanceCount 4 becomes 6 on the next line.
  k.count = Ji(Jobj(grid, "count"), Ji(Jobj(grid, "instanceCount"), 6));
  if (k.count < 1) k.count = 6;
  k.angle = Either(grid, "angle", "degree", 360);
  k.height = Jd(Jobj(grid, "height"), 0);
  k.radius = Jd(Jobj(grid, "radius"), 0);
  return k;
}

IncludePartKeys ReadIncludePartKeys(const json& obj) {
  IncludePartKeys k;
  k.attachmentVid = Js(obj, "attachmentVid", "");
  // This copies the JSON value, so the struct stays valid without the document; a missing member
  // leaves null here.
  k.partvalues = Jobj(obj, "partvalues");
  return k;
}

std::vector<std::string> ReadAttachmentVids(const json& obj) {
  return ReadReferenceList(obj, "attachmentVids");
}

const json& FindAttachment(const json& doc, const std::string& vid, const std::string& filetype) {
  const json& attachments = Jobj(doc, "attachments");
  if (attachments.is_array()) {
    for (const json& a : attachments) {
      const json& id = Jobj(a, "vid");
      const json& type = Jobj(a, "filetype");
      // Both fields must match exactly, so one `vid` may appear once per file type and still be
      // told apart. The result refers into the document and lives only as long as it does.
      if (id.is_string() && type.is_string() && id.get_ref<const std::string&>() == vid &&
          type.get_ref<const std::string&>() == filetype)
        return a;
    }
  }
  return NullJson();
}

}  // namespace vexamanifold
