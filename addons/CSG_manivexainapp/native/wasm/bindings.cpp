// The engine's script surface in the WebAssembly build: the pipeline class, the functions
// the page calls, and the construction functions one to one. The evaluation code is the
// native tool's; only the way requests come in and results go out differs.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builders/loft.h"
#include "builders/outlines.h"
#include "builders/plates.h"
#include "builders/primitives.h"
#include "builders/reliefs.h"
#include "builders/shapes_2d.h"
#include "builders/sweeps.h"
#include "builders/threads.h"
#include "export/threemf_xml.h"
#include "kernel/float_mesh.h"
#include "import/stl_reader.h"
#include "pipeline/vexa_pipeline.h"

namespace {

using emscripten::val;
using kernel::CrossSection;
using kernel::Manifold;
using vexamanifold::VexaPipeline;

using Ring = std::vector<double>;
using Rings = std::vector<Ring>;
using Shapes = std::vector<Rings>;
using Sections = std::vector<CrossSection>;

// A C++ exception that reaches a script is an opaque object there; the script gets an
// Error with the engine's message instead.
EM_JS(void, ThrowScriptError, (const char* message), {
  throw new Error(UTF8ToString(message));
});

template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  std::string message;
  try {
    return f();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unbekannter Fehler in der Engine";
  }
  ThrowScriptError(message.c_str());
  __builtin_unreachable();
}

// A copy of engine memory as a typed array of its own, so it outlives the call and can
// be transferred to another thread.
template <class T>
val CopiedArray(const char* type, const std::vector<T>& data) {
  return val::global(type).new_(emscripten::typed_memory_view(data.size(), data.data()));
}

// The float reply of the solid the last build returned, rounded and checked there: the mesh
// the page reads from it next is not rounded and checked again. Held until then.
struct LastReply {
  std::weak_ptr<const kernel::MeshData> solid;
  Manifold rounded;
};
LastReply gLastReply;

// {numProp, vertProperties, triVerts, numTri}; setup.js turns it into getMesh().
val MeshOf(const Manifold& solid) {
  return Guarded([&] {
    const bool known = solid.Data() && gLastReply.solid.lock() == solid.Data();
    const Manifold rounded = known ? gLastReply.rounded : kernel::RoundToFloat(solid);
    if (known) gLastReply = {};
    const kernel::MeshGL mesh = rounded.GetMeshGL();
    val out = val::object();
    out.set("numProp", mesh.numProp);
    out.set("vertProperties", CopiedArray("Float32Array", mesh.vertProperties));
    out.set("triVerts", CopiedArray("Uint32Array", mesh.triVerts));
    out.set("numTri", static_cast<double>(mesh.NumTri()));
    return out;
  });
}

// Flat rings x0, y0, x1, y1, ... as the point lists the outline builders take.
vexamanifold::Contours ContoursOf(const Shapes& shapes) {
  vexamanifold::Contours contours;
  for (const Rings& shape : shapes) {
    for (const Ring& ring : shape) {
      std::vector<std::vector<double>> points;
      for (size_t i = 0; i + 1 < ring.size(); i += 2) points.push_back({ring[i], ring[i + 1]});
      contours.push_back(std::move(points));
    }
  }
  return contours;
}

void SetSegments(VexaPipeline& p, int segments) { p.segments = vexamanifold::ClampSegments(segments); }
void SetThickness(VexaPipeline& p, double thickness) { p.flatThickness = thickness; }
void SetWantColors(VexaPipeline& p, bool on) { p.wantColors = on; }

// Seconds one request may run, as the tool's default: a design that would keep the worker
// busy for minutes ends with the tool's message instead. setTimeLimit changes it.
double gTimeLimitSeconds = 300;
void SetTimeLimit(VexaPipeline&, double seconds) { gTimeLimitSeconds = seconds > 0 ? seconds : 300; }
void StartRequest() { Manifold::SetTimeLimit(gTimeLimitSeconds); }

Manifold PipelineBuild(VexaPipeline& p, const std::string& jsonStr, const std::string& vid) {
  return Guarded([&] {
    StartRequest();
    // Checked as the tool checks its replies; the mesh read from it next (MeshOf) is that
    // rounding, and the 3MF keeps the kernel's doubles.
    gLastReply = {};
    Manifold solid = p.Build(jsonStr, vid);
    gLastReply = {solid.Data(), vexamanifold::FinishForReply(solid, vid)};
    return solid;
  });
}

CrossSection PipelineSection(VexaPipeline& p, const std::string& jsonStr, const std::string& vid) {
  return Guarded([&] {
    StartRequest();
    return p.Resolve2DCrossSection(jsonStr, vid);
  });
}

