/*
 * Checks the model text of the 3MF exporters by parsing it back into an XmlElement tree and
 * comparing attributes, ids and colour lists. Where the exact characters count, as with escaping,
 * number format and whitespace, the tests search the raw string instead. Single-object and
 * multi-object output are tested apart, because they differ in attribute order and in how colours
 * are grouped. Across both, colour groups take the first ids, objects the next, and the build
 * section refers to the object ids. Input without any usable mesh is expected to give an empty
 * string.
 */
#include "export/threemf_xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mesh_fixtures.h"
#include "xml_tree.h"

namespace vexamanifold {
namespace {

using formats_test::CubeMesh;
using formats_test::Rgb;
using formats_test::TwoColorMesh;
using formats_test::XmlElement;

const char* kCoreNs = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
// The prefix m must resolve to this address. Looking up "m:colorgroup" matches by name, so the
// namespace gets a check of its own.
const char* kMaterialNs = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";

// A parse error is recorded but does not stop the test, since a function that returns a value
// cannot use ASSERT. The message shows only the first 400 characters of the text.
XmlElement Parse(const std::string& xml) {
  XmlElement root;
  std::string error;
  EXPECT_TRUE(formats_test::ParseXml(xml, &root, &error)) << error << "\n" << xml.substr(0, 400);
  return root;
}

// Keeps document order, because pindex and p1 are positions in this list. The text is compared
// exactly: colours made from vertex values are upper case with six digits, while a part's own
// colour stays as it was given.
std::vector<std::string> Colors(const XmlElement& group) {
  std::vector<std::string> out;
  for (const XmlElement* c : group.Children("m:color")) out.push_back(c->Attr("color"));
  return out;
}

// Needs a model that has a build element, since the result of Child is used without a check.
std::vector<std::string> ItemIds(const XmlElement& model) {
  std::vector<std::string> out;
  for (const XmlElement* i : model.Child("build")->Children("item")) out.push_back(i->Attr("objectid"));
  return out;
}

// The text rules every model obeys: one line, nothing between tags, the fixed head.
void ExpectModelShape(const std::string& xml) {
  // Searching backwards from position 0 can match only there, so this tests the start of the text
  // without scanning the rest.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><model ", 0), 0u);
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  // These two searches find blanks after or before a tag. A name cannot set them off, because
  // angle brackets inside it are written as entities.
  EXPECT_EQ(xml.find("> "), std::string::npos);
  EXPECT_EQ(xml.find(" <"), std::string::npos);
  XmlElement model = Parse(xml);
  EXPECT_EQ(model.name, "model");
  EXPECT_EQ(model.nsUri, kCoreNs);
  EXPECT_EQ(model.Attr("unit"), "millimeter");
  // Guards the two index accesses below. A failed ASSERT leaves only this helper, and the calling
  // test goes on.
  ASSERT_EQ(model.nsDecls.size(), 2u);
  EXPECT_EQ(model.nsDecls[0], (std::pair<std::string, std::string>("", kCoreNs)));
  EXPECT_EQ(model.nsDecls[1], (std::pair<std::string, std::string>("m", kMaterialNs)));
  // Exactly two children in this order: resources defines the objects before build refers to them.
  ASSERT_EQ(model.children.size(), 2u);
  EXPECT_EQ(model.children[0].name, "resources");
  EXPECT_EQ(model.children[1].name, "build");
}

// --- escaping -------------------------------------------------------------------------

TEST(LocalXmlEscape, Table) {
  // The five markup characters become entities. Control bytes below 0x20 become references with
  // two upper-case hex digits, except tab, line feed and carriage return, which pass through, as
  // do 0x7f and UTF-8 bytes. The explicit lengths let a string hold a zero byte, where a plain
  // literal would end. The literal with a, b and c is split because a hex escape swallows all hex
  // digits after it, and b and c are hex digits.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A&B <1>", "A&amp;B &lt;1&gt;"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
      {std::string("a\x01" "b\x1f" "c", 5), "a&#x01;b&#x1F;c"},
      {std::string("\0", 1), "&#x00;"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"W\xC3\xBCrfel \xE2\x82\xAC \x7F", "W\xC3\xBCrfel \xE2\x82\xAC \x7F"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalXmlEscape(c.in), c.out);
}

// --- single object --------------------------------------------------------------------

TEST(ModelXml, UncolouredCube) {
  const std::string xml = MeshTo3MFModelXML(CubeMesh(), "model");
  ExpectModelShape(xml);
  XmlElement model = Parse(xml);
  // Without a colour there is no group, so the object itself gets id 1; with one it would get 2.
  EXPECT_TRUE(model.FindAll("m:colorgroup").empty());
  auto objects = model.FindAll("object");
  ASSERT_EQ(objects.size(), 1u);
  // The order counts as well: type comes before name here, while the multi-object writer puts name
  // first.
  EXPECT_EQ(objects[0]->AttrNames(), (std::vector<std::string>{"id", "type", "name"}));
  EXPECT_EQ(objects[0]->Attr("id"), "1");
  EXPECT_EQ(objects[0]->Attr("type"), "model");
  EXPECT_EQ(objects[0]->Attr("name"), "model");
  EXPECT_EQ(model.FindAll("vertex").size(), 8u);
  auto tris = model.FindAll("triangle");
  ASSERT_EQ(tris.size(), 12u);
  EXPECT_EQ(tris[0]->AttrNames(), (std::vector<std::string>{"v1", "v2", "v3"}));
  // The three indices 0, 2 and 3 joined as text, which pins both the corners of the first triangle
  // and their winding.
  EXPECT_EQ(tris[0]->Attr("v1") + tris[0]->Attr("v2") + tris[0]->Attr("v3"), "023");
  // Searching the raw text rules out pid on the object and on the triangles in one go.
  EXPECT_EQ(xml.find("pid"), std::string::npos);
  EXPECT_EQ(ItemIds(model), (std::vector<std::string>{"1"}));
}

TEST(ModelXml, SolidFromTheKernel) {
  const std::string xml = ManifoldTo3MFModelXML(kernel::Manifold::Cube({2, 3, 4}), "Box");
  XmlElement model = Parse(xml);
  EXPECT_EQ(model.FindAll("vertex").size(), 8u);
  // Six faces of two triangles each.
  EXPECT_EQ(model.FindAll("triangle").size(), 12u);
  // A default-constructed solid is empty, and the export answers with an empty string and not with
  // a model that has no triangles.
  EXPECT_EQ(ManifoldTo3MFModelXML(kernel::Manifold(), "empty"), "");
}

// Replaces the properties of each vertex with three colour channels. The callback ignores position
// and old properties, so the whole solid gets one colour. In the exported mesh the channels follow
// x, y and z, which makes six values per vertex.
kernel::Manifold Coloured(const kernel::Manifold& m, Rgb c) {
  return m.SetProperties(3, [c](double* p, kernel::vec3, const double*) {
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
  });
}

TEST(ModelXml, ColouredKernelSolids) {
  // A uniformly coloured cube still exports 8 vertices and gets its colour on the object.
  XmlElement red = Parse(ManifoldTo3MFModelXML(Coloured(kernel::Manifold::Cube({1, 1, 1}), {1, 0, 0}), "r"));
  EXPECT_EQ(red.FindAll("vertex").size(), 8u);
  EXPECT_EQ(Colors(*red.FindAll("m:colorgroup").at(0)), (std::vector<std::string>{"#FF0000"}));
  EXPECT_EQ(red.FindAll("object")[0]->Attr("pid"), "1");

  // Two solids of different colours in one: every triangle names its own colour.
  kernel::Manifold both = Coloured(kernel::Manifold::Cube({1, 1, 1}), {1, 0, 0}) +
                          Coloured(kernel::Manifold::Cube({1, 1, 1}).Translate({3, 0, 0}), {0, 0, 1});
  XmlElement mixed = Parse(ManifoldTo3MFModelXML(both, "rb"));
  const std::vector<std::string> palette = Colors(*mixed.FindAll("m:colorgroup").at(0));
  // Only the size is fixed, not the order of red and blue, since that depends on how the kernel
  // arranges the triangles of the union. The checks below therefore go through the palette.
  EXPECT_EQ(palette.size(), 2u);
  // The object's default is the first triangle's colour.
  EXPECT_EQ(mixed.FindAll("object")[0]->Attr("pid"), "1");
  EXPECT_EQ(mixed.FindAll("object")[0]->Attr("pindex"), mixed.FindAll("triangle").at(0)->Attr("p1"));
  auto vertices = mixed.FindAll("vertex");
  auto tris = mixed.FindAll("triangle");
  // Twelve for each cube: they lie apart, at x from 0 to 1 and from 3 to 4, so the union cuts
  // nothing. The gap also lets the limit of 2 below tell them apart by any one corner.
  ASSERT_EQ(tris.size(), 24u);
  for (const XmlElement* t : tris) {
    // The triangle's colour must match the cube it lies on.
    const double x = std::stod(vertices.at(std::stoul(t->Attr("v1")))->Attr("x"));
    EXPECT_EQ(palette.at(std::stoul(t->Attr("p1"))), x < 2 ? "#FF0000" : "#0000FF");
  }
}

TEST(ModelXml, UniformColourGoesOnTheObject) {
  const Rgb red{1, 0, 0};
  XmlElement model = Parse(MeshTo3MFModelXML(CubeMesh(10, &red), "red"));
  auto groups = model.FindAll("m:colorgroup");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->Attr("id"), "1");
  EXPECT_EQ(groups[0]->nsUri, kMaterialNs);
  EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{"#FF0000"}));
  const XmlElement* object = model.FindAll("object")[0];
  EXPECT_EQ(object->AttrNames(), (std::vector<std::string>{"id", "type", "name", "pid", "pindex"}));
  // Resources share one numbering, and the colour group has already taken 1.
  EXPECT_EQ(object->Attr("id"), "2");
  EXPECT_EQ(object->Attr("pid"), "1");
  EXPECT_EQ(object->Attr("pindex"), "0");
  // A triangle without pid takes the object's colour, so repeating it on each triangle would add
  // nothing.
  for (const XmlElement* t : model.FindAll("triangle")) EXPECT_FALSE(t->Has("pid"));
  EXPECT_EQ(ItemIds(model), (std::vector<std::string>{"2"}));
}

