#include "ProvinceMapper.h"

#include "IrrMemFile.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "Regex.h"
#include "Settings.h"
#include "XmlPullReader.h"

#include <utility>

// A province's patterns, compiled once and kept for the table's life.
struct CompiledPatterns {
    std::vector<fnd::Regex> phs;
    std::vector<fnd::Regex> cdma;
};

namespace {

std::vector<fnd::Regex> compile(const std::vector<std::string>& patterns) {
    std::vector<fnd::Regex> compiled;
    compiled.reserve(patterns.size());
    for (const std::string& pattern : patterns) compiled.emplace_back(pattern);
    return compiled;
}

}  // namespace

struct ProvinceMapper::Table {
    std::vector<Province> provinces;
    std::vector<std::string> sids;
    std::map<std::string, std::string> names;
    std::string timeCardRealm;
    std::string defaultMobileRealm;

    // The provinces' patterns, one entry per province in the same order, compiled by the first
    // call: the table is loaded at start-up, long before a name is mapped.
    const std::vector<CompiledPatterns>& compiled() const {
        std::call_once(compiledOnce_, [this] {
            compiled_.reserve(provinces.size());
            for (const Province& province : provinces)
                compiled_.push_back({compile(province.phsPatterns), compile(province.cdmaPatterns)});
        });
        return compiled_;
    }

private:
    mutable std::once_flag compiledOnce_;
    mutable std::vector<CompiledPatterns> compiled_;
};

namespace {

// Field widths of a province record, terminating NUL included.
constexpr std::size_t kIdWidth = 4;
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kRealmWidth = 32;
constexpr std::size_t kPatternWidth = 128;

const fnd::Regex& mobilePattern() {
    static const fnd::Regex pattern("^1[3458][0-9]{9}$");
    return pattern;
}

const fnd::Regex& chTimeCardPattern() {
    static const fnd::Regex pattern("^[Cc][Hh][0-9]{9}$");
    return pattern;
}

const fnd::Regex& wTimeCardPattern() {
    static const fnd::Regex pattern("^[Ww][0-9]{11}$");
    return pattern;
}

using Node = fnd::XmlPullReader::NodeType;

// Appends the "expr" of every "pattern" element up to the end of the current "domain" element.
void readPatterns(fnd::XmlPullReader& reader, std::vector<std::string>& patterns) {
    while (reader.read()) {
        if (reader.nodeType() == Node::ElementEnd && reader.nodeName() == "domain") return;
        if (reader.nodeType() == Node::Element && reader.nodeName() == "pattern") {
            std::string expr = reader.attributeOrEmpty("expr");
            if (!expr.empty()) patterns.push_back(std::move(expr));
        }
    }
}

// Reads up to the end tag of the next "province" element; nothing at the end of the document.
std::optional<ProvinceMapper::Province> readProvince(fnd::XmlPullReader& reader, bool& hasId) {
    ProvinceMapper::Province province;
    hasId = false;
    while (reader.read()) {
        if (reader.nodeType() == Node::ElementEnd && reader.nodeName() == "province") return province;
        if (reader.nodeType() != Node::Element) continue;
        if (reader.nodeName() == "province") {
            std::optional<std::string> id = reader.attribute("id");
            hasId = id.has_value() && !id->empty();
            province.id = id.value_or("");
            province.name = reader.attributeOrEmpty("name");
        } else if (reader.nodeName() == "domain") {
            const std::string kind = reader.attributeOrEmpty("name");
            if (kind != "PHS" && kind != "CDMA") continue;
            const bool phs = kind == "PHS";
            (phs ? province.phsRealm : province.cdmaRealm) = reader.attributeOrEmpty("value");
            if (!reader.isEmptyElement()) readPatterns(reader, phs ? province.phsPatterns : province.cdmaPatterns);
        }
    }
    return std::nullopt;
}

bool fits(const std::string& text, std::size_t width) { return text.size() < width; }

// Why a province cannot be kept, or empty when it can.
std::string refusal(const ProvinceMapper::Province& province, bool hasId) {
    if (!hasId) return "a province without id";
    if (!fits(province.id, kIdWidth)) return "province id \"" + province.id + "\" is too long";
    if (!fits(province.name, kNameWidth)) return "the name of province " + province.id + " is too long";
    if (!fits(province.phsRealm, kRealmWidth) || !fits(province.cdmaRealm, kRealmWidth)) {
        return "a realm of province " + province.id + " is too long";
    }
    for (const auto* patterns : {&province.phsPatterns, &province.cdmaPatterns}) {
        for (const std::string& pattern : *patterns) {
            if (!fits(pattern, kPatternWidth)) return "a pattern of province " + province.id + " is too long";
        }
    }
    return {};
}

bool anyPatternMatches(const std::vector<fnd::Regex>& patterns, std::string_view name) {
    for (const fnd::Regex& pattern : patterns) {
        if (pattern.contains(name)) return true;
    }
    return false;
}

fnd::Value mapping(const std::string& sid, const std::string& realm) {
    return fnd::Value::dictionary({{"sid", sid}, {"domain", realm}});
}

std::string realmSetting(const std::string& key) {
    std::string realm = fnd::Settings::shared().stringOr(key, "");
    if (realm.empty()) fnd::Log::error("province map: the deployment settings give no \"" + key + "\"");
    return realm;
}

std::mutex sharedMutex;
std::unique_ptr<ProvinceMapper> sharedInstance;

}  // namespace

