#include "lib/download_folder.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

TEST(DownloadFolder, RefusesHiddenNamesAndPaths) {
  const std::pair<std::string, bool> rows[] = {
      {"teil.stl", true},
      {"lumo3d", true},
      {"a b (2).lumo", true},
      {"", false},
      {".", false},
      {"..", false},
      {".bash_login", false},
      {".profile", false},
      {"../x.stl", false},
      {"a/b.stl", false},
      {"/etc/x", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : rows) {
    const auto refused = download_name_refusal(name);
    EXPECT_EQ(!refused.has_value(), ok) << name;
    if (refused) EXPECT_EQ(refused->rfind("Ungueltiger Dateiname fuer den Download-Ordner: ", 0), 0u);
  }
}

TEST(DownloadFolder, NeverTheHomeFolderItself) {
  testing::TempDir home;
  const std::string h = home.path();
  const std::string dl = home / "Herunterladen";
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {dl, dl},
      {std::nullopt, h + "/Downloads"},
      {"relativ", h + "/Downloads"},
      {h, h + "/Downloads"},
      {h + "/", h + "/Downloads"},
  };
  for (const auto& [special, want] : rows) {
    EXPECT_EQ(download_folder(special ? special->c_str() : nullptr, h), want)
        << special.value_or("(none)");
  }
}

}  // namespace
}  // namespace vexa3d
