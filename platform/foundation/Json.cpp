#include "Json.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <vector>

namespace fnd {

namespace {

constexpr std::size_t kMaxDepth = 512;

// Builds a Value straight from the parser's events (no intermediate document).
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(std::int64_t(i))); }
    bool number_unsigned(number_unsigned_t u) override {
        if (u <= std::uint64_t(INT64_MAX)) return add(Value(std::int64_t(u)));
        return add(Value(double(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(double(d))); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Value(Value::Dictionary())); }
    bool key(string_t& k) override {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Value::Array())); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        return fail(ex.what());
    }

    Value takeResult() { return std::move(result_); }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool open(Value container) {
        if (open_.size() >= kMaxDepth) return fail("JSON nested too deeply");
        open_.push_back(std::move(container));
        return true;
    }

    bool close() {
        Value done = std::move(open_.back());
        open_.pop_back();
        return add(std::move(done));
    }

    bool add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (open_.back().isDictionary()) {
            open_.back().set(std::move(keys_.back()), std::move(value));
            keys_.pop_back();
        } else {
            open_.back().append(std::move(value));
        }
        return true;
    }

    std::vector<Value> open_;
    std::vector<std::string> keys_;
    Value result_;
    std::string error_;
};

std::string base64(const Value::Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

nlohmann::json toJson(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return *value.asBool();
    case Value::Type::Integer: return *value.asInteger();
    case Value::Type::Real: return *value.asReal();
    case Value::Type::String: return value.string();
    case Value::Type::Data: return base64(value.bytes());
    case Value::Type::Date: return *value.asDate();
    case Value::Type::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (const Value& item : value.arrayItems()) array.push_back(toJson(item));
        return array;
    }
    case Value::Type::Dictionary: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : value.dictionaryItems()) object[key] = toJson(item);
        return object;
    }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, std::string* error) {
    ValueBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
        return std::nullopt;
    }
    return builder.takeResult();
}

std::string Json::write(const Value& value, bool pretty) {
    return toJson(value).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fnd
