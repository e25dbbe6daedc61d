// Packs our model XML the way the page does (three entries, DEFLATE level 9) and opens
// the file with lib3mf, the format's reference reader.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <algorithm>
#include <set>

#include "Model/COM/NMR_DLLInterfaces.h"
#include "export/threemf_xml.h"
#include "mesh_fixtures.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {
namespace {

using formats_test::CubeMesh;
using formats_test::Rgb;
using formats_test::TwoColorMesh;

// Wraps model XML in a zip container on disk and checks what comes back when independent software
// opens it. The lib3mf tests take one path: build the XML, store it with WritePackage, load it
// with ReadWithLib3mf, then compare the ReadObject values. One test stops at the zip layer, and
// the last hands the package to an external slicer through a pipe. WritePackage reports trouble in
// its return text, while ReadWithLib3mf records failures in the running test and carries on, so
// callers assert the number of objects before they index the list.
const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "  <Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "  <Default Extension=\"model\" "
    "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
    "</Types>\n";

// The target has to name the model entry that WritePackage creates, with a leading slash:
// /3D/3dmodel.model here, 3D/3dmodel.model in the zip. A reader finds the model through this
// relationship, so both must change together.
const char* kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "  <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel-1\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
    "</Relationships>\n";

// Owns a file by its path, with no open descriptor, and removes it at the end of the scope. The
// object must therefore live as long as anyone still writes or reads the path.
class TempFile {
 public:
  TempFile() {
    char tmpl[] = "/tmp/formats-3mf-XXXXXX";
    // mkstemp creates the file and overwrites the six X characters in place. That is why the
    // template is a writable array and why path_ is filled only afterwards.
    int fd = mkstemp(tmpl);
    // Only the name is needed, since libzip and lib3mf open the file by path themselves.
    if (fd >= 0) close(fd);
    path_ = tmpl;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes the package; returns an error text, empty on success.
std::string WritePackage(const std::string& path, const std::string& model) {
  int err = 0;
  // ZIP_TRUNCATE discards what the path already holds, such as the empty file left by mkstemp.
  // ZIP_CREATE covers a path that does not exist yet, as in the slicer test.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return "zip_open failed: " + std::to_string(err);
  // The array owns copies of the texts and stays alive past zip_close. Its order is also the order
  // of the entries in the archive, which the first test checks by index.
  const std::pair<const char*, const std::string> entries[] = {
      {"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRels}, {"3D/3dmodel.model", model}};
  for (const auto& [name, text] : entries) {
    // The final 0 leaves the bytes in our hands, so libzip does not free them. It reads them as
    // late as zip_close, so text must refer to the array and not to a copy local to the loop.
    zip_source_t* src = zip_source_buffer(za, text.data(), text.size(), 0);
    zip_int64_t idx = src ? zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8) : -1;
    // A successful add passes the source to the archive; after a failed one it is still ours to
    // free. zip_discard then drops the archive without writing it.
    if (idx < 0) {
      if (src) zip_source_free(src);
      zip_discard(za);
      return std::string("cannot add ") + name;
    }
    zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9);
  }
  // Compression and writing happen here, so a full disk or an unwritable path may show up only at
  // this call.
  if (zip_close(za) != 0) return "zip_close failed";
  return "";
}

// Holds plain copies of what lib3mf reports, so the values outlive the handles that ReadWithLib3mf
// releases.
struct ReadObject {
  std::string name;
  unsigned vertices = 0, triangles = 0;
  std::string objectColor;                // "#RRGGBBAA" of the object-level colour, or ""
  // Triangles without a colour add nothing, so an index equals the triangle number only if all of
  // them are coloured. The tests assert the size first.
  std::vector<std::string> triangleColors;  // first corner of each coloured triangle
};

// A hash sign, eight digits and the terminator take 10 of the 16 bytes. The channels 255, 128, 0,
// 255 give #FF8000FF.
std::string Hex(const NMR::MODELMESHCOLOR_SRGB& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.m_Red, c.m_Green, c.m_Blue, c.m_Alpha);
  return buf;
}

// Reads the file with lib3mf in strict mode; fails the test on any reader error or warning.
std::vector<ReadObject> ReadWithLib3mf(const std::string& path, unsigned* buildItems) {
  using namespace NMR;
  std::vector<ReadObject> out;
  PLib3MFModel* model = nullptr;
  // EXPECT and not ASSERT: the fatal macros of gtest return void, which does not compile in a
  // function that returns a list.
  EXPECT_EQ(lib3mf_createmodel(&model), LIB3MF_OK);
  PLib3MFModelReader* reader = nullptr;
  EXPECT_EQ(lib3mf_model_queryreader(model, "3mf", &reader), LIB3MF_OK);
  // The mode governs the read, so it has to be set before it.
  EXPECT_EQ(lib3mf_reader_setstrictmodeactive(reader, true), LIB3MF_OK);
  // A failed read is recorded without returning, so the handles are still released at the end.
  if (lib3mf_reader_readfromfileutf8(reader, path.c_str()) != LIB3MF_OK) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    lib3mf_getlasterror(reader, &code, &message);
    ADD_FAILURE() << "lib3mf cannot read the package: " << code << " " << (message ? message : "");
  }
  DWORD warnings = 0;
  lib3mf_reader_getwarningcount(reader, &warnings);
  // Warnings do not make the read call fail, so they are fetched separately, and each becomes a
  // test failure of its own.
  for (DWORD i = 0; i < warnings; ++i) {
    DWORD code = 0;
    char text[512] = "";
    ULONG needed = 0;
    lib3mf_reader_getwarningutf8(reader, i, &code, text, sizeof text, &needed);
    ADD_FAILURE() << "lib3mf warning " << code << ": " << text;
  }

