/*
 * Builds a request for the tool out of a seed: a few primitives, now and then a workshop part, and
 * then operations on what came before. The vids made so far are kept in one list from which
 * operations draw their operands, so references only point back to earlier objects and no cycle
 * can arise. The helpers take their choices from a Random passed by reference, and every draw
 * moves its state on. Adding, dropping or reordering a draw therefore changes the rest of the
 * document for the same seed.
 */
#include "random_documents.h"

#include <cstdio>
#include <vector>

namespace clitest {

using nlohmann::json;

namespace {

// splitmix64: small, and unlike the standard distributions the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state moves by a fixed odd step, so it runs through all 64-bit values before one returns.
  // The shifts and multiplications then mix it, so that neighbouring states give unlike results.
  // Overflow wraps, as it must for unsigned numbers.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be above zero: 0 would divide by zero. The remainder is taken
  // unsigned, so it is not negative.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Below(100) runs from 0 to 99, so 15 is met by the fifteen values 0 to 14; 0 never succeeds and
  // 100 always does.
  bool Chance(int percent) { return Below(100) < percent; }
  // N is deduced from the table, so tables can grow freely. An entry listed twice comes up twice
  // as often, which is how the tables below weight their values.
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

// Runs from 0.0001, the value to which the key readers raise smaller sizes, up to 100, so one
// document can mix sizes a million times apart.
const double kSizes[] = {0.0001, 0.01, 0.5, 1, 2.5, 5, 10, 20, 50, 100};
const double kMoves[] = {0, 0, 0.5, -1, 2, 5, -7.5, 10, 25};
const double kTurns[] = {0, 7.5, 30, 45, 90, -90, 180};

double Size(Random& r) { return r.Pick(kSizes); }

// Each part is optional, and a key left out costs fewer draws than one that is set. The rotation
// may name some axes or none.
void Place(Random& r, json& o) {
  if (r.Chance(60)) o["move"] = {{"x", r.Pick(kMoves)}, {"y", r.Pick(kMoves)}, {"z", r.Pick(kMoves)}};
  if (r.Chance(50)) {
    json turn = json::object();
    for (const char* axis : {"x", "y", "z"})
      if (r.Chance(50)) turn[axis] = r.Pick(kTurns);
    o["rotate"] = turn;
  }
  if (r.Chance(40)) {
    // Seven characters and the closing zero need 8 bytes, as each value is at most 255 and fills
    // two digits.
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", r.Below(256), r.Below(256), r.Below(256));
    o["color"] = {{"color", colour}};
  }
}

// The size keys follow the type; the last branch is the triangle, so a new entry in kTypes needs a
// branch of its own before it.
json Primitive(Random& r, const std::string& vid) {
  static const char* const kTypes[] = {"cube", "cylinder", "sphere", "cone", "torus", "triangle"};
  const std::string type = r.Pick(kTypes);
  json o = {{"vid", vid}, {"type", type}};
  if (type == "cube") {
    o["size"] = {{"x", Size(r)}, {"y", Size(r)}, {"z", Size(r)}};
  } else if (type == "cylinder") {
    o["size"] = {{"diameter", Size(r)}, {"height", Size(r)}};
    // Taken from the moves, so the taper can be zero or negative as well.
    if (r.Chance(30)) o["size"]["tapering"] = r.Pick(kMoves);
  } else if (type == "sphere") {
    o["size"] = {{"diameter", Size(r)}};
  } else if (type == "cone") {
    o["size"] = {{"diameter", Size(r)}, {"height", Size(r)}};
  } else if (type == "torus") {
    o["size"] = {{"majorDiameter", Size(r)}, {"tubeDiameter", Size(r)}};
  } else {
    o["size"] = {{"width", Size(r)}, {"height", Size(r)}, {"depth", Size(r)}};
  }
  Place(r, o);
  // A hidden primitive stays in the list of operands: it drops out of "_all_" but can still be
  // built by reference.
  if (r.Chance(15)) o["visible"] = false;
  return o;
}

// Workshop parts: a plate with threaded holes (and now and then a pocket, or a second plate
// machining it from below), a screw, or a turned part. They go into `objects`; the solid to
// build on is the vid returned.
std::string ThreadedPlate(Random& r, json& objects) {
  static const char* const kStandards[] = {"M3", "M3", "M4", "M5", "M6", "M8"};
  static const double kDepths[] = {2, 3, 3, 5, 8};
  static const double kChamfers[] = {0, 0, 0.3, 0.5, 1};
  // The width runs from 20 to 100 and the height from 20 to 60, in steps of 10.
  const double w = 20 + 10 * r.Below(9), h = 20 + 10 * r.Below(5);
  objects.push_back({{"vid", "outline"}, {"type", "rectangle"}, {"size", {{"x", w}, {"y", h}}}});
  json cuts = json::array();
  // At least one hole, since the underside plate below refers to "hole0". Three times in ten the
  // limit is 20, otherwise 6.
  const int holes = 1 + r.Below(r.Chance(30) ? 20 : 6);
  // Eight holes make a row: hole 9 goes to x = 5 + 10 * 1 = 15 and y = 15. The plate's width is
  // not consulted, so hole 7 at x 75 lies outside a plate 20 wide.
  for (int i = 0; i < holes; ++i) {
    const std::string vid = "hole" + std::to_string(i);
    json size = {{"standard", r.Pick(kStandards)}};
    // Replaces the standard drawn above with a diameter from 2 to 10 and a `screw` from 0.5 to
    // 1.5.
    if (r.Chance(20)) size = {{"standard", "custom"}, {"diameter", 2 + r.Below(9)}, {"screw", 0.5 + 0.25 * r.Below(5)}};
    // Holes in rows 10 mm apart, as a child lines them up; some land near an edge.
    objects.push_back({{"vid", vid}, {"type", "thread"}, {"size", size},
                       {"move", {{"x", 5 + 10 * (i % 8)}, {"y", 5 + 10 * (i / 8)}}}});
    cuts.push_back({{"vid", vid}, {"depth", r.Chance(25) ? 1.5 : 0.0}});
  }
  if (r.Chance(25)) {
    objects.push_back({{"vid", "pocket"}, {"type", "circle"}, {"size", {{"diameter", 6}}},
                       {"move", {{"x", w - 6}, {"y", h - 6}}}});
    cuts.push_back({{"vid", "pocket"}, {"depth", 1}});
  }
  objects.push_back({{"vid", "plate"}, {"type", "plate"}, {"outershell", "outline"},
                     {"size", {{"depth", r.Pick(kDepths)}, {"faseTopOuter", r.Pick(kChamfers)},
                               {"faseTopInner", r.Pick(kChamfers)}}},
                     {"innercuts", cuts}});
  if (!r.Chance(20)) return "plate";
  // Its outer shell is the finished plate and not the outline, so one plate is built upon another.
  objects.push_back({{"vid", "underside"}, {"type", "plate"}, {"outershell", "plate"},
                     {"size", {{"faseTopOuter", r.Pick(kChamfers)}}},
                     {"innercuts", json::array({{{"vid", "hole0"}, {"depth", 0}}})}});
  return "underside";
}

std::string Screw(Random& r, json& objects) {
  static const char* const kStandards[] = {"M3", "M4", "M5", "M6", "M8", "M10", "M12", "M16", "M20"};
  static const double kLengths[] = {5, 10, 12, 20, 30, 50};
  objects.push_back({{"vid", "screw"}, {"type", "thread"},
                     {"size", {{"standard", r.Pick(kStandards)}, {"height", r.Pick(kLengths)}}}});
  // back() is the screw just added, so nothing may be pushed between the two lines.
  if (r.Chance(40)) objects.back()["move"] = {{"x", r.Pick(kMoves)}, {"y", r.Pick(kMoves)}};
  return "screw";
}

std::string TurnedPart(Random& r, json& objects) {
  // A profile right of the axis (x = radius, y = height), with a bore or a groove cut now and then.
  const double radius = 2 + 2 * r.Below(8), height = 5 + 5 * r.Below(6);
  objects.push_back({{"vid", "profile"}, {"type", "rectangle"}, {"size", {{"x", radius}, {"y", height}}}});
  json cuts = json::array();
  if (r.Chance(50)) {
    // The circle is centred on the outer edge at half height, so half of it cuts in: with radius 8
    // its diameter is 4 and the groove reaches in to x = 6.
    objects.push_back({{"vid", "groove"}, {"type", "circle"}, {"size", {{"diameter", radius / 2}}},
                       {"move", {{"x", radius}, {"y", height / 2}}}});
    cuts.push_back({{"vid", "groove"}});
  }
  static const int kLatheSegments[] = {0, 0, 12, 48};
  objects.push_back({{"vid", "turned"}, {"type", "lathe"}, {"outcut", json::array({"profile"})},
                     {"innercuts", cuts}, {"size", {{"segments", r.Pick(kLatheSegments)}}}});
  if (r.Chance(50)) objects.back()["move"] = {{"x", r.Pick(kMoves)}, {"y", r.Pick(kMoves)}};
  return "turned";
}

// Draws one to `most` vids, and the same one may come up twice, so an object can be combined with
// itself. `made` must not be empty; RandomDocument puts in at least two primitives first.
json Operands(Random& r, const std::vector<std::string>& made, int most) {
  json list = json::array();
  const int n = 1 + r.Below(most);
  for (int i = 0; i < n; ++i) list.push_back(made[r.Below(static_cast<int>(made.size()))]);
  return list;
}

json Operation(Random& r, const std::string& vid, const std::vector<std::string>& made,
               const std::string& workshop) {
  static const char* const kTypes[] = {"union",  "subtract",        "intersect",   "stretch",
                                       "mirror", "rectangularGrid", "radialArray", "hexagonalGrid"};
  static const double kSpacings[] = {0.5, 5, 10, 20};
  static const double kScales[] = {50, 100, 150, 300};
  static const char* const kAxes[] = {"x", "y", "z"};
  const std::string type = r.Pick(kTypes);
  // The operands drawn here may be replaced below. Their draws are spent all the same.
  json o = {{"vid", vid}, {"type", type}, {"baseObjects", Operands(r, made, 3)}};
  const bool pattern = type == "rectangularGrid" || type == "hexagonalGrid" || type == "radialArray";
  // Patterns of the pattern just made, and unions that hold one of their own operands again.
  if (pattern && made.size() > 2 && r.Chance(40)) o["baseObjects"] = json::array({made.back()});
  // Copies of a workshop part: a ring of screws, a grid of plates, turned parts in a circle.
  if (pattern && !workshop.empty() && r.Chance(50)) o["baseObjects"] = json::array({workshop});
  if (type == "union" && made.size() > 2 && r.Chance(30))
    o["baseObjects"] = json::array({made.back(), made[r.Below(static_cast<int>(made.size()) - 1)]});
  if (type == "subtract") o["subtractObjects"] = Operands(r, made, 2);
  if (type == "intersect") o["intersectObjects"] = Operands(r, made, 2);
  if (type == "stretch") o["scale"] = {{"x", r.Pick(kScales)}, {"y", r.Pick(kScales)}, {"z", r.Pick(kScales)}};
  if (type == "mirror") o["mirror"] = {{"axis", r.Pick(kAxes)}, {"offset", 0}};
  if (type == "rectangularGrid" || type == "hexagonalGrid") {
    // One to three each way, so a grid has at most 9 cells; nesting patterns multiplies the
    // copies.
    o["grid"] = {{"rows", 1 + r.Below(3)}, {"columns", 1 + r.Below(3)},
                 {"x", r.Pick(kSpacings)}, {"y", r.Pick(kSpacings)}};
  }
  if (type == "radialArray") {
    static const double kAngles[] = {90, 180, 360};
    static const double kRadii[] = {0, 5, 10};
    // Two to six copies. A radius of 0 is among the choices, and three times in ten the height is
    // 5.
    o["grid"] = {{"instanceCount", 2 + r.Below(5)}, {"degree", r.Pick(kAngles)},
                 {"height", r.Chance(30) ? 5.0 : 0.0}, {"radius", r.Pick(kRadii)}};
  }
  if (r.Chance(30)) Place(r, o);
  return o;
}

}  // namespace

// The document goes in as text within the request, in the same form as the requests of the other
// tool tests.
json RandomRequest::Request() const {
  return {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", segments}, {"wantColors", wantColors}};
}

RandomRequest RandomDocument(uint64_t seed) {
  // Multiplying by an odd number maps different seeds to different states, and it sets
  // neighbouring seeds far apart.
  Random r(seed * 0x100000001b3ULL + 1);
  RandomRequest req;
  json objects = json::array();
  std::vector<std::string> made;
  const int primitives = 2 + r.Below(4);
  for (int i = 0; i < primitives; ++i) {
    made.push_back("p" + std::to_string(i));
    objects.push_back(Primitive(r, made.back()));
  }
  // A second stream, so the documents without a workshop part stay as they were.
  Random w(seed * 0x9e3779b97f4a7c15ULL + 7);
  std::string workshop;
  // Of the hundred values, 12 give a plate, 12 a screw, 8 a turned part, and the other 68 none.
  const int family = w.Below(100);
  if (family < 12) workshop = ThreadedPlate(w, objects);
  else if (family < 24) workshop = Screw(w, objects);
  else if (family < 32) workshop = TurnedPart(w, objects);
  // Makes the part available as an operand to every operation that follows.
  if (!workshop.empty()) made.push_back(workshop);
  const int operations = 1 + r.Below(6);
  for (int i = 0; i < operations; ++i) {
    const std::string vid = "b" + std::to_string(i);
    objects.push_back(Operation(r, vid, made, workshop));
    // Added only after the operation has drawn its operands, so an operation cannot name itself.
    made.push_back(vid);
  }
  req.doc = {{"vid", "random" + std::to_string(seed)}, {"name", "random"}, {"objects", objects}};
  // At least one operation is made, so back() is the last operation and not a primitive or
  // workshop part. One time in five the whole document is asked for.
  req.vid = r.Chance(20) ? "_all_" : made.back();
  static const int kSegments[] = {8, 12, 16, 24, 32};
  req.segments = r.Pick(kSegments);
  req.wantColors = r.Chance(50);
  return req;
}

}  // namespace clitest
