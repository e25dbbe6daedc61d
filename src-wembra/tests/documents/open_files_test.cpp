#include "documents/open_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lib/whole_file.h"
#include "support/temp_dir.h"
#include "text/message_text.h"

namespace vexa3d {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

// Windows by label; records what the hand-over does to them.
class FakeHost : public WindowHost {
 public:
  bool window_exists(const std::string& label) override { return windows.count(label) > 0; }
  std::size_t window_count() override { return windows.size(); }
  std::optional<std::string> window_title(const std::string& label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> create_document_window(const std::string& label,
                                                    const std::string& title) override {
    if (fail_create) return std::string("kein Platz");
    windows[label] = title;
    created.push_back(label + " \"" + title + "\"");
    return std::nullopt;
  }
  std::optional<std::string> emit_open_file(const std::string& label,
                                            const OpenedFile& file) override {
    if (fail_emit) return std::string("Seite weg");
    emitted.push_back(label + " " + file.name);
    return std::nullopt;
  }
  void message_box(const std::string& text) override { boxes.push_back(text); }
  void log_line(const std::string& line) override { log.push_back(line); }
  void document_opened(const std::string& label, const std::string& path,
                       const FileVersion& version) override {
    opened.push_back(label + " " + path + " " + std::to_string(version.size));
  }

  std::map<std::string, std::string> windows{{"main", "LUMO3D brivo"}};
  bool fail_create = false;
  bool fail_emit = false;
  Lines created, emitted, boxes, log, opened;
};

class OpenFilesTest : public ::testing::Test {
 protected:
  std::string doc(const std::string& name, const std::string& text = "{\"objects\":[]}") {
    const std::string path = dir / name;
    testing::write_file(path, text);
    return path;
  }
  TempDir dir;
  FakeHost host;
  OpenFiles files{host};
};

TEST_F(OpenFilesTest, LaunchDocumentWaitsForMainThenTheTakeAnswersIt) {
  const auto a = doc("a.lumo", "\xEF\xBB\xBF{\"objects\":[]}");  // the mark is skipped
  files.open_file_in_app(a);
  EXPECT_EQ(host.log, (Lines{"UI_openfile: " + a + " -> Fenster main"}));
  EXPECT_TRUE(host.emitted.empty()) << "main's page is not ready yet";
  files.set_main_seen();
  const auto taken = files.take_opened_file("main");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->name, "a.lumo");
  EXPECT_EQ(taken->text, "{\"objects\":[]}");
  EXPECT_FALSE(files.take_opened_file("main")) << "a second take answers null";
}

TEST_F(OpenFilesTest, LaterDocumentsGetNumberedWindows) {
  files.open_file_in_app(doc("a.lumo"));
  files.open_file_in_app(doc("a.lumo"));  // the same path again
  files.open_file_in_app(doc("b.lumo"));
  EXPECT_EQ(host.created, (Lines{"doc-0 \"LUMO3D brivo\"", "doc-1 \"LUMO3D brivo\""}));
  // A window's document waits for its page, then goes out as the event.
  EXPECT_TRUE(host.emitted.empty());
  files.page_finished("doc-1");
  EXPECT_EQ(host.emitted, (Lines{"doc-1 b.lumo"}));
  files.page_finished("doc-1");  // a reload finds nothing to send
  EXPECT_EQ(host.emitted.size(), 1u);
  EXPECT_EQ(files.take_opened_file("doc-0")->name, "a.lumo");
}

// The page replaces its document without asking: a ready main may hold the
// user's edited work, so a document arriving then gets its own window.
TEST_F(OpenFilesTest, ReadyMainKeepsItsDocument) {
  files.set_main_seen();
  files.page_finished("main");
  EXPECT_FALSE(files.take_opened_file("main"));
  files.open_file_in_app(doc("b.lumo"));
  EXPECT_EQ(host.log.back(), "UI_openfile: " + (dir / "b.lumo") + " -> Fenster doc-0");
  files.page_finished("doc-0");
  EXPECT_EQ(host.emitted, (Lines{"doc-0 b.lumo"}));
}

TEST_F(OpenFilesTest, RoutingTable) {
  const struct {
    const char* name;
    bool main_exists;
    bool main_seen;
    std::string label;
  } rows[] = {
      {"before main exists and is seen", false, false, "main"},
      {"main exists, not ready", true, true, "main"},
      {"main was closed", false, true, "doc-0"},
  };
  for (const auto& row : rows) {
    FakeHost h;
    if (!row.main_exists) h.windows.clear();
    OpenFiles f(h);
    if (row.main_seen) f.set_main_seen();
    f.open_file_in_app(doc("r.lumo"));
    EXPECT_EQ(h.log.at(0), "UI_openfile: " + (dir / "r.lumo") + " -> Fenster " + row.label)
        << row.name;
    if (row.label != "main") {
      // Without main the document window falls back to the short title.
      EXPECT_EQ(h.created, (Lines{row.label + " \"LUMO3D\""})) << row.name;
    }
  }
}

TEST_F(OpenFilesTest, FilterAndReadFailures) {
  files.open_file_in_app(doc("a.lumo.txt"));
  files.open_file_in_app(doc(".lumo"));
  files.open_file_in_app("/");
  EXPECT_TRUE(host.log.empty());

  const auto bad = doc("bad.lumo", "{\"name\":\"\xFF\"}");
  const std::string missing = dir / "fehlt.lumo";
  const std::string folder = dir / "ordner.lumo/";
  std::filesystem::create_directories(folder);
  files.open_file_in_app(bad);
  files.open_file_in_app(missing);
  files.open_file_in_app(folder);
  EXPECT_EQ(host.log, (Lines{
                          "UI_openfile: " + bad + " nicht lesbar: kein UTF-8-Text (ungültiges Byte an Stelle 10)",
                          "UI_openfile: " + missing + " nicht lesbar: No such file or directory (os error 2)",
                          "UI_openfile: " + folder + " nicht lesbar: Is a directory (os error 21)",
                      }));
  EXPECT_EQ(host.boxes.at(0),
            "\"" + bad + "\" konnte nicht geoeffnet werden: kein UTF-8-Text (ungültiges Byte an Stelle 10)");
  // A path of kilobytes: the box names it by its beginning and its end.
  std::string deep = dir.path();
  while (deep.size() < 3500) deep += "/ordner";
  deep += "/fehlt.lumo";
  files.open_file_in_app(deep);
  EXPECT_EQ(host.log.back(), "UI_openfile: " + deep + " nicht lesbar: No such file or directory (os error 2)");
  EXPECT_EQ(host.boxes.back(), "\"" + path_in_message(deep) + "\" konnte nicht geoeffnet werden: No such file or directory (os error 2)");
  EXPECT_LT(host.boxes.back().size(), 300u);
  EXPECT_NE(host.boxes.back().find("/ordner/fehlt.lumo\""), std::string::npos) << "the file's name is kept";
  // Nothing was claimed: the next document still goes to main.
  files.open_file_in_app(doc("gut.lumo"));
  EXPECT_EQ(host.log.back(), "UI_openfile: " + (dir / "gut.lumo") + " -> Fenster main");
}

TEST_F(OpenFilesTest, UrlsInOrderAndFailuresThatUseUpTheNumber) {
  const auto a = doc("a.lumo");
  const auto b = doc("mit Leer.lumo");
  files.open_urls({"file://" + a, "https://x.org/y.lumo", "file://localhost" + dir.path() + "/mit%20Leer.lumo"});
  EXPECT_EQ(host.log, (Lines{"UI_openfile: " + a + " -> Fenster main",
                             "UI_openfile: keine Datei-URL: https://x.org/y.lumo",
                             "UI_openfile: " + b + " -> Fenster doc-0"}));
  host.fail_create = true;
  files.open_file_in_app(a);
  EXPECT_EQ(host.log.back(), "UI_openfile: Fenster doc-1 nicht anlegbar: kein Platz");
  EXPECT_FALSE(files.snapshot().pending_files.count("doc-1"));
  host.fail_create = false;
  files.open_file_in_app(a);
  EXPECT_EQ(host.created.back(), "doc-2 \"LUMO3D brivo\"");

  // A failed emission drops the document with a line.
  host.fail_emit = true;
  files.page_finished("doc-2");
  EXPECT_EQ(host.log.back(), "UI_openfile: Zustellung an doc-2 fehlgeschlagen: Seite weg");
  EXPECT_FALSE(files.snapshot().pending_files.count("doc-2"));
}

// A name that is not UTF-8 opens by the bytes the system handed over; its
// U+FFFD text is only what is shown. A document without a local path goes
// the URL's way.
TEST_F(OpenFilesTest, HandedPathsOpenByTheirBytes) {
  const auto odd = doc("Entw\xFCrfe.lumo", "{\"objects\":[1]}");
  files.open_handed({{odd, "file://" + dir.path() + "/Entw%FCrfe.lumo"},
                     {std::nullopt, "sftp://host/x.lumo"}});
  EXPECT_EQ(host.log, (Lines{"UI_openfile: " + dir.path() + "/Entw\uFFFDrfe.lumo -> Fenster main",
                             "UI_openfile: keine Datei-URL: sftp://host/x.lumo"}));
  const auto taken = files.take_opened_file("main");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->name, "Entw\uFFFDrfe.lumo");
  EXPECT_EQ(taken->text, "{\"objects\":[1]}");
}