TEST(ModelXml, MixedColoursGoOnTheTriangles) {
  XmlElement model = Parse(MeshTo3MFModelXML(TwoColorMesh({1, 0.5, 0}, {0, 0, 1}), "two"));
  auto groups = model.FindAll("m:colorgroup");
  ASSERT_EQ(groups.size(), 1u);
  // Colours are listed in order of first use. A channel is scaled by 255 and rounded: 0.5 gives
  // 127.5, then 128, written as 80.
  EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{"#FF8000", "#0000FF"}));
  const XmlElement* object = model.FindAll("object")[0];
  EXPECT_EQ(object->Attr("id"), "2");
  // A default property on the object too, which strict readers ask for: the first colour.
  EXPECT_EQ(object->AttrNames(), (std::vector<std::string>{"id", "type", "name", "pid", "pindex"}));
  EXPECT_EQ(object->Attr("pid"), "1");
  EXPECT_EQ(object->Attr("pindex"), "0");
  auto tris = model.FindAll("triangle");
  ASSERT_EQ(tris.size(), 8u);
  for (size_t t = 0; t < tris.size(); ++t) {
    EXPECT_EQ(tris[t]->AttrNames(), (std::vector<std::string>{"v1", "v2", "v3", "pid", "p1"}));
    EXPECT_EQ(tris[t]->Attr("pid"), "1");
    // p1 is the position in the colour list, so the first four triangles point to #FF8000 and the
    // other four to #0000FF.
    EXPECT_EQ(tris[t]->Attr("p1"), t < 4 ? "0" : "1");
  }
}

