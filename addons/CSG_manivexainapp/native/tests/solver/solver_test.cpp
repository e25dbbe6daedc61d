/*
 * Pins down how expressions inside a JSON document are solved: a string starting with '=' has its
 * {{vid}} references replaced by parameter values and is then evaluated as arithmetic, or kept as
 * the substituted text if that fails. Small helpers build the documents in memory. SolveExpression
 * returns its result, while SolveAllObjects, ResolveDropdowns and ApplyPartValues rewrite the
 * document they are given. Many cases guard running time and stack use on cycles, long chains and
 * deep nesting.
 */
#include "solver/solver.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vexamanifold {
namespace {

using nlohmann::json;

// The payload sits two levels down, at value.value, which is where a reference looks for it.
json Param(const std::string& vid, json value) {
  return {{"vid", vid}, {"type", "parameter"}, {"value", {{"value", std::move(value)}}}};
}

// The order of the objects matters to the tests: the first matching parameter wins a lookup, and
// SolveAllObjects lets later objects see earlier results.
json Doc(std::vector<json> objects) {
  json doc = {{"vid", "doc"}, {"objects", json::array()}};
  for (auto& o : objects) doc["objects"].push_back(std::move(o));
  return doc;
}

std::string Solved(const json& doc, const std::string& expr) {
  // Solved numbers come back as strings too. A result of another type is recorded as a failure and
  // becomes an empty string, so the get cannot throw and end the whole table.
  json r = SolveExpression(doc, json(expr));
  EXPECT_TRUE(r.is_string()) << expr;
  return r.is_string() ? r.get<std::string>() : std::string();
}

struct ExprCase {
  const char* expr;
  std::vector<std::pair<const char*, json>> params;
  const char* expected;
};

TEST(SolveExpression, SolvesTable) {
  // References are replaced as text before the arithmetic is read. With p = -4, "=3-{{p}}" becomes
  // "3--4" and gives 7, but "=-{{p}}" becomes "--4", which does not parse and stays. A string
  // parameter counts by its leading number, so "12abc" is 12, while "abc" leaves the reference
  // standing. Precision applies before the arithmetic: {{p|2}} turns 3.14159 into 3.1, and times 2
  // that is 6.2.
  const std::vector<ExprCase> cases = {
      // plain arithmetic and blanks
      {"=2*(3+4)", {}, "14"},
      {"= 5", {}, "5"},
      {"=\t\n\r 7", {}, "7"},
      {"=1/3", {}, "0.333333333333333"},
      {"=0.1+0.2", {}, "0.3"},
      {"=-0", {}, "0"},
      {"=", {}, ""},
      {"=   ", {}, ""},
      {"=1,5", {}, "1,5"},
      {"=2^3", {}, "2^3"},
      {"=-(2)", {}, "-(2)"},
      {"=5\xe2\x82\xac", {}, "5\xe2\x82\xac"},
      // references
      {"=Hello {{p}}", {{"p", 5}}, "Hello 5"},
      {"=a{{p}}b{{p}}", {{"p", 5}}, "a5b5"},
      {"={{x}}+1", {}, "{{x}}+1"},
      {"={{x}}+{{p}}", {{"p", 2}}, "{{x}}+2"},
      {"={{ p }}", {{"p", 5}}, "{{ p }}"},
      {"={{{p}}", {{"p", 5}}, "{{{p}}"},
      {"={{}}", {}, "{{}}"},
      {"={{p}}", {{"p", 3.14159}}, "3.14159"},
      {"={{p}}*2", {{"p", 2.5}}, "5"},
      {"={{p}}+1", {{"p", "=2*3"}}, "7"},
      {"={{p}}", {{"p", "={{q}}*2"}, {"q", 3}}, "6"},
      {"={{p}}+1", {{"p", "abc"}}, "{{p}}+1"},
      {"={{p}}+1", {{"p", "12abc"}}, "13"},
      {"={{p}}+1", {{"p", ""}}, "{{p}}+1"},
      {"={{p}}+1", {{"p", true}}, "2"},
      {"={{p}}+1", {{"p", nullptr}}, "1"},
      {"={{p}}+1", {{"p", json::object()}}, "{{p}}+1"},
      {"={{p}}+1", {{"p", json::array({1})}}, "{{p}}+1"},
      {"={{p}}", {{"p", 1e15}}, "1e+15"},
      {"={{p}}", {{"p", 999999999999999.0}}, "999999999999999"},
      {"={{p}}", {{"p", "0x10"}}, "16"},
      // precision: significant digits, read like atoi
      {"={{p|2}}*2", {{"p", 3.14159}}, "6.2"},
      {"={{p|2}}", {{"p", 150}}, "1.5e+02"},
      {"={{p| 3}}", {{"p", 3.14159}}, "3.14"},
      {"={{p|2x}}", {{"p", 3.14159}}, "3.1"},
      {"={{p|2|9}}", {{"p", 3.14159}}, "3.1"},
      {"={{p|x}}", {{"p", 3.7}}, "4"},
      {"={{p|0}}", {{"p", 3.7}}, "4"},
      {"={{p|-1}}", {{"p", 3.14159265}}, "3.14159"},
      {"={{p|4}}", {{"p", 0.00001}}, "1e-05"},
      // precision is bounded to the digits a double has
      {"=x{{p|100000}}", {{"p", 0.1}}, "x0.10000000000000001"},
      {"={{p|99999999999999999999}}", {{"p", 0.5}}, "0.5"},
      // negative parameter values
      {"={{p}}*2", {{"p", -4}}, "-8"},
      {"=3-{{p}}", {{"p", -4}}, "7"},
      {"={{p}}", {{"p", "-2.5"}}, "-2.5"},
      {"=-{{p}}", {{"p", -4}}, "--4"},
      // commas and blanks in parameter values
      {"={{p}}*2", {{"p", "1,5"}}, "2"},
      {"={{p}} + 1", {{"p", " 7"}}, "8"},
      {"={{p}}", {{"p", "= 2 * 4"}}, "8"},
      // non-finite values never become number strings
      {"=1/0", {}, "1/0"},
      {"=0/0", {}, "0/0"},
      {"=1-1/0", {}, "1-1/0"},
      {"={{p}}+1", {{"p", "inf"}}, "{{p}}+1"},
      {"={{p}}+1", {{"p", "nan"}}, "{{p}}+1"},
      {"={{p}}", {{"p", "1e999"}}, "{{p}}"},
  };
  for (const auto& c : cases) {
    std::vector<json> objects;
    for (const auto& [vid, value] : c.params) objects.push_back(Param(vid, value));
    EXPECT_EQ(Solved(Doc(objects), c.expr), c.expected) << c.expr;
  }
}

TEST(SolveExpression, LooksUpOnlyParametersWithAValueObject) {
  json doc = Doc({{{"vid", "p"}, {"type", "cube"}, {"value", {{"value", 1}}}},
                  {{"vid", "p"}, {"type", "parameter"}, {"value", 5}},
                  Param("p", 2),
                  Param("p", 9)});
  // The cube is passed over for its type and the second p because its value is no object. Of the
  // two left the first wins, so 2 and not 9.
  EXPECT_EQ(Solved(doc, "={{p}}"), "2");
  json noValue = Doc({{{"vid", "p"}, {"type", "parameter"}, {"value", json::object()}}});
  // A value object without an inner value leaves the reference as it was written.
  EXPECT_EQ(Solved(noValue, "={{p}}"), "{{p}}");
  // A document of another shape resolves no references, yet plain arithmetic still works.
  EXPECT_EQ(Solved(json::array(), "={{p}}+1"), "{{p}}+1");
  EXPECT_EQ(Solved(json{{"objects", 3}}, "=1+1"), "2");
}

TEST(SolveExpression, SolvesInsideObjectsAndArraysAndKeepsData) {
  json doc = Doc({Param("p", 4)});
  json v = {{"a", "={{p}}*2"}, {"b", {1, "=1+1", {{"c", "=3"}}}}, {"d", 7}, {"e", true},
            {"f", nullptr}, {"g", "plain {{p}}"}};
  // Only strings with a leading '=' are touched: "plain {{p}}" keeps its reference, and numbers,
  // booleans and null keep their type.
  json r = SolveExpression(doc, v);
  EXPECT_EQ(r, json({{"a", "8"}, {"b", {1, "2", {{"c", "3"}}}}, {"d", 7}, {"e", true},
                     {"f", nullptr}, {"g", "plain {{p}}"}}));
  EXPECT_EQ(SolveExpression(doc, json(2.5)), json(2.5));
}

TEST(SolveExpression, CutsSelfReferenceAndCycles) {
  // Without cycle detection each of these recurses until the stack is gone.
  json doc = Doc({Param("self", "={{self}}+1"), Param("a", "={{b}}+1"), Param("b", "={{a}}+1"),
                  Param("x", "={{y}}"), Param("y", "={{z}}"), Param("z", "={{x}}*2"),
                  Param("twice", "=={{twice}}"), Param("ok", 3)});
  EXPECT_EQ(Solved(doc, "={{self}}"), "{{self}}");
  // Inside the cycle b becomes "{{a}}+1", which is no number, so a stays unsolved as well, and the
  // caller sees its own reference again rather than a half-expanded text.
  EXPECT_EQ(Solved(doc, "={{a}}"), "{{a}}");
  EXPECT_EQ(Solved(doc, "={{x}}+{{ok}}"), "{{x}}+3");
  EXPECT_EQ(Solved(doc, "={{twice}}"), "{{twice}}");
  // Using a parameter twice side by side is not a cycle; only a reference back into one still
  // being solved is.
  EXPECT_EQ(Solved(doc, "={{ok}}*{{ok}}"), "9");
}

TEST(SolveExpression, RepeatedReferencesStayFast) {
  // p29 = p28 + p28 = ... = 2^29: evaluated afresh for every reference this
  // would take 2^30 steps.
  std::vector<json> objects;
  for (int i = 29; i >= 1; --i) {
    objects.push_back(Param("p" + std::to_string(i),
                            "={{p" + std::to_string(i - 1) + "}}+{{p" + std::to_string(i - 1) + "}}"));
  }
  objects.push_back(Param("p0", 1));
  EXPECT_EQ(Solved(Doc(objects), "={{p29}}"), "536870912");
}

TEST(SolveExpression, ChainsWithoutACycleAreFollowedHoweverDeep) {
  // Listed deepest first, each step needs the next one solved before it.
  auto chain = [](int n) {
    std::vector<json> objects;
    for (int i = n; i >= 1; --i) {
      objects.push_back(Param("c" + std::to_string(i), "={{c" + std::to_string(i - 1) + "}}+1"));
    }
    // Starting from 0 and adding one per step, c with number n must solve to n, so the result
    // shows that no level was dropped.
    objects.push_back(Param("c0", 0));
    return Doc(objects);
  };
  EXPECT_EQ(Solved(chain(40), "={{c40}}"), "40");
  EXPECT_EQ(Solved(chain(20000), "={{c20000}}"), "20000");
}

TEST(SolveExpression, BranchingReferencesStayLinear) {
  // Each parameter refers to every other: a cut chain remembered nowhere
  // would be re-evaluated along every path (minutes for twelve).
  std::vector<json> objects;
  const int n = 14;
  for (int i = 0; i < n; ++i) {
    std::string expr = "=1";
    for (int j = 0; j < n; ++j)
      if (j != i) expr += "+0*{{q" + std::to_string(j) + "}}";
    // The factor 0 holds a solved value at 1 however many references are replaced, so the expected
    // result does not depend on where a cycle is cut.
    objects.push_back(Param("q" + std::to_string(i), expr));
  }
  // The reference that closes a cycle stays text, and "1+0*{{q0}}..." reads
  // as the number 1.
  const json doc = Doc(objects);
  // This is the leading-number rule that also reads "12abc" as 12.
  EXPECT_EQ(Solved(doc, "={{q0}}"), "1");
  json all = doc;
  SolveAllObjects(all);
  EXPECT_EQ(all["objects"][n - 1]["value"]["value"], "1");

  // A 40-level chain of doubled references, without and with a cycle at its end.
  auto doubled = [](const std::string& tail) {
    std::vector<json> objects;
    for (int i = 40; i >= 1; --i) {
      const std::string prev = "{{d" + std::to_string(i - 1) + "}}";
      // The tail goes onto each level, so with a cycle all forty levels refer back to d40, not
      // just the last.
      objects.push_back(Param("d" + std::to_string(i), "=" + prev + "+" + prev + tail));
    }
    objects.push_back(Param("d0", 1));
    return Doc(objects);
  };
  // Forty doublings of 1 make 2^40, whose 13 digits still fit the 15 that are printed.
  EXPECT_EQ(Solved(doubled(""), "={{d40}}"), "1099511627776");
  // The cut reference leaves d1 as "1+1+0*{{d40}}", which counts by its leading number as 1, not
  // 2. The same happens at each level above, so the doubling never builds up.
  EXPECT_EQ(Solved(doubled("+0*{{d40}}"), "={{d40}}"), "1");
}

TEST(SolveExpression, LongTextsDoNotExhaustTheStack) {
  const std::string longName(1000000, 'a');
  EXPECT_EQ(Solved(Doc({}), "={{" + longName + "}}"), "{{" + longName + "}}");
  const std::string braces(1000000, '{');
  EXPECT_EQ(Solved(Doc({}), "=" + braces), braces);
  // This nesting is beyond what the math parser accepts, so the expression falls back to its own
  // text.
  const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(Solved(Doc({}), "=" + parens), parens);
}

TEST(NumberToJsonString, PrintsTable) {
  // Fifteen significant digits are kept and trailing zeros dropped. Exponent form starts once the
  // exponent reaches 15, so 999999999999999 stays plain and 1e15 does not. Negative zero loses its
  // sign.
  const std::pair<double, const char*> cases[] = {
      {12, "12"},
      {-3, "-3"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {1.0 / 3, "0.333333333333333"},
      {1e15, "1e+15"},
      {-1e15, "-1e+15"},
      {999999999999999, "999999999999999"},
      {1.5e20, "1.5e+20"},
      {0.00001, "1e-05"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(NumberToJsonString(v), expected) << v;
}

TEST(SolveAllObjects, SolvesEveryObjectFieldInPlace) {
  json doc = json::parse(R"J({
    "name": "={{p}}",
    "objects": [
      {"vid": "p", "type": "parameter", "value": {"value": 4}},
      {"vid": "q", "type": "parameter", "value": {"value": "=2*3"}},
      {"vid": "=1+1", "type": "cube",
       "size": {"x": "={{p}}*2", "y": "=1+1", "z": 5, "w": "={{q}}+{{nobody}}"},
       "move": {"x": "={{p|1}}", "y": "=-(1)"},
       "partvalues": ["={{p}}", 3, null, ["={{q}}"]],
       "innercuts": [{"vid": "=2+2", "depth": "={{q}}/4"}]},
      "not an object",
      {"vid": "r", "type": "parameter", "value": {"value": "={{q|20}}"}}
    ]
  })J");
  SolveAllObjects(doc);
  const json& objects = doc["objects"];
  // Only the entries of "objects" are solved; a top-level field keeps its expression.
  EXPECT_EQ(doc["name"], "={{p}}");
  // A parameter that was a number stays a number, while a solved expression is stored as a string.
  EXPECT_EQ(objects[0]["value"]["value"], 4);
  EXPECT_EQ(objects[1]["value"]["value"], "6");
  const json& cube = objects[2];
  // An object's own vid is exempt, since references find it by that name. A vid nested deeper is
  // an ordinary field, which is why "=2+2" in innercuts becomes "4".
  EXPECT_EQ(cube["vid"], "=1+1");
  EXPECT_EQ(cube["size"], json({{"x", "8"}, {"y", "2"}, {"z", 5}, {"w", "6+{{nobody}}"}}));
  EXPECT_EQ(cube["move"], json({{"x", "4"}, {"y", "-(1)"}}));
  EXPECT_EQ(cube["partvalues"], json::parse(R"(["4", 3, null, ["6"]])"));
  EXPECT_EQ(cube["innercuts"], json::parse(R"([{"vid": "4", "depth": "1.5"}])"));
  EXPECT_EQ(objects[3], "not an object");
  EXPECT_EQ(objects[4]["value"]["value"], "6");
}

TEST(SolveAllObjects, LaterObjectsSeeEarlierParametersSolved) {
  // Listed in order, a long chain resolves one step at a time.
  std::vector<json> objects;
  objects.push_back(Param("c0", 0));
  for (int i = 1; i <= 1000; ++i) {
    objects.push_back(Param("c" + std::to_string(i), "={{c" + std::to_string(i - 1) + "}}+1"));
  }
  json doc = Doc(objects);
  SolveAllObjects(doc);
  // c0 takes index 0, so index 1000 is c1000.
  EXPECT_EQ(doc["objects"][1000]["value"]["value"], "1000");
}

TEST(SolveAllObjects, FinishesOnCyclicParameters) {
  json doc = Doc({Param("self", "={{self}}+1"), Param("a", "={{b}}+1"), Param("b", "={{a}}+1"),
                  {{"vid", "c"}, {"type", "cube"}, {"size", {{"x", "={{self}}"}, {"y", "={{a}}*2"}}}}});
  SolveAllObjects(doc);
  // The stored result has lost its '=', so it is plain text from here on and is not evaluated
  // again.
  EXPECT_EQ(doc["objects"][0]["value"]["value"], "{{self}}+1");
  EXPECT_EQ(doc["objects"][1]["value"]["value"], "{{b}}+1");
  EXPECT_EQ(doc["objects"][2]["value"]["value"], "{{a}}+1");
  // By now self holds "{{self}}+1", which neither starts with '=' nor reads as a number, so the
  // cube keeps its references as text.
  EXPECT_EQ(doc["objects"][3]["size"], json({{"x", "{{self}}"}, {"y", "{{a}}*2"}}));
}

TEST(SolveAllObjects, LeavesOtherShapesAlone) {
  // The root must be an object whose "objects" is an array; in the last case it is an object
  // instead, and nothing is solved.
  for (const char* text : {R"(5)", R"([{"vid":"a","x":"=1+1"}])", R"({"x":"=1+1"})",
                           R"({"objects":{"a":{"x":"=1+1"}}})"}) {
    json doc = json::parse(text);
    json before = doc;
    SolveAllObjects(doc);
    EXPECT_EQ(doc, before) << text;
  }
}

// Parsing is iterative, so a document can nest far deeper than recursion allows.
json DeeplyNested(std::size_t levels) {
  // The expression sits inside as many arrays as levels asks for: two levels give a size of
  // [["=1"]].
  std::string text = R"({"objects":[{"vid":"c","size":)";
  text += std::string(levels, '[') + "\"=1\"" + std::string(levels, ']');
  text += "}]}";
  return json::parse(text);
}

TEST(SolveAllObjects, RefusesValuesNestedTooDeeply) {
  json doc = DeeplyNested(100000);
  EXPECT_THROW(SolveAllObjects(doc), std::runtime_error);
  // Fifty levels are within the limit, and the innermost string must really be solved, not merely
  // survive.
  json shallow = DeeplyNested(50);
  SolveAllObjects(shallow);
  const json* v = &shallow["objects"][0]["size"];
  while (v->is_array()) v = &(*v)[0];
  EXPECT_EQ(*v, "1");
}

TEST(ResolveDropdowns, ChoosesOptionsTable) {
  // A string is a dropdown only if it starts with '|'. The first option that begins with '*' is
  // chosen and loses that one star, so "|**x|y" gives "*x". Without a marked option the text stays
  // whole, and a marked option with no text gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"|a|*b|c", "b"}, {"|*none|x|y", "none"}, {"|a|b", "|a|b"},   {"a|*b", "a|*b"},
      {"|*", ""},       {"|a|b*", "|a|b*"},     {"", ""},           {"|a|*b|*c", "b"},
      {"|**x|y", "*x"}, {"|a||*", ""},          {"plain", "plain"},
  };
  for (const auto& [in, expected] : cases) {
    json v = {{"k", in}};
    ResolveDropdowns(v);
    EXPECT_EQ(v["k"], expected) << in;
  }
}

TEST(ResolveDropdowns, WalksTheWholeDocument) {
  json doc = json::parse(R"J({
    "name": "|a|*b",
    "objects": [
      {"vid": "c", "mode": "|x|*y", "n": 5,
       "list": ["|a|*b", {"inner": "|*z|w"}, [{"deep": "|*d"}]],
       "size": {"shape": "|*round|square"}}
    ],
    "attachments": [{"content": "|p|*q"}]
  })J");
  ResolveDropdowns(doc);
  EXPECT_EQ(doc["name"], "b");
  const json& c = doc["objects"][0];
  EXPECT_EQ(c["mode"], "y");
  EXPECT_EQ(c["n"], 5);
  // A string that is directly an array element stays as it is, but objects within arrays, however
  // nested here, have their fields resolved.
  EXPECT_EQ(c["list"], json::parse(R"(["|a|*b", {"inner": "z"}, [{"deep": "d"}]])"));
  EXPECT_EQ(c["size"]["shape"], "round");
  EXPECT_EQ(doc["attachments"][0]["content"], "q");

  json top = "|a|*b";
  // A choice is made only for the field of an object, so a bare string at the root is left alone.
  ResolveDropdowns(top);
  EXPECT_EQ(top, "|a|*b");
}

TEST(ResolveDropdowns, RefusesValuesNestedTooDeeply) {
  json doc = DeeplyNested(100000);
  EXPECT_THROW(ResolveDropdowns(doc), std::runtime_error);
}

// The rank stored in info.isimportant decides which part value the parameter receives.
json Important(const std::string& vid, json rank, json value) {
  json p = Param(vid, std::move(value));
  p["info"] = {{"isimportant", std::move(rank)}};
  return p;
}

// The const operator[] of nlohmann::json requires the key to exist, so call this only for objects
// that already hold value.value.
json ValueOf(const json& doc, std::size_t i) { return doc["objects"][i]["value"]["value"]; }

TEST(ApplyPartValues, MatchesPartValuesByRank) {
  json embedded = Doc({Important("A", 2, 1), Important("B", 5, 1), Important("C", 5, 1),
                       Important("D", 0, 1), Param("E", 1)});
  // Values are handed out by falling rank, ties in document order: B and C with rank 5 take 10 and
  // 20, then A with rank 2 takes 30. Rank 0 and a missing rank take nothing, so 40 is left over.
  ApplyPartValues(embedded, {{"partvalues", {10, 20, 30, 40}}}, Doc({}));
  EXPECT_EQ(ValueOf(embedded, 0), 30);
  EXPECT_EQ(ValueOf(embedded, 1), 10);
  EXPECT_EQ(ValueOf(embedded, 2), 20);
  EXPECT_EQ(ValueOf(embedded, 3), 1);
  EXPECT_EQ(ValueOf(embedded, 4), 1);
}

TEST(ApplyPartValues, ReadsRanksLikeIntegers) {
  // Ranks are cut to integers: true is 1, 2.9 is 2 and 0.9 is 0. B therefore comes first and takes
  // "x", A takes "y", and C drops out as unranked.
  json embedded = Doc({Important("A", true, 1), Important("B", 2.9, 1), Important("C", 0.9, 1)});
  ApplyPartValues(embedded, {{"partvalues", {"x", "y", "z"}}}, Doc({}));
  EXPECT_EQ(ValueOf(embedded, 0), "y");
  EXPECT_EQ(ValueOf(embedded, 1), "x");
  EXPECT_EQ(ValueOf(embedded, 2), 1);

  // A rank that is present but neither a number nor a boolean throws instead of counting as zero.
  for (json bad : {json("x"), json(nullptr), json::object()}) {
    json doc = Doc({Important("A", bad, 1)});
    EXPECT_THROW(ApplyPartValues(doc, {{"partvalues", {1}}}, Doc({})), json::type_error) << bad;
  }
}

TEST(ApplyPartValues, SolvesStringsAgainstBothDocuments) {
  json including = Doc({Param("outerP", 4)});
  json embedded = Doc({Important("a", 9, 0), Important("b", 8, 0), Important("c", 7, 0),
                       Important("d", 6, 0), Important("e", 5, 0), Important("f", 4, 0),
                       Important("g", 3, 0), Param("inner", 2)});
  // Ranks fall from 9 to 3 in document order, so the part values land on a to g as listed.
  // References are looked up in both documents, outerP in the including one and inner in the
  // embedded one, and a part value needs no leading '=' to be solved.
  ApplyPartValues(embedded,
                  {{"partvalues",
                    {"={{outerP}}*2", "{{outerP}}", "{{inner}}+1", "{{nobody}}", "abc", nullptr,
                     json({{"k", "={{outerP}}"}})}}},
                  including);
  EXPECT_EQ(ValueOf(embedded, 0), "8");
  EXPECT_EQ(ValueOf(embedded, 1), "4");
  EXPECT_EQ(ValueOf(embedded, 2), "3");
  EXPECT_EQ(ValueOf(embedded, 3), "{{nobody}}");
  EXPECT_EQ(ValueOf(embedded, 4), "abc");
  // A null leaves the parameter's value alone but still uses up its turn, so g receives the
  // seventh entry and not the sixth.
  EXPECT_EQ(ValueOf(embedded, 5), 0);
  // An object is stored as it is, with the expression inside it unsolved.
  EXPECT_EQ(ValueOf(embedded, 6), json({{"k", "={{outerP}}"}}));
  EXPECT_TRUE(ValueOf(embedded, 1).is_string());
}

TEST(ApplyPartValues, StoresNumbersAsGivenAndCreatesValue) {
  json embedded = Doc({{{"vid", "A"}, {"type", "parameter"}, {"info", {{"isimportant", 1}}}},
                       {{"vid", "B"}, {"type", "parameter"}, {"info", {{"isimportant", 1}}},
                        {"value", "odd"}}});
  // A has no value at all and B has a string in its place; both end up with a value object holding
  // the new entry.
  ApplyPartValues(embedded, {{"partvalues", {7, true}}}, Doc({}));
  EXPECT_EQ(ValueOf(embedded, 0), 7);
  // JSON numbers compare equal across integer and floating types, so the type needs a check of its
  // own.
  EXPECT_TRUE(ValueOf(embedded, 0).is_number_integer());
  EXPECT_EQ(ValueOf(embedded, 1), true);
}

TEST(ApplyPartValues, IgnoresInputsOfOtherShapes) {
  const json original = Doc({Important("A", 1, 5)});
  // With no usable list of part values the embedded document must come out identical, existing
  // value included.
  for (const json& includepart : {json(nullptr), json({{"partvalues", 3}}), json::object(),
                                  json({{"partvalues", json::array()}})}) {
    json embedded = original;
    ApplyPartValues(embedded, includepart, Doc({}));
    EXPECT_EQ(embedded, original) << includepart;
  }
  json notDoc = json::array({1});
  ApplyPartValues(notDoc, {{"partvalues", {1}}}, Doc({}));
  EXPECT_EQ(notDoc, json::array({1}));
}

}  // namespace
}  // namespace vexamanifold
