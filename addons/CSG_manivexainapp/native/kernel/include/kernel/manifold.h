// Solids: closed, outward-oriented triangle meshes with optional per-face property
// channels (colours). Values are immutable and share their mesh, so copies are cheap.
// Nothing here includes CGAL; the booleans are done in their own translation unit.
// The kernel runs on one thread: CGAL is built without its thread support, and solids
// cache what they learn about themselves without locks.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kernel/types.h"

namespace kernel {

struct MeshData;  // kernel/solids/mesh_data.h

// Thrown when a boolean cannot be computed; the message says why.
class KernelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when the time limit of a request is used up (SetTimeLimit): the whole request is
// over, not only the boolean that noticed it.
class TimeLimitError : public KernelError {
 public:
  using KernelError::KernelError;
};

// Throws TimeLimitError, naming `what` ("3D union", "2D boolean", ...) as the step that
// stopped, once the request's time limit is used up.
void CheckTimeLimit(const char* what);

class Manifold {
 public:
  Manifold();  // the empty solid
  explicit Manifold(const MeshGL& mesh);    // validated; on failure empty with a status
  explicit Manifold(const MeshGL64& mesh);  // validated; on failure empty with a status

  static Manifold Cube(vec3 size = {1, 1, 1}, bool center = false);
  // rHigh < 0 means rHigh = rLow; n < 3 means the default for the larger radius.
  static Manifold Cylinder(double height, double rLow, double rHigh = -1, int n = 0,
                           bool center = false);
  static Manifold Sphere(double radius, int n = 0);
  // nDivisions extra layers between bottom and top; each layer is rotated by its share of
  // twistDeg about the origin, then scaled towards scaleTop.
  static Manifold Extrude(const Polygons& polys, double height, int nDivisions = 0,
                          double twistDeg = 0, vec2 scaleTop = {1, 1});
  // 2D x becomes the radius, 2D y becomes z; the part at x < 0 is dropped.
  static Manifold Revolve(const Polygons& polys, int n = 0, double revolveDeg = 360);

  bool IsEmpty() const;
  Status GetStatus() const;
  size_t NumVert() const;
  size_t NumTri() const;
  int NumProp() const;  // extra channels (0 when uncoloured)

  MeshGL GetMeshGL() const;
  MeshGL64 GetMeshGL64() const;

  // Whether every placed copy this solid is made of is a copy one of `among` holds (the same
  // base and map within 1e-9): it then lies inside their union. Always false under
  // BooleanMode::General, which takes no shortcut.
  bool HeldByCopiesIn(const std::vector<Manifold>& among) const;
  // The same faces within tol: every face of this solid is a face of `other`, its corners
  // matched by position (channels equal), and both have as many. A solid turned about an
  // axis of its own symmetry is then the solid it was.
  bool SameFaces(const Manifold& other, double tol) const;

  // Booleans. Throw KernelError when the result cannot be computed. Operands are taken as
  // the volume they bound (an inside-out mesh counts as turned round); an operand made of
  // overlapping parts counts as the region they enclose. Results are closed, outward doubles
  // free of self-intersections; parts that meet in a single point are the one contact a
  // result may keep, and where no retry rounds the exact result to doubles that do not
  // cross, the result is those doubles, off by rounding only and known to cross (a later
  // boolean checks every operand and refuses a crossing it cannot resolve). A union with itself is itself: copies that coincide are
  // united once. What a retry may change: when two solids touch only along an edge and no
  // manifold result exists (or the exact result rounds to doubles that cross), the second
  // operand is moved by 1e-9 mm, on the last try 1e-6 mm (or 4 and 32 float steps at the
  // operands' largest coordinate, where that is more, so the float reply keeps the parting),
  // in a direction that depends on the pair and on the try, and parts of an operand that meet
  // in a point move apart by 1e-6 mm (or 4 float steps, but at most a thousandth of their
  // shortest edge); such a result differs from the exact one by that much near the moved
  // surface. Doubles that cross only where rounding left points or slivers a hair
  // apart (a result, or an operand turned or stretched) are mended by joining the ends of
  // edges and flipping slivers within 1e-8 of the solid's size (its largest side, at least
  // 1 mm), and kept only if they then pass every check. In a difference or an intersection,
  // faces of the two operands that lie on one plane but for rounding (within 1e-12 of the
  // operands' size, or two float steps of its coordinates for a mesh given in floats, such as
  // an STL, which knows its planes no better; not on a retry's move) are put onto that plane
  // by exact constructions, so no sheet is left between them. An operand whose surface
  // crosses itself for real counts as the region it encloses (refined at its crossings, the
  // inner patches dropped). Parts of a result thinner than 1e-6 mm on average (twice their
  // volume over their area) are dropped.
  // Nothing else is changed to make a boolean succeed.
  Manifold Boolean(const Manifold& other, OpType op) const;
  static Manifold BatchBoolean(const std::vector<Manifold>& solids, OpType op);
  Manifold operator+(const Manifold& o) const { return Boolean(o, OpType::Add); }
  Manifold operator-(const Manifold& o) const { return Boolean(o, OpType::Subtract); }
  Manifold operator^(const Manifold& o) const { return Boolean(o, OpType::Intersect); }
  Manifold& operator+=(const Manifold& o) { return *this = *this + o; }
  Manifold& operator-=(const Manifold& o) { return *this = *this - o; }