  PLib3MFModelResourceIterator* it = nullptr;
  EXPECT_EQ(lib3mf_model_getmeshobjects(model, &it), LIB3MF_OK);
  BOOL has = false;
  // The iterator starts before the first object, hence movenext comes ahead of getcurrent. The
  // null check on it covers a failed query above, which does not end the function.
  while (it && lib3mf_resourceiterator_movenext(it, &has) == LIB3MF_OK && has) {
    PLib3MFModelResource* res = nullptr;
    lib3mf_resourceiterator_getcurrent(it, &res);
    ReadObject o;
    char name[256] = "";
    ULONG needed = 0;
    lib3mf_object_getnameutf8(res, name, sizeof name, &needed);
    o.name = name;
    DWORD n = 0;
    lib3mf_meshobject_getvertexcount(res, &n);
    o.vertices = n;
    lib3mf_meshobject_gettrianglecount(res, &n);
    o.triangles = n;

    PLib3MFDefaultPropertyHandler* def = nullptr;
    if (lib3mf_object_createdefaultpropertyhandler(res, &def) == LIB3MF_OK && def) {
      // Starting from NONE makes a failed type query count as no colour.
      eModelPropertyType type = MODELPROPERTYTYPE_NONE;
      lib3mf_defaultpropertyhandler_getpropertytype(def, &type);
      MODELMESHCOLOR_SRGB c{};
      if (type == MODELPROPERTYTYPE_COLOR && lib3mf_defaultpropertyhandler_getcolor(def, 0, &c) == LIB3MF_OK)
        o.objectColor = Hex(c);
      lib3mf_release(def);
    }
    PLib3MFPropertyHandler* props = nullptr;
    if (lib3mf_meshobject_createpropertyhandler(res, &props) == LIB3MF_OK && props) {
      for (DWORD t = 0; t < o.triangles; ++t) {
        eModelPropertyType type = MODELPROPERTYTYPE_NONE;
        lib3mf_propertyhandler_getpropertytype(props, t, &type);
        MODELMESH_TRIANGLECOLOR_SRGB c{};
        // Corner 0 stands for the whole triangle: the exporter writes only p1, and 3MF applies
        // that to all three corners.
        if (type == MODELPROPERTYTYPE_COLOR && lib3mf_propertyhandler_getcolor(props, t, &c) == LIB3MF_OK)
          o.triangleColors.push_back(Hex(c.m_Colors[0]));
      }
      lib3mf_release(props);
    }
    // getcurrent hands out a handle for each object, so it is released in each round, after the
    // property handlers made from it.
    lib3mf_release(res);
    out.push_back(o);
  }
  if (it) lib3mf_release(it);