ProvinceMapper::ProvinceMapper(Key) : table_(std::make_shared<Table>()) {}

ProvinceMapper::~ProvinceMapper() = default;

ProvinceMapper& ProvinceMapper::sharedManager() {
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance) {
        sharedInstance = std::make_unique<ProvinceMapper>(Key());
        sharedInstance->LoadXmlFile();
    }
    return *sharedInstance;
}

void ProvinceMapper::FreeInstance() {
    std::lock_guard lock(sharedMutex);
    sharedInstance.reset();
}

std::vector<ProvinceMapper::Province> ProvinceMapper::ParseProvinces(std::string_view document) {
    IrrMemFile file(document);
    fnd::XmlPullReader reader(file);
    std::vector<Province> provinces;
    bool hasId = false;
    while (std::optional<Province> province = readProvince(reader, hasId)) {
        const std::string why = refusal(*province, hasId);
        if (!why.empty()) {
            fnd::Log::warning("province map: left out " + why);
            continue;
        }
        provinces.push_back(std::move(*province));
    }
    return provinces;
}

std::vector<ProvinceMapper::Province> ProvinceMapper::ReadProvincesFromFile(const std::string& path) {
    std::string error;
    std::optional<std::string> document = fnd::FileManager::readFile(path, &error);
    if (!document) return {};
    return ParseProvinces(*document);
}

void ProvinceMapper::LoadXmlFile() {
    auto table = std::make_shared<Table>();
    table->timeCardRealm = realmSetting("realm.timeCard");
    table->defaultMobileRealm = realmSetting("realm.defaultMobile");

    table->provinces = ReadProvincesFromFile(fnd::Paths::documentPath("pmap.xml"));
    if (table->provinces.empty()) {
        std::optional<std::string> bundled = fnd::Bundle::main().pathForResource("pmap", "xml");
        if (bundled) {
            table->provinces = ReadProvincesFromFile(*bundled);
        } else {
            fnd::Log::error("province map: the bundle holds no pmap.xml");
        }
    }
    for (const Province& province : table->provinces) {
        table->sids.push_back(province.id);
        table->names[province.id] = province.name;
    }
    std::lock_guard lock(mutex_);
    table_ = std::move(table);
}

std::shared_ptr<const ProvinceMapper::Table> ProvinceMapper::table() const {
    std::lock_guard lock(mutex_);
    return table_;
}

std::optional<fnd::Value> ProvinceMapper::MapProvice(std::string_view name) const {
    std::shared_ptr<const Table> table = this->table();
    if (IsTimeCard(name)) return mapping(kTimeCardSid, table->timeCardRealm);
    if (!name.empty() && name[0] == '0' && name.size() >= 10 && name.size() <= 12) {
        const std::vector<CompiledPatterns>& compiled = table->compiled();
        for (std::size_t i = 0; i < table->provinces.size(); ++i) {
            const Province& province = table->provinces[i];
            if (anyPatternMatches(compiled[i].phs, name)) return mapping(province.id, province.phsRealm);
        }
    }
    if (!name.empty() && name[0] == '1' && name.size() == 11) {
        const std::vector<CompiledPatterns>& compiled = table->compiled();
        for (std::size_t i = 0; i < table->provinces.size(); ++i) {
            const Province& province = table->provinces[i];
            if (anyPatternMatches(compiled[i].cdma, name)) return mapping(province.id, province.cdmaRealm);
        }
    }
    if (IsMobile(name)) return mapping(kDefaultMobileSid, table->defaultMobileRealm);
    return std::nullopt;
}

bool ProvinceMapper::IsCorvantaMobile(std::string_view name) const {
    if (name.size() != 11 || name[0] != '1') return false;
    std::shared_ptr<const Table> table = this->table();
    for (const CompiledPatterns& patterns : table->compiled()) {
        if (anyPatternMatches(patterns.cdma, name)) return true;
    }
    return false;
}

std::optional<std::string> ProvinceMapper::GetDomainWithSidPHS(std::string_view sid) const {
    if (sid.empty()) return std::nullopt;
    std::shared_ptr<const Table> table = this->table();
    for (const Province& province : table->provinces) {
        if (province.id == sid) return province.phsRealm;
    }
    return std::nullopt;
}

std::optional<std::string> ProvinceMapper::GetDomainWithSidCDMA(std::string_view sid) const {
    if (sid.empty()) return std::nullopt;
    std::shared_ptr<const Table> table = this->table();
    for (const Province& province : table->provinces) {
        if (province.id == sid) return province.cdmaRealm;
    }
    return std::nullopt;
}

bool ProvinceMapper::IsMobile(std::string_view name) { return mobilePattern().contains(name); }

bool ProvinceMapper::IsTimeCard(std::string_view name) {
    return chTimeCardPattern().contains(name) || wTimeCardPattern().contains(name);
}

bool ProvinceMapper::IsMobileWithUtf8(const char* name) { return name != nullptr && IsMobile(name); }

bool ProvinceMapper::IsTimeCardWithUtf8(const char* name) { return name != nullptr && IsTimeCard(name); }

std::vector<std::string> ProvinceMapper::sidArray() const { return table()->sids; }

std::map<std::string, std::string> ProvinceMapper::provinces() const { return table()->names; }
