#include "KeychainStoreReader.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace sec {

namespace {

using nlohmann::json;

constexpr std::int64_t kStoreVersion = KeychainStoreFile::kFormatVersion;

// The attributes of an entry, in the order KeychainEntry keeps them; "data" last.
constexpr std::array<std::string_view, 6> kAttributes = {"service", "account", "accessGroup", "description", "generic",
                                                         "data"};
constexpr std::size_t kData = 5;
constexpr std::size_t kNoAttribute = kAttributes.size();

std::size_t attributeNamed(std::string_view key) {
    for (std::size_t i = 0; i < kAttributes.size(); ++i)
        if (kAttributes[i] == key) return i;
    return kNoAttribute;
}

std::optional<Bytes> fromHex(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Takes the parser's events in, keeping only what makes the store's entries. Where a key is given
// twice, its last value counts (as it would in a document read whole).
class Reader : public nlohmann::json_sax<json> {
public:
    bool null() override { return scalar(Kind::Other); }
    bool boolean(bool) override { return scalar(Kind::Other); }
    bool number_integer(number_integer_t number) override { return scalar(number == kStoreVersion ? Kind::One : Kind::Other); }
    bool number_unsigned(number_unsigned_t number) override {
        return scalar(number == std::uint64_t(kStoreVersion) ? Kind::One : Kind::Other);
    }
    bool number_float(number_float_t number, const string_t&) override {
        return scalar(number == double(kStoreVersion) ? Kind::One : Kind::Other);
    }
    bool string(string_t& text) override {
        if (open_.empty()) return notAStore();
        if (open_.back() == Level::Entry && attribute_ != kNoAttribute) {
            texts_[attribute_] = std::move(text);
            isText_[attribute_] = true;
            return true;
        }
        return scalar(Kind::Other);
    }
    bool binary(binary_t&) override { return notAStore(); }

    bool start_object(std::size_t) override {
        if (open_.empty()) return open(Level::Document);
        if (open_.back() == Level::Items) {
            isText_.fill(false);
            attribute_ = kNoAttribute;
            return open(Level::Entry);
        }
        valueOfAnotherKind();
        return open(Level::Other);
    }
    bool start_array(std::size_t) override {
        if (open_.empty()) return notAStore();
        if (open_.back() == Level::Document && key_ == "items") {
            contents_ = KeychainStoreFile::Contents{};
            hasItems_ = true;
            return open(Level::Items);
        }
        valueOfAnotherKind();
        return open(Level::Other);
    }
    bool key(string_t& key) override {
        if (open_.back() == Level::Document) key_ = std::move(key);
        if (open_.back() == Level::Entry) attribute_ = attributeNamed(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        cause_ = "is no JSON document";
        return false;
    }

    // The store read, once the parser took the whole text.
    std::optional<KeychainStoreFile::Contents> contents(std::string* cause) {
        if (!hasVersion_ || !hasItems_) {
            *cause = "is no keychain store of version " + std::to_string(kStoreVersion);
            return std::nullopt;
        }
        return std::move(contents_);
    }
    const std::string& cause() const { return cause_; }

private:
    // What an open array or object is to the store.
    enum class Level : std::uint8_t { Document, Items, Entry, Other };
    // What a number or other scalar is to the store: the version it knows, or anything else.
    enum class Kind : std::uint8_t { One, Other };

    bool open(Level level) {
        if (open_.size() >= KeychainStoreReader::kMostLevels) {
            cause_ = "is nested more than " + std::to_string(KeychainStoreReader::kMostLevels) + " levels deep";
            return false;
        }
        open_.push_back(level);
        return true;
    }

    bool close() {
        const Level closed = open_.back();
        open_.pop_back();
        if (closed == Level::Entry) finishEntry();
        return true;
    }

    bool notAStore() {
        cause_ = "is no keychain store of version " + std::to_string(kStoreVersion);
        return false;
    }

    bool scalar(Kind kind) {
        if (open_.empty()) return notAStore();
        if (open_.back() == Level::Document && key_ == "version") {
            hasVersion_ = kind == Kind::One;
        } else {
            valueOfAnotherKind();
        }
        return true;
    }

    // A value that is no text where the store keeps one, or no entry where it keeps entries.
    void valueOfAnotherKind() {
        switch (open_.back()) {
            case Level::Document:
                if (key_ == "version") hasVersion_ = false;
                if (key_ == "items") hasItems_ = false;
                break;
            case Level::Items: ++contents_.leftOut; break;
            case Level::Entry:
                if (attribute_ != kNoAttribute) isText_[attribute_] = false;
                break;
            case Level::Other: break;
        }
    }

    void finishEntry() {
        std::optional<Bytes> data;
        bool whole = true;
        for (const bool text : isText_) whole = whole && text;
        if (whole) data = fromHex(texts_[kData]);
        if (!data) {
            ++contents_.leftOut;
            return;
        }
        contents_.items.push_back(KeychainEntry{
            KeychainItem{std::move(texts_[0]), std::move(texts_[1]), std::move(texts_[2]), std::move(texts_[3]),
                         std::move(texts_[4])},
            std::move(*data)});
    }

    std::vector<Level> open_;
    // The key of the document's value being read, and the attribute of the entry's.
    std::string key_;
    std::size_t attribute_ = kNoAttribute;
    // The entry being read: its attributes, and which of them were given as texts.
    std::array<std::string, kAttributes.size()> texts_;
    std::array<bool, kAttributes.size()> isText_{};
    bool hasVersion_ = false;
    bool hasItems_ = false;
    KeychainStoreFile::Contents contents_;
    std::string cause_;
};

}  // namespace

std::optional<KeychainStoreFile::Contents> KeychainStoreReader::read(std::string_view text, std::string* cause) {
    Reader reader;
    if (!json::sax_parse(text.begin(), text.end(), &reader)) {
        *cause = reader.cause().empty() ? "is no JSON document" : reader.cause();
        return std::nullopt;
    }
    return reader.contents(cause);
}

}  // namespace sec