// A file that is no design gets one message naming it and why, and no
// window: main keeps its start document for the next one that is.
TEST_F(OpenFilesTest, BrokenFilesGetOneMessageAndNoWindow) {
  host.windows["doc-7"] = "LUMO3D brivo";  // a window already there changes nothing
  const std::pair<std::string, std::string> broken[] = {
      {"leer.lumo", ""},
      {"halb.lumo", "{\"objects\":[{\"type\":"},
      {"utf16.lumo", std::string("\xFF\xFE{\0}\0", 6)},
      {"utf16ohne.lumo", std::string("{\0\"\0o\0\"\0", 8)},
  };
  for (const auto& [name, text] : broken) files.open_file_in_app(doc(name, text));
  ASSERT_EQ(host.boxes.size(), 4u);
  EXPECT_EQ(host.boxes[0], "\"" + (dir / "leer.lumo") + "\" konnte nicht geoeffnet werden: die Datei ist leer");
  EXPECT_EQ(host.boxes[1], "\"" + (dir / "halb.lumo") +
                               "\" konnte nicht geoeffnet werden: der Text bricht mitten im Entwurf ab (abgeschnitten)");
  EXPECT_EQ(host.boxes[2], "\"" + (dir / "utf16.lumo") +
                               "\" konnte nicht geoeffnet werden: UTF-16-Text; LUMO-Dateien sind UTF-8-Text");
  EXPECT_EQ(host.boxes[3], "\"" + (dir / "utf16ohne.lumo") +
                               "\" konnte nicht geoeffnet werden: UTF-16-Text ohne Kennung; LUMO-Dateien sind UTF-8-Text");
  EXPECT_TRUE(host.created.empty());
  EXPECT_TRUE(host.opened.empty());
  EXPECT_FALSE(files.snapshot().main_claimed);
  const auto good = doc("gut.lumo");
  files.open_file_in_app(good);
  EXPECT_EQ(host.log.back(), "UI_openfile: " + good + " -> Fenster main");
  // The window learns the state it read, for its later saves.
  EXPECT_EQ(host.opened, (Lines{"main " + good + " 14"}));
}

