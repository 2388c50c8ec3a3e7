#include "APAnnotation.h"

namespace {

std::string textOf(const fnd::Value& value) {
    return value.asString().value_or(std::string());
}

}  // namespace

APAnnotation::APAnnotation(const fnd::Value& hotspot, ApAnnotationDelegate* delegate)
    : delegate_(delegate),
      sid_(textOf(hotspot["sid"])),
      title_(textOf(hotspot["name"])),
      subTitle_(textOf(hotspot["address"])),
      longitude_(hotspot["longitude"].doubleValue()),
      latitude_(hotspot["latitude"].doubleValue()) {}