Rings CrossSectionToPolygons(const CrossSection& cs) {
  return Guarded([&] {
    Rings rings;
    for (const auto& contour : cs.ToPolygons()) {
      Ring flat;
      flat.reserve(contour.size() * 2);
      for (const auto& p : contour) {
        flat.push_back(p.x);
        flat.push_back(p.y);
      }
      rings.push_back(std::move(flat));
    }
    return rings;
  });
}

std::string ModelXML(const Manifold& solid, const std::string& name) {
  return Guarded([&] { return vexamanifold::ManifoldTo3MFModelXML(solid, name); });
}

// Parts as [vid, name, colour] lists; missing entries are empty texts.
std::string MultiObjectXML(const std::string& jsonStr, const val& parts) {
  std::vector<VexaPipeline::ThreeMFBuildPart> list;
  const unsigned n = parts["length"].isUndefined() ? 0 : parts["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    const val part = parts[i];
    auto text = [&](int k) {
      const val v = part[k];
      return v.isString() ? v.as<std::string>() : std::string();
    };
    list.push_back({text(0), text(1), text(2)});
  }
  return Guarded([&] {
    StartRequest();
    VexaPipeline fresh;
    return fresh.Build3MFMultiObjectXML(jsonStr, list);
  });
}

// The construction functions, each behind the same guard.
#define GUARD(expr) Guarded([&] { return (expr); })

Manifold BindCube(double x, double y, double z, double offset, bool center, int segments) {
  return GUARD(vexamanifold::Cube(x, y, z, offset, center, segments));
}
Manifold BindCylinder(double d, double h, double tapering, int segments) {
  return GUARD(vexamanifold::Cylinder(d, h, tapering, segments));
}
Manifold BindCone(double d, double h, int segments) { return GUARD(vexamanifold::Cone(d, h, segments)); }
Manifold BindSphere(double d, int segments) { return GUARD(vexamanifold::Sphere(d, segments)); }
Manifold BindTorus(double major, double tube, int segments) {
  return GUARD(vexamanifold::Torus(major, tube, segments));
}
Manifold BindTriangle3D(double w, double h, double depth, int segments) {
  return GUARD(vexamanifold::Triangle3D(w, h, depth, segments));
}
CrossSection BindRectangle(double x, double y, double r, int segments) {
  return GUARD(vexamanifold::Rectangle(x, y, r, segments));
}
CrossSection BindCircle(double d, int segments) { return GUARD(vexamanifold::Circle(d, segments)); }
CrossSection BindTriangle2D(double x, double y, double w) { return GUARD(vexamanifold::Triangle2D(x, y, w)); }
CrossSection BindPolygon2D(const Rings& points) { return GUARD(vexamanifold::Polygon2D(points)); }
CrossSection BindUnion2D(const Sections& list) { return GUARD(vexamanifold::Union2D(list)); }
CrossSection BindDifference2D(const CrossSection& base, const Sections& list) {
  return GUARD(vexamanifold::Difference2D(base, list));
}
CrossSection BindIntersection2D(const CrossSection& a, const CrossSection& b) {
  return GUARD(vexamanifold::Intersection2D(a, b));
}
CrossSection BindScale2D(const CrossSection& cs, double sx, double sy) {
  return GUARD(vexamanifold::Scale2D(cs, sx, sy));
}
CrossSection BindTranslate2D(const CrossSection& cs, double dx, double dy) {
  return GUARD(vexamanifold::Translate2D(cs, dx, dy));
}
CrossSection BindRotate2D(const CrossSection& cs, double degrees) {
  return GUARD(vexamanifold::Rotate2D(cs, degrees));
}
CrossSection BindOffset2D(const CrossSection& cs, double delta, int join, double miter, int segments) {
  return GUARD(vexamanifold::Offset2D(cs, delta, join, miter, segments));
}
Manifold BindPlate(const vexamanifold::PlateParams& params, int segments) {
  return GUARD(vexamanifold::Plate(params, segments));
}
Manifold BindPlateShell(const vexamanifold::PlateParams& a, const vexamanifold::PlateParams& b, int segments) {
  return GUARD(vexamanifold::PlateShell(a, b, segments));
}
Manifold BindLathe(const Sections& profiles, const Sections& cuts, int segments) {
  return GUARD(vexamanifold::Lathe(profiles, cuts, segments));
}
Manifold BindLoft(const CrossSection& bottom, const CrossSection& top, double height, double dx,
                  double dy, double tilt, int segments) {
  return GUARD(vexamanifold::Loft(bottom, top, height, dx, dy, tilt, segments));
}
Manifold BindExtrudeTwist(const CrossSection& cs, double height, double twist, int slices, int segments) {
  return GUARD(vexamanifold::ExtrudeTwist(cs, height, twist, slices, segments));
}
Manifold BindMetricScrew(double d, double length, double pitch, int segments) {
  return GUARD(vexamanifold::MetricScrew(d, length, pitch, segments));
}
CrossSection BindText(const Shapes& shapes) { return GUARD(vexamanifold::TextToCrossSection(ContoursOf(shapes))); }
CrossSection BindSvg(const Shapes& shapes, double scale) {
  return GUARD(vexamanifold::SvgToCrossSection(ContoursOf(shapes), scale));
}
Manifold BindBump(const std::vector<uint8_t>& grey, int w, int h, double width, double depth,
                  double base, double relief, int segments) {
  return GUARD(vexamanifold::BumpMeshToManifold(grey, w, h, width, depth, base, relief, segments));
}
Manifold BindBumpCylinder(const std::vector<uint8_t>& grey, int w, int h, double d, double height,
                          double baseD, int segments) {
  return GUARD(vexamanifold::BumpMeshToCylinderManifold(grey, w, h, d, height, baseD, segments));
}
CrossSection BindSlice(const Manifold& solid, double z) {
  return GUARD(vexamanifold::SliceToCrossSection(solid, z));
}
Manifold BindStl(const std::vector<uint8_t>& bytes, int unused) {
  return GUARD(vexamanifold::StlBufferToManifold(bytes, unused));
}

