#include "InstanceObject.h"

#include <atomic>
#include <mutex>

namespace {

// Set and read on the main thread; atomic (the bound phone under a mutex) so that a read from a
// task of the worker pool stays safe.
std::atomic<std::int32_t> roamingDisable{-1};
std::atomic<std::int32_t> registerFlag{-1};
std::atomic<std::int32_t> refreash{-1};
std::atomic<std::int32_t> review{0};

std::mutex bindPhoneMutex;
std::optional<std::string> bindPhone;

}  // namespace

std::int32_t InstanceObject::RoamingDisableInt() { return roamingDisable; }

void InstanceObject::setRoamingDisableInt(std::int32_t value) { roamingDisable = value; }

std::int32_t InstanceObject::registerFlagInt() { return registerFlag; }

void InstanceObject::setRegisterFlagInt(std::int32_t value) { registerFlag = value; }

std::int32_t InstanceObject::refreashInt() { return refreash; }

void InstanceObject::setRefreashInt(std::int32_t value) { refreash = value; }

std::int32_t InstanceObject::flagInt() { return review; }

void InstanceObject::setFlagInt(std::int32_t value) { review = value; }

std::optional<std::string> InstanceObject::bindPhoneString() {
    std::lock_guard lock(bindPhoneMutex);
    return bindPhone;
}

void InstanceObject::setBindPhoneString(std::optional<std::string> phone) {
    std::lock_guard lock(bindPhoneMutex);
    bindPhone = std::move(phone);
}
