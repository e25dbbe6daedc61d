#include "solver/solver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "solver/math_parser.h"

namespace vexamanifold {
namespace {

using nlohmann::json;

// Real documents nest a handful of levels; these bounds keep hostile ones
// from exhausting the stack (the WebAssembly build has little of it).
constexpr int kMaxValueDepth = 128;
// Reference chains are followed on a heap stack however long they are; this
// bounds only the recursion that remains (a reference that appears while an
// already started parameter is evaluated), which real documents never nest.
constexpr std::size_t kMaxNestedEvaluations = 1000;
// 17 significant digits already identify every double; more only prints
// the binary expansion and lets "{{p|100000}}" cost without bound.
constexpr int kMaxPrecision = 17;
constexpr int kDefaultPrecision = 15;

[[noreturn]] void FailTooDeep() {
  throw std::runtime_error("document nested too deeply (more than " +
                           std::to_string(kMaxValueDepth) + " levels)");
}

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsArithmeticChar(char c) {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case ' ': case '\t': case '\n': case '\r':
    case '(': case ')': case '*': case '+': case ',': case '-': case '.': case '/':
      return true;
    default:
      return false;
  }
}

bool IsArithmetic(const std::string& s) {
  return std::all_of(s.begin(), s.end(), IsArithmeticChar);
}

// atoi's reading (blanks, sign, digits up to the first other byte), saturated
// instead of overflowing.
int ReadPrecision(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = (s[i++] == '-');
  long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = std::min(n * 10 + (s[i] - '0'), 1000000L);
  }
  return static_cast<int>(negative ? -n : n);
}

// printf's "%.*g" with its rules for a zero or negative precision.
std::string FormatSignificant(double v, int precision) {
  if (precision < 0) precision = 6;
  if (precision == 0) precision = 1;
  precision = std::min(precision, kMaxPrecision);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return buf;
}

struct Resolved {
  bool ok = false;
  double value = 0;
};

// One solve, over one expression or a whole document. Parameters on
// `resolving` are being evaluated right now; a reference to one of them closes a
// cycle and is cut. Every result is remembered, cut or not, so branching
// references cost linear time; `Forget` drops the results when a parameter's
// stored value changes.
struct SolveContext {
  explicit SolveContext(const json& d) : doc(d) { IndexObjects(); }

  const json& doc;
  std::vector<std::string> resolving;
  std::unordered_set<std::string> onPath;
  std::unordered_map<std::string, Resolved> known;
  // Objects by vid, in document order: lookups stay constant time on long
  // documents. Objects and vids never change during a solve.
  std::unordered_map<std::string, std::vector<const json*>> byVid;
  std::size_t nested = 0;

  void Forget() { known.clear(); }

  void Push(const std::string& name) {
    resolving.push_back(name);
    onPath.insert(name);
  }
  void Pop() {
    onPath.erase(resolving.back());
    resolving.pop_back();
  }

 private:
  void IndexObjects() {
    if (!doc.is_object()) return;
    auto objects = doc.find("objects");
    if (objects == doc.end() || !objects->is_array()) return;
    for (const json& o : *objects) {
      if (!o.is_object()) continue;
      auto vid = o.find("vid");
      if (vid == o.end() || !vid->is_string()) continue;
      byVid[vid->get<std::string>()].push_back(&o);
    }
  }
};

json Solve(SolveContext& ctx, const json& v, int depth);
std::string SolveExpressionText(SolveContext& ctx, const std::string& expr);

// The `value` object of the first parameter with this vid, or null.
const json* FindParameterValue(const SolveContext& ctx, const std::string& name) {
  auto list = ctx.byVid.find(name);
  if (list == ctx.byVid.end()) return nullptr;
  for (const json* o : list->second) {
    auto type = o->find("type");
    if (type == o->end() || !type->is_string() || type->get_ref<const std::string&>() != "parameter") continue;
    auto value = o->find("value");
    if (value == o->end() || !value->is_object()) continue;
    return &*value;
  }
  return nullptr;
}

// The stored `value.value` of a parameter, or null when there is none to solve.
const json* RawParameterValue(const SolveContext& ctx, const std::string& name) {
  const json* valueObj = FindParameterValue(ctx, name);
  if (!valueObj) return nullptr;
  auto raw = valueObj->find("value");
  if (raw == valueObj->end() || raw->is_object() || raw->is_array()) return nullptr;
  return &*raw;
}

// Calls `visit(start, close)` for every reference "{{...}}" of an expression's
// working text, left to right, as the solver takes them. Scanned by hand:
// std::regex recurses per matched byte and overflows the stack on long texts.
template <typename Visit>
void ScanReferences(const std::string& work, Visit visit) {
  std::size_t close = 0;  // first "}" at or after i + 2, once looked up
  std::size_t i = 0;
  while (i + 1 < work.size()) {
    if (work[i] != '{' || work[i + 1] != '{') {
      ++i;
      continue;
    }
    if (close < i + 2) close = work.find('}', i + 2);
    if (close == std::string::npos) return;
    if (close > i + 2 && close + 1 < work.size() && work[close + 1] == '}') {
      visit(i, close);
      i = close + 2;
      continue;
    }
    ++i;
  }
}