// Past the bound of windows a document is refused with a message that names
// it, and takes no number; once a window closes the next one opens.
TEST_F(OpenFilesTest, DocumentsPastTheWindowBoundAreRefusedAloud) {
  files.set_main_seen();
  files.page_finished("main");
  for (std::size_t i = 1; i < kMaxWindows; ++i) files.open_file_in_app(doc("d" + std::to_string(i) + ".lumo"));
  ASSERT_EQ(host.windows.size(), kMaxWindows);
  EXPECT_TRUE(host.boxes.empty());
  const auto over = doc("zuviel.lumo");
  files.open_file_in_app(over);
  EXPECT_EQ(host.windows.size(), kMaxWindows);
  EXPECT_EQ(host.boxes, (Lines{"\"" + over + "\" wurde nicht geöffnet: Es sind schon " + std::to_string(kMaxWindows) +
                               " Fenster offen. Bitte schließe ein Fenster und öffne die Datei dann noch einmal."}));
  EXPECT_EQ(host.log.back(), "UI_openfile: " + over + " nicht geoeffnet: schon " + std::to_string(kMaxWindows) +
                                 " Fenster offen, mehr nicht zugleich");
  EXPECT_EQ(files.snapshot().next_doc, kMaxWindows - 1);
  EXPECT_EQ(files.snapshot().pending_files.count("doc-" + std::to_string(kMaxWindows - 1)), 0u);
  host.windows.erase("doc-3");
  files.open_file_in_app(over);
  EXPECT_EQ(host.created.back(), "doc-" + std::to_string(kMaxWindows - 1) + " \"LUMO3D brivo\"");
}

