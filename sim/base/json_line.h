// One line of JSON: an object written member by member, or a line read back, for the
// simulator's JSON Lines files and the tool's --json output. The JSON library behind it is a
// header-only template library that costs every file including it seconds of compile time in
// each build, so json_line.cc alone includes it; what is written and every fault's text are
// the library's own.
#ifndef VQTCLI_SIM_JSON_LINE_H
#define VQTCLI_SIM_JSON_LINE_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vqtsim {

// A fault the JSON library found. what() is the library's own text, word for word
// ("[json.exception.parse_error.101] parse error at line 1, ..."): the sentences that name a
// file's line quote it.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON object to write, member by member, with string and integer members.
class JsonObject {
 public:
  enum class KeyOrder {
    kSorted,  // the keys in byte order, whatever the order they were set in
    kAsSet,   // the keys in the order first set
  };

  explicit JsonObject(KeyOrder order);
  ~JsonObject();
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // A key set again keeps its place and takes the new value.
  JsonObject& Set(const std::string& key, std::string value);
  JsonObject& Set(const std::string& key, std::int64_t value);

  // The object on one line, without spaces or a line feed; characters beyond ASCII as UTF-8,
  // control characters as escapes. Throws JsonError when a string is not UTF-8.
  std::string Dump() const;
  // As Dump, but each byte that is not UTF-8 becomes U+FFFD instead.
  std::string DumpReplacingInvalid() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One line of JSON text, read. Its members are read as the JSON library reads them: where an
// integer is asked for, a number's fraction is cut off and a boolean is 0 or 1. Where a member
// is missing or of another type, the JSON library's fault is thrown as JsonError; a number
// with a fraction or exponent beyond the integer type asked for, which the library's cast
// would make undefined, is refused with a JsonError of ours ("the number 1e+300 is out of
// range").
class ParsedJson {
 public:
  // Throws JsonError when `line` is not exactly one JSON text (spaces around it aside).
  explicit ParsedJson(const std::string& line);
  ~ParsedJson();
  ParsedJson(ParsedJson&&) noexcept;
  ParsedJson& operator=(ParsedJson&&) noexcept;
  ParsedJson(const ParsedJson&) = delete;
  ParsedJson& operator=(const ParsedJson&) = delete;

  bool IsObject() const;
  // False when the text is no object.
  bool Has(const std::string& key) const;
  // The member is there and is a string.
  bool HasString(const std::string& key) const;

  std::string String(const std::string& key) const;
  int Int(const std::string& key) const;
  std::int64_t Int64(const std::string& key) const;
  // The member's integer; `absent` when there is no such member.
  int IntOr(const std::string& key, int absent) const;
  // The member as JSON text, for a sentence that shows it; "null" when there is none.
  std::string Dump(const std::string& key) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_JSON_LINE_H