  // Build items are counted apart from the objects, because 3MF prints only what the build section
  // lists. An object missing there would still turn up in the loop above.
  PLib3MFModelBuildItemIterator* items = nullptr;
  *buildItems = 0;
  if (lib3mf_model_getbuilditems(model, &items) == LIB3MF_OK) {
    while (lib3mf_builditemiterator_movenext(items, &has) == LIB3MF_OK && has) ++*buildItems;
    lib3mf_release(items);
  }
  lib3mf_release(reader);
  lib3mf_release(model);
  return out;
}

TEST(ThreeMFPackage, ZipHoldsTheThreeEntriesDeflated) {
  TempFile file;
  ASSERT_EQ(WritePackage(file.path(), MeshTo3MFModelXML(CubeMesh(), "model")), "");
  int err = 0;
  zip_t* za = zip_open(file.path().c_str(), ZIP_RDONLY, &err);
  ASSERT_TRUE(za);
  // The fatal check keeps the loop below from asking for entries that do not exist.
  ASSERT_EQ(zip_get_num_entries(za, 0), 3);
  const char* names[] = {"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"};
  for (int i = 0; i < 3; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
    EXPECT_STREQ(st.name, names[i]);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  }
  zip_close(za);
}

// Covers three ways a part gets its colour: one vertex colour throughout, two vertex colours, and
// no vertex colours but a colour given with the part. The names carry UTF-8 bytes and XML markup
// characters, which must come back unchanged.
TEST(ThreeMFPackage, Lib3mfReadsAMultiPartModelWithColours) {
  const Rgb red{1, 0, 0};
  const std::string xml = Write3MFMultiObjectXML({
      {CubeMesh(10, &red), "Roter W\xC3\xBCrfel", ""},
      {TwoColorMesh({1, 0.5, 0}, {0, 0, 1}), "A&B <2>", ""},
      {CubeMesh(4), "plain", "#00ff00ff"},
  });
  TempFile file;
  ASSERT_EQ(WritePackage(file.path(), xml), "");
  unsigned items = 0;
  std::vector<ReadObject> objects = ReadWithLib3mf(file.path(), &items);
  EXPECT_EQ(items, 3u);
  ASSERT_EQ(objects.size(), 3u);

  EXPECT_EQ(objects[0].name, "Roter W\xC3\xBCrfel");
  EXPECT_EQ(objects[0].vertices, 8u);
  EXPECT_EQ(objects[0].triangles, 12u);
  // The model text says #FF0000 without alpha; the reader fills in full opacity, hence the final
  // FF.
  EXPECT_EQ(objects[0].objectColor, "#FF0000FF");

  EXPECT_EQ(objects[1].name, "A&B <2>");
  EXPECT_EQ(objects[1].vertices, 8u);
  EXPECT_EQ(objects[1].triangles, 8u);
  ASSERT_EQ(objects[1].triangleColors.size(), 8u);
  // The first four triangles have the first colour. Its green of 0.5 is 127.5 out of 255, which
  // rounds up to 128, or 80 in hex.
  for (size_t t = 0; t < 8; ++t)
    EXPECT_EQ(objects[1].triangleColors[t], t < 4 ? "#FF8000FF" : "#0000FFFF") << t;

  EXPECT_EQ(objects[2].name, "plain");
  EXPECT_EQ(objects[2].vertices, 8u);
  EXPECT_EQ(objects[2].triangles, 12u);
  EXPECT_EQ(objects[2].objectColor, "#00FF00FF");
}

TEST(ThreeMFPackage, Lib3mfReadsASingleObjectModel) {
  TempFile file;
  ASSERT_EQ(WritePackage(file.path(), MeshTo3MFModelXML(TwoColorMesh({1, 0, 0}, {0, 1, 0}), "two")), "");
  unsigned items = 0;
  std::vector<ReadObject> objects = ReadWithLib3mf(file.path(), &items);
  EXPECT_EQ(items, 1u);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].name, "two");
  EXPECT_EQ(objects[0].triangles, 8u);
  ASSERT_EQ(objects[0].triangleColors.size(), 8u);
  EXPECT_EQ(objects[0].triangleColors[0], "#FF0000FF");
  EXPECT_EQ(objects[0].triangleColors[7], "#00FF00FF");
}