TEST(ModelXml, TriangleColourIsTheRoundedMeanOfClampedChannels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // The colours of the three corners of one triangle. In the first row red adds up to 0.7; a
    // third of that times 255 is 59.5, which rounds to 60, or 3C in hex. In the third row one
    // white corner of three gives 85, or 55 in hex.
    Rgb v0, v1, v2;
    std::string color;
  } cases[] = {
      {{0.2, 0, 1}, {0.2, 0, 1}, {0.3, 0, 1}, "#3C00FF"},  // 59.5 rounds up
      {{1.5, -0.5, nan}, {1, 0, 0}, {1, 0, 0}, "#FF0000"},  // clamped; NaN counts as 0
      {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, "#555555"},          // 85
      {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, "#808080"},  // 127.5 rounds up
  };
  for (const Case& c : cases) {
    kernel::MeshGL64 m;
    // Three position values and three colour channels for each vertex.
    m.numProp = 6;
    for (const Rgb* v : {&c.v0, &c.v1, &c.v2}) {
      m.vertProperties.insert(m.vertProperties.end(), {0, 0, 0});
      m.vertProperties.insert(m.vertProperties.end(), v->begin(), v->end());
    }
    // With six values per vertex, index 6 is x of the second one and 13 is 2 * 6 + 1, y of the
    // third. All three start at the origin, and equal positions are written only once, so without
    // this the triangle would collapse into a point.
    m.vertProperties[6] = 1;   // second vertex at x = 1
    m.vertProperties[13] = 1;  // third vertex at y = 1
    m.triVerts = {0, 1, 2};
    XmlElement model = Parse(MeshTo3MFModelXML(m, "t"));
    auto groups = model.FindAll("m:colorgroup");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{c.color}));
  }
}

