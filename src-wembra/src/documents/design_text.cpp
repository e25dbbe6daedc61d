/*
 * Checks a text in stages and returns the first problem found, or none for a design. Byte-level
 * checks for emptiness and encoding come first; then DesignShape follows the parser's events and
 * records only whether the top-level object has its list.
 */
#include "documents/design_text.h"

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace vexa3d {

namespace {

using nlohmann::json;

// UTF-16 without a mark: a text of mostly ASCII has a zero byte in every
// other place; JSON and UTF-8 text have none.
bool looks_like_utf16(const std::string& text) {
  // Looks at no more than 512 bytes, rounded down to whole pairs, so 7 bytes are read as 6.
  const std::size_t n = std::min<std::size_t>(text.size(), 512) & ~std::size_t{1};
  if (n < 2) return false;
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < n; i += 2) {
    even += text[i] == '\0';
    odd += text[i + 1] == '\0';
  }
  const std::size_t pairs = n / 2;
  // More than half the pairs must have their zero on the same side. The bytes 7B 00 22 00 give odd
  // = 2 for 2 pairs, and 4 > 2 holds.
  return even * 2 > pairs || odd * 2 > pairs;
}

// Follows the structure without keeping values: a design is an object whose
// member "objects" is an array.
class DesignShape : public json::json_sax_t {
 public:
  bool has_objects = false;
  bool top_object = false;
  bool parse_failed = false;
  std::size_t failed_at = 0;
  bool cut_short = false;

  bool null() override { return value(false); }
  bool boolean(bool) override { return value(false); }
  bool number_integer(json::number_integer_t) override { return value(false); }
  bool number_unsigned(json::number_unsigned_t) override { return value(false); }
  bool number_float(json::number_float_t, const string_t&) override { return value(false); }
  bool string(string_t&) override { return value(false); }
  bool binary(binary_t&) override { return value(false); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) top_object = true;
    // Called before depth_ rises, so the object counts as a value of the level that contains it.
    value(false);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    value(true);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Depth 1 is the inside of the outermost container, so an "objects" key in a nested object is
    // ignored.
    objects_key_ = depth_ == 1 && k == "objects";
    return true;
  }
  // Returning false ends the parse. For a 10-byte text that stops too early the position is 11,
  // beyond the size, which tells a cut from a faulty character.
  bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
    parse_failed = true;
    failed_at = position;
    // The lexer counts the end of the text as one character read past it.
    cut_short = position > text_size_;
    return false;
  }
  explicit DesignShape(std::size_t text_size) : text_size_(text_size) {}

 private:
  bool value(bool is_array) {
    // Assigned, not merely set, so with a repeated "objects" key the last one decides. The flag is
    // then cleared, because it applies only to the value right after the key.
    if (objects_key_ && depth_ == 1) has_objects = is_array;
    objects_key_ = false;
    return true;
  }
  std::size_t depth_ = 0;
  bool objects_key_ = false;
  std::size_t text_size_;
};

bool only_white_space(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::optional<std::string> design_text_problem(std::string& text) {
  // The mark is removed from the caller's own string, so the text handed on later lacks it too.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (only_white_space(text)) return std::string("die Datei ist leer");
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                           (text[0] == '\xFE' && text[1] == '\xFF'))) {
    return std::string("UTF-16-Text; LUMO-Dateien sind UTF-8-Text");
  }
  // Must come before the UTF-8 check: ASCII letters in UTF-16 are valid UTF-8 as well, zero bytes
  // included, and would pass it.
  if (looks_like_utf16(text)) return std::string("UTF-16-Text ohne Kennung; LUMO-Dateien sind UTF-8-Text");
  if (const auto bad = check_utf8(text)) {
    return "kein UTF-8-Text (ungültiges Byte an Stelle " + std::to_string(bad->valid_up_to + 1) + ")";
  }
  // The library would skip a second mark too; the page's parser does not.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return std::string("kein gültiges JSON (Fehler an Stelle 1)");
  DesignShape shape(text.size());
  // The last two arguments demand that the whole text is consumed and that comments are errors.
  // The result is not needed, as shape records a failure itself.
  json::sax_parse(text, &shape, json::input_format_t::json, true, false);
  if (shape.parse_failed) {
    if (shape.cut_short) return std::string("der Text bricht mitten im Entwurf ab (abgeschnitten)");
    return "kein gültiges JSON (Fehler an Stelle " + std::to_string(shape.failed_at) + ")";
  }
  // Valid JSON such as [1] or {"objects":{}} ends here.
  if (!shape.top_object || !shape.has_objects) return std::string("kein LUMO-Entwurf (keine Objektliste)");
  return std::nullopt;
}

}  // namespace vexa3d
