// The tool's command line, exit codes, standard error and reply framing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

// json::array keeps the single object wrapped in a list, since bare braces of string-first pairs
// are read by nlohmann as an object. No size is given, so the tests rely on the default cube: 8
// vertices and 12 triangles.
const json kCubeDoc = {{"objects", json::array({{{"vid", "c1"}, {"type", "cube"}}})}};

// The document is encoded twice: dump turns it into text, and that text becomes a string value
// inside the request, so its quotes arrive escaped. `extra` is taken by value and filled in, and a
// jsonStr or vid already in it is overwritten.
std::string Request(const json& doc, const std::string& vid, json extra = json::object()) {
  extra["jsonStr"] = doc.dump();
  extra["vid"] = vid;
  return extra.dump();
}

// One run of the tool and everything it must produce. Rows may leave out the last member, which is
// then empty and selects the exact comparison of standard error.
struct ProtocolCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exitCode;
  std::string out;        // exact standard output
  std::string err;        // exact standard error, unless errContains is set
  // When set, `err` is not compared at all; standard error must merely contain this text and end
  // in a newline. Rows use it where only a telling word of the message is fixed, such as the
  // missing key.
  std::string errContains;
};

class Protocol : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(Protocol, ExitCodeAndStreams) {
  const ProtocolCase& c = GetParam();
  const RunResult r = RunTool(c.args, c.input);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, c.out);
  if (c.errContains.empty()) {
    EXPECT_EQ(r.err, c.err);
  } else {
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    // The EXPECT above does not stop the test, and calling back() on an empty string is undefined,
    // so emptiness has to end it here.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
  }
}

// An object of this type yields no solid, so asking for it gives the empty reply with exit code 0
// and not an error.
const json kEmptyDoc = {{"objects", json::array({{{"vid", "p"}, {"type", "fdm"}}})}};
const std::string kEmpty = "{\"empty\":true}\n";

