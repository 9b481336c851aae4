// The JSON facade writes what the JSON library writes and reads as it reads: each case is
// given to both, and the texts, the values and the faults' words must be the same.
#include "sim/base/json_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace {

using vqtsim::JsonError;
using vqtsim::JsonObject;
using vqtsim::ParsedJson;
using Order = JsonObject::KeyOrder;

// One call of Set: members are kept in a vector rather than a map so that a case can repeat a key
// and fix the order of the calls.
struct Member {
  std::string key;
  std::variant<std::string, std::int64_t> value;
};
using Members = std::vector<Member>;

// The counter is an int because one of eight bits would wrap before reaching 256 and the loop
// would not end. The bytes up to 0x7f are valid UTF-8; the first that is not is 0x80, at index
// 128.
std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// The cases cover an empty object, keys out of order, a key set again, the ends of the int64
// range, escapes, and bytes that are not UTF-8 in the middle of a value, at its end (a lead byte
// without its second byte) and in a key.
const std::vector<Members> kObjects = {
    {},
    {{"b", std::int64_t{1}}, {"a", "x"}},
    {{"z", "first"}, {"m", std::int64_t{-7}}, {"z", "again"}, {"a", "last"}},
    {{"min", std::numeric_limits<std::int64_t>::min()},
     {"max", std::numeric_limits<std::int64_t>::max()}},
    {{"text",
      "Gr\xc3\xbc\xc3\x9f"
      "e \"q\" \\ / \x01\x1f\x7f\t\r\n"}},
    {{"bytes", EveryByte()}, {"after", "x"}},
    {{"cut", "Gr\xc3\xbc\xc3"}},
    {{"key \xff", "value"}},
};

// std::visit passes the value on with the type it holds, so a string and an integer each reach Set
// as themselves. Repeated keys are set again, not filtered out here.
JsonObject Facade(Order order, const Members& members) {
  JsonObject object(order);
  for (const Member& member : members) {
    std::visit([&](const auto& value) { object.Set(member.key, value); }, member.value);
  }
  return object;
}

// Starts from Json::object() because a default-made value is null: with no members it would dump
// as "null" instead of "{}".
template <class Json>
Json Library(const Members& members) {
  Json object = Json::object();
  for (const Member& member : members) {
    std::visit([&](const auto& value) { object[member.key] = value; }, member.value);
  }
  return object;
}

// A text, or the words of the fault that came instead.
template <class Fault, class Write>
std::string Outcome(const Write& write) {
  // The prefix keeps a fault apart from a text that happens to read the same. Exceptions other
  // than Fault pass through and fail the test.
  try {
    return write();
  } catch (const Fault& fault) {
    return std::string("fault: ") + fault.what();
  }
}

// Json and order have to agree: nlohmann::json sorts its keys and ordered_json keeps them in
// insertion order, so a mixed pair would differ on the first case with unsorted keys.
template <class Json>
void ExpectWrittenAsTheLibraryWrites(Order order) {
  for (const Members& members : kObjects) {
    const JsonObject facade = Facade(order, members);
    const Json library = Library<Json>(members);
    // Text for failure messages: it escapes what is not ASCII and replaces invalid bytes, so
    // making it does not throw on the cases that are not UTF-8.
    const std::string shown = library.dump(-1, ' ', true, Json::error_handler_t::replace);
    // The strict dump throws on invalid UTF-8, so for those cases the words of the two faults are
    // compared instead of two texts.
    EXPECT_EQ(Outcome<JsonError>([&] { return facade.Dump(); }),
              Outcome<typename Json::exception>([&] { return library.dump(); }))
        << shown;
    // The arguments ask for compact output, with valid UTF-8 left unescaped and invalid bytes
    // replaced.
    EXPECT_EQ(facade.DumpReplacingInvalid(),
              library.dump(-1, ' ', false, Json::error_handler_t::replace))
        << shown;
  }
}