// The text an expression is solved from: without "=" and leading blanks.
std::string WorkingText(const std::string& expr) {
  std::size_t first = 1;
  while (first < expr.size() && IsLeadingBlank(expr[first])) ++first;
  return expr.substr(first);
}

std::string ReferenceName(const std::string& work, std::size_t start, std::size_t close) {
  std::string inner = work.substr(start + 2, close - start - 2);
  return inner.substr(0, inner.find('|'));
}

// The parameters a parameter's stored expression names, in order.
std::vector<std::string> DirectReferences(const SolveContext& ctx, const std::string& name) {
  std::vector<std::string> names;
  const json* raw = RawParameterValue(ctx, name);
  if (!raw || !raw->is_string()) return names;
  const std::string& text = raw->get_ref<const std::string&>();
  if (text.empty() || text[0] != '=') return names;
  const std::string work = WorkingText(text);
  ScanReferences(work, [&](std::size_t start, std::size_t close) {
    names.push_back(ReferenceName(work, start, close));
  });
  return names;
}

Resolved EvaluateParameter(SolveContext& ctx, const std::string& name) {
  const json* raw = RawParameterValue(ctx, name);
  if (!raw) return {};

  json solved = Solve(ctx, *raw, 0);
  std::string candidate;
  if (solved.is_string()) {
    candidate = solved.get<std::string>();
  } else if (solved.is_number()) {
    candidate = NumberToJsonString(solved.get<double>());
  } else if (solved.is_boolean()) {
    candidate = solved.get<bool>() ? "1" : "0";
  } else if (solved.is_null()) {
    candidate = "0";
  }
  if (candidate.empty()) return {};
  if (candidate[0] == '=') candidate = SolveExpressionText(ctx, candidate);

  const char* start = candidate.c_str();
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(start, &end);
  // "inf" and "nan" read as numbers, but must never be printed into an
  // expression that a builder then takes at face value.
  if (end == start || errno == ERANGE || !std::isfinite(d)) return {};
  return {true, d};
}

// Evaluates `name` and, before it, every parameter its expression names that
// is neither known nor being evaluated, deepest first, on a heap stack: each
// is evaluated in the same order and with the same parameters in progress as
// plain recursion would, so a reference back into the chain is cut the same
// way, but chains of any length leave the call stack alone.
Resolved ResolveReference(SolveContext& ctx, const std::string& name) {
  auto hit = ctx.known.find(name);
  if (hit != ctx.known.end()) return hit->second;
  if (ctx.onPath.count(name)) return {};
  if (ctx.nested >= kMaxNestedEvaluations) {
    throw std::runtime_error("parameter references nested deeper than " +
                             std::to_string(kMaxNestedEvaluations) + " levels at " + name);
  }
  ++ctx.nested;

  struct Frame {
    std::vector<std::string> refs;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  ctx.Push(name);
  frames.push_back({DirectReferences(ctx, name)});
  Resolved result;
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next < top.refs.size()) {
      const std::string& ref = top.refs[top.next++];
      if (ctx.known.count(ref) || ctx.onPath.count(ref)) continue;
      ctx.Push(ref);
      frames.push_back({DirectReferences(ctx, ref)});
      continue;
    }
    const std::string current = ctx.resolving.back();
    Resolved r = EvaluateParameter(ctx, current);
    ctx.known[current] = r;
    ctx.Pop();
    frames.pop_back();
    if (frames.empty()) result = r;
  }
  --ctx.nested;
  return result;
}

void AppendReference(SolveContext& ctx, const std::string& inner, std::string& out) {
  std::size_t bar = inner.find('|');
  std::string name = inner.substr(0, bar);
  int precision = (bar == std::string::npos) ? kDefaultPrecision : ReadPrecision(inner.substr(bar + 1));
  Resolved r = ResolveReference(ctx, name);
  if (r.ok) {
    out += FormatSignificant(r.value, precision);
  } else {
    out += "{{";
    out += inner;
    out += "}}";
  }
}

// Solves one string that begins with "=".
std::string SolveExpressionText(SolveContext& ctx, const std::string& expr) {
  const std::string work = WorkingText(expr);
  std::string out;
  out.reserve(work.size());
  std::size_t copied = 0;
  ScanReferences(work, [&](std::size_t start, std::size_t close) {
    out.append(work, copied, start - copied);
    AppendReference(ctx, work.substr(start + 2, close - start - 2), out);
    copied = close + 2;
  });
  out.append(work, copied, std::string::npos);

  if (!IsArithmetic(out)) return out;
  try {
    MathParser parser(out);
    double v = parser.Parse();
    // Division by zero gives no number: keep the text, as for any arithmetic
    // that cannot be solved.
    if (!std::isfinite(v)) return out;
    return NumberToJsonString(v);
  } catch (const std::runtime_error&) {
    return out;
  }
}

