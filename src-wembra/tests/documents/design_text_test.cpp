/*
 * Runs a table of texts through design_text_problem and checks which message, if any, comes back
 * for each. Two helpers widen ASCII to UTF-16 bytes for the rows that need it. The loop judges a
 * copy of each text and, where no problem is expected, also checks what the call left in that
 * copy.
 */
#include "documents/design_text.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

// Puts a zero byte after each character, which gives UTF-16 LE only for ASCII input. No mark is
// written; rows that want one add it in front.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

TEST(DesignText, TellsADesignFromEachKindOfBrokenFile) {
  // The text is 43 bytes long and positions count from 1, so an appended x is reported at 44.
  // Cutting it to 30 bytes ends inside the key "type".
  const std::string design = "{\"name\":\"Haus\",\"objects\":[{\"type\":\"cube\"}]}";
  struct Row {
    const char* what;
    std::string text;
    std::optional<std::string> problem;
    std::string kept;  // the text afterwards, when it is a design
  };
  const Row rows[] = {
      {"a design", design, std::nullopt, design},
      {"a UTF-8 mark is skipped", "\xEF\xBB\xBF" + design, std::nullopt, design},
      {"only one mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF" + design,
       "kein gültiges JSON (Fehler an Stelle 1)", ""},
      {"empty", "", "die Datei ist leer", ""},
      {"a mark and nothing", "\xEF\xBB\xBF", "die Datei ist leer", ""},
      {"white space", " \n\t", "die Datei ist leer", ""},
      {"UTF-16 LE with a mark", "\xFF\xFE" + utf16le(design), "UTF-16-Text; LUMO-Dateien sind UTF-8-Text", ""},
      {"UTF-16 BE with a mark", "\xFE\xFF" + utf16be(design), "UTF-16-Text; LUMO-Dateien sind UTF-8-Text", ""},
      {"UTF-16 LE without a mark", utf16le(design), "UTF-16-Text ohne Kennung; LUMO-Dateien sind UTF-8-Text", ""},
      {"UTF-16 BE without a mark", utf16be(design), "UTF-16-Text ohne Kennung; LUMO-Dateien sind UTF-8-Text", ""},
      {"not UTF-8", "{\"name\":\"\xFF\"}", "kein UTF-8-Text (ungültiges Byte an Stelle 10)", ""},
      {"cut short", design.substr(0, 30), "der Text bricht mitten im Entwurf ab (abgeschnitten)", ""},
      {"cut inside a string", "{\"objects\":[{\"name\":\"Ha", "der Text bricht mitten im Entwurf ab (abgeschnitten)", ""},
      {"broken inside", "{\"objects\":[}]", "kein gültiges JSON (Fehler an Stelle 13)", ""},
      {"text after the design", design + "x", "kein gültiges JSON (Fehler an Stelle 44)", ""},
      {"a list, not a record", "[1,2]", "kein LUMO-Entwurf (keine Objektliste)", ""},
      {"no object list", "{\"name\":\"Haus\"}", "kein LUMO-Entwurf (keine Objektliste)", ""},
      {"objects is no list", "{\"objects\":{}}", "kein LUMO-Entwurf (keine Objektliste)", ""},
      {"a list named objects only deeper down", "{\"a\":{\"objects\":[]}}",
       "kein LUMO-Entwurf (keine Objektliste)", ""},
      {"the last of two members counts", "{\"objects\":[],\"objects\":1}",
       "kein LUMO-Entwurf (keine Objektliste)", ""},
  };
  for (const auto& row : rows) {
    // The call strips a leading mark in place, so it needs a copy it can change.
    std::string text = row.text;
    EXPECT_EQ(design_text_problem(text), row.problem) << row.what;
    // Failing rows leave kept empty because the text is not checked after a problem.
    if (!row.problem) EXPECT_EQ(text, row.kept) << row.what;
  }
}

}  // namespace
}  // namespace vexa3d
