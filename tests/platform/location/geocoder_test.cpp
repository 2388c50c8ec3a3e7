#include "Geocoder.h"

#include "RunLoop.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kPlaces = R"({"location": {"placemarks": [
  {"latitude": 39.90, "longitude": 116.40, "radius": 100000, "name": "天安门", "locality": "北京市",
   "administrativeArea": "北京市", "country": "中国"},
  {"latitude": 39.12, "longitude": 117.20, "radius": 150000, "administrativeArea": "天津市"},
  {"latitude": 31.23, "longitude": 121.47, "administrativeArea": "no radius"},
  {"latitude": 31.23, "longitude": 121.47, "radius": 80000, "administrativeArea": "上海市"}
]}})";

struct Answer {
    bool called = false;
    std::vector<loc::Placemark> placemarks;
    std::optional<std::string> error;
};

Answer geocode(double latitude, double longitude) {
    Answer answer;
    loc::Geocoder geocoder;
    geocoder.reverseGeocodeLocation(loc::Location(latitude, longitude),
                                    [&answer](const std::vector<loc::Placemark>& placemarks,
                                              const std::optional<std::string>& error) {
                                        answer.called = true;
                                        answer.placemarks = placemarks;
                                        answer.error = error;
                                    });
    EXPECT_FALSE(answer.called) << "the completion comes on a later loop pass";
    while (fnd::RunLoop::current().runOnce(0)) {
    }
    EXPECT_TRUE(answer.called);
    return answer;
}

TEST(GeocoderTest, PlacesHoldingTheLocationComeNearestFirst) {
    fnd::Settings::loadText(kPlaces);
    Answer answer = geocode(39.60, 116.80);  // about 48 km from Beijing's centre, 70 km from Tianjin's
    ASSERT_EQ(answer.placemarks.size(), 2u);
    EXPECT_FALSE(answer.error.has_value());
    EXPECT_EQ(answer.placemarks[0].administrativeArea, "北京市");
    EXPECT_EQ(answer.placemarks[0].locality, "北京市");
    EXPECT_EQ(answer.placemarks[0].country, "中国");
    EXPECT_EQ(answer.placemarks[1].administrativeArea, "天津市");
}

TEST(GeocoderTest, APlaceWithoutRadiusIsSkipped) {
    fnd::Settings::loadText(kPlaces);
    Answer answer = geocode(31.23, 121.47);
    ASSERT_EQ(answer.placemarks.size(), 1u);
    EXPECT_EQ(answer.placemarks[0].administrativeArea, "上海市");
}

TEST(GeocoderTest, NoPlaceOrNoTableIsAnErrorWithoutPlacemarks) {
    fnd::Settings::loadText(kPlaces);
    Answer far = geocode(22.54, 114.06);
    EXPECT_TRUE(far.placemarks.empty());
    EXPECT_TRUE(far.error.has_value());

    fnd::Settings::loadText(R"({"location": {"placemarks": "not a list"}})");
    Answer broken = geocode(39.90, 116.40);
    EXPECT_TRUE(broken.placemarks.empty());
    EXPECT_TRUE(broken.error.has_value());
}

}  // namespace
