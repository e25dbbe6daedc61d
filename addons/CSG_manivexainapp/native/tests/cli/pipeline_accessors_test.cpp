// The lenient readers every builder relies on.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "pipeline/accessors.h"

namespace {

using namespace vexamanifold;

// No input holds the default 7, so an expected 7 means the reader fell back. Text is read up to
// where its number ends, after at most one `=`: "1e" gives 1, "0x10" gives 0 and "=1/0" gives 1,
// while "==3" falls back. "1e999" is too large for a double and falls back as well.
TEST(Accessors, Jd) {
  const struct {
    json value;
    double expected;
  } cases[] = {
      {json(), 7},          {json(2.5), 2.5},       {json(-3), -3},         {json(true), 1},
      {json(false), 0},     {json("=12.5"), 12.5},  {json("12abc"), 12},    {json("abc"), 7},
      {json(""), 7},        {json("  4.5"), 4.5},   {json("==3"), 7},       {json("1e2"), 100},
      {json("1e"), 1},      {json("-.5"), -0.5},    {json("."), 7},         {json("+2"), 2},
      {json("inf"), 7},     {json("nan"), 7},       {json("=inf"), 7},      {json("0x10"), 0},
      {json("1e999"), 7},   {json("-1e999"), 7},    {json::array({1}), 7},  {json::object(), 7},
      {json("=1/0"), 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Jd(c.value, 7), c.expected) << c.value;
}

// JSON text cannot spell these values, but a json built in code can hold them. Jd gives the
// default for all three. Ji takes infinity to the end of its range, whereas NaN lies on neither
// side and gives the default.
TEST(Accessors, JdNeverHandsOutNonFiniteNumbers) {
  EXPECT_DOUBLE_EQ(Jd(json(std::numeric_limits<double>::infinity()), 3), 3);
  EXPECT_DOUBLE_EQ(Jd(json(-std::numeric_limits<double>::infinity()), 3), 3);
  EXPECT_DOUBLE_EQ(Jd(json(std::numeric_limits<double>::quiet_NaN()), 3), 3);
  EXPECT_EQ(Ji(json(std::numeric_limits<double>::quiet_NaN()), 3), 3);
  EXPECT_EQ(Ji(json(std::numeric_limits<double>::infinity()), 3), INT_MAX);
}

// Stricter than Jd: `=` and booleans give the default, here 5. Fractions are cut towards zero, so
// -7.9 gives -7, and values beyond int stop at its limits, as 2 to the power 40 does at INT_MAX.
TEST(Accessors, Ji) {
  const struct {
    json value;
    int expected;
  } cases[] = {
      {json(), 5},        {json(7.9), 7},         {json(-7.9), -7},        {json("=3"), 5},
      {json("12abc"), 12}, {json(" 8"), 8},        {json("abc"), 5},        {json(true), 5},
      {json(1e20), INT_MAX}, {json(-1e20), INT_MIN}, {json("99999999999999"), INT_MAX},
      {json(uint64_t(1) << 40), INT_MAX}, {json(int64_t(-1) << 40), INT_MIN},
      {json::array(), 5},
  };
  for (const auto& c : cases) EXPECT_EQ(Ji(c.value, 5), c.expected) << c.value;
}

// Where the value must decide, the opposite default is passed, so a fallback would show. Text that
// is not a recognised true is false even against a default of true; null, objects and arrays leave
// the default standing.
TEST(Accessors, Jb) {
  EXPECT_TRUE(Jb(json("1"), false));
  EXPECT_TRUE(Jb(json("true"), false));
  EXPECT_FALSE(Jb(json("yes"), true));
  EXPECT_FALSE(Jb(json("TRUE"), true));
  EXPECT_TRUE(Jb(json(), true));
  EXPECT_FALSE(Jb(json(), false));
  EXPECT_TRUE(Jb(json(2), false));
  EXPECT_FALSE(Jb(json(0.0), true));
  EXPECT_TRUE(Jb(json::object(), true));
  EXPECT_FALSE(Jb(json::array(), false));
}

// Js does not turn other values into text, so the number under "n" gives the default. Jobj answers
// null for a missing key or a value that is no object, and does not throw.
TEST(Accessors, JsAndJobj) {
  const json obj = {{"a", "x"}, {"n", 3}};
  EXPECT_EQ(Js(obj, "a", "d"), "x");
  EXPECT_EQ(Js(obj, "n", "d"), "d");
  EXPECT_EQ(Js(obj, "missing", "d"), "d");
  EXPECT_EQ(Js(json(5), "a", "d"), "d");
  EXPECT_TRUE(Jobj(json::array({1}), "a").is_null());
  EXPECT_TRUE(Jobj(obj, "missing").is_null());
  EXPECT_EQ(Jobj(obj, "n"), 3);
}

// The first of two equal vids wins. An empty vid finds nothing although an object carries one, and
// the number 5 is not matched by the text "5".
TEST(Accessors, FindObject) {
  const json doc = json::parse(R"({"objects":[
      {"vid":"", "type":"a"}, {"vid":5, "type":"b"}, {"vid":"v", "type":"first"},
      {"vid":"v", "type":"second"}]})");
  EXPECT_EQ(Js(FindObject(doc, "v"), "type", ""), "first");
  EXPECT_TRUE(FindObject(doc, "").is_null());
  EXPECT_TRUE(FindObject(doc, "5").is_null());
  EXPECT_TRUE(FindObject(json::array(), "v").is_null());
  EXPECT_TRUE(FindObject(json::object(), "v").is_null());
  // `objects` given as an object: its members are walked in key order.
  const json keyed = json::parse(R"({"objects":{"b":{"vid":"v","type":"from b"},
                                                "a":{"vid":"v","type":"from a"}}})");
  // The text names "b" first, so this result shows that the order in the text does not decide.
  EXPECT_EQ(Js(FindObject(keyed, "v"), "type", ""), "from a");
}

}  // namespace