TEST(ModelXml, CoordinatesUseNineSignificantDigits) {
  kernel::MeshGL64 m;
  // numProp stays at its default of 3, so these are three vertices. Nine significant digits turn
  // 123456.7891 into 123456.789 and cut a third after nine threes. Whole numbers get no decimal
  // point, and very large or small values switch to an exponent, such as 2e+20.
  m.vertProperties = {10, 1.0 / 3, 1e-10, 123456.7891, -0.5, 2e20, 0, 0, 1};
  m.triVerts = {0, 1, 2};
  const std::string xml = MeshTo3MFModelXML(m, "n");
  EXPECT_NE(xml.find("<vertex x=\"10\" y=\"0.333333333\" z=\"1e-10\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<vertex x=\"123456.789\" y=\"-0.5\" z=\"2e+20\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"), std::string::npos);
}

TEST(ModelXml, NameIsEscapedAndReadsBack) {
  const std::string name = "A&B <1> \"q\" 'a' W\xC3\xBCrfel";
  const std::string xml = MeshTo3MFModelXML(CubeMesh(), name);
  EXPECT_NE(xml.find("name=\"A&amp;B &lt;1&gt; &quot;q&quot; &apos;a&apos; W\xC3\xBCrfel\""),
            std::string::npos);
  // Parsing must undo the escaping exactly, including the two UTF-8 bytes that pass through as
  // they are.
  EXPECT_EQ(Parse(xml).FindAll("object")[0]->Attr("name"), name);
}

TEST(ModelXml, PropertyCountsAndUnusableMeshes) {
  kernel::MeshGL64 fewProps = CubeMesh();
  fewProps.numProp = 0;  // below 4 counts as 3
  EXPECT_EQ(Parse(MeshTo3MFModelXML(fewProps, "m")).FindAll("vertex").size(), 8u);

  const Rgb red{1, 0, 0};
  kernel::MeshGL64 extra = CubeMesh(10, &red);  // two more channels per vertex are ignored
  extra.numProp = 8;
  // Goes from the last vertex to the first, so the offsets still to be used do not shift. The body
  // sees v from 7 down to 0: the first insert goes in at 48, the last at 6, each right behind that
  // vertex's six values.
  for (size_t v = 8; v-- > 0;) extra.vertProperties.insert(extra.vertProperties.begin() + 6 * (v + 1), {0.5, 0.5});
  XmlElement withExtra = Parse(MeshTo3MFModelXML(extra, "m"));
  EXPECT_EQ(withExtra.FindAll("vertex").size(), 8u);
  EXPECT_EQ(Colors(*withExtra.FindAll("m:colorgroup").at(0)), (std::vector<std::string>{"#FF0000"}));

  kernel::MeshGL64 ragged = CubeMesh(10, &red);
  // 48 does not divide by 7, so the width falls back to 3. Each old vertex then reads as two
  // positions, first its corner and then its colour.
  ragged.numProp = 7;  // 48 values: taken as 16 positions, no colours
  // The indices of the cube stay below 8, within the 16 positions, so the mesh still counts as
  // usable.
  XmlElement model = Parse(MeshTo3MFModelXML(ragged, "m"));
  // The eight corners and the colour (1, 0, 0) read as a position, each written once.
  EXPECT_EQ(model.FindAll("vertex").size(), 9u);
  EXPECT_TRUE(model.FindAll("m:colorgroup").empty());

  kernel::MeshGL64 noTri = CubeMesh();
  // Two indices do not make up a single triangle.
  noTri.triVerts.resize(2);
  EXPECT_EQ(MeshTo3MFModelXML(noTri, "m"), "");
  EXPECT_EQ(MeshTo3MFModelXML(kernel::MeshGL64(), "m"), "");

  kernel::MeshGL64 badIndex = CubeMesh(10, &red);
  // Valid indices run from 0 to 7. One bad index rejects the whole mesh; the triangle is not just
  // skipped.
  badIndex.triVerts[5] = 8;  // past the last vertex
  EXPECT_EQ(MeshTo3MFModelXML(badIndex, "m"), "");
}