  Manifold Translate(vec3 v) const;
  Manifold Rotate(double xDeg, double yDeg = 0, double zDeg = 0) const;  // x, then y, then z
  Manifold Scale(vec3 s) const;
  Manifold Mirror(vec3 normal) const;  // zero normal gives the empty solid
  Manifold Transform(const mat3x4& m) const;

  // Replaces the property channels; f(newProps, position, oldProps) is asked once per face
  // (at its centroid), which is exact for the constant colours the engine sets.
  using PropertyFn = std::function<void(double* newProp, vec3 position, const double* oldProp)>;
  Manifold SetProperties(int numProp, const PropertyFn& f) const;

  // What the booleans found out about these doubles so far: nothing against them, that
  // they cross themselves (a boolean that takes them refuses them unless it can mend them),
  // or that they are a boolean's exact result whose rounding to doubles crosses itself.
  enum class Crossing { NotKnown, Crosses, ByRounding };
  Crossing KnownCrossing() const;

  double Volume() const;  // signed: negative for an inside-out mesh
  Box BoundingBox() const;

  // Every edge cut into floor(len/L)+1 pieces. With `where`, only the faces whose corners pass
  // it are refined; the faces beside them take the points of the shared edges and nothing
  // more. The solid does not change.
  using FaceFilter = std::function<bool(const vec3& a, const vec3& b, const vec3& c)>;
  Manifold RefineToLength(double length, const FaceFilter& where = nullptr) const;
  Manifold Warp(const std::function<void(vec3&)>& f) const;
  Manifold Simplify(double tolerance = 0) const;

  // Outline where the plane z = height cuts the solid; a vertex at exactly that height
  // counts as below it. The result is normalised by the positive fill rule.
  Polygons Slice(double height = 0) const;
  Polygons Project() const;  // silhouette on the XY plane

  // How booleans go. Planned (the default): the shortcuts that the head of
  // kernel/booleans/boolean_plan.cpp lists where they apply, the general path for the rest, whose
  // corefinement tries inexact constructions first and keeps that result when exact
  // predicates find it clean. General: every boolean on the general path, the same solids,
  // only slower; tests compare the two. Exact: as planned, but every corefinement on exact
  // constructions from the start. NoPrisms: as planned, but no prism or slab boolean on
  // outlines, for comparing those with corefinement. The environment variable
  // MANIVEXA_GENERAL_BOOLEANS sets the mode a process starts in: 1 general, exact exact,
  // prisms no prisms.
  enum class BooleanMode { Planned, General, Exact, NoPrisms };
  static void SetBooleanMode(BooleanMode mode);
  static BooleanMode GetBooleanMode();
  // Booleans and other long steps started more than `seconds` after this call throw
  // TimeLimitError instead of running, and a running corefinement stops at its next step: a
  // request that would take minutes ends with a clear message. 0 or less: no limit (the
  // default).
  static void SetTimeLimit(double seconds);

  // Kernel-internal access; see kernel/solids/mesh_data.h.
  explicit Manifold(std::shared_ptr<const MeshData> data, Status status = Status::NoError);
  const std::shared_ptr<const MeshData>& Data() const { return data_; }

 private:
  std::shared_ptr<const MeshData> data_;
  Status status_ = Status::NoError;
};

}  // namespace kernel
