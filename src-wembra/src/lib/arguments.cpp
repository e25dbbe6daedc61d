/*
 * Reads named values out of a call's argument object without converting between JSON types, and
 * words the German rejection when one is missing or of another type. The typed readers go through
 * find(), check the type, then return the value or a failure that starts with the shared prefix.
 */
#include "lib/arguments.h"

namespace vexa3d {

namespace {

// Numbers and Booleans appear with their value, but a text, list or object only by its kind, so
// the message stays short however large the argument is.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return v.get<bool>() ? "Boolean true" : "Boolean false";
    case nlohmann::json::value_t::string: return "Text";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "ganze Zahl " + v.dump();
    case nlohmann::json::value_t::number_float: return "Zahl " + v.dump();
    case nlohmann::json::value_t::array: return "Liste";
    case nlohmann::json::value_t::object: return "Objekt";
    default: return "unbekannter Wert";
  }
}

std::string prefix(const std::string& command, const char* key) {
  return "ungültige Argumente für Befehl " + command + ": Schlüssel " + key;
}

}  // namespace

// A key that is present with JSON null gives a pointer to that null, so the readers report a wrong
// type and not a missing key.
const nlohmann::json* Arguments::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string Arguments::missing(const char* key) const {
  return prefix(command_, key) + " fehlt";
}

std::string Arguments::wrong_type(const char* key, const nlohmann::json& v,
                                  const char* expected) const {
  return prefix(command_, key) + " hat den falschen Typ: " + describe(v) + ", erwartet " +
         expected;
}

Result<std::string> Arguments::string(const char* key) const {
  const auto* v = find(key);
  if (!v) return Result<std::string>::failure(missing(key));
  if (!v->is_string()) return Result<std::string>::failure(wrong_type(key, *v, "Text"));
  return Result<std::string>::success(v->get<std::string>());
}

Result<std::string> Arguments::take_string(const char* key) const {
  if (!takeable_) return string(key);
  const auto* v = find(key);
  if (!v) return Result<std::string>::failure(missing(key));
  if (!v->is_string()) return Result<std::string>::failure(wrong_type(key, *v, "Text"));
  // The checks above come first because operator[] would insert a null for a missing key. After
  // the move the key stays behind with a moved-from text, so take each key only once.
  return Result<std::string>::success(std::move((*takeable_)[key].get_ref<std::string&>()));
}

Result<std::uint64_t> Arguments::u64(const char* key) const {
  const auto* v = find(key);
  if (!v) return Result<std::uint64_t>::failure(missing(key));
  // The parser keeps whole numbers as integers; a fraction, an exponent or a
  // value beyond 64 bits arrives as a float and is refused as a type.
  if (v->is_number_unsigned()) return Result<std::uint64_t>::success(v->get<std::uint64_t>());
  // Reached by negative numbers and by signed values built in code: a 5 stored as a signed int is
  // accepted here, while -3 is refused for its value, described as "ganze Zahl -3".
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    if (n >= 0) return Result<std::uint64_t>::success(static_cast<std::uint64_t>(n));
    return Result<std::uint64_t>::failure(prefix(command_, key) + " hat einen ungültigen Wert: " +
                                          describe(*v) +
                                          ", erwartet vorzeichenlose ganze Zahl (64 Bit)");
  }
  return Result<std::uint64_t>::failure(
      wrong_type(key, *v, "vorzeichenlose ganze Zahl (64 Bit)"));
}

Result<bool> Arguments::boolean(const char* key) const {
  const auto* v = find(key);
  if (!v) return Result<bool>::failure(missing(key));
  if (!v->is_boolean()) return Result<bool>::failure(wrong_type(key, *v, "Boolean"));
  return Result<bool>::success(v->get<bool>());
}

std::string command_not_found_text(const std::string& name) {
  return "Befehl " + name + " nicht gefunden";
}

}  // namespace vexa3d