// --- several objects ------------------------------------------------------------------

ThreeMFPartMesh Part(kernel::MeshGL64 mesh, std::string name, std::string color) {
  // The last field is the colour of the part as a whole. It matters only for a mesh without vertex
  // colours, as PaletteIsSharedAcrossParts shows.
  return ThreeMFPartMesh{std::move(mesh), std::move(name), std::move(color)};
}

TEST(MultiModelXml, TwoUncolouredPartsShareOneColourGroup) {
  const std::string xml = Write3MFMultiObjectXML(
      {Part(CubeMesh(), "a", "#ff0000ff"), Part(CubeMesh(5), "b", "#ff0000ff")});
  ExpectModelShape(xml);
  XmlElement model = Parse(xml);
  auto groups = model.FindAll("m:colorgroup");
  // The group belongs to the colour text, not to the part: two parts with the same text share one,
  // and the objects start at id 2.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->Attr("id"), "1");
  // The text is passed on as given, with its lower case and alpha digits.
  EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{"#ff0000ff"}));
  auto objects = model.FindAll("object");
  ASSERT_EQ(objects.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // No pindex here: the group of a part colour holds a single entry.
    EXPECT_EQ(objects[i]->AttrNames(), (std::vector<std::string>{"id", "name", "type", "pid"}));
    EXPECT_EQ(objects[i]->Attr("id"), std::to_string(2 + i));
    EXPECT_EQ(objects[i]->Attr("pid"), "1");
    EXPECT_EQ(objects[i]->FindAll("vertex").size(), 8u);
    EXPECT_EQ(objects[i]->FindAll("triangle").size(), 12u);
  }
  EXPECT_EQ(objects[1]->Attr("name"), "b");
  EXPECT_EQ(ItemIds(model), (std::vector<std::string>{"2", "3"}));
}

TEST(MultiModelXml, MixedPartThenColouredPart) {
  XmlElement model = Parse(Write3MFMultiObjectXML(
      {Part(TwoColorMesh({1, 0, 0}, {0, 0, 1}), "mixed", ""), Part(CubeMesh(), "green", "#00ff00ff")}));
  auto groups = model.FindAll("m:colorgroup");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->Attr("id"), "1");
  // Groups for part colours come before the palette of vertex colours, even though the green part
  // is second in the list. With two groups the objects begin at 3.
  EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{"#00ff00ff"}));
  EXPECT_EQ(groups[1]->Attr("id"), "2");
  EXPECT_EQ(Colors(*groups[1]), (std::vector<std::string>{"#FF0000", "#0000FF"}));
  auto objects = model.FindAll("object");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->Attr("id"), "3");
  EXPECT_EQ(objects[0]->AttrNames(), (std::vector<std::string>{"id", "name", "type", "pid", "pindex"}));
  EXPECT_EQ(objects[0]->Attr("pid"), "2");  // the palette, at the first triangle's colour
  EXPECT_EQ(objects[0]->Attr("pindex"), "0");
  for (const XmlElement* t : objects[0]->FindAll("triangle")) {
    EXPECT_EQ(t->Attr("pid"), "2");
    EXPECT_TRUE(t->Has("p1"));
  }
  EXPECT_EQ(objects[1]->Attr("id"), "4");
  EXPECT_EQ(objects[1]->Attr("pid"), "1");
  // These triangles take the green of their object, so the palette does not touch them.
  for (const XmlElement* t : objects[1]->FindAll("triangle")) EXPECT_FALSE(t->Has("pid"));
  EXPECT_EQ(ItemIds(model), (std::vector<std::string>{"3", "4"}));
}