#undef GUARD

}  // namespace

EMSCRIPTEN_BINDINGS(manivexa) {
  using namespace emscripten;

  // The kernel's classes, with the part of their surface the page reads.
  class_<Manifold>("Manifold")
      .constructor<>()
      .function("isEmpty", &Manifold::IsEmpty)
      .function("volume", &Manifold::Volume)
      .function("numTri", optional_override([](const Manifold& m) { return static_cast<double>(m.NumTri()); }))
      .function("_meshGL", &MeshOf);
  class_<CrossSection>("CrossSection")
      .constructor<>()
      .function("isEmpty", &CrossSection::IsEmpty)
      .function("area", &CrossSection::Area);
  register_vector<CrossSection>("Vector_crossSection");
  register_vector<double>("Vector_f64");
  register_vector<Ring>("Vector2_double");
  register_vector<Rings>("Vector3_double");

  class_<VexaPipeline>("VexaPipeline")
      .constructor<>()
      .function("setDefaultCircularSegments", &SetSegments)
      .function("set2DPlateThickness", &SetThickness)
      .function("setWantColors", &SetWantColors)
      .function("setTimeLimit", &SetTimeLimit)
      .function("build", &PipelineBuild)
      .function("resolve2DCrossSection", &PipelineSection);

  function("_crossSectionToPolygons", &CrossSectionToPolygons);
  function("_vexaModelXML", &ModelXML);
  function("_vexaMultiObjectXML", &MultiObjectXML);

  function("_vexaCube", &BindCube);
  function("_vexaCylinder", &BindCylinder);
  function("_vexaCone", &BindCone);
  function("_vexaSphere", &BindSphere);
  function("_vexaTorus", &BindTorus);
  function("_vexaTriangle3D", &BindTriangle3D);
  function("_vexaRectangle", &BindRectangle);
  function("_vexaCircle", &BindCircle);
  function("_vexaTriangle2D", &BindTriangle2D);
  function("_vexaPolygon2D", &BindPolygon2D);
  function("_vexaUnion2D", &BindUnion2D);
  function("_vexaDifference2D", &BindDifference2D);
  function("_vexaIntersection2D", &BindIntersection2D);
  function("_vexaScale2D", &BindScale2D);
  function("_vexaTranslate2D", &BindTranslate2D);
  function("_vexaRotate2D", &BindRotate2D);
  function("_vexaOffset2D", &BindOffset2D);
  // Plate parameters and byte lists have no script form: these are bound so the surface
  // is complete, and every call from a script fails naming the unbound type.
  function("_vexaPlate", &BindPlate);
  function("_vexaPlateShell", &BindPlateShell);
  function("_vexaLathe", &BindLathe);
  function("_vexaLoft", &BindLoft);
  function("_vexaExtrudeTwist", &BindExtrudeTwist);
  function("_vexaMetricScrew", &BindMetricScrew);
  function("_vexaTextToCrossSection", &BindText);
  function("_vexaSvgToCrossSection", &BindSvg);
  function("_vexaBumpMeshToManifold", &BindBump);
  function("_vexaBumpMeshToCylinderManifold", &BindBumpCylinder);
  function("_vexaSliceToCrossSection", &BindSlice);
  function("_vexaStlBufferToManifold", &BindStl);
}
