/*
 * Table tests for the helpers that judge a path by its extension, take its last component and turn
 * a file URL into a local path. An absent optional means that there is no usable name or path,
 * which differs from an empty string.
 */
#include "text/path_text.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

TEST(PathText, LumoExtensionAndLastName) {
  const struct {
    const char* path;
    bool lumo;
    std::optional<std::string> name;
  } rows[] = {
      {"a.lumo", true, "a.lumo"},
      {"/x/B.LUMO", true, "B.LUMO"},
      {"design.Lumo", true, "design.Lumo"},
      {"./design.lumo", true, "design.lumo"},
      {"x.lumo/", true, "x.lumo"},  // passes the filter, then fails to read
      {"x.lumo/.", true, "x.lumo"},
      {"a.lumo.txt", false, "a.lumo.txt"},
      {"a.lumo.", false, "a.lumo."},
      {".lumo", false, ".lumo"},
      {"lumo", false, "lumo"},
      {"a.lumox", false, "a.lumox"},
      {"/", false, std::nullopt},
      {"..", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& row : rows) {
    // Both helpers run on each row because their answers are independent: ".lumo" has a last
    // component but no extension, while "x.lumo/." passes both since the trailing "/." is ignored.
    EXPECT_EQ(has_lumo_extension(row.path), row.lumo) << row.path;
    EXPECT_EQ(last_component(row.path), row.name) << row.path;
  }
}

TEST(PathText, FileUrls) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } rows[] = {
      {"file:///home/a/b.lumo", "/home/a/b.lumo"},
      {"file://localhost/home/a.lumo", "/home/a.lumo"},
      {"FILE:///x.lumo", "/x.lumo"},
      {"file:///mein%20Entwurf.lumo", "/mein Entwurf.lumo"},
      {"file:///%C3%A4.lumo", "/\xC3\xA4.lumo"},
      {"file:///%FF.lumo", "/\xEF\xBF\xBD.lumo"},  // not UTF-8: U+FFFD
      {"file://server/share/a.lumo", std::nullopt},
      {"https://example.org/a.lumo", std::nullopt},
      {"file:", std::nullopt},
      {"file://localhost", std::nullopt},
  };
  // Only an empty host or localhost counts as local. Percent escapes are decoded to bytes first,
  // so %C3%A4 becomes one character.
  for (const auto& row : rows) EXPECT_EQ(file_url_to_path(row.url), row.path) << row.url;
}

}  // namespace
}  // namespace vexa3d
