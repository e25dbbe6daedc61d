/*
 * Checks how request paths become replies, using a small table of Brotli streams compressed in the
 * test itself. The fixture owns the streams, a table refers to them, and a server is built on the
 * table, so they have to be created in that order and stay alive together. Further tests cover
 * percent-decoding, the choice of media type, and the table that is built into the program.
 */
#include "assets/asset_server.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "assets/media_type.h"

namespace vexa3d {
namespace {

std::string compress(const std::string& data) {
  // The size goes in as the buffer's capacity and comes back as the length written, hence the
  // resize below.
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kIndex = "<!DOCTYPE html><html><body>index</body></html>";
const std::string kBasis = R"({"mainMenu":{"file":"Datei"}})";
const std::string kScript = "VEXA3D.engine = {};\n";

// Streams live as long as the tables that point into them.
struct Fixture {
  // The index has to stay first, because one test damages files[0]. The "/broken.json" stream is
  // cut to 5 bytes so that it cannot be decoded. The wasm content passes its length of 8
  // explicitly, since a literal that begins with a zero byte would otherwise give an empty string.
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", compress(kIndex)},
      {"/addons/LANG_switch/de-de/basis.json", compress(kBasis)},
      {"/addons/CSG_manivexainapp/js/bridge.js", compress(kScript)},
      {"/help.html", compress("<html>hilfe</html>")},
      {"/docs/index.html", compress("<!doctype html>docs")},
      {"/broken.json", compress(kBasis).substr(0, 5)},
      {"/broken.json.html", compress("<html>next</html>")},
      {"/._meta", compress(std::string(4096, 'm'))},
      {"/engine.wasm", compress(std::string("\0asm\1\0\0\0", 8))},
  };
  // Passing false leaves out the index, and with it the last fallback for unknown paths.
  AssetTable table(bool with_index = true) const {
    std::vector<AssetEntry> entries;
    for (const auto& [k, v] : files) {
      if (with_index || k != "/index.html") entries.push_back({k, v});
    }
    return AssetTable(entries);
  }
};

struct ServeCase {
  const char* path;
  const char* key;
  const char* type;
};

// Each row gives a request, the key that answers it and the media type. "/help" finds its page by
// adding ".html" and "/docs" by adding "/index.html". "/addons/" has neither in this table and
// ends at the index. "/%FF" decodes to U+FFFD, which matches no key.
TEST(AssetServer, ResolvesRequestPaths) {
  const Fixture fx;
  const auto table = fx.table();
  const AssetServer server(table);
  const ServeCase cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index%2Ehtml", "/index.html", "text/html"},
      {"/addons/LANG_switch/de-de/basis.json", "/addons/LANG_switch/de-de/basis.json",
       "application/json"},
      {"/addons/LANG_switch/de%2Dde/basis.json", "/addons/LANG_switch/de-de/basis.json",
       "application/json"},
      {"/addons/CSG_manivexainapp/js/bridge.js", "/addons/CSG_manivexainapp/js/bridge.js",
       "text/javascript"},
      {"/help", "/help.html", "text/html"},
      {"/help/", "/help.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/addons/", "/index.html", "text/html"},
      {"/missing.json", "/index.html", "text/html"},  // the index, known by its content
      {"/broken.json", "/broken.json.html", "text/html"},  // damaged stream counts as missing
      {"/._meta", "/._meta", "application/octet-stream"},
      {"/engine.wasm", "/engine.wasm", "application/wasm"},
      {"//index.html", "/index.html", "text/html"},
      {"/%FF", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto r = server.serve(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.key, c.key) << c.path;
    EXPECT_EQ(r.media_type, c.type) << c.path;
  }
  EXPECT_EQ(*server.serve("/").body, kIndex);
  EXPECT_EQ(*server.serve("/addons/LANG_switch/de-de/basis.json").body, kBasis);
  // The size shows that the long run of one letter was expanded in full.
  EXPECT_EQ(server.serve("/._meta").body->size(), 4096u);
}

// Every unknown path is answered with the index: it is decoded once and the
// same bytes serve each of them.
TEST(AssetServer, TheIndexIsDecodedOnce) {
  const Fixture fx;
  const auto table = fx.table();
  const AssetServer server(table);
  const auto first = server.serve("/missing.json");
  const auto second = server.serve("/noch/einer");
  const auto root = server.serve("/");
  EXPECT_EQ(*first.body, kIndex);
  // Compares addresses, not contents: two separate decodes would give equal text and go unnoticed.
  EXPECT_EQ(first.body.get(), second.body.get());
  EXPECT_EQ(first.body.get(), root.body.get());
  // Other entries are decoded for their request and not kept.
  EXPECT_NE(server.serve("/help").body.get(), server.serve("/help").body.get());

  // A damaged index stays missing: the next candidate is none, as before.
  Fixture damaged;
  // The damage comes before the table is made, because the table points into these strings.
  damaged.files[0].second = damaged.files[0].second.substr(0, 5);
  const auto broken_table = damaged.table();
  const AssetServer broken(broken_table);
  // The second round shows that a failed decode is not kept as if it were a usable index.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(broken.serve("/missing.json").status, 500);
}

TEST(AssetServer, WithoutIndexAMissingPathIsAnError) {
  const Fixture fx;
  const auto table = fx.table(false);
  // The server is a temporary and is gone after this line, so the reply has to keep its body alive
  // by itself.
  const auto r = AssetServer(table).serve("/missing.json");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.media_type, "text/plain");
  EXPECT_EQ(*r.body, "asset not found: /missing.json");
}

TEST(AssetServer, PercentDecoding) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/%C3%A4"), "/\xC3\xA4");
  // E2 82 starts a three-byte character that never ends, and both bytes together become one
  // U+FFFD.
  EXPECT_EQ(percent_decode("/%E2%82"), "/\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  // "%zz" has no hex digits and "%4" has only one, so both stay as written.
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
}

TEST(MediaType, SignatureFirstThenExtension) {
  // The signature wins where both could decide: PNG bytes named ".dat" are an image, and a doctype
  // behind a byte order mark and spaces is HTML despite ".json". Extensions match in any case, as
  // ".MJS" shows, and the dot in "/dir.d/noext" belongs to the folder, so it counts for nothing.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"export function f() {}", "/a/module.js", "text/javascript"},
      {"self.onmessage = 1;", "/worker.MJS", "text/javascript"},
      {"{}", "/x.json", "application/json"},
      {"\x89PNG\r\n\x1a\nrest", "/logo.dat", "image/png"},
      {"\xEF\xBB\xBF  <!DOCTYPE html>", "/x.json", "text/html"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", "/i.svg", "image/svg+xml"},
      {"body{}", "/s.css", "text/css"},
      {"wOF2....", "/f.bin", "font/woff2"},
      {"plain", "/noext", "application/octet-stream"},
      {"plain", "/dir.d/noext", "application/octet-stream"},
  };
  for (const auto& [content, path, type] : cases) EXPECT_EQ(media_type(content, path), type) << path;
}

TEST(EmbeddedAssets, GeneratedTableServesTheIndex) {
  const auto& table = embedded_assets();
  // A build without the page has an empty table, which is a valid build, so the test is skipped
  // instead of failing.
  if (table.size() == 0) GTEST_SKIP() << "built without the page";
  EXPECT_TRUE(table.find("/index.html").has_value());
  const auto r = AssetServer(table).serve("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.key, "/index.html");
  EXPECT_EQ(r.media_type, "text/html");
  EXPECT_FALSE(r.body->empty());
}

}  // namespace
}  // namespace vexa3d
