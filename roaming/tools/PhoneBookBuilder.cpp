#include "PhoneBookBuilder.h"

#include "SeedDatabaseFile.h"
#include "TripleDES.h"

#include <nlohmann/json.hpp>

namespace seed {

namespace {

const char* const kSchema =
    "CREATE TABLE customer (id INTEGER PRIMARY KEY, SSID TEXT, CustomerName TEXT, CountryName TEXT,"
    " LoginSettings TEXT, CheckingPage TEXT, CheckingPageContent TEXT, LoginURLSubstr TEXT,"
    " NetworkSettings TEXT, RetailRate TEXT, CommercialTime TEXT, ExpiredTime TEXT, RoamingPriority TEXT);"
    "CREATE INDEX customer_ssid ON customer (SSID);"
    "CREATE TABLE config (id INTEGER PRIMARY KEY, Name TEXT, Value TEXT);"
    "CREATE TABLE cns_optional (SSID TEXT, latitude REAL, longitude REAL);"
    "CREATE TABLE cns_required (SSID TEXT);";

bool failed(const std::string& what, std::string* error) {
    if (error) *error = what;
    return false;
}

std::string encipheredBlock(const std::string& plain, const PhoneBookPartner& partner, std::string* error) {
    if (plain.empty() || partner.blocksStoredAsGiven) return plain;
    std::string cipher = TripleDES::doCipher(plain, partner.ssid, TripleDES::kEncrypt);
    if (TripleDES::isFailureText(cipher) && error) *error = "cannot encipher a block of " + partner.ssid + ": " + cipher;
    return cipher;
}

}  // namespace

void PhoneBookBuilder::addPartner(PhoneBookPartner partner) {
    partners_.push_back(std::move(partner));
}

void PhoneBookBuilder::setConfig(std::string name, std::string value) {
    config_.emplace_back(std::move(name), std::move(value));
}

void PhoneBookBuilder::addOptionalSSID(PhoneBookPosition position) {
    optional_.push_back(std::move(position));
}

void PhoneBookBuilder::addRequiredSSID(std::string ssid) {
    required_.push_back(std::move(ssid));
}

bool PhoneBookBuilder::write(const std::string& path, std::string* error) const {
    SeedDatabaseFile file(path);
    BRQSqliteDatabase* database = file.open(error);
    if (database == nullptr || !file.execute(kSchema, "schema", error)) return false;

    auto customer = database->prepare("INSERT INTO customer VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)", error);
    if (!customer) return false;
    int id = 0;
    for (const PhoneBookPartner& partner : partners_) {
        std::string cipherError;
        const std::string login = encipheredBlock(partner.loginSettings, partner, &cipherError);
        const std::string network = encipheredBlock(partner.networkSettings, partner, &cipherError);
        if (!cipherError.empty()) return failed(cipherError, error);
        const std::string texts[] = {std::to_string(++id), partner.ssid, partner.customerName, partner.countryName,
                                     login, partner.checkingPage, partner.checkingPageContent, partner.loginURLSubstr,
                                     network, partner.retailRate, partner.commercialTime, partner.expiredTime,
                                     partner.roamingPriority};
        for (int column = 0; column < 13; ++column) customer->bindText(column + 1, texts[column]);
        if (customer->step() != BRQSqliteStatement::Step::Done) return failed("cannot add partner " + partner.ssid, error);
        customer->reset();
    }

    auto config = database->prepare("INSERT INTO config (Name, Value) VALUES (?1, ?2)", error);
    if (!config) return false;
    for (const auto& [name, value] : config_) {
        config->bindText(1, name);
        config->bindText(2, value);
        if (config->step() != BRQSqliteStatement::Step::Done) return failed("cannot add config " + name, error);
        config->reset();
    }

    auto optional = database->prepare("INSERT INTO cns_optional VALUES (?1, ?2, ?3)", error);
    if (!optional) return false;
    for (const PhoneBookPosition& position : optional_) {
        optional->bindText(1, position.ssid);
        optional->bindDouble(2, position.latitude);
        optional->bindDouble(3, position.longitude);
        if (optional->step() != BRQSqliteStatement::Step::Done) return failed("cannot add position " + position.ssid, error);
        optional->reset();
    }

    auto required = database->prepare("INSERT INTO cns_required VALUES (?1)", error);
    if (!required) return false;
    for (const std::string& ssid : required_) {
        required->bindText(1, ssid);
        if (required->step() != BRQSqliteStatement::Step::Done) return failed("cannot add required " + ssid, error);
        required->reset();
    }
    customer.reset();
    config.reset();
    optional.reset();
    required.reset();
    return file.commit(error);
}

std::optional<PhoneBookBuilder> PhoneBookBuilder::fromJson(const std::string& text, std::string* error) {
    const nlohmann::ordered_json source = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!source.is_object()) {
        if (error) *error = "the phone-book source is not a JSON object";
        return std::nullopt;
    }
    try {
        PhoneBookBuilder builder;
        const auto config = source.value("config", nlohmann::ordered_json::object());
        const auto partners = source.value("partners", nlohmann::ordered_json::array());
        const auto optional = source.value("cnsOptional", nlohmann::ordered_json::array());
        const auto required = source.value("cnsRequired", nlohmann::ordered_json::array());
        for (const auto& [name, value] : config.items()) {
            builder.setConfig(name, value.get<std::string>());
        }
        for (const auto& entry : partners) {
            PhoneBookPartner partner;
            partner.ssid = entry.at("ssid").get<std::string>();
            partner.customerName = entry.value("customerName", "");
            partner.countryName = entry.value("countryName", "");
            partner.loginSettings = entry.value("loginSettings", "");
            partner.checkingPage = entry.value("checkingPage", "");
            partner.checkingPageContent = entry.value("checkingPageContent", "");
            partner.loginURLSubstr = entry.value("loginURLSubstr", "");
            partner.networkSettings = entry.value("networkSettings", "");
            partner.retailRate = entry.value("retailRate", partner.retailRate);
            partner.commercialTime = entry.value("commercialTime", partner.commercialTime);
            partner.expiredTime = entry.value("expiredTime", partner.expiredTime);
            partner.roamingPriority = entry.value("roamingPriority", partner.roamingPriority);
            builder.addPartner(std::move(partner));
        }
        for (const auto& entry : optional) {
            builder.addOptionalSSID({entry.at("ssid").get<std::string>(), entry.at("latitude").get<double>(),
                                     entry.at("longitude").get<double>()});
        }
        for (const auto& entry : required) {
            builder.addRequiredSSID(entry.get<std::string>());
        }
        return builder;
    } catch (const nlohmann::json::exception& failure) {
        if (error) *error = std::string("the phone-book source is malformed: ") + failure.what();
        return std::nullopt;
    }
}

}  // namespace seed
