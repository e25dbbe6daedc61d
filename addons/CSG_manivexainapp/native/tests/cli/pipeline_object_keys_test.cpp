// How object keys are read: fallbacks, aliases, number forms and clamps.
#include <gtest/gtest.h>

#include "pipeline/object_keys.h"
#include "pipeline/vexa_pipeline.h"

namespace {

using namespace vexamanifold;

// Throws on malformed text, so a slip in a table fails the test and is not read as an empty
// object.
json Obj(const char* text) { return json::parse(text); }

// One number sets all three sides, and each side has an alias: width for x, length for y, height
// for z. An x equal to the default 10 gives way to width, so 10 with 30 gives 30, while 12 with 30
// stays 12. Negative sizes become 0.0001; text without a finite number gives the default. A size
// of true gives 10 and not 1, although Jd reads true as 1.
TEST(ObjectKeys, Cube) {
  const struct {
    const char* obj;
    double x, y, z, offset;
  } cases[] = {
      {R"({})", 10, 10, 10, 0},
      {R"({"size":15})", 15, 15, 15, 0},
      {R"({"size":"15"})", 15, 15, 15, 0},
      {R"({"size":"=15"})", 15, 15, 15, 0},
      {R"({"size":{"x":10,"width":30}})", 30, 10, 10, 0},
      {R"({"size":{"x":12,"width":30}})", 12, 10, 10, 0},
      {R"({"size":{"width":30,"length":"40","height":50}})", 30, 40, 50, 0},
      {R"({"size":{"x":-5}})", 0.0001, 10, 10, 0},
      {R"({"size":{"x":"abc","y":7,"offset":"2"}})", 10, 7, 10, 2},
      {R"({"size":"abc"})", 10, 10, 10, 0},
      {R"({"size":-3})", 0.0001, 0.0001, 0.0001, 0},
      {R"({"size":{"x":"inf","y":"nan","z":"1e999"}})", 10, 10, 10, 0},
      {R"({"size":true})", 10, 10, 10, 0},
  };
  for (const auto& c : cases) {
    const CubeKeys k = ReadCubeKeys(Obj(c.obj));
    EXPECT_DOUBLE_EQ(k.x, c.x) << c.obj;
    EXPECT_DOUBLE_EQ(k.y, c.y) << c.obj;
    EXPECT_DOUBLE_EQ(k.z, c.z) << c.obj;
    EXPECT_DOUBLE_EQ(k.offset, c.offset) << c.obj;
  }
}

// A plain number serves as diameter, height and segment count at once: "12.7" gives 12.7, 12.7 and
// 12. A count above the limit stops at kMaxSegments, while the diameter of 1e8 beside it is kept.
TEST(ObjectKeys, CylinderAndCone) {
  const struct {
    const char* obj;
    // Whether the reader is asked for the taper; when it is not, a `tapering` of 4 in the object
    // is left out and reads as 0.
    bool tapering;
    double diameter, height, taper;
    int segments;
  } cases[] = {
      {R"({})", true, 10, 20, 0, 64},
      {R"({"size":12})", true, 12, 12, 0, 12},
      {R"({"size":"12.7"})", true, 12.7, 12.7, 0, 12},
      {R"({"size":2})", true, 2, 2, 0, 64},  // a count of 2 or less: the pipeline's
      {R"({"size":{"diameter":8,"segments":2}})", true, 8, 20, 0, 64},
      {R"({"size":{"diameter":8,"segments":"24"}})", true, 8, 20, 0, 24},
      {R"({"size":{"tapering":4,"height":-1}})", true, 10, 0.0001, 4, 64},
      {R"({"size":{"tapering":4}})", false, 10, 20, 0, 64},
      {R"({"size":{"segments":100000000}})", true, 10, 20, 0, kMaxSegments},
      {R"({"size":100000000})", true, 1e8, 1e8, 0, kMaxSegments},
  };
  for (const auto& c : cases) {
    // The 64 stands for the pipeline's own segment count, which applies when the object gives no
    // usable one.
    const CylinderKeys k = ReadCylinderKeys(Obj(c.obj), 64, c.tapering);
    EXPECT_DOUBLE_EQ(k.diameter, c.diameter) << c.obj;
    EXPECT_DOUBLE_EQ(k.height, c.height) << c.obj;
    EXPECT_DOUBLE_EQ(k.tapering, c.taper) << c.obj;
    EXPECT_EQ(k.segments, c.segments) << c.obj;
  }
}

TEST(ObjectKeys, SphereTorusTriangle) {
  EXPECT_DOUBLE_EQ(ReadSphereKeys(Obj(R"({})")).diameter, 10);
  EXPECT_DOUBLE_EQ(ReadSphereKeys(Obj(R"({"size":7})")).diameter, 7);
  EXPECT_DOUBLE_EQ(ReadSphereKeys(Obj(R"({"size":{"diameter":"9"}})")).diameter, 9);
  // Zero is raised to the smallest size, just as a negative value is.
  EXPECT_DOUBLE_EQ(ReadSphereKeys(Obj(R"({"size":{"diameter":0}})")).diameter, 0.0001);

  // A plain number sets both diameters, so 6 gives a tube as wide as the ring; with no size at all
  // they are 20 and 5.
  TorusKeys t = ReadTorusKeys(Obj(R"({"size":6})"));
  EXPECT_DOUBLE_EQ(t.majorDiameter, 6);
  EXPECT_DOUBLE_EQ(t.tubeDiameter, 6);
  t = ReadTorusKeys(Obj(R"({})"));
  EXPECT_DOUBLE_EQ(t.majorDiameter, 20);
  EXPECT_DOUBLE_EQ(t.tubeDiameter, 5);

  TriangleKeys tri = ReadTriangleKeys(Obj(R"({"size":5})"));  // no number form
  EXPECT_DOUBLE_EQ(tri.width, 10);
  EXPECT_DOUBLE_EQ(tri.height, 10);
  EXPECT_DOUBLE_EQ(tri.depth, 10);
  tri = ReadTriangleKeys(Obj(R"({"size":{"width":30,"height":-2,"depth":"20"}})"));
  EXPECT_DOUBLE_EQ(tri.width, 30);
  EXPECT_DOUBLE_EQ(tri.height, 0.0001);
  EXPECT_DOUBLE_EQ(tri.depth, 20);
}

// Only strings directly in the list are kept, in their order. Numbers, null and nested lists are
// passed over, and a bare string is not taken as a list of one.
TEST(ObjectKeys, ReferenceLists) {
  EXPECT_EQ(ReadReferenceList(Obj(R"({"baseObjects":["a",1,null,"b",["c"]]})"), "baseObjects"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ReadReferenceList(Obj(R"({"baseObjects":"a"})"), "baseObjects").empty());
  EXPECT_TRUE(ReadReferenceList(Obj(R"({})"), "subtractObjects").empty());
  EXPECT_EQ(ReadAttachmentVids(Obj(R"({"attachmentVids":["s1",2,"s2"]})")),
            (std::vector<std::string>{"s1", "s2"}));
}

// A missing factor reads as 100, and a negative one is kept, whereas sizes are raised to 0.0001.
TEST(ObjectKeys, StretchAndMirror) {
  const StretchKeys s = ReadStretchKeys(Obj(R"({"scale":{"x":200,"z":"-100"}})"));
  EXPECT_DOUBLE_EQ(s.x, 200);
  EXPECT_DOUBLE_EQ(s.y, 100);
  EXPECT_DOUBLE_EQ(s.z, -100);
  // One letter in either case names the axis; anything else falls back to x, including "yz", so
  // the first letter alone does not decide.
  EXPECT_EQ(ReadMirrorAxis(Obj(R"({"mirror":{"axis":"Y"}})")), 'y');
  EXPECT_EQ(ReadMirrorAxis(Obj(R"({"mirror":{"axis":"z"}})")), 'z');
  EXPECT_EQ(ReadMirrorAxis(Obj(R"({"mirror":{"axis":"q"}})")), 'x');
  EXPECT_EQ(ReadMirrorAxis(Obj(R"({"mirror":{"axis":"yz"}})")), 'x');
  EXPECT_EQ(ReadMirrorAxis(Obj(R"({})")), 'x');
}

TEST(ObjectKeys, Grids) {
  // The second argument is the default for both rows and columns; the next call passes 4 and gives
  // only rows, so columns stays 4.
  GridKeys g = ReadGridKeys(Obj(R"({})"), 3);
  EXPECT_EQ(g.rows, 3);
  EXPECT_EQ(g.columns, 3);
  EXPECT_DOUBLE_EQ(g.dx, 10);
  EXPECT_DOUBLE_EQ(g.dy, 10);
  g = ReadGridKeys(Obj(R"({"grid":{"x":"abc","width":15,"length":"7","rows":"2"}})"), 4);
  EXPECT_DOUBLE_EQ(g.dx, 15);  // x is no number: width decides
  EXPECT_DOUBLE_EQ(g.dy, 7);
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.columns, 4);
  g = ReadGridKeys(Obj(R"({"grid":{"x":"abc"}})"), 3);
  EXPECT_DOUBLE_EQ(g.dx, 10);
  g = ReadGridKeys(Obj(R"({"grid":{"x":0,"width":15}})"), 3);
  // Unlike a cube's x, a spacing is not weighed against its default or raised from zero: width is
  // asked only when x is no number.
  EXPECT_DOUBLE_EQ(g.dx, 0);  // a number is taken as it is
}

// A count of 0 is not usable and gives the default 6. `count` goes before `instanceCount`, which
// decides when it stands alone, and `degree` fills the angle.
TEST(ObjectKeys, RadialArray) {
  RadialArrayKeys r = ReadRadialArrayKeys(Obj(R"({"grid":{"count":0}})"));
  EXPECT_EQ(r.count, 6);
  r = ReadRadialArrayKeys(Obj(R"({"grid":{"instanceCount":8}})"));
  EXPECT_EQ(r.count, 8);
  r = ReadRadialArrayKeys(Obj(R"({"grid":{"count":4,"instanceCount":8,"degree":180,"height":30,"radius":"10"}})"));
  EXPECT_EQ(r.count, 4);
  EXPECT_DOUBLE_EQ(r.angle, 180);
  EXPECT_DOUBLE_EQ(r.height, 30);
  EXPECT_DOUBLE_EQ(r.radius, 10);
  r = ReadRadialArrayKeys(Obj(R"({})"));
  EXPECT_EQ(r.count, 6);
  EXPECT_DOUBLE_EQ(r.angle, 360);
  EXPECT_DOUBLE_EQ(r.height, 0);
  EXPECT_DOUBLE_EQ(r.radius, 0);
}

// Both vid and filetype must match: the two entries named "a1" are told apart by filetype alone.
// The content comes back as it stands, text or object, and a miss gives null.
TEST(ObjectKeys, Attachments) {
  const json doc = json::parse(R"({"attachments":[
      {"vid":"a1","filetype":"model/stl","content":"stl"},
      {"vid":"a1","filetype":"vexa","content":{"objects":[]}},
      {"vid":"a2","filetype":"vexa","content":"second"}]})");
  EXPECT_EQ(FindAttachment(doc, "a1", "vexa")["content"], json::parse(R"({"objects":[]})"));
  EXPECT_EQ(FindAttachment(doc, "a1", "model/stl")["content"], "stl");
  EXPECT_TRUE(FindAttachment(doc, "a2", "model/stl").is_null());
  EXPECT_TRUE(FindAttachment(json::object(), "a1", "vexa").is_null());
  const IncludePartKeys inc = ReadIncludePartKeys(Obj(R"({"attachmentVid":"a1","partvalues":[1,"x"]})"));
  EXPECT_EQ(inc.attachmentVid, "a1");
  // The values pass through unfiltered, so the number stays, unlike in the reference lists.
  EXPECT_EQ(inc.partvalues, json::parse(R"([1,"x"])"));
}

}  // namespace