// A document above the bound is refused by its size before it is read; the
// file is sparse, so nothing large is written.
TEST_F(OpenFilesTest, LargeDocumentIsRefusedBySize) {
  const auto big = doc("gross.lumo", "");
  std::filesystem::resize_file(big, kDocumentLimit + 1);
  files.open_file_in_app(big);
  const std::string why = "Datei zu groß: 65 MiB (67108865 Bytes), höchstens 64 MiB";
  EXPECT_EQ(host.boxes, (Lines{"\"" + big + "\" konnte nicht geoeffnet werden: " + why}));
  EXPECT_FALSE(files.snapshot().main_claimed);
}

// Reads run off the main thread and end in their own time; documents are
// still read one at a time and routed in the order they were handed over,
// and nothing is routed before its read has ended.
class DeferredHost : public FakeHost {
 public:
  void off_main(std::function<void()> work, std::function<void()> then) override {
    work();
    later.push_back(std::move(then));
  }
  // Ends the oldest read; false when none runs.
  bool finish_one() {
    if (later.empty()) return false;
    auto then = std::move(later.front());
    later.erase(later.begin());
    then();
    return true;
  }
  std::vector<std::function<void()>> later;
};

TEST_F(OpenFilesTest, ReadsOffTheMainThreadKeepTheirOrder) {
  DeferredHost h;
  OpenFiles f(h);
  const auto a = doc("a.lumo");
  const auto bad = doc("kaputt.lumo", "\xFF");
  const auto b = doc("b.lumo");
  f.open_urls({"file://" + a, "file://" + bad, "file://" + b});
  EXPECT_EQ(h.later.size(), 1u) << "one read at a time";
  EXPECT_TRUE(h.log.empty()) << "nothing routed while it is read";
  EXPECT_FALSE(f.snapshot().main_claimed);
  while (h.finish_one()) {
  }
  EXPECT_EQ(h.log, (Lines{"UI_openfile: " + a + " -> Fenster main",
                          "UI_openfile: " + bad + " nicht lesbar: kein UTF-8-Text (ungültiges Byte an Stelle 1)",
                          "UI_openfile: " + b + " -> Fenster doc-0"}));
  // A document handed over later waits for the reads before it.
  f.open_file_in_app(doc("c.lumo"));
  f.open_file_in_app(doc("d.lumo"));
  ASSERT_TRUE(h.finish_one());
  EXPECT_EQ(h.created.back(), "doc-1 \"LUMO3D brivo\"");
  ASSERT_TRUE(h.finish_one());
  EXPECT_EQ(h.created.back(), "doc-2 \"LUMO3D brivo\"");
  EXPECT_FALSE(h.finish_one());
}

TEST_F(OpenFilesTest, OnlyExactlyMainIsSeen) {
  files.page_finished("Main");
  files.page_finished("mainx");
  const auto state = files.snapshot();
  EXPECT_FALSE(state.main_seen);
  EXPECT_EQ(state.ready_labels, (std::set<std::string>{"Main", "mainx"}));
  files.take_opened_file("main");
  EXPECT_FALSE(files.snapshot().main_seen) << "a take marks ready, not seen";
}

}  // namespace
}  // namespace vexa3d
