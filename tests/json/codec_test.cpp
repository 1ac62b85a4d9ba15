#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "funding/funding_records.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

struct Inner {
  std::int64_t Score = 0;
  List<std::string> Notes;
};

inline constexpr auto jsonFields(json::Tag<Inner>) {
  using json::field;
  return std::tuple{field("score", &Inner::Score), field("notes", &Inner::Notes)};
}

struct Sample {
  std::string Name;
  bool Flag = false;
  std::int64_t Count = 0;
  int Small = 0;
  double Weight = 0;
  std::string Hint;
  List<Inner> Items;
  List<std::string> Tags;
  StringTable Table;
  Inner Nested;
};

inline constexpr auto jsonFields(json::Tag<Sample>) {
  using R = Sample;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("name", &R::Name),     field("flag", &R::Flag, kOmitEmpty),
      field("count", &R::Count),   field("small", &R::Small, kOmitEmpty),
      field("weight", &R::Weight), field("hint", &R::Hint, kOmitEmpty),
      field("items", &R::Items),   field("tags", &R::Tags, kOmitEmpty),
      field("table", &R::Table),   field("nested", &R::Nested, kOmitEmpty),
  };
}

struct MetaRequest {
  std::string ID;
  std::optional<bool> Priority;
  Presence<List<std::string>> Tags;
};

inline constexpr auto jsonFields(json::Tag<MetaRequest>) {
  using R = MetaRequest;
  using json::field;
  return std::tuple{field("id", &R::ID), field("priority", &R::Priority), field("tags", &R::Tags)};
}

TEST(Codec, EncodesInTableOrderWithOmissionsAndNulls) {
  Sample s;
  EXPECT_EQ(json::encodeJSON(s), R"({"name":"","count":0,"weight":0,"items":null,"table":null,)"
                                 R"("nested":{"score":0,"notes":null}})");

  s.Name = "x";
  s.Flag = true;
  s.Small = 3;
  s.Weight = 0.5;
  s.Items = {Inner{7, {"a"}}};
  s.Tags = {};  // present but empty: omitted all the same
  s.Table = {{"b", "2"}, {"a", "<1>"}};
  EXPECT_EQ(json::encodeJSON(s),
            R"({"name":"x","flag":true,"count":0,"small":3,"weight":0.5,)"
            R"("items":[{"score":7,"notes":["a"]}],"table":{"a":"\u003c1\u003e","b":"2"},)"
            R"("nested":{"score":0,"notes":null}})");
}

TEST(Codec, KeepsNullAndEmptyListsApartThroughARoundTrip) {
  const std::string text = R"({"name":"","count":0,"weight":0,"items":[],"table":{},)"
                           R"("nested":{"score":0,"notes":null}})";
  auto s = json::decodeJSON<Sample>(text);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_FALSE(s->Items.isNull());
  EXPECT_TRUE(s->Nested.Notes.isNull());
  EXPECT_EQ(json::encodeJSON(*s), text);
}

TEST(Nullable, StaysPresentOnceGivenAnElement) {
  List<int> list;
  EXPECT_TRUE(list.isNull());
  list.push_back(1);
  list.clear();
  EXPECT_FALSE(list.isNull());
  list.setNull();
  EXPECT_TRUE(list.isNull());
  StringTable table;
  table["k"] = "v";
  table.insert({"j", "w"});
  table.erase("k");
  table.erase("j");
  List<FiscalAmount> amounts;
  amounts.push_back({2025, 10});
  EXPECT_EQ(json::encodeJSON(amounts), R"([{"fiscalYear":2025,"amount":10}])");
  EXPECT_EQ(json::encodeJSON(table), "{}");
  List<int> initialised = {};
  EXPECT_TRUE(initialised.isNull());
  initialised = {};
  EXPECT_FALSE(initialised.isNull());
  EXPECT_FALSE(List<int>::emptyValue().isNull());
}

