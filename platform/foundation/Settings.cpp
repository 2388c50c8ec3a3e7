/*
 * Keeps the deployment settings as one JSON object in Impl, guarded by its mutex. The static
 * loaders parse a file or text into an object, refusing invalid JSON, non-objects and nesting past
 * kMostLevels, and then either replace the root or merge over it. Readers walk a dotted key to a
 * copy of its value, check the type, and throw SettingsError naming the key. The message also
 * carries the load failure when the bundled file could not be read. shared() builds the instance
 * once and tries the bundle's deployment.json, keeping any failure as loadError instead of
 * throwing.
 */
#include "Settings.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>

#include "Bundle.h"
#include "FileManager.h"
#include "TlsTrust.h"

namespace fnd {

using Json = nlohmann::json;

struct Settings::Impl {
    mutable std::mutex mutex;
    Json root = Json::object();
    // Why the settings are empty when the file could not be read; named in missing-key errors.
    std::string loadError;

    // merge_patch merges objects key by key and replaces other values: {"a":{"b":1,"c":2}} patched
    // with {"a":{"b":3}} gives {"a":{"b":3,"c":2}}. Unlike replace, this leaves loadError as it
    // is.
    void merge(const Json& layer) {
        std::lock_guard lock(mutex);
        root.merge_patch(withoutNulls(layer));
    }

    // merge_patch reads a null as "remove the key"; a settings file means no such thing.
    static Json withoutNulls(const Json& value) {
        if (!value.is_object()) return value;
        Json copy = Json::object();
        for (const auto& [key, member] : value.items()) {
            if (!member.is_null()) copy[key] = withoutNulls(member);
        }
        return copy;
    }

    // Clearing loadError means that after a successful load() or loadText(), missing-key messages
    // no longer name the bundle's failure.
    void replace(Json newRoot) {
        std::lock_guard lock(mutex);
        root = std::move(newRoot);
        loadError.clear();
    }

    // The value under a dotted key, copied out under the lock; nothing when a step is missing.
    std::optional<Json> find(const std::string& key) const {
        std::lock_guard lock(mutex);
        const Json* node = &root;
        std::size_t start = 0;
        while (true) {
            std::size_t dot = key.find('.', start);
            // "a.b" gives the steps "a" and then "b"; an empty key or a trailing dot looks up a
            // member named by the empty string.
            std::string step = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // A number, string or array reached before the last step ends the walk: "port.x" finds
            // nothing when port is 443.
            if (!node->is_object()) {
                return std::nullopt;
            }
            auto it = node->find(step);
            if (it == node->end()) {
                return std::nullopt;
            }
            node = &*it;
            if (dot == std::string::npos) {
                return *node;
            }
            start = dot + 1;
        }
    }

    Json require(const std::string& key) const {
        std::optional<Json> value = find(key);
        if (!value) {
            std::string message = "deployment setting \"" + key + "\" is missing";
            // find() has already released the lock, so it is taken again here to read loadError.
            std::lock_guard lock(mutex);
            if (!loadError.empty()) {
                message += " (" + loadError + ")";
            }
            throw SettingsError(message);
        }
        return *value;
    }
};

namespace {

// Settings nest a few levels; a file nested deeper than this is refused before the settings copy
// and merge it level by level.
constexpr int kMostLevels = 512;

Json parseObject(const std::string& text, const std::string& source) {
    const SettingsError tooDeep("deployment settings " + source + " are nested more than " +
                                std::to_string(kMostLevels) + " levels deep");
    // The parse stops at the first level past the bound, before anything below it is built.
    const Json::parser_callback_t bounded = [&](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMostLevels) throw tooDeep;
        return true;
    };
    // With exceptions off, a syntax error yields a discarded value instead of a throw, and that is
    // checked next.
    Json parsed = Json::parse(text, bounded, false);
    if (parsed.is_discarded()) {
        throw SettingsError("deployment settings " + source + " are not valid JSON");
    }
    if (!parsed.is_object()) {
        throw SettingsError("deployment settings " + source + " are not a JSON object");
    }
    return parsed;
}

Json readObject(const std::string& path) {
    std::string error;
    std::optional<std::string> text = FileManager::readFile(path, &error);
    if (!text) {
        throw SettingsError("cannot read deployment settings: " + error);
    }
    return parseObject(*text, "\"" + path + "\"");
}

SettingsError wrongType(const std::string& key, const char* expected) {
    return SettingsError("deployment setting \"" + key + "\" is not " + expected);
}

}  // namespace

