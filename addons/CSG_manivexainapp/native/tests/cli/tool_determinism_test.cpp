// One design, one answer: the same document, however its text is spaced and wherever the
// heap puts the engine's arrays, gives the same reply bytes on every run. The documents are
// ones whose answer once followed the memory layout: built on one run and refused on the
// next, or (seed 23: a screw, plates and grids) the same triangles in another order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reach_cases.h"
#include "shared_documents.h"
#include "random_documents.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

// How one run differs from the others: the indent of the document text and of the request
// (-1: none), spaces after the document text, and glibc's mmap threshold (nullptr: its
// default), which moves large arrays between the heap and mappings of their own.
struct Layout {
  int indent;
  int trailingSpaces;
  const char* mmapThreshold;
};
constexpr Layout kLayouts[] = {{-1, 0, nullptr}, {1, 3, "4096"}, {2, 0, "131072"}, {4, 1, "33554432"}};

struct Document {
  std::string name;
  json doc;
  std::string vid;
  int segments;
  bool wantColors;
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

class SameReplyEveryRun : public ::testing::TestWithParam<Document> {};

TEST_P(SameReplyEveryRun, WhateverTheSpacingAndTheHeap) {
  const Document& d = GetParam();
  RunResult first;
  for (const Layout& l : kLayouts) {
    const json req = {{"jsonStr", d.doc.dump(l.indent) + std::string(l.trailingSpaces, ' ')},
                      {"vid", d.vid},
                      {"segments", d.segments},
                      {"wantColors", d.wantColors}};
    if (l.mmapThreshold) setenv("GLIBC_TUNABLES", (std::string("glibc.malloc.mmap_threshold=") + l.mmapThreshold).c_str(), 1);
    const RunResult r = RunTool({"build"}, req.dump(l.indent), 120);
    unsetenv("GLIBC_TUNABLES");
    ASSERT_EQ(r.signal, 0) << r.err;
    ASSERT_FALSE(r.timedOut);
    if (&l == kLayouts) {
      first = r;
      continue;
    }
    const std::string which = "indent " + std::to_string(l.indent) + ", mmap_threshold " + (l.mmapThreshold ? l.mmapThreshold : "default");
    EXPECT_EQ(r.exitCode, first.exitCode) << which << ": " << r.err << " / first run: " << first.err;
    EXPECT_EQ(r.err, first.err) << which;
    EXPECT_TRUE(r.out == first.out) << which << ": the reply differs from the first run's (" << r.out.size() << " and "
                                    << first.out.size() << " bytes)";
  }
}

Document Seed(const char* name, uint64_t seed) {
  const RandomRequest r = RandomDocument(seed);
  return {name, r.doc, r.vid, r.segments, r.wantColors};
}

// Twelve turned cubes are enough to show it; the sixty of the everyday table take seconds a run.
Document Chain(const char* name, const char* vid) {
  return {name, {{"objects", json::parse(ChainOfUnions(12))}}, vid, 32, false};
}

// With the STL shells split and united, and the meshes left out with a message
// (import_rows.json).
std::vector<Document> Documents() {
  std::vector<Document> out = {Seed("RandomSeed138", 138), Seed("RandomSeed23", 23), Chain("TwelveTurnedCubesAsOneUnion", "one"),
                               Chain("TwelveTurnedCubesAsAChain", "u11"),
                               Document{"RoundedSliversInAHalfRing", {{"objects", json::parse(kRoundedSliverRing)}}, "b4", 8, false},
                               Document{"ThreadCutCrossingOnceRounded", {{"objects", json::parse(kCrossingThreadCut)}}, "meet", 32, false}};
  for (const json& row : ImportRows()) {
    out.push_back({ImportRowName(row), ImportRowDocument(row), row.at("vid").get<std::string>(), 32, false});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, SameReplyEveryRun, ::testing::ValuesIn(Documents()),
                         [](const ::testing::TestParamInfo<Document>& info) { return info.param.name; });

// Booleans at the edge of the arithmetic's reach: coinciding tilted faces, slivers and
// operands that cross themselves take retries and mending, whose order must not follow memory.
std::vector<Document> ReachDocuments() {
  std::vector<Document> out;
  for (const ReachCase& c : ReachCaseTable()) out.push_back({c.name.c_str(), c.doc, c.vid, 32, false});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Reach, SameReplyEveryRun, ::testing::ValuesIn(ReachDocuments()),
                         [](const ::testing::TestParamInfo<Document>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace clitest
