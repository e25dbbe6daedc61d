/*
 * Turns loosely typed JSON values into plain numbers, flags and strings. Lookups return
 * references, either into the caller's document or to one shared null, so they can be chained: a
 * missing key yields null, and the value readers answer null with the caller's default. Numeric
 * text goes through a hand-written decimal scan for doubles and through strtol for integers. A
 * returned reference into the document is good only while that document lives unchanged.
 */
#include "pipeline/accessors.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace vexamanifold {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Longest decimal number at the start of `s` after white space: sign, digits, an
// optional fraction and an optional exponent. Unlike strtod this takes no "inf", "nan"
// or hexadecimal forms. False when there is no digit in the mantissa.
bool ReadDecimalPrefix(const std::string& s, size_t start, double& out) {
  size_t i = start;
  while (i < s.size() && IsSpace(s[i])) ++i;
  const size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  // An exponent counts only when a digit follows it, so "2e3mm" reads as 2000 while "7em" stops
  // before the e and reads as 7.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  // strtod sees only the characters accepted above; "0x10" is cut to "0" and gives 0, not 16.
  const std::string number = s.substr(begin, i - begin);
  out = std::strtod(number.c_str(), nullptr);
  return true;
}

int SaturateToInt(double d) {
  // The bounds come first because casting a double outside the int range is undefined. NaN fails
  // both tests, so the caller has to rule it out.
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);  // truncates toward zero
}

}  // namespace

const json& NullJson() {
  static const json kNull;
  return kNull;
}

const json& Jobj(const json& v, const char* key) {
  if (!v.is_object()) return NullJson();
  auto it = v.find(key);
  return it == v.end() ? NullJson() : *it;
}

const json& Jobj(const json& v, const std::string& key) { return Jobj(v, key.c_str()); }

double Jd(const json& v, double def) {
  double d = def;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_boolean()) {
    d = v.get<bool>() ? 1.0 : 0.0;
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    const size_t start = (!s.empty() && s[0] == '=') ? 1 : 0;
    if (!ReadDecimalPrefix(s, start, d)) return def;
  } else {
    return def;
  }
  return std::isfinite(d) ? d : def;
}

int Ji(const json& v, int def) {
  if (v.is_number_integer()) {
    // Unsigned values are handled apart, since one above the int64 range would turn negative if
    // read as signed. 3000000000 gives INT_MAX.
    if (v.is_number_unsigned()) {
      const auto u = v.get<uint64_t>();
      return u > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    const auto i = v.get<int64_t>();
    if (i > INT_MAX) return INT_MAX;
    if (i < INT_MIN) return INT_MIN;
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isnan(d) ? def : SaturateToInt(d);
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    const char* begin = s.c_str();
    char* end = nullptr;
    // Stops at the first character that is not part of a whole number: "12.9" gives 12, "1e3"
    // gives 1 where Jd gives 1000, and "=5" gives the default.
    const long n = std::strtol(begin, &end, 10);
    if (end == begin) return def;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
  }
  return def;
}

bool Jb(const json& v, bool def) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Any other text, including "TRUE" and the empty string, is false; it does not fall back to
    // the default.
    return s == "true" || s == "1";
  }
  return def;
}

std::string Js(const json& v, const std::string& def) {
  return v.is_string() ? v.get<std::string>() : def;
}

std::string Js(const json& obj, const char* key, const std::string& def) {
  return Js(Jobj(obj, key), def);
}

const json& FindObject(const json& doc, const std::string& vid) {
  const json& objects = Jobj(doc, "objects");
  if (!objects.is_array() && !objects.is_object()) return NullJson();
  for (const json& o : objects) {  // an object's members are walked in key order
    const json& id = Jobj(o, "vid");
    // The emptiness test means that an empty `vid` argument finds nothing, even when an object
    // carries an empty id.
    if (id.is_string() && !id.get_ref<const std::string&>().empty() &&
        id.get_ref<const std::string&>() == vid)
      return o;
  }
  return NullJson();
}

}  // namespace vexamanifold