TEST(MultiModelXml, PaletteIsSharedAcrossParts) {
  // A uniform red part enters the shared palette first, so the mixed part's indices
  // must point past it, at the right colours.
  const Rgb red{1, 0, 0};
  // The first part also brings a colour text, which its vertex colours must override. The last has
  // neither kind of colour.
  XmlElement model = Parse(Write3MFMultiObjectXML({Part(CubeMesh(10, &red), "red", "#123456"),
                                                   Part(TwoColorMesh({0, 0, 1}, {1, 0, 0}), "mixed", ""),
                                                   Part(CubeMesh(), "plain", "")}));
  auto groups = model.FindAll("m:colorgroup");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(Colors(*groups[0]), (std::vector<std::string>{"#FF0000"}));  // the vertex colour wins
  const std::vector<std::string> palette = Colors(*groups[1]);
  EXPECT_EQ(groups[1]->Attr("id"), "2");
  auto objects = model.FindAll("object");
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]->Attr("id"), "3");
  EXPECT_EQ(objects[0]->Attr("pid"), "1");
  // The uniform part uses a group of its own with one colour, although red also sits in the
  // palette.
  EXPECT_FALSE(objects[0]->Has("pindex"));
  auto tris = objects[1]->FindAll("triangle");
  ASSERT_EQ(tris.size(), 8u);
  EXPECT_EQ(objects[1]->Attr("pid"), "2");
  // The default must be the first triangle's colour, which is blue here. Red is already in the
  // palette, so assuming position 0 would give the wrong colour.
  EXPECT_EQ(objects[1]->Attr("pindex"), tris[0]->Attr("p1"));
  for (size_t t = 0; t < tris.size(); ++t) {
    const size_t p1 = std::stoul(tris[t]->Attr("p1"));
    // Stops at a position outside the palette, before it is used as an index.
    ASSERT_LT(p1, palette.size());
    EXPECT_EQ(palette[p1], t < 4 ? "#0000FF" : "#FF0000");
  }
  EXPECT_EQ(objects[2]->Attr("id"), "5");
  EXPECT_FALSE(objects[2]->Has("pid"));  // no colour at all
  EXPECT_EQ(ItemIds(model), (std::vector<std::string>{"3", "4", "5"}));
}

TEST(MultiModelXml, UnusablePartsAreLeftOut) {
  EXPECT_EQ(Write3MFMultiObjectXML({}), "");
  kernel::MeshGL64 ragged = CubeMesh();
  // A cube without colours has 24 values; 23 no longer divide into positions of three.
  ragged.vertProperties.pop_back();
  kernel::MeshGL64 noTri = CubeMesh();
  noTri.triVerts.clear();
  // With no usable part left, the result is an empty string and not a model with empty sections.
  EXPECT_EQ(Write3MFMultiObjectXML({Part(ragged, "r", "#ff0000ff"), Part(noTri, "n", "")}), "");

  XmlElement model = Parse(Write3MFMultiObjectXML(
      {Part(ragged, "r", "#ff0000ff"), Part(CubeMesh(), "kept", "#0000ffff"), Part(noTri, "n", "")}));
  auto objects = model.FindAll("object");
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->Attr("name"), "kept");
  EXPECT_EQ(objects[0]->Attr("id"), "2");  // the left-out part registers no colour
  EXPECT_EQ(Colors(*model.FindAll("m:colorgroup")[0]), (std::vector<std::string>{"#0000ffff"}));
}

TEST(MultiModelXml, NamesAndColoursAreEscaped) {
  const std::string xml =
      Write3MFMultiObjectXML({Part(CubeMesh(), "A&B <1>", "#ff\"00")});
  EXPECT_NE(xml.find("name=\"A&amp;B &lt;1&gt;\""), std::string::npos);
  EXPECT_NE(xml.find("color=\"#ff&quot;00\""), std::string::npos);
  XmlElement model = Parse(xml);
  EXPECT_EQ(model.FindAll("object")[0]->Attr("name"), "A&B <1>");
}

// --- closed by index -------------------------------------------------------------------

