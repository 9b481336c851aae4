#include "sim/base/json_line.h"

#include <limits>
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

// The member as an `Integer`, converted as the library converts it (a fraction cut off, a
// boolean 0 or 1, an integer beyond the type wrapped round), but a fraction outside the type
// refused: the library's cast of it is undefined behaviour.
template <class Integer>
Integer WholeNumber(const nlohmann::json& value) {
  if (value.is_number_float()) {
    // -min() is 2^(bits-1), exact as a double; NaN fits nowhere.
    constexpr double low = static_cast<double>(std::numeric_limits<Integer>::min());
    const double number = value.get<double>();
    if (!(number > low - 1.0 && number < -low)) {
      throw JsonError("the number " + value.dump() + " is out of range");
    }
  }
  return value.get<Integer>();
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

JsonObject::~JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

JsonObject& JsonObject::Set(const std::string& key, std::string value) {
  std::visit([&](auto& object) { object[key] = std::move(value); }, impl_->object);
  return *this;
}

JsonObject& JsonObject::Set(const std::string& key, std::int64_t value) {
  std::visit([&](auto& object) { object[key] = value; }, impl_->object);
  return *this;
}

std::string JsonObject::Dump() const {
  return Translated(
      [&] { return std::visit([](auto& object) { return object.dump(); }, impl_->object); });
}

std::string JsonObject::DumpReplacingInvalid() const {
  return std::visit(
      [](auto& object) {
        using Json = std::decay_t<decltype(object)>;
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

bool ParsedJson::Has(const std::string& key) const { return impl_->value.contains(key); }

bool ParsedJson::HasString(const std::string& key) const {
  return impl_->value.contains(key) && impl_->value.at(key).is_string();
}

std::string ParsedJson::String(const std::string& key) const {
  return Translated([&] { return impl_->value.at(key).get<std::string>(); });
}

int ParsedJson::Int(const std::string& key) const {
  return Translated([&] { return WholeNumber<int>(impl_->value.at(key)); });
}

std::int64_t ParsedJson::Int64(const std::string& key) const {
  return Translated([&] { return WholeNumber<std::int64_t>(impl_->value.at(key)); });
}

int ParsedJson::IntOr(const std::string& key, int absent) const {
  return Translated([&] {
    // A text that is no object: the library's own fault.
    if (!impl_->value.is_object()) return impl_->value.value(key, absent);
    if (!impl_->value.contains(key)) return absent;
    return WholeNumber<int>(impl_->value.at(key));
  });
}

std::string ParsedJson::Dump(const std::string& key) const {
  return Translated([&] { return impl_->value.value(key, nlohmann::json()).dump(); });
}

}  // namespace vqtsim
