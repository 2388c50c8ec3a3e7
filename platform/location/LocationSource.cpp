#include "LocationSource.h"

#include "Log.h"
#include "Settings.h"

#include <vector>

namespace loc {

LocationSource& LocationSource::shared() {
    static LocationSource source;
    return source;
}

std::optional<Coordinate> LocationSource::settingsCoordinate() {
    const fnd::Settings& settings = fnd::Settings::shared();
    if (!settings.has("location.latitude") || !settings.has("location.longitude")) return std::nullopt;
    try {
        return Coordinate{settings.real("location.latitude"), settings.real("location.longitude")};
    } catch (const fnd::SettingsError& error) {
        fnd::Log::warning(std::string("location: no fix from the settings: ") + error.what());
        return std::nullopt;
    }
}

std::optional<Coordinate> LocationSource::currentCoordinate() const {
    {
        std::lock_guard lock(mutex_);
        if (overridden_) return override_;
    }
    return settingsCoordinate();
}

void LocationSource::setCoordinate(std::optional<Coordinate> coordinate) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        overridden_ = true;
        override_ = coordinate;
        for (const auto& entry : observers_) observers.push_back(entry.second);
    }
    for (const Observer& observer : observers) observer(coordinate);
}

void LocationSource::clearOverride() {
    std::lock_guard lock(mutex_);
    overridden_ = false;
    override_.reset();
}

LocationSource::Token LocationSource::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void LocationSource::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

}  // namespace loc