TEST(JsonObject, SortedWrittenAsTheLibraryWritesIt) {
  ExpectWrittenAsTheLibraryWrites<nlohmann::json>(Order::kSorted);
}

TEST(JsonObject, InTheOrderSetWrittenAsTheLibraryWritesIt) {
  ExpectWrittenAsTheLibraryWrites<nlohmann::ordered_json>(Order::kAsSet);
}

// Checked against literal texts, without the library. Setting "z" a second time changes its value
// to "2" but leaves it in its first place.
TEST(JsonObject, KeysSortedOrAsFirstSet) {
  const Members members = {{"z", "1"}, {"m", std::int64_t{-7}}, {"z", "2"}, {"a", "3"}};
  EXPECT_EQ(Facade(Order::kSorted, members).Dump(), R"({"a":"3","m":-7,"z":"2"})");
  EXPECT_EQ(Facade(Order::kAsSet, members).Dump(), R"({"z":"2","m":-7,"a":"3"})");
  EXPECT_EQ(Facade(Order::kAsSet, {}).Dump(), "{}");
}

TEST(JsonObject, StrictDumpRefusesWhatIsNotUtf8) {
  const JsonObject object = Facade(Order::kAsSet, {{"a", "x\xffy"}});
  try {
    object.Dump();
    // Reached when the strict dump did not throw, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "written: " << object.DumpReplacingInvalid();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "[json.exception.type_error.316] invalid UTF-8 byte at index 1: 0xFF");
  }
  EXPECT_EQ(object.DumpReplacingInvalid(), "{\"a\":\"x\xef\xbf\xbdy\"}");
}

// Lines of every kind: objects with a member of each type, other JSON texts, and lines that
// are no JSON.
const std::vector<std::string> kLines = {
    R"({"s": "t\u00fcx\u0000", "i": -42, "f": 2.9, "g": -2.9, "b": true, "n": null,)"
    R"( "a": [1, "x"], "o": {"z": 1, "a": [true]}, "u": 4294967297, "e": ""})",
    R"({"s": "dup", "s": "later"})",
    R"(  {"i": 7}  )",
    "{}",
    R"([1, 2])",
    R"("text")",
    "12",
    "null",
    "",
    "   ",
    "{x",
    R"({"i": 1} x)",
    R"({"i": 1}{"i": 2})",
    "{\"s\": \"\xff\"}",
    "{\"s\": \"a\nb\"}",
    R"({"s": "\ud800"})",
    R"({"i": 01})",
};
// "none" is a member of no line above, so it tries the missing key on the objects too.
const std::vector<std::string> kKeys = {"s", "i", "f", "g", "b", "n", "a", "o", "u", "e", "none"};

// What each way of reading a member gives, in one text per way.
std::vector<std::string> ReadByFacade(const std::string& line, const std::string& key) {
  // Kept outside the lambda so that it outlives a fault. When the constructor throws, the fault's
  // words are the single entry; otherwise each read that may throw has its own Outcome, and one
  // fault does not stop the reads after it.
  std::vector<std::string> seen;
  std::string parsed = Outcome<JsonError>([&] {
    const ParsedJson json(line);
    seen.push_back(json.IsObject() ? "object" : "other");
    seen.push_back(json.Has(key) ? "has" : "has not");
    seen.push_back(json.HasString(key) ? "string" : "no string");
    seen.push_back(Outcome<JsonError>([&] { return json.String(key); }));
    seen.push_back(Outcome<JsonError>([&] { return std::to_string(json.Int(key)); }));
    seen.push_back(Outcome<JsonError>([&] { return std::to_string(json.Int64(key)); }));
    // The condition has to match the one in ReadByLibrary, since the two vectors are compared
    // entry by entry. A line such as [1, 2] yields seven entries and an object nine.
    if (json.IsObject()) {
      seen.push_back(Outcome<JsonError>([&] { return std::to_string(json.IntOr(key, -1)); }));
      seen.push_back(Outcome<JsonError>([&] { return json.Dump(key); }));
    }
    return std::string("parsed");
  });
  seen.push_back(parsed);
  return seen;
}