TEST(Codec, ReadsKeysLeniently) {
  auto s = json::decodeJSON<Sample>(
      R"({"NAME":"upper","name":"exact","Count":4,"unknown":{"deep":[1,2]},"weight":2,)"
      R"("items":null,"tags":null,"nested":null,"flag":null,"table":{"k":"v"}})");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->Name, "exact");  // a later duplicate replaces an earlier one
  EXPECT_EQ(s->Count, 4);
  EXPECT_EQ(s->Weight, 2.0);
  EXPECT_FALSE(s->Flag);
  EXPECT_TRUE(s->Items.isNull());
  EXPECT_EQ(s->Table.at("k"), "v");
}

TEST(Codec, WrongTypesNameTheKey) {
  const struct {
    const char* name;
    const char* json;
    const char* want;
  } cases[] = {
      {"quoted integer", R"({"count":"60"})",
       R"(decode JSON: key "count": expected an integer, found a string)"},
      {"fraction for integer", R"({"count":1.5})",
       R"(decode JSON: key "count": expected an integer, found a number with a fraction or exponent)"},
      {"whole float for integer", R"({"count":5.0})",
       R"(decode JSON: key "count": expected an integer, found a number with a fraction or exponent)"},
      {"beyond int64", R"({"count":9223372036854775808})",
       R"(decode JSON: key "count": number out of range)"},
      {"beyond int", R"({"small":3000000000})", R"(decode JSON: key "small": number out of range)"},
      {"number for text", R"({"name":5})",
       R"(decode JSON: key "name": expected a string, found an integer)"},
      {"string for boolean", R"({"flag":"true"})",
       R"(decode JSON: key "flag": expected a boolean, found a string)"},
      {"object for list", R"({"tags":{}})",
       R"(decode JSON: key "tags": expected an array, found an object)"},
      {"nested path", R"({"items":[{},{"notes":["a",3]}]})",
       R"(decode JSON: key "items[1].notes[1]": expected a string, found an integer)"},
      {"table value", R"({"table":{"k":false}})",
       R"(decode JSON: key "table.k": expected a string, found a boolean)"},
      {"record not an object", R"({"nested":[]})",
       R"(decode JSON: key "nested": expected an object, found an array)"},
      {"top level", R"([1])", R"(decode JSON: expected an object, found an array)"},
  };
  for (const auto& c : cases) {
    auto s = json::decodeJSON<Sample>(c.json);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.want) << c.name;
  }
}

struct Counted {
  std::uint64_t Total = 0;
  Nullable<std::map<std::string, Inner>> ByName;
};

inline constexpr auto jsonFields(json::Tag<Counted>) {
  using json::field;
  return std::tuple{field("total", &Counted::Total), field("byName", &Counted::ByName)};
}

TEST(Codec, TablesOfRecordsAndUnsignedIntegers) {
  auto c = json::decodeJSON<Counted>(R"({"total":8589934592,"byName":{"b":{"score":2},"a":{}}})");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->Total, 8589934592u);
  EXPECT_EQ(c->ByName.at("b").Score, 2);
  EXPECT_EQ(
      json::encodeJSON(*c),
      R"({"total":8589934592,"byName":{"a":{"score":0,"notes":null},"b":{"score":2,"notes":null}}})");
  EXPECT_EQ(json::encodeJSON(Counted{}), R"({"total":0,"byName":null})");
  // A negative number is out of an unsigned member's range, not a huge count.
  auto negative = json::decodeJSON<Counted>(R"({"total":-1})");
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().text(), R"(decode JSON: key "total": number out of range)");
}

TEST(Codec, RefusesBrokenJSON) {
  for (const char* text :
       {"", "{", R"({"name":"x"} trailing)", R"({"name":})", R"({"name":"\q"})"}) {
    auto s = json::decodeJSON<Sample>(text);
    EXPECT_FALSE(s) << text;
  }
}