// Edges of an object's triangles that do not pair up by vertex index: each directed edge
// must meet its reverse exactly once, as a slicer joins them.
size_t OpenEdges(const XmlElement& object) {
  // Counts each directed edge by the text of its two indices. The triangle 0, 2, 3 adds 0-2, 2-3
  // and 3-0, and its neighbour across the first edge has to add 2-0.
  std::map<std::pair<std::string, std::string>, int> edges;
  for (const XmlElement* t : object.FindAll("triangle")) {
    const std::string v[3] = {t->Attr("v1"), t->Attr("v2"), t->Attr("v3")};
    for (int i = 0; i < 3; ++i) ++edges[{v[i], v[(i + 1) % 3]}];
  }
  size_t open = 0;
  // An edge counts as open if it occurs more than once, or if its reverse is missing or repeated.
  // Where a corner exists twice under different indices, the edges on both sides find no partner
  // and each adds one, so 0 is the only result that means closed.
  for (const auto& [e, n] : edges) {
    auto back = edges.find({e.second, e.first});
    if (n != 1 || back == edges.end() || back->second != 1) ++open;
  }
  return open;
}

// The colour of each triangle by where it lies: outside faces of the box red, the faces of
// the hollow blue.
void ExpectHollowBoxColours(const XmlElement& object, const std::vector<std::string>& palette) {
  auto vertices = object.FindAll("vertex");
  for (const XmlElement* t : object.FindAll("triangle")) {
    // Stays true only while all nine coordinates lie inside the limits. The hollow runs from 1 to
    // 9 and the outer corners sit at 0 or 10, so 0.5 and 9.5 separate the two clearly.
    bool inner = true;
    for (const char* a : {"v1", "v2", "v3"}) {
      const XmlElement* v = vertices.at(std::stoul(t->Attr(a)));
      for (const char* c : {"x", "y", "z"}) {
        const double x = std::stod(v->Attr(c));
        inner = inner && x > 0.5 && x < 9.5;
      }
    }
    // The palette must be the colour group that the triangles refer to, or p1 would pick from the
    // wrong list.
    EXPECT_EQ(palette.at(std::stoul(t->Attr("p1"))), inner ? "#0000FF" : "#FF0000");
  }
}

TEST(ModelXml, TwoColouredSolidsAreClosedByIndex) {
  // A red box hollowed by a blue one: the kernel's mesh repeats the corners where the
  // colours meet, and the file must not.
  const kernel::Manifold box = Coloured(kernel::Manifold::Cube({10, 10, 10}), {1, 0, 0}) -
                               Coloured(kernel::Manifold::Cube({8, 8, 8}).Translate({1, 1, 1}), {0, 0, 1});
  // The yellow piece runs from x = 18 to 24 through the green bar at 20 to 22, so it sticks out on
  // both sides and the colours meet in two places.
  const kernel::Manifold bar = Coloured(kernel::Manifold::Cube({2, 2, 20}).Translate({20, 0, 0}), {0, 1, 0}) +
                               Coloured(kernel::Manifold::Cube({6, 1, 1}).Translate({18, 0.5, 5}), {1, 1, 0});
  ASSERT_EQ(box.GetStatus(), kernel::Status::NoError);
  const kernel::MeshGL64 mesh = box.GetMeshGL64();

  XmlElement single = Parse(ManifoldTo3MFModelXML(box, "box"));
  const XmlElement* object = single.FindAll("object").at(0);
  EXPECT_EQ(OpenEdges(*object), 0u);
  // Eight corners outside and eight around the hollow.
  EXPECT_EQ(object->FindAll("vertex").size(), 16u);  // every corner once
  // Joining equal corners must not lose any triangle of the kernel's mesh.
  EXPECT_EQ(object->FindAll("triangle").size(), mesh.NumTri());
  ExpectHollowBoxColours(*object, Colors(*single.FindAll("m:colorgroup").at(0)));

  XmlElement multi = Parse(Write3MFMultiObjectXML(
      {Part(mesh, "box", ""), Part(bar.GetMeshGL64(), "bar", ""), Part(CubeMesh(), "plain", "#ff0000ff")}));
  auto objects = multi.FindAll("object");
  ASSERT_EQ(objects.size(), 3u);
  for (const XmlElement* o : objects) EXPECT_EQ(OpenEdges(*o), 0u) << o->Attr("name");
  auto groups = multi.FindAll("m:colorgroup");
  // The plain part has a colour group too, and it comes first. The palette that the box uses is
  // the last group.
  ExpectHollowBoxColours(*objects[0], Colors(*groups.back()));
}

}  // namespace
}  // namespace vexamanifold
