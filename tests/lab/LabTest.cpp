#include "HelloFake.h"
#include "Lab.h"
#include "LabCA.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

TEST(Lab, SettingsPointAtTheCAAndAtEveryFake)
{
    const lab::LabCA& ca = lab::LabCA::shared();
    lab::Lab lab(ca);
    lab.add(std::make_unique<lab::HelloFake>(ca));

    const auto settings = nlohmann::json::parse(lab.settings().text());
    EXPECT_EQ(settings["tls"]["extraCAFile"], ca.caFile());
    const auto& hello = settings["lab"]["hello"];
    EXPECT_EQ(hello["https"]["baseUrl"], "https://127.0.0.1:" + std::to_string(hello["https"]["port"].get<int>()));

    httplib::Client plain(hello["http"]["host"].get<std::string>(), hello["http"]["port"].get<int>());
    auto plainAnswer = plain.Get("/hello");
    ASSERT_TRUE(plainAnswer);
    EXPECT_EQ(plainAnswer->body, "hello\n");

    httplib::SSLClient secure(hello["https"]["host"].get<std::string>(), hello["https"]["port"].get<int>());
    secure.set_ca_cert_path(settings["tls"]["extraCAFile"].get<std::string>().c_str());
    secure.enable_server_certificate_verification(true);
    auto secureAnswer = secure.Get("/hello");
    ASSERT_TRUE(secureAnswer) << httplib::to_string(secureAnswer.error());
    EXPECT_EQ(secureAnswer->body, "hello\n");
}

} // namespace