// Designs built by the engine with colours, as the page exports one object (build_xml) and
// the whole document (multi_xml), read back in strict mode: the colours of their triangles.
struct ColouredDesign {
  // Also becomes the gtest parameter name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A JSON array as text; the test wraps it in the surrounding document.
  const char* objects;
  const char* vid;
  // A set, so neither the order nor the number of triangles per colour matters.
  std::set<std::string> colours;  // of the object's triangles, "#RRGGBBAA"
};

// An object's own colour where all its triangles share one, else theirs.
std::set<std::string> ColoursOf(const ReadObject& o) {
  // A mixed object has a default colour too, that of its first triangle. The triangles therefore
  // take precedence, or the second colour would be lost.
  if (!o.objectColor.empty() && o.triangleColors.empty()) return {o.objectColor};
  return std::set<std::string>(o.triangleColors.begin(), o.triangleColors.end());
}

class ColouredDesigns : public ::testing::TestWithParam<ColouredDesign> {};

TEST_P(ColouredDesigns, Lib3mfReadsBothExportsStrictly) {
  const ColouredDesign& row = GetParam();
  const std::string doc = std::string(R"({"objects":)") + row.objects + "}";
  VexaPipeline single;
  // Set before Build, and only for the single export. The multi-object call is expected to deliver
  // the same colours without it.
  single.wantColors = true;
  const std::string one = ManifoldTo3MFModelXML(single.Build(doc, row.vid), "Teil");
  VexaPipeline multi;
  const std::string all = multi.Build3MFMultiObjectXML(doc, {{row.vid, "Teil", ""}});
  // Going through pointers lets the failure message tell the two exports apart by address.
  for (const std::string* xml : {&one, &all}) {
    TempFile file;
    ASSERT_EQ(WritePackage(file.path(), *xml), "");
    unsigned items = 0;
    const std::vector<ReadObject> objects = ReadWithLib3mf(file.path(), &items);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(ColoursOf(objects[0]), row.colours) << (xml == &one ? "build_xml" : "multi_xml");
  }
}

// Two cubes of different colours, the second moved by 5 on each axis, joined as "u". Both colours
// must survive the union.
constexpr const char* kRedAndBlueCubes =
    R"([{"vid":"r","type":"cube","color":{"color":"#ff0000ff"}},)"
    R"({"vid":"b","type":"cube","color":{"color":"#0000ffff"},"move":{"x":5,"y":5,"z":5}},)"
    R"({"vid":"u","type":"union","baseObjects":["r","b"]}])";
// A 30 x 20 plate machined from below by a second plate with a 6 mm pocket, 2 deep.
#define MACHINED_PLATE(colours)                                                                       \
  R"([{"vid":"o","type":"rectangle","size":{"x":30,"y":20}},)"                                         \
  R"({"vid":"base","type":"plate","outershell":"o","size":{"depth":4})" colours R"(},)"                \
  R"({"vid":"pk","type":"circle","size":{"diameter":6}},)"                                             \
  R"({"vid":"under","type":"plate","outershell":"base","innercuts":[{"vid":"pk","depth":2}]}])"

