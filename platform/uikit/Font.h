#pragma once

#include <string>

namespace ui {

// A font by name and size (the phone's UIFont). The system fonts are "System" and "System-Bold".
class Font {
public:
    Font() = default;
    Font(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

    static Font systemFontOfSize(double size) { return {"System", size}; }
    static Font boldSystemFontOfSize(double size) { return {"System-Bold", size}; }
    static Font fontWithName(const std::string& name, double size) { return {name, size}; }

    const std::string& fontName() const { return name_; }
    double pointSize() const { return pointSize_; }
    bool isBold() const { return name_.find("Bold") != std::string::npos; }
    Font withSize(double size) const { return {name_, size}; }
    // Height of one line of text: 1.2 times the size.
    double lineHeight() const { return pointSize_ * 1.2; }

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string name_ = "System";
    double pointSize_ = 17;
};

}  // namespace ui
