#include "lib/write_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa3d {
namespace {

// One part as the page sends it, and what the shell answers.
struct Part {
  std::string window;
  std::string target;
  std::uint64_t offset;
  std::string bytes;
  bool last;
  const char* whole;    // the file written with this part, or null
  const char* refusal;  // a part of the refusal text, or null
};

void run(WriteParts& parts, const std::vector<Part>& steps, std::uint64_t limit = kWholeFileLimit) {
  int i = 0;
  for (const auto& p : steps) {
    SCOPED_TRACE("part " + std::to_string(i++));
    auto r = parts.add(p.window, p.target, p.offset, p.bytes, p.last, limit);
    if (p.refusal) {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(p.refusal), std::string::npos) << r.error();
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    if (p.whole) {
      ASSERT_TRUE(r.value().has_value());
      EXPECT_EQ(*r.value(), p.whole);
    } else {
      EXPECT_FALSE(r.value().has_value());
    }
  }
}

TEST(WriteParts, PartsInOrderGiveTheWholeFileOnce) {
  WriteParts parts;
  run(parts, {{"main", "/a.stl", 0, "abc", false, nullptr, nullptr},
              {"main", "/b.stl", 0, "xy", false, nullptr, nullptr},  // a second save beside it
              {"doc-0", "/a.stl", 0, "other", true, "other", nullptr},  // another window's own
              {"main", "/a.stl", 3, "de", false, nullptr, nullptr},
              {"main", "/a.stl", 5, "f", true, "abcdef", nullptr},
              {"main", "/b.stl", 2, "z", true, "xyz", nullptr},
              {"main", "/a.stl", 6, "g", true, nullptr, "passt nicht an 0 erhaltene Bytes"}});
  EXPECT_EQ(parts.open(), 0u);
}

TEST(WriteParts, APartOutOfPlaceEndsTheWrite) {
  WriteParts parts;
  run(parts, {{"main", "/a.stl", 0, "abc", false, nullptr, nullptr},
              {"main", "/a.stl", 2, "cd", false, nullptr, "Teil ab Byte 2 passt nicht an 3 erhaltene Bytes"},
              {"main", "/a.stl", 3, "d", true, nullptr, "passt nicht an 0"},
              // Offset 0 starts it anew, also over an unfinished one.
              {"main", "/a.stl", 0, "ab", false, nullptr, nullptr},
              {"main", "/a.stl", 0, "new", true, "new", nullptr}});
}

TEST(WriteParts, BoundsTheSizeAndTheWritesOfAWindow) {
  WriteParts parts;
  run(parts, {{"main", "/a", 0, "1234", false, nullptr, nullptr},
              {"main", "/a", 4, "56", false, nullptr, "Datei zu groß: 1 MiB (6 Bytes), höchstens 0 MiB"},
              {"main", "/a", 4, "5", false, nullptr, "passt nicht"},
              // Two writes of one window hold no more together than one file may.
              {"main", "/b", 0, "123", false, nullptr, nullptr},
              {"main", "/c", 0, "45", false, nullptr, nullptr},
              {"main", "/c", 2, "6", false, nullptr, "zu viel ungespeichert: Datei zu groß: 1 MiB (6 Bytes)"},
              {"doc-0", "/c", 0, "12345", true, "12345", nullptr},
              {"main", "/b", 3, "45", true, "12345", nullptr}},
      5);
  for (int i = 0; i < static_cast<int>(WriteParts::kOpenPerWindow); ++i) {
    ASSERT_TRUE(parts.add("main", "/f" + std::to_string(i), 0, "x", false).ok());
  }
  const auto refused = parts.add("main", "/one-more", 0, "x", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "zu viele Speichervorgänge zugleich (höchstens 4)");
  EXPECT_TRUE(parts.add("doc-0", "/f", 0, "x", false).ok()) << "other windows are not held up";
  // The page went: its unfinished writes go with it.
  parts.drop_window("main");
  EXPECT_EQ(parts.open(), 1u);
  EXPECT_TRUE(parts.add("main", "/one-more", 0, "x", true).ok());
  parts.abandon("doc-0", "/f");
  EXPECT_EQ(parts.open(), 0u);
}

}  // namespace
}  // namespace vexa3d