Settings::Settings() : impl_(std::make_unique<Impl>()) {}

Settings::~Settings() = default;

Settings& Settings::shared() {
    // The lambda runs once, under the function-local static's initialization.
    static Settings& instance = [] () -> Settings& {
        static Settings settings;
        // The source looks the key up through shared() each time it is asked, so a later load() or
        // overlay() changes which file it names.
        TlsTrust::shared().setExtraCAFileSource([] { return shared().stringOr("tls.extraCAFile", ""); });
        std::optional<std::string> path = Bundle::main().pathForResource("deployment", "json");
        if (!path) {
            // A bundle without the file leaves the settings empty; the reason surfaces only when
            // require() finds a key missing.
            settings.impl_->loadError = "no deployment.json in the bundle " + Bundle::main().path();
            return settings;
        }
        try {
            settings.impl_->replace(readObject(*path));
        } catch (const SettingsError& error) {
            settings.impl_->loadError = error.what();
        }
        return settings;
    }();
    return instance;
}

void Settings::load(const std::string& path) {
    // Parsing happens before any lock is taken, so a read or parse failure throws with the
    // settings untouched.
    Json root = readObject(path);
    shared().impl_->replace(std::move(root));
}

void Settings::overlay(const std::string& path) {
    Json layer = readObject(path);
    shared().impl_->merge(layer);
}

void Settings::loadText(const std::string& jsonText) {
    Json root = parseObject(jsonText, "text");
    shared().impl_->replace(std::move(root));
}

bool Settings::has(const std::string& key) const { return impl_->find(key).has_value(); }

std::string Settings::string(const std::string& key) const {
    Json value = impl_->require(key);
    if (!value.is_string()) {
        throw wrongType(key, "a string");
    }
    return value.get<std::string>();
}

std::int64_t Settings::integer(const std::string& key) const {
    Json value = impl_->require(key);
    // nlohmann holds integers above INT64_MAX as unsigned, and is_number_integer accepts them.
    // Without this check, 9223372036854775808 would pass and then not fit in get<std::int64_t>.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw wrongType(key, "a 64-bit integer");
    }
    if (!value.is_number_integer()) {
        throw wrongType(key, "an integer");
    }
    return value.get<std::int64_t>();
}

double Settings::real(const std::string& key) const {
    Json value = impl_->require(key);
    // Integers pass too: 3 reads as 3.0.
    if (!value.is_number()) {
        throw wrongType(key, "a number");
    }
    return value.get<double>();
}

bool Settings::boolean(const std::string& key) const {
    Json value = impl_->require(key);
    if (!value.is_boolean()) {
        throw wrongType(key, "true or false");
    }
    return value.get<bool>();
}

std::vector<std::string> Settings::strings(const std::string& key) const {
    Json value = impl_->require(key);
    if (!value.is_array()) {
        throw wrongType(key, "an array of strings");
    }
    std::vector<std::string> result;
    for (const Json& item : value) {
        // One non-string item rejects the whole array.
        if (!item.is_string()) {
            throw wrongType(key, "an array of strings");
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::string Settings::json(const std::string& key) const { return impl_->require(key).dump(); }

std::string Settings::stringOr(const std::string& key, const std::string& fallback) const {
    // A key that is present with the wrong type throws instead of falling back.
    return has(key) ? string(key) : fallback;
}

std::int64_t Settings::integerOr(const std::string& key, std::int64_t fallback) const {
    return has(key) ? integer(key) : fallback;
}

}  // namespace fnd