// The macro pastes its argument straight after the size member, so a colour has to bring its own
// leading comma, and an empty string leaves the plate uncoloured. The last design is written out
// because it needs more objects after the plate, where the macro already closes the array.
INSTANTIATE_TEST_SUITE_P(
    Table, ColouredDesigns,
    ::testing::Values(
        ColouredDesign{"RedAndBlueCubes", kRedAndBlueCubes, "u", {"#FF0000FF", "#0000FFFF"}},
        // The faces the machining makes belong to the plate: green where nothing is coloured.
        ColouredDesign{"MachinedPlate", MACHINED_PLATE(""), "under", {"#00FF00FF"}},
        ColouredDesign{"MachinedRedPlate", MACHINED_PLATE(R"(,"color":{"color":"#ff0000ff"})"), "under",
                       {"#FF0000FF"}},
        ColouredDesign{"MachinedRedPlateAsATwoColourUnion",
                       R"([{"vid":"o","type":"rectangle","size":{"x":30,"y":20}},)"
                       R"({"vid":"base","type":"plate","outershell":"o","size":{"depth":4},"color":{"color":"#ff0000ff"}},)"
                       R"({"vid":"pk","type":"circle","size":{"diameter":6}},)"
                       R"({"vid":"under","type":"plate","outershell":"base","innercuts":[{"vid":"pk","depth":2}]},)"
                       R"({"vid":"c","type":"cube","color":{"color":"#0000ffff"},"move":{"x":-5,"y":-5,"z":2}},)"
                       R"({"vid":"u","type":"union","baseObjects":["under","c"]}])",
                       "u", {"#FF0000FF", "#0000FFFF"}}),
    [](const ::testing::TestParamInfo<ColouredDesign>& info) { return info.param.name; });

#undef MACHINED_PLATE

// A slicer's view of the same file, where PrusaSlicer is installed (it is not part of the
// setup: too large for CI). It prints one block per object with its facet count.
TEST(ThreeMFPackage, PrusaSlicerReadsTheMultiPartModel) {
  const char* slicer = "/usr/bin/prusa-slicer";
  if (access(slicer, X_OK) != 0) GTEST_SKIP() << "prusa-slicer is not installed";
  const Rgb red{1, 0, 0};
  TempFile file;
  // The temporary name has no extension, and the slicer picks its file format by extension. This
  // is a second file beside the one TempFile owns, so it is removed by hand below.
  const std::string path = file.path() + ".3mf";
  ASSERT_EQ(WritePackage(path, Write3MFMultiObjectXML({
                                   {CubeMesh(10, &red), "red", ""},
                                   {TwoColorMesh({1, 0.5, 0}, {0, 0, 1}), "mixed", ""},
                                   {CubeMesh(4), "plain", "#00ff00ff"},
                               })),
            "");
  // Error output is dropped, so only the report on standard output is searched.
  const std::string command = std::string(slicer) + " --info '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buf[4096];
  // Reads until the slicer closes its end. All output has to be taken before pclose, which waits
  // for the process to finish.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  const int status = pclose(pipe);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0) << output;
  std::vector<std::string> facets;
  for (size_t at = 0; (at = output.find("number_of_facets = ", at)) != std::string::npos;) {
    // 19 is the length of the label, so at now points to the number, and the next search cannot
    // find the same label again.
    at += 19;
    facets.push_back(output.substr(at, output.find('\n', at) - at));
  }
  // One count per part in the order written: cube, two-colour mesh, cube.
  EXPECT_EQ(facets, (std::vector<std::string>{"12", "8", "12"})) << output;
  EXPECT_EQ(output.find("manifold = no"), std::string::npos) << output;
}

}  // namespace
}  // namespace vexamanifold
