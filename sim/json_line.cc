/*
 * Wraps the nlohmann JSON library in two classes: JsonObject is filled key by key and then dumped,
 * and ParsedJson parses a line once and then answers lookups by key. Each keeps its library value
 * in an Impl defined here. Calls that can fail on their input go through Translated, so callers
 * meet JsonError instead of the library's exceptions.
 */
#include "sim/json_line.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

namespace vqtsim {
namespace {

// Runs `read` and gives what it returns; a fault of the JSON library comes out as JsonError
// with the library's own text.
template <class Read>
auto Translated(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const nlohmann::json::exception& error) {
    throw JsonError(error.what());
  }
}

}  // namespace

// nlohmann::json keeps an object's keys sorted, nlohmann::ordered_json in the order inserted.
struct JsonObject::Impl {
  std::variant<nlohmann::json, nlohmann::ordered_json> object;
};

JsonObject::JsonObject(KeyOrder order) : impl_(std::make_unique<Impl>()) {
  if (order == KeyOrder::kSorted) {
    impl_->object = nlohmann::json::object();
  } else {
    impl_->object = nlohmann::ordered_json::object();
  }
}

// Defaulted here because deleting an Impl needs its complete type. A moved-from object has no
// Impl, so it may only be destroyed or assigned to.
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

// Setting a key again replaces its value; in insertion order the key keeps its first place.
JsonObject& JsonObject::Set(const std::string& key, std::string value) {
  std::visit([&](auto& object) { object[key] = std::move(value); }, impl_->object);
  return *this;
}

JsonObject& JsonObject::Set(const std::string& key, std::int64_t value) {
  std::visit([&](auto& object) { object[key] = value; }, impl_->object);
  return *this;
}

// The library's default dump is strict: a string that is not valid UTF-8 ends in JsonError.
std::string JsonObject::Dump() const {
  return Translated(
      [&] { return std::visit([](auto& object) { return object.dump(); }, impl_->object); });
}

std::string JsonObject::DumpReplacingInvalid() const {
  return std::visit(
      [](auto& object) {
        using Json = std::decay_t<decltype(object)>;
        // The -1 keeps the output on one line, and false leaves non-ASCII characters unescaped.
        // The replace handler substitutes bad bytes instead of throwing, so Translated is not
        // needed.
        return object.dump(-1, ' ', false, Json::error_handler_t::replace);
      },
      impl_->object);
}

struct ParsedJson::Impl {
  nlohmann::json value;
};

ParsedJson::ParsedJson(const std::string& line)
    : impl_(std::make_unique<Impl>(Impl{Translated([&] { return nlohmann::json::parse(line); })})) {
}

ParsedJson::~ParsedJson() = default;
ParsedJson::ParsedJson(ParsedJson&&) noexcept = default;
ParsedJson& ParsedJson::operator=(ParsedJson&&) noexcept = default;

bool ParsedJson::IsObject() const { return impl_->value.is_object(); }

// False, not an error, when the parsed value is not an object.
bool ParsedJson::Has(const std::string& key) const { return impl_->value.contains(key); }

bool ParsedJson::HasString(const std::string& key) const {
  return impl_->value.contains(key) && impl_->value.at(key).is_string();
}

std::string ParsedJson::String(const std::string& key) const {
  return Translated([&] { return impl_->value.at(key).get<std::string>(); });
}

int ParsedJson::Int(const std::string& key) const {
  return Translated([&] { return impl_->value.at(key).get<int>(); });
}

std::int64_t ParsedJson::Int64(const std::string& key) const {
  return Translated([&] { return impl_->value.at(key).get<std::int64_t>(); });
}

// `absent` stands in for a missing key only: a value that is not a number, null included, throws
// JsonError.
int ParsedJson::IntOr(const std::string& key, int absent) const {
  return Translated([&] { return impl_->value.value(key, absent); });
}

// A missing key gives "null", the same text as a key whose value is null.
std::string ParsedJson::Dump(const std::string& key) const {
  return Translated([&] { return impl_->value.value(key, nlohmann::json()).dump(); });
}

}  // namespace vqtsim