TEST(Codec, ReadsBrokenCharactersAsReplacementCharacters) {
  const struct {
    const char* name;
    std::string json;
    std::string want;
  } cases[] = {
      {"invalid UTF-8",
       "{\"name\":\"a\xFF"
       "b\"}",
       "a\uFFFDb"},
      {"lone high surrogate", R"({"name":"x\ud800y"})", "x\uFFFDy"},
      {"lone low surrogate", R"({"name":"\uDC00"})", "\uFFFD"},
      {"pair kept", R"({"name":"\ud83d\ude00 \ud800"})", "\U0001F600 \uFFFD"},
      {"escaped backslash is no escape", R"({"name":"\\ud800"})", "\\ud800"},
  };
  for (const auto& c : cases) {
    auto s = json::decodeJSON<Sample>(c.json);
    ASSERT_TRUE(s) << c.name << ": " << s.error().text();
    EXPECT_EQ(s->Name, c.want) << c.name;
  }
}

// The parser refuses a body holding a number it cannot hold; the scan finds
// that number and the key it belongs to, so that a route can name the field.
TEST(UnreadableNumber, FoundWithItsKey) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    const char* text;
    bool found;
    const char* key;
    double value;
  } cases[] = {
      {"beyond the double range", R"({"a":1,"amount":1e999})", true, "amount", inf},
      {"negative", R"({"amount":-1.5E400})", true, "amount", -inf},
      {"integer past 64 bits", R"({"n":18446744073709551616})", true, "n", 18446744073709551616.0},
      {"negative integer past 64 bits", R"({"n":-9223372036854775809})", true, "n",
       -9223372036854775809.0},
      {"innermost key", R"({"links":[{"role":"PI","confidence":1e999}]})", true, "confidence", inf},
      {"a string that looks like one", R"({"note":"1e999","n":2})", false, "", 0},
      {"largest readable numbers",
       R"({"a":18446744073709551615,"b":-9223372036854775808,"c":1.7e308})", false, "", 0},
      {"below the smallest denormal reads as zero", R"({"a":1e-999})", false, "", 0},
      {"first in text order", R"({"x":1e999,"y":2e999})", true, "x", inf},
      {"NaN", R"({"ok":true,"amount":NaN})", true, "amount", std::nan("")},
      {"Infinity", R"({"amount": Infinity})", true, "amount", inf},
      {"-Infinity", R"({"amount":-Infinity})", true, "amount", -inf},
      {"inf in any case", R"({"amount":[null,INF]})", true, "amount", inf},
      {"words JSON has", R"({"a":true,"b":false,"c":null,"d":"NaN"})", false, "", 0},
      {"other words", R"({"a":nope,"b":-x})", false, "", 0},
  };
  for (const auto& c : cases) {
    auto found = json::findUnreadableNumber(c.text);
    ASSERT_EQ(found.has_value(), c.found) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->key, c.key) << c.name;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(found->value)) << c.name;
    } else {
      EXPECT_EQ(found->value, c.value) << c.name;
    }
  }
}

