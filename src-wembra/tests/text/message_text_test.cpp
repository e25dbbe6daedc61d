#include "text/message_text.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

// Long paths keep their beginning and their end, counted in characters, so
// no character is cut; short ones stay whole.
TEST(MessageText, LongPathsAreShortenedInTheMiddle) {
  const std::string deep = "/home/kind" + [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "/ordner";
    return s;
  }() + "/Entwürfe/rakete.lumo";
  const struct {
    std::string path;
    std::size_t max;
    std::string want;
  } rows[] = {
      {"/home/kind/rakete.lumo", 160, "/home/kind/rakete.lumo"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abc…fghijk"},        // 3 + "…" + 6: the end weighs more
      {"äöüßäöüßäöü", 10, "äöü…öüßäöü"},        // characters, not bytes
      {"a\xFF" "bcdefghijkl", 10, "a\uFFFDb…ghijkl"},  // not UTF-8: shown with U+FFFD
  };
  for (const auto& row : rows) EXPECT_EQ(path_in_message(row.path, row.max), row.want) << row.path;
  const std::string shown = path_in_message(deep);
  EXPECT_EQ(shown.rfind("/home/kind/ordner/", 0), 0u) << shown;
  const std::string end = "/ordner/Entwürfe/rakete.lumo";
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
  EXPECT_NE(shown.find("…"), std::string::npos);
}

TEST(MessageText, OneLogLine) {
  const std::pair<std::string, std::string> rows[] = {
      {"UI_openfile: /home/a.lumo -> Fenster main", "UI_openfile: /home/a.lumo -> Fenster main"},
      {"zeile\nzwei.lumo", "zeile\\nzwei.lumo"},
      {"a\r\nUI_openfile: falsch", "a\\r\\nUI_openfile: falsch"},
      {"tab\there", "tab\\there"},
      {"esc\x1b[2Jx", "esc\\x1b[2Jx"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"Entwürfe \u2028", "Entwürfe \u2028"},  // printable text stays as it is
  };
  for (const auto& [line, want] : rows) EXPECT_EQ(one_line(line), want) << want;
}

}  // namespace
}  // namespace vexa3d