// Several rows fix the order of the tool's steps. An unknown operation gives 2 with readable input
// but 1 with broken input, so parsing comes before the operation is looked up, while probe
// succeeds on text that is not JSON. build_xml rejects a numeric name for the cube yet ignores it
// when nothing was built. A broken document is an empty result for build, but an error for
// multi_xml once there is a part to build; without parts it is not even parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Protocol,
    ::testing::Values(
        ProtocolCase{"NoArgument", {}, "{}", 2, "",
                     "usage: manivexa-cli <op> (probe|build|build_xml|multi_xml|cross_section)\n"},
        ProtocolCase{"ProbeIgnoresInput", {"probe"}, "not json at all", 0,
                     "{\"ok\":true,\"version\":\"1.0.0\"}\n", ""},
        ProtocolCase{"ProbeEmptyInput", {"probe"}, "", 0, "{\"ok\":true,\"version\":\"1.0.0\"}\n", ""},
        ProtocolCase{"ExtraArgumentsIgnored", {"probe", "build", "-x"}, "", 0,
                     "{\"ok\":true,\"version\":\"1.0.0\"}\n", ""},
        ProtocolCase{"OperationIsCaseSensitive", {"Build"}, Request(kCubeDoc, "c1"), 2, "",
                     "unbekannte op: Build\n"},
        ProtocolCase{"EmptyOperationIsUnknown", {""}, "{}", 2, "", "unbekannte op: \n"},
        ProtocolCase{"UnknownOperationEmptyInputFailsParsing", {"frob"}, "", 1, "", "", "parse"},
        ProtocolCase{"UnknownOperationBadInputFailsParsing", {"frob"}, "{", 1, "", "", "parse"},
        ProtocolCase{"CommentsAreNotJson", {"build"}, "{/* c */}", 1, "", "", "parse"},
        ProtocolCase{"MissingVid", {"build"}, json{{"jsonStr", kCubeDoc.dump()}}.dump(), 1, "",
                     "", "vid"},
        ProtocolCase{"MissingJsonStr", {"build"}, json{{"vid", "c1"}}.dump(), 1, "", "",
                     "jsonStr"},
        ProtocolCase{"JsonStrNotString", {"build"}, json{{"jsonStr", 5}, {"vid", "c1"}}.dump(),
                     1, "", "", "string"},
        ProtocolCase{"VidNotString", {"build"},
                     json{{"jsonStr", kCubeDoc.dump()}, {"vid", 7}}.dump(), 1, "", "", "string"},
        ProtocolCase{"RequestNotObject", {"build"}, "[1,2]", 1, "", "", "array"},
        ProtocolCase{"WantColorsNotBoolean", {"build"},
                     Request(kCubeDoc, "c1", {{"wantColors", "yes"}}), 1, "", "", "boolean"},
        ProtocolCase{"UnknownVid", {"build"}, Request(kCubeDoc, "nope"), 0, kEmpty, ""},
        ProtocolCase{"DataOnlyType", {"build"}, Request(kEmptyDoc, "p"), 0, kEmpty, ""},
        ProtocolCase{"BadDocumentBuildsEmpty", {"build"},
                     json{{"jsonStr", "{oops"}, {"vid", "c1"}}.dump(), 0, kEmpty, ""},
        ProtocolCase{"AllWithoutObjects", {"build"}, Request(json::object(), "_all_"), 0, kEmpty,
                     ""},
        ProtocolCase{"BuildXmlEmptyIgnoresName", {"build_xml"},
                     Request(kEmptyDoc, "p", {{"name", 5}}), 0, kEmpty, ""},
        ProtocolCase{"BuildXmlBadName", {"build_xml"}, Request(kCubeDoc, "c1", {{"name", 5}}), 1,
                     "", "", "string"},
        ProtocolCase{"MultiXmlMissingPartsJson", {"multi_xml"}, json{{"parts", json::array()}}.dump(),
                     1, "", "", "partsJson"},
        ProtocolCase{"MultiXmlNoPartsIsEmptyText", {"multi_xml"},
                     json{{"partsJson", kCubeDoc.dump()}, {"parts", "lenient"}}.dump(), 0,
                     "{\"xml\":\"\"}\n", ""},
        ProtocolCase{"MultiXmlNoPartsSkipsTheDocument", {"multi_xml"},
                     json{{"partsJson", "{oops"}}.dump(), 0, "{\"xml\":\"\"}\n", ""},
        ProtocolCase{"MultiXmlBadDocumentFails", {"multi_xml"},
                     json{{"partsJson", "{oops"}, {"parts", {{"c1"}}}}.dump(), 1, "", "", "parse"},
        ProtocolCase{"MultiXmlPartsThatBuildNothing", {"multi_xml"},
                     json{{"partsJson", kCubeDoc.dump()}, {"parts", {{"nope", "N"}}}}.dump(), 0,
                     "{\"xml\":\"\"}\n", ""},
        ProtocolCase{"CrossSectionMissingVid", {"cross_section"},
                     json{{"jsonStr", kCubeDoc.dump()}}.dump(), 1, "", "", "vid"},
        ProtocolCase{"CrossSectionOfASolidIsEmpty", {"cross_section"}, Request(kCubeDoc, "c1"), 0,
                     kEmpty, ""}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

TEST(ProtocolReply, MeshReplyKeysAndBufferSizes) {
  const RunResult r = RunTool({"build"}, Request(kCubeDoc, "c1"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  // The first newline found is also the last character, which rules out any line break inside the
  // reply.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  EXPECT_EQ(r.out.find(' '), std::string::npos) << "compact";
  // Key order is checked on the raw text because a parsed nlohmann object sorts its keys and would
  // hide the order in which they were written.
  const size_t f = r.out.find("\"flipWinding\""), p = r.out.find("\"numProp\""),
               t = r.out.find("\"numTri\""), tv = r.out.find("\"tv\""), vp = r.out.find("\"vp\"");
  ASSERT_NE(f, std::string::npos);
  EXPECT_LT(f, p);
  EXPECT_LT(p, t);
  EXPECT_LT(t, tv);
  EXPECT_LT(tv, vp);
  const json reply = json::parse(r.out);
  EXPECT_EQ(reply.size(), 5u);
  EXPECT_EQ(reply["numTri"], 12);
  EXPECT_EQ(reply["numProp"], 3);
  EXPECT_EQ(reply["flipWinding"], false);
  const DecodedMesh m = DecodeMeshReply(reply);
  // 8 vertices * 3 properties * 4 bytes = 96, and below 12 triangles * 3 indices * 4 bytes = 144.
  EXPECT_EQ(m.vpBytes, 96u);
  EXPECT_EQ(m.tvBytes, 144u);
}

// Circle resolution from `segments`, seen through a cylinder's 2n vertices.
TEST(ProtocolReply, SegmentsReading) {
  const json doc = {{"objects", json::array({{{"vid", "z"}, {"type", "cylinder"}}})}};
  // Each count is twice the segments used: 96.9 is cut to 96 and gives 192, and 1e12 ends at 4096,
  // so the cap is 2048 segments.
  struct Case {
    json segments;
    size_t vertices;
  } cases[] = {
      {json(), 128},      // absent: 64
      {"96", 128},        // a string is ignored
      {96.9, 192},        // truncated
      {true, 128},        // not a number
      {12, 24},
      {1e12, 4096},       // clamped to the largest supported count
  };
  for (const Case& c : cases) {
    json extra = json::object();
    // A null in the table means the key is left out of the request, not sent as null.
    if (!c.segments.is_null()) extra["segments"] = c.segments;
    const RunResult r = RunTool({"build"}, Request(doc, "z", extra));
    ASSERT_EQ(r.exitCode, 0) << c.segments << r.err;
    EXPECT_EQ(DecodeMeshReply(json::parse(r.out)).NumVert(), c.vertices) << c.segments;
  }
}

TEST(ProtocolReply, NumberBeyondDoubleRangeFailsTheRequest) {
  const json doc = {{"objects", json::array({{{"vid", "z"}, {"type", "cylinder"}}})}};
  std::string text = json{{"jsonStr", doc.dump()}, {"vid", "z"}}.dump();
  // The number is spliced in as text just before the closing brace, because a json value cannot
  // hold 1e400 as a finite double and dump would not write it.
  text.insert(text.size() - 1, ",\"segments\":1e400");
  const RunResult r = RunTool({"build"}, text);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("number overflow"), std::string::npos) << r.err;
}

// A reply of many megabytes arrives whole through the pipe.
TEST(ProtocolReply, LargeReplyIsWrittenCompletely) {
  const json doc = {{"objects", json::array({{{"vid", "s"}, {"type", "sphere"}, {"size", 40}}})}};
  const RunResult r = RunTool({"build"}, Request(doc, "s", {{"segments", 1024}}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 4u << 20 is 4194304 bytes, far more than a pipe usually buffers, so writer and reader must
  // both keep going until the end. The closed mesh below then shows that nothing was lost in
  // between.
  EXPECT_GT(r.out.size(), 4u << 20);
  const DecodedMesh m = DecodeMeshReply(json::parse(r.out));
  EXPECT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
}

// The search resumes one character after each hit, so overlapping matches count too. Callers end a
// tag name with a space so that "<triangle " does not also match "<triangles>".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProtocolReply, BuildXmlWritesTheModel) {
  const RunResult r = RunTool({"build_xml"}, Request(kCubeDoc, "c1", {{"name", "A&B <1> ü"}}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json reply = json::parse(r.out);
  ASSERT_EQ(reply.size(), 1u);
  const std::string xml = reply.at("xml");
  EXPECT_EQ(Count(xml, "<vertex "), 8u);
  EXPECT_EQ(Count(xml, "<triangle "), 12u);
  EXPECT_NE(xml.find("A&amp;B &lt;1&gt; ü"), std::string::npos) << xml;
  EXPECT_NE(r.out.find("ü"), std::string::npos) << "UTF-8 is written as it is";
}

TEST(ProtocolReply, BuildXmlDefaultName) {
  const RunResult r = RunTool({"build_xml"}, Request(kCubeDoc, "c1"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(json::parse(r.out).at("xml").get<std::string>().find("name=\"model\""),
            std::string::npos);
}

TEST(ProtocolReply, MultiXmlWritesEveryPartThatBuilds) {
  const json doc = {{"objects", json::array({{{"vid", "a"}, {"type", "cube"}},
                                             {{"vid", "b"}, {"type", "sphere"}},
                                             {{"vid", "n"}, {"type", "fdm"}}})}};
  // The three-item first entry makes these braces a list; if every entry were a pair starting with
  // a string, nlohmann would build an object instead.
  const json req = {{"partsJson", doc.dump()},
                    {"segments", 8},  // not read: the sphere keeps 64 segments
                    {"parts", {{"a", "Teil A", "#ff0000"}, {"n", "nothing"}, {"b", "Teil B"}}}};
  const RunResult r = RunTool({"multi_xml"}, req.dump());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string xml = json::parse(r.out).at("xml");
  EXPECT_EQ(Count(xml, "<object "), 2u);
  EXPECT_EQ(Count(xml, "<item "), 2u);
  // Parts appear in the order of the request, and the one that builds nothing leaves neither an
  // object nor its name behind.
  EXPECT_LT(xml.find("Teil A"), xml.find("Teil B"));
  EXPECT_EQ(xml.find("nothing"), std::string::npos);
  // 8 cube vertices plus the 64-segment sphere's 4 * 16^2 + 2.
  EXPECT_EQ(Count(xml, "<vertex "), 8u + 4 * 16 * 16 + 2);
}

TEST(ProtocolReply, NonAsciiNamesPassUnescaped) {
  // The document's text is not echoed by build, but the request must accept UTF-8.
  const json doc = {{"name", "Würfel ✓"},
                    {"objects", json::array({{{"vid", "ä"}, {"type", "cube"}, {"name", "Größe"}}})}};
  const RunResult r = RunTool({"build"}, Request(doc, "ä"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The triangle count also proves that the non-ASCII vid matched the document's, as an unknown
  // vid would give the empty reply.
  EXPECT_EQ(json::parse(r.out)["numTri"], 12);
}

TEST(ProtocolReply, InvalidUtf8InRequestFailsCleanly) {
  // The byte 0xff never occurs in UTF-8. The request is written by hand because nlohmann's dump
  // throws on such a string by default.
  const std::string bad = "{\"jsonStr\":\"{}\",\"vid\":\"\xff\"}";
  const RunResult r = RunTool({"build"}, bad);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
}

// Once the reply has been handed to the write the request has succeeded, even when the
// write itself fails (a full disk here).
TEST(ProtocolReply, FailedFinalWriteStillExitsZero) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // The shell is used here because standard output has to go to the device. The quotes keep a path
  // with spaces in one piece.
  const std::string cmd = std::string("'") + MANIVEXA_CLI + "' probe > /dev/full 2>/dev/null";
  const int status = std::system(cmd.c_str());
  // The exit code can only be read from the status when the shell ended normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace clitest
