#pragma once

#include <ui/UiExport.h>

#include <cstdint>

namespace ui {

/// An sRGB colour with straight (not premultiplied) alpha, components 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
    /// From 8-bit components.
    static constexpr Color bytes(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    /// This colour moved the fraction (0…1, clamped) of the way towards
    /// other, every component alike, alpha too: 0 gives this colour, 1 other.
    constexpr Color blendedColorWithFraction(double fraction, const Color& other) const
    {
        const double f = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
        return {red + (other.red - red) * f, green + (other.green - green) * f, blue + (other.blue - blue) * f,
                alpha + (other.alpha - alpha) * f};
    }
    constexpr bool operator==(const Color&) const = default;
};

/// The system's named colours, as a dark interface shows them.
namespace SystemColor {
constexpr Color blackColor() { return Color::rgb(0, 0, 0); }
constexpr Color whiteColor() { return Color::rgb(1, 1, 1); }
constexpr Color clearColor() { return Color::clear(); }
constexpr Color redColor() { return Color::rgb(1, 0, 0); }
constexpr Color grayColor() { return Color::white(0.5); }
constexpr Color yellowColor() { return Color::rgb(1, 1, 0); }
constexpr Color blueColor() { return Color::rgb(0, 0, 1); }
constexpr Color magentaColor() { return Color::rgb(1, 0, 1); }
constexpr Color windowBackgroundColor() { return Color::white(0.16); }
constexpr Color controlTextColor() { return Color::white(0.88); }
constexpr Color selectedControlTextColor() { return Color::white(1.0); }
constexpr Color disabledControlTextColor() { return Color::white(0.88, 0.4); }
} // namespace SystemColor

} // namespace ui