std::vector<std::string> ReadByLibrary(const std::string& line, const std::string& key) {
  using Fault = nlohmann::json::exception;
  std::vector<std::string> seen;
  std::string parsed = Outcome<Fault>([&] {
    const nlohmann::json json = nlohmann::json::parse(line);
    seen.push_back(json.is_object() ? "object" : "other");
    seen.push_back(json.contains(key) ? "has" : "has not");
    // contains() has to come first: on a const value, operator[] with a missing key is undefined
    // behaviour, not an exception.
    seen.push_back(json.contains(key) && json[key].is_string() ? "string" : "no string");
    seen.push_back(Outcome<Fault>([&] { return json.at(key).get<std::string>(); }));
    seen.push_back(Outcome<Fault>([&] { return std::to_string(json.at(key).get<int>()); }));
    seen.push_back(
        Outcome<Fault>([&] { return std::to_string(json.at(key).get<std::int64_t>()); }));
    if (json.is_object()) {
      seen.push_back(Outcome<Fault>([&] { return std::to_string(json.value(key, -1)); }));
      // The default is a null value, so a missing key gives the text "null".
      seen.push_back(Outcome<Fault>([&] { return json.value(key, nlohmann::json()).dump(); }));
    }
    return std::string("parsed");
  });
  seen.push_back(parsed);
  return seen;
}

TEST(ParsedJson, ReadAsTheLibraryReadsIt) {
  for (const std::string& line : kLines) {
    for (const std::string& key : kKeys) {
      EXPECT_EQ(ReadByFacade(line, key), ReadByLibrary(line, key)) << line << " [" << key << "]";
    }
  }
}

TEST(ParsedJson, MembersOfEachType) {
  const ParsedJson json(kLines[0]);
  EXPECT_TRUE(json.IsObject());
  EXPECT_EQ(json.String("s"), std::string("t\xc3\xbcx\0", 5));
  EXPECT_EQ(json.Int("i"), -42);
  // 4294967297 is 2^32 + 1, one case that needs the 64-bit read.
  EXPECT_EQ(json.Int64("u"), 4294967297);
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, and true reads as 1.
  EXPECT_EQ(json.Int("f"), 2);
  EXPECT_EQ(json.Int("g"), -2);
  EXPECT_EQ(json.Int("b"), 1);
  EXPECT_EQ(json.IntOr("none", 5), 5);
  EXPECT_EQ(json.IntOr("i", 5), -42);
  EXPECT_EQ(json.Dump("o"), R"({"a":[true],"z":1})");
  EXPECT_EQ(json.Dump("none"), "null");
  EXPECT_TRUE(json.HasString("e"));
  EXPECT_FALSE(json.HasString("i"));
  EXPECT_FALSE(json.Has("none"));
  EXPECT_EQ(ParsedJson(kLines[1]).String("s"), "later");
  EXPECT_FALSE(ParsedJson("[1]").Has("s"));
}

// The faults come from successive stages: parsing, the member's type, its absence, and a value
// that has no members. The first case has an empty key because parsing throws before a key is
// looked up.
TEST(ParsedJson, FaultsInTheLibrarysWords) {
  const struct {
    std::string line;
    std::string key;
    std::string says;
  } cases[] = {
      {"{x", "",
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error "
       "while parsing object key - invalid literal; last read: '{x'; expected string "
       "literal"},
      {R"({"i": "7"})", "i", "[json.exception.type_error.302] type must be number, but is string"},
      {R"({"i": 7})", "s", "[json.exception.out_of_range.403] key 's' not found"},
      {"[1]", "s", "[json.exception.type_error.304] cannot use at() with array"},
  };
  for (const auto& c : cases) {
    try {
      ParsedJson(c.line).Int(c.key);
      ADD_FAILURE() << "read: " << c.line;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.says) << c.line;
    }
  }
}

}  // namespace
