#pragma once

#include <string>

namespace ui {

// An RGBA colour with components from 0 to 1 (the phone's UIColor). Pattern colours made from an
// image keep the image's name.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    std::string patternImage;

    static Color rgb(double r255, double g255, double b255, double alpha = 1) {
        return {r255 / 255.0, g255 / 255.0, b255 / 255.0, alpha, {}};
    }
    static Color colorWithWhite(double white, double alpha = 1) { return {white, white, white, alpha, {}}; }
    static Color whiteColor() { return colorWithWhite(1); }
    static Color blackColor() { return colorWithWhite(0); }
    static Color clearColor() { return {0, 0, 0, 0, {}}; }
    static Color grayColor() { return colorWithWhite(0.5); }
    static Color darkGrayColor() { return colorWithWhite(1.0 / 3); }
    static Color lightGrayColor() { return colorWithWhite(2.0 / 3); }
    static Color redColor() { return {1, 0, 0, 1, {}}; }
    static Color greenColor() { return {0, 1, 0, 1, {}}; }
    static Color blueColor() { return {0, 0, 1, 1, {}}; }
    static Color fromPatternImage(const std::string& imageName) { return {0, 0, 0, 1, imageName}; }

    Color withAlpha(double a) const {
        Color copy = *this;
        copy.alpha = a;
        return copy;
    }
    bool isClear() const { return alpha <= 0 && patternImage.empty(); }
    // "rgba(124,188,68,1)" with components scaled to 0..255, or "pattern(name)".
    std::string description() const;

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace ui