TEST(RequestBody, ReadsOnlyTheFirstValue) {
  const struct {
    const char* name;
    const char* body;
    const char* want;
  } cases[] = {
      {"object then garbage", R"(  {"a":"}{"}  xyz)", R"({"a":"}{"})"},
      {"two objects", R"({"a":[1,{"b":2}]}{"c":3})", R"({"a":[1,{"b":2}]})"},
      {"escaped quote", R"({"a":"\"}"} x)", R"({"a":"\"}"})"},
      {"scalar", " 42 43", "42"},
      {"string", R"("x\"y" z)", R"("x\"y")"},
      {"blank", " \n ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json::firstJSONValue(c.body), c.want) << c.name;

  auto req = json::decodeRequestBody<MetaRequest>(R"({"id":"o1","priority":true} {"id":"o2"})");
  ASSERT_TRUE(req) << req.error().text();
  EXPECT_EQ(req->ID, "o1");
  EXPECT_FALSE(json::decodeRequestBody<MetaRequest>("   "));
}

// A body without a value is empty text where the body ends, never a view of
// nothing: the parser reads it from the body (a null pointer handed to it is
// undefined behaviour, which the sanitized build stops on).
TEST(RequestBody, NoValueIsEmptyTextOfTheBody) {
  for (const std::string body : {"", " ", " \r\n\t "}) {
    const std::string_view value = json::firstJSONValue(body);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(value.data(), body.data() + body.size());
    EXPECT_FALSE(json::requestMemberProblem<MetaRequest>(body));
    EXPECT_FALSE(json::decodeRequestBody<MetaRequest>(body));
  }
}

TEST(RequestBody, TellsAbsentNullAndValueApart) {
  auto absent = json::decodeRequestBody<MetaRequest>(R"({"id":"o1"})");
  auto null = json::decodeRequestBody<MetaRequest>(R"({"id":"o1","priority":null,"tags":null})");
  auto value = json::decodeRequestBody<MetaRequest>(R"({"id":"o1","priority":false,"tags":[]})");
  ASSERT_TRUE(absent && null && value);
  EXPECT_FALSE(absent->Priority.has_value());
  EXPECT_FALSE(absent->Tags.present);
  EXPECT_FALSE(null->Priority.has_value());
  EXPECT_TRUE(null->Tags.isNull());
  EXPECT_EQ(value->Priority, false);
  ASSERT_TRUE(value->Tags.value.has_value());
  EXPECT_TRUE(value->Tags.value->empty());
}

// A request's list is stored as sent: an element or table value sent as null
// is refused naming it, at any depth, where a stored file reads it as empty.
// A member sent as null is the route's to judge.
TEST(RequestBody, ElementsSentAsNullAreRefusedByName) {
  const struct {
    const char* body;
    const char* refusal;  // nullptr: read
  } cases[] = {
      {R"({"tags":[null]})", "tags[0] must be a string, not null"},
      {R"({"tags":["a","b",null]})", "tags[2] must be a string, not null"},
      {R"({"TAGS":["a",null]})", "tags[1] must be a string, not null"},
      {R"({"items":[null]})", "items[0] must be an object, not null"},
      {R"({"items":[{},{"notes":["a",null]}]})", "items[1].notes[1] must be a string, not null"},
      {R"({"nested":{"notes":[null]}})", "nested.notes[0] must be a string, not null"},
      {R"({"table":{"k":"v","j":null}})", "table.j must be a string, not null"},
      {R"({"tags":null,"items":null,"table":null,"nested":null,"name":null})", nullptr},
      {R"({"items":[{"notes":null,"score":null}],"nested":{"notes":null}})", nullptr},
      {R"({"unknown":[null],"name":"x"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = json::decodeRequestBody<Sample>(c.body);
    EXPECT_EQ(read.has_value(), c.refusal == nullptr);
    EXPECT_EQ(json::requestMemberProblem<Sample>(c.body).value_or(""), c.refusal ? c.refusal : "");
    EXPECT_TRUE(json::decodeJSON<Sample>(c.body)) << "a stored file reads it";
  }
  EXPECT_EQ(json::requestMemberProblem<MetaRequest>(R"({"id":"o1","tags":["x",null]})"),
            "tags[1] must be a string, not null");
  EXPECT_EQ(json::requestMemberProblem<Counted>(R"({"byName":{"a":{},"b":null}})"),
            "byName.b must be an object, not null");
  auto stored = json::decodeJSON<Sample>(R"({"tags":["a",null]})");
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::vector<std::string>(stored->Tags), (std::vector<std::string>{"a", ""}));
}

TEST(Codec, EncodesInChunksThroughOneBuffer) {
  Sample s;
  for (int i = 0; i < 80000; ++i) s.Items.push_back(Inner{i, {"note"}});
  std::string buffer, joined;
  int chunks = 0;
  ASSERT_TRUE(json::encodeJSONChunked(
      s, buffer,
      [&](std::string_view chunk) {
        ++chunks;
        joined.append(chunk);
        return true;
      },
      1 << 16));
  EXPECT_GT(chunks, 1);
  EXPECT_LE(buffer.capacity(), std::size_t{1} << 18);  // never the whole text
  EXPECT_EQ(joined, json::encodeJSON(s));

  int calls = 0;
  EXPECT_FALSE(json::encodeJSONChunked(
      s, buffer, [&](std::string_view) { return ++calls > 1; }, 1 << 16));
  EXPECT_EQ(calls, 1);  // nothing more is handed over after a failed chunk
}

}  // namespace
}  // namespace orvanta
