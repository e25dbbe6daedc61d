/*
 * Checks how the JSON arguments of the dialog commands become options, and how paths are worked
 * out around a file dialog. The parser returns a result holding either the options or an error
 * text that names the command and the offending key. Two further functions work on plain paths:
 * one picks the folder a dialog starts in, the other adds an extension to a save path.
 */
#include "lib/dialog_options.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

using nlohmann::json;

TEST(DialogOptions, MalformedOptionsAreRejectionsNamingTheKey) {
  // Each text is searched for inside the error, so a row may stop before the message ends. Array
  // positions count from zero: in ["stl",2] the 2 is the faulty entry, hence extensions[1].
  const std::pair<const char*, const char*> rows[] = {
      {R"({"options":"x"})", "Schlüssel options hat den falschen Typ: Text, erwartet Objekt"},
      {R"({"options":{"multiple":"x"}})", "Schlüssel options.multiple hat den falschen Typ: Text"},
      {R"({"options":{"multiple":1}})", "Schlüssel options.multiple hat den falschen Typ: ganze Zahl 1"},
      {R"({"options":{"defaultPath":5}})", "Schlüssel options.defaultPath hat den falschen Typ: ganze Zahl 5"},
      {R"({"options":{"filters":{}}})", "Schlüssel options.filters hat den falschen Typ: Objekt"},
      {R"({"options":{"filters":[3]}})", "Schlüssel options.filters[0] hat den falschen Typ"},
      {R"({"options":{"filters":[{"name":1,"extensions":["stl"]}]}})", "Schlüssel options.filters[0].name hat den falschen Typ"},
      {R"({"options":{"filters":[{"name":"a","extensions":"stl"}]}})", "Schlüssel options.filters[0].extensions hat den falschen Typ"},
      {R"({"options":{"filters":[{"name":"a","extensions":["stl",2]}]}})", "Schlüssel options.filters[0].extensions[1] hat den falschen Typ"},
  };
  for (const auto& [args, text] : rows) {
    const auto r = read_dialog_options("plugin:dialog|open", json::parse(args));
    ASSERT_FALSE(r.ok()) << args;
    EXPECT_NE(r.error().find("ungültige Argumente für Befehl plugin:dialog|open: "), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(text), std::string::npos) << args << " -> " << r.error();
  }
}

TEST(DialogOptions, ReadsWhatThePageSends) {
  auto r = read_dialog_options("plugin:dialog|save", json::parse(
      R"({"options":{"defaultPath":"teil.stl","filters":[{"name":"STL-Datei","extensions":["stl"]}]}})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r.value().multiple);
  EXPECT_EQ(r.value().default_path, "teil.stl");
  ASSERT_EQ(r.value().filters.size(), 1u);
  EXPECT_EQ(r.value().filters[0].name, "STL-Datei");
  EXPECT_EQ(r.value().filters[0].extensions, std::vector<std::string>{"stl"});
  // Missing and null values take their defaults.
  for (const char* args : {"{}", R"({"options":null})", R"({"options":{"multiple":null,"filters":null}})"}) {
    r = read_dialog_options("plugin:dialog|open", json::parse(args));
    ASSERT_TRUE(r.ok()) << args;
    EXPECT_FALSE(r.value().multiple);
    EXPECT_TRUE(r.value().filters.empty());
  }
  EXPECT_TRUE(read_dialog_options("plugin:dialog|open", json::parse(R"({"options":{"multiple":true}})")).value().multiple);
}

TEST(DialogOptions, DialogsStartInTheDocumentsFolderUnlessThePageNamesOne) {
  // Stands in for the disk: just these two folders exist, whatever the machine running the test
  // holds.
  const auto is_folder = [](const std::string& p) { return p == "/home/k/Modelle" || p == "/"; };
  // A path that is itself a folder is taken whole, otherwise its parent counts if that is a
  // folder. For /weg/teil.stl the parent /weg is denied by is_folder, so the fallback wins.
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {std::nullopt, "/home/k/Dokumente"},
      {"teil.stl", "/home/k/Dokumente"},  // a bare name, as the page sends it
      {"", "/home/k/Dokumente"},
      {"/home/k/Modelle", "/home/k/Modelle"},
      {"/home/k/Modelle/teil.stl", "/home/k/Modelle"},
      {"/weg/teil.stl", "/home/k/Dokumente"},  // a folder that is not there
      {"/teil.stl", "/"},
  };
  for (const auto& [given, folder] : rows) {
    EXPECT_EQ(dialog_start_folder(given, "/home/k/Dokumente", is_folder), folder) << given.value_or("(none)");
  }
}

TEST(DialogOptions, SaveAnswerGetsTheSingleFiltersExtension) {
  const std::vector<FileFilter> stl{{"STL-Datei", {"stl"}}};
  const std::vector<FileFilter> two{{"A", {"stl"}}, {"B", {"obj"}}};
  EXPECT_EQ(with_filter_extension("/d/teil", stl), "/d/teil.stl");
  // An empty result means no new path: here the extension is present in another case, next two
  // filters leave the choice open, and last there is no path to extend.
  EXPECT_EQ(with_filter_extension("/d/teil.STL", stl), "");
  EXPECT_EQ(with_filter_extension("/d/teil", two), "");
  EXPECT_EQ(with_filter_extension("", stl), "");
}

}  // namespace
}  // namespace vexa3d