json Solve(SolveContext& ctx, const json& v, int depth) {
  if (depth > kMaxValueDepth) FailTooDeep();
  if (v.is_object()) {
    json result = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) result[it.key()] = Solve(ctx, it.value(), depth + 1);
    return result;
  }
  if (v.is_array()) {
    json result = json::array();
    for (const json& e : v) result.push_back(Solve(ctx, e, depth + 1));
    return result;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (!s.empty() && s[0] == '=') return SolveExpressionText(ctx, s);
  }
  return v;
}

bool ChosenOption(const std::string& s, std::string& chosen) {
  if (s.empty() || s[0] != '|' || s.find('*') == std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = s.find('|', start);
    std::size_t len = (bar == std::string::npos ? s.size() : bar) - start;
    if (len > 0 && s[start] == '*') {
      chosen = s.substr(start + 1, len - 1);
      return true;
    }
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

void ResolveDropdownsAt(json& v, int depth) {
  if (depth > kMaxValueDepth) FailTooDeep();
  if (v.is_array()) {
    for (json& e : v) {
      if (!e.is_string()) ResolveDropdownsAt(e, depth + 1);
    }
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      json& m = it.value();
      if (m.is_string()) {
        std::string chosen;
        if (ChosenOption(m.get_ref<const std::string&>(), chosen)) m = std::move(chosen);
      } else {
        ResolveDropdownsAt(m, depth + 1);
      }
    }
  }
}

bool HasObjectsArray(const json& doc) {
  if (!doc.is_object()) return false;
  auto objects = doc.find("objects");
  return objects != doc.end() && objects->is_array();
}

bool IsParameter(const json& o) {
  auto type = o.find("type");
  return type != o.end() && type->is_string() && type->get_ref<const std::string&>() == "parameter";
}

bool ContainsBraces(const json& v) {
  return v.is_string() && v.get_ref<const std::string&>().find("{{") != std::string::npos;
}

// A string that refers to parameters but is not yet written as an expression
// becomes one.
json AsExpression(const json& v) {
  const std::string& s = v.get_ref<const std::string&>();
  if (s.find("{{") != std::string::npos && (s.empty() || s[0] != '=')) return json("= " + s);
  return v;
}

// `info.isimportant` as an integer, 0 when missing; a present value that is
// neither a number nor a boolean raises the JSON library's type error.
long long ImportanceOf(const json& info) {
  auto it = info.find("isimportant");
  if (it == info.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  double d = it->get<double>();
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<long long>(d);
}

}  // namespace

std::string NumberToJsonString(double v) {
  if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::trunc(v)) {
    return std::to_string(static_cast<long long>(v));
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

json SolveExpression(const json& doc, const json& v) {
  SolveContext ctx(doc);
  return Solve(ctx, v, 0);
}

void SolveAllObjects(json& doc) {
  if (!HasObjectsArray(doc)) return;
  SolveContext ctx(doc);
  for (json& o : doc["objects"]) {
    if (!o.is_object()) continue;
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (it.key() == "vid") continue;
      // Later members see the members solved before them, as stored: once a
      // parameter's stored value (or any object's type) changes, what was
      // remembered may no longer hold.
      json solved = Solve(ctx, it.value(), 0);
      if (solved == it.value()) continue;
      const bool affectsLookups = it.key() == "type" || IsParameter(o);
      it.value() = std::move(solved);
      if (affectsLookups) ctx.Forget();
    }
  }
}

void ResolveDropdowns(json& v) { ResolveDropdownsAt(v, 0); }

void ApplyPartValues(json& embedded, const json& includepart, const json& including) {
  if (!HasObjectsArray(embedded) || !includepart.is_object()) return;
  auto partvalues = includepart.find("partvalues");
  if (partvalues == includepart.end() || !partvalues->is_array()) return;

  struct Ranked {
    json* param;
    long long rank;
  };
  std::vector<Ranked> important;
  for (json& o : embedded["objects"]) {
    if (!o.is_object()) continue;
    auto type = o.find("type");
    if (type == o.end() || !type->is_string() || type->get_ref<const std::string&>() != "parameter") continue;
    auto info = o.find("info");
    if (info == o.end() || !info->is_object()) continue;
    long long rank = ImportanceOf(*info);
    if (rank >= 1) important.push_back({&o, rank});
  }
  std::stable_sort(important.begin(), important.end(),
                   [](const Ranked& a, const Ranked& b) { return a.rank > b.rank; });

  std::size_t n = std::min(partvalues->size(), important.size());
  for (std::size_t i = 0; i < n; ++i) {
    const json& given = (*partvalues)[i];
    if (given.is_null()) continue;
    json received = given;
    if (given.is_string()) {
      json solved = SolveExpression(including, AsExpression(given));
      // What the including document could not resolve may name the embedded
      // document's own parameters.
      if (ContainsBraces(solved) && solved.get_ref<const std::string&>()[0] != '=') {
        solved = SolveExpression(embedded, AsExpression(solved));
      }
      if (!ContainsBraces(solved)) received = std::move(solved);
    }
    json& param = *important[i].param;
    // A `value` that is not an object could not hold the part value.
    if (!param.contains("value") || !param["value"].is_object()) param["value"] = json::object();
    param["value"]["value"] = std::move(received);
  }
}

}  // namespace vexamanifold
